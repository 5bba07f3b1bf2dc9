// The service's HTTP connections: large reads, no Nagle delay, read-ahead kept across keep-alive requests.
#include "service/http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pxh::service {

namespace {

// Large enough that a fast client costs a few system calls per MiB, not hundreds.
constexpr size_t KReadAhead = size_t(256) << 10;
// How often an idle connection looks whether the server is stopping.
constexpr int KIdleSliceMs = 50;

thread_local TConnectionStream* GCurrent = nullptr;

int Millis(time_t ASeconds, time_t AMicroseconds) {
    return int(ASeconds * 1000 + AMicroseconds / 1000);
}

// Waits for AEvents within ATimeoutMs; false on time-out or failure.
bool WaitFor(int ASocket, short AEvents, int ATimeoutMs) {
    pollfd wait{ASocket, AEvents, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, ATimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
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

} // namespace

TConnectionStream::TConnectionStream(int ASocket, int AReadTimeoutMs, int AWriteTimeoutMs)
    : FSocket(ASocket)
    , FReadTimeoutMs(AReadTimeoutMs)
    , FWriteTimeoutMs(AWriteTimeoutMs)
    , FBuffer(new char[KReadAhead]) {}

bool TConnectionStream::is_readable() const {
    return FBegin < FEnd || WaitFor(FSocket, POLLIN, FReadTimeoutMs);
}

bool TConnectionStream::is_writable() const {
    return WaitFor(FSocket, POLLOUT, FWriteTimeoutMs);
}

ssize_t TConnectionStream::Receive(char* AData, size_t ASize) {
    for (;;) {
        const ssize_t n = ::recv(FSocket, AData, ASize, MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(FSocket, POLLIN, FReadTimeoutMs))
            return -1;
    }
}

ssize_t TConnectionStream::read(char* AData, size_t ASize) {
    if (FBegin == FEnd) {
        if (ASize >= KReadAhead)
            return Receive(AData, ASize);
        const ssize_t n = Receive(FBuffer.get(), KReadAhead);
        if (n <= 0)
            return n;
        FBegin = 0;
        FEnd = size_t(n);
    }
    const size_t n = std::min(ASize, FEnd - FBegin);
    std::copy_n(FBuffer.get() + FBegin, n, AData);
    FBegin += n;
    return ssize_t(n);
}

ssize_t TConnectionStream::write(const char* AData, size_t ASize) {
    size_t done = 0;
    while (done < ASize) {
        const ssize_t n = ::send(FSocket, AData + done, ASize - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            done += size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(FSocket, POLLOUT, FWriteTimeoutMs))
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

bool TConnectionStream::WaitForRequest(int AIdleMs, const std::function<bool()>& AStopping) {
    if (FBegin < FEnd)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AIdleMs);
    while (!AStopping()) {
        if (WaitFor(FSocket, POLLIN, KIdleSliceMs))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
    }
    return false;
}

TConnectionStream* THttpServer::CurrentConnection() {
    return GCurrent;
}

// httplib's keep-alive loop, on one stream per connection.
bool THttpServer::process_and_close_socket(socket_t ASocket) {
    // A reply goes out as headers and body in two writes; with Nagle's algorithm the body would wait for
    // the client's delayed acknowledgement of the headers, about 40 ms on every kept-alive request.
    const int on = 1;
    ::setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool result = false;
    {
        TConnectionStream stream(ASocket, Millis(read_timeout_sec_, read_timeout_usec_),
                                 Millis(write_timeout_sec_, write_timeout_usec_));
        GCurrent = &stream;
        const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
        for (size_t left = keep_alive_max_count_; left > 0; --left) {
            if (!stream.WaitForRequest(int(keep_alive_timeout_sec_ * 1000), stopping))
                break;
            bool closed = false;
            result = process_request(stream, left == 1, closed, nullptr);
            if (!result || closed)
                break;
        }
        GCurrent = nullptr;
    }
    ::shutdown(ASocket, SHUT_RDWR);
    ::close(ASocket);
    return result;
}

} // namespace pxh::service
