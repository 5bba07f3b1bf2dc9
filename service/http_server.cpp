// The service's HTTP connections: a gate thread that waits for request heads, workers that serve one request
// each with large reads, no Nagle delay and a progress rule, read-ahead kept across keep-alive requests.
#include "service/http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pxh::service {

namespace {

using TClock = std::chrono::steady_clock;

// Large enough that a fast client costs a few system calls per MiB, not hundreds.
constexpr size_t KReadAhead = size_t(256) << 10;
// What the gate reads at once; a head and this stay well inside the read-ahead buffer.
constexpr size_t KGateRead = size_t(16) << 10;
// How long, and how much, the gate reads and drops of a refused request's body before it closes.
constexpr int KDrainMs = 2000;
constexpr size_t KDrainCap = size_t(8) << 20;

thread_local TConnectionStream* GCurrent = nullptr;
// Set when the reply says "Connection: close": the connection is not handed back to the gate.
thread_local bool GCloseAfter = false;

int ElapsedMs(TClock::time_point AFrom) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AFrom).count());
}

void Close(int ASocket) {
    ::shutdown(ASocket, SHUT_RDWR);
    ::close(ASocket);
}

void AddressOf(const sockaddr_storage& AAddress, std::string& AIp, int& APort) {
    char text[INET6_ADDRSTRLEN] = {};
    if (AAddress.ss_family == AF_INET) {
        const auto& address = reinterpret_cast<const sockaddr_in&>(AAddress);
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        APort = ntohs(address.sin_port);
    } else if (AAddress.ss_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(AAddress);
        ::inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text);
        APort = ntohs(address.sin6_port);
    }
    AIp = text;
}

// The worker's read-ahead buffer: one per worker, not one per connection, so waiting connections cost none.
char* WorkerBuffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[KReadAhead]);
    return buffer.get();
}

// A refusal the gate sends on its own before closing; a failed send changes nothing.
void SendStatus(int ASocket, const char* AStatusLine) {
    const std::string reply =
        std::string("HTTP/1.1 ") + AStatusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] const auto sent =
        ::send(ASocket, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

TConnectionStream::TConnectionStream(int ASocket, const TConnectionLimits& ALimits,
                                     const std::string& AReadAhead)
    : FSocket(ASocket)
    , FLimits(ALimits)
    , FBuffer(WorkerBuffer())
    , FEnd(std::min(AReadAhead.size(), KReadAhead)) {
    std::copy_n(AReadAhead.data(), FEnd, FBuffer);
}

std::string TConnectionStream::Leftover() const {
    return std::string(FBuffer + FBegin, FEnd - FBegin);
}

void TConnectionStream::Moved(size_t ABytes) {
    FWindowBytes += ABytes;
    if (FWindowBytes >= FLimits.ProgressBytes) {
        FWindowBytes = 0;
        FWaitedMs = 0;
    }
}

bool TConnectionStream::Await(short AEvents) {
    pollfd wait{FSocket, AEvents, 0};
    for (;;) {
        const int left = FLimits.ProgressWindowMs - FWaitedMs;
        if (left <= 0)
            return false;
        const auto start = TClock::now();
        const int ready = ::poll(&wait, 1, left);
        FWaitedMs += std::max(ElapsedMs(start), ready == 0 ? left : 0);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool TConnectionStream::is_readable() const {
    if (FBegin < FEnd)
        return true;
    pollfd wait{FSocket, POLLIN, 0};
    return ::poll(&wait, 1, FLimits.ProgressWindowMs) > 0;
}

bool TConnectionStream::is_writable() const {
    pollfd wait{FSocket, POLLOUT, 0};
    return ::poll(&wait, 1, FLimits.ProgressWindowMs) > 0;
}

ssize_t TConnectionStream::Receive(char* AData, size_t ASize) {
    for (;;) {
        const ssize_t n = ::recv(FSocket, AData, ASize, MSG_DONTWAIT);
        if (n >= 0) {
            Moved(size_t(n));
            return n;
        }
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Await(POLLIN))
            return -1;
    }
}

ssize_t TConnectionStream::read(char* AData, size_t ASize) {
    if (FBegin == FEnd) {
        if (ASize >= KReadAhead)
            return Receive(AData, ASize);
        const ssize_t n = Receive(FBuffer, KReadAhead);
        if (n <= 0)
            return n;
        FBegin = 0;
        FEnd = size_t(n);
    }
    const size_t n = std::min(ASize, FEnd - FBegin);
    std::copy_n(FBuffer + FBegin, n, AData);
    FBegin += n;
    return ssize_t(n);
}

ssize_t TConnectionStream::write(const char* AData, size_t ASize) {
    size_t done = 0;
    while (done < ASize) {
        const ssize_t n = ::send(FSocket, AData + done, ASize - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            done += size_t(n);
            Moved(size_t(n));
            continue;
        }
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !Await(POLLOUT))
            return -1;
    }
    return ssize_t(done);
}

void TConnectionStream::get_remote_ip_and_port(std::string& AIp, int& APort) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        AddressOf(address, AIp, APort);
}

void TConnectionStream::get_local_ip_and_port(std::string& AIp, int& APort) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        AddressOf(address, AIp, APort);
}

// The gate: one thread that polls every connection waiting for a request head and hands a connection to the
// workers only once a whole head has arrived. A silent, idle or dribbling connection thus costs a socket
// and a few bytes here, never a worker, and it is closed when its deadline passes.
class THttpServer::TGate {
public:
    using TDispatch = std::function<void(int, std::string, size_t)>;

    TGate(const TConnectionLimits& ALimits, TDispatch ADispatch)
        : FLimits(ALimits)
        , FDispatch(std::move(ADispatch)) {
        if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("cannot create the connection gate");
        FThread = std::thread([this] { Run(); });
    }
    ~TGate() {
        Stop();
        ::close(FWake[0]);
        ::close(FWake[1]);
    }

    // AServed: requests the connection has carried so far; 0 for a new one. ADrain: the reply has gone out
    // and the connection ends, but the rest of the request is read and dropped for a moment first, so
    // that the client gets to read the reply instead of a reset.
    void Add(int ASocket, std::string AReadAhead, size_t AServed, bool ADrain = false) {
        {
            std::lock_guard guard(FLock);
            if (FStopping) {
                Close(ASocket);
                return;
            }
            FAdded.push_back({ASocket, std::move(AReadAhead), AServed, {}, false, ADrain});
        }
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(FWake[1], &byte, 1);
    }

    void Stop() {
        {
            std::lock_guard guard(FLock);
            if (FStopping)
                return;
            FStopping = true;
        }
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(FWake[1], &byte, 1);
        if (FThread.joinable())
            FThread.join();
    }

private:
    struct TWaiting {
        int Socket;
        std::string Read;
        size_t Served;
        TClock::time_point Deadline;
        bool Started; // a byte of the next head has arrived
        bool Draining;
    };
    enum class TOutcome { oWait, oDone };

    // Starts the deadline that fits and looks whether the head is complete.
    TOutcome Admit(TWaiting& AConnection) {
        if (AConnection.Draining) {
            AConnection.Deadline = TClock::now() + std::chrono::milliseconds(KDrainMs);
            return TOutcome::oWait;
        }
        AConnection.Started = !AConnection.Read.empty() || AConnection.Served == 0;
        AConnection.Deadline =
            TClock::now() + std::chrono::milliseconds(AConnection.Started ? FLimits.HeadMs : FLimits.IdleMs);
        return Examine(AConnection);
    }

    // Dispatches a complete head, refuses an oversized one; oWait while more is needed.
    TOutcome Examine(TWaiting& AConnection) {
        auto& read = AConnection.Read;
        const size_t end = read.find("\r\n\r\n");
        const size_t head = end == std::string::npos ? read.size() : end;
        size_t lines = 0;
        for (size_t at = read.find("\r\n"); at < head; at = read.find("\r\n", at + 2))
            ++lines;
        if (head > FLimits.HeadCap || lines > FLimits.HeaderCountCap) {
            SendStatus(AConnection.Socket, "431 Request Header Fields Too Large");
            Close(AConnection.Socket);
            return TOutcome::oDone;
        }
        if (end == std::string::npos)
            return TOutcome::oWait;
        FDispatch(AConnection.Socket, std::move(read), AConnection.Served);
        return TOutcome::oDone;
    }

    // Reads what has arrived; oDone when the connection was handed on or closed.
    TOutcome Receive(TWaiting& AConnection) {
        char buffer[KGateRead];
        for (;;) {
            const ssize_t n = ::recv(AConnection.Socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0 && AConnection.Draining) {
                AConnection.Served += size_t(n);
                if (AConnection.Served <= KDrainCap)
                    continue;
            } else if (n > 0) {
                if (!AConnection.Started) {
                    AConnection.Started = true;
                    AConnection.Deadline = TClock::now() + std::chrono::milliseconds(FLimits.HeadMs);
                }
                AConnection.Read.append(buffer, size_t(n));
                if (Examine(AConnection) == TOutcome::oDone)
                    return TOutcome::oDone;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return TOutcome::oWait;
            Close(AConnection.Socket);
            return TOutcome::oDone;
        }
    }

    void Run() {
        std::vector<TWaiting> waiting;
        std::vector<pollfd> polled;
        for (;;) {
            std::vector<TWaiting> added;
            {
                std::lock_guard guard(FLock);
                if (FStopping)
                    break;
                added.swap(FAdded);
            }
            for (auto& connection : added)
                if (Admit(connection) == TOutcome::oWait)
                    waiting.push_back(std::move(connection));
            // Beyond the cap the longest waiting go first: a client that sends its head at once passes.
            if (waiting.size() > FLimits.WaitingCap) {
                const size_t excess = waiting.size() - FLimits.WaitingCap;
                for (size_t i = 0; i < excess; ++i)
                    Close(waiting[i].Socket);
                waiting.erase(waiting.begin(), waiting.begin() + std::ptrdiff_t(excess));
            }

            polled.assign(1, pollfd{FWake[0], POLLIN, 0});
            auto next = TClock::now() + std::chrono::seconds(1);
            for (const auto& connection : waiting) {
                polled.push_back({connection.Socket, POLLIN, 0});
                next = std::min(next, connection.Deadline);
            }
            const int timeout = std::max(0, -ElapsedMs(next)) + 1;
            if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
                continue;
            if (polled[0].revents) {
                char drain[64];
                while (::read(FWake[0], drain, sizeof drain) > 0) {
                }
            }
            const auto now = TClock::now();
            std::vector<TWaiting> still;
            still.reserve(waiting.size());
            for (size_t i = 0; i < waiting.size(); ++i) {
                auto& connection = waiting[i];
                TOutcome outcome = TOutcome::oWait;
                if (polled[i + 1].revents != 0) {
                    outcome = Receive(connection);
                } else if (now >= connection.Deadline) {
                    // A head begun and not finished hears why; an idle kept-alive connection just ends.
                    if (connection.Started && !connection.Draining)
                        SendStatus(connection.Socket, "408 Request Timeout");
                    Close(connection.Socket);
                    outcome = TOutcome::oDone;
                }
                if (outcome == TOutcome::oWait)
                    still.push_back(std::move(connection));
            }
            waiting.swap(still);
        }
        for (auto& connection : waiting)
            Close(connection.Socket);
        std::lock_guard guard(FLock);
        for (auto& connection : FAdded)
            Close(connection.Socket);
        FAdded.clear();
    }

    const TConnectionLimits& FLimits;
    TDispatch FDispatch;
    int FWake[2] = {-1, -1};
    std::mutex FLock;
    std::vector<TWaiting> FAdded;
    bool FStopping = false;
    std::thread FThread;
};

namespace {

// httplib's accept loop hands every connection to its task queue; this one passes it on at once, to the gate.
class TInlineQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> AJob) override { AJob(); }
    void shutdown() override {}
};

} // namespace

THttpServer::THttpServer() {
    new_task_queue = [] { return new TInlineQueue; };
    set_post_routing_handler([](const httplib::Request&, httplib::Response& ARes) {
        GCloseAfter = ARes.get_header_value("Connection") == "close";
    });
}

THttpServer::~THttpServer() {
    StopConnections();
}

void THttpServer::Configure(const TConnectionLimits& ALimits, size_t AWorkers) {
    FLimits = ALimits;
    FWorkers = std::max<size_t>(1, AWorkers);
}

void THttpServer::StopConnections() {
    if (FGate)
        FGate->Stop();
    if (FPool)
        FPool->shutdown();
    FGate.reset();
    FPool.reset();
}

TConnectionStream* THttpServer::CurrentConnection() {
    return GCurrent;
}

bool THttpServer::process_and_close_socket(socket_t ASocket) {
    if (!FGate) {
        FPool = std::make_unique<httplib::ThreadPool>(FWorkers);
        FGate = std::make_unique<TGate>(FLimits, [this](int ASocket, std::string ARead, size_t AServed) {
            FPool->enqueue(
                [this, ASocket, read = std::move(ARead), AServed] { Serve(ASocket, read, AServed); });
        });
    }
    // A reply goes out as headers and body in two writes; with Nagle's algorithm the body would wait for
    // the client's delayed acknowledgement of the headers, about 40 ms on every kept-alive request.
    const int on = 1;
    ::setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    FGate->Add(ASocket, {}, 0);
    return true;
}

void THttpServer::Serve(int ASocket, const std::string& AReadAhead, size_t AServed) {
    bool keep = false;
    bool drain = false;
    std::string leftover;
    {
        TConnectionStream stream(ASocket, FLimits, AReadAhead);
        GCurrent = &stream;
        GCloseAfter = false;
        const bool last = AServed + 1 >= keep_alive_max_count_;
        bool closed = false;
        const bool served = process_request(stream, last, closed, nullptr);
        GCurrent = nullptr;
        keep = served && !closed && !last && !GCloseAfter && svr_sock_ != INVALID_SOCKET;
        drain = served && GCloseAfter;
        if (keep)
            leftover = stream.Leftover();
    }
    if (keep) {
        FGate->Add(ASocket, std::move(leftover), AServed + 1);
    } else if (drain) {
        ::shutdown(ASocket, SHUT_WR);
        FGate->Add(ASocket, {}, 0, true);
    } else {
        Close(ASocket);
    }
}

} // namespace pxh::service
