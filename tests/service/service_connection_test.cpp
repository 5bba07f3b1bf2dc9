// The service's connections and upload path, in-process: replies without Nagle's delay, requests sent back to
// back on one connection, large forms sent in odd pieces, and the file writer's bounded hand-over to the
// disk.
#include "service/file_writer.h"
#include "service/loopback_socket.h"
#include "service/service.h"
#include "service/text_util.h"
#include "support/case_name.h"

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pxh::service {
namespace {

namespace fs = std::filesystem;

// Returns the local port of an IPv4 socket, or the peer's port when APeer is set, in host byte
// order. The result is -1 when the call fails or the address is not AF_INET. That covers
// descriptors that are not sockets and a listening socket that has no peer, which is what lets the
// /proc/self/fd scan below try every descriptor.
int PortOf(int ASocket, bool APeer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int result = APeer ? ::getpeername(ASocket, reinterpret_cast<sockaddr*>(&address), &length)
                             : ::getsockname(ASocket, reinterpret_cast<sockaddr*>(&address), &length);
    return result == 0 && address.sin_family == AF_INET ? ntohs(address.sin_port) : -1;
}

// A blocking client connection with a reply reader that keeps what it read past one reply.
class TClient {
public:
    // A failed connect is recorded as a test failure, but the object is still built, holding -1.
    explicit TClient(int APort) {
        FSocket = test::ConnectLoopback(APort);
        EXPECT_GE(FSocket, 0);
        // The 20 s receive timeout makes recv fail instead of blocking forever. A reply that never
        // comes then shows up as status 0 from Reply rather than as a hung test.
        const timeval timeout{20, 0};
        ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~TClient() { ::close(FSocket); }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    int Socket() const { return FSocket; }

    // Blocks until every byte is taken, looping because send may accept only part of the data.
    // MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE that would end the
    // test process.
    bool Send(std::string_view AData) {
        while (!AData.empty()) {
            const ssize_t n = ::send(FSocket, AData.data(), AData.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            AData.remove_prefix(size_t(n));
        }
        return true;
    }

    // The next reply's status and body; status 0 when none came.
    std::pair<int, std::string> Reply() {
        // Reads until the end of the head, then until Content-Length more bytes have arrived. With
        // no Content-Length the body is taken as empty; chunked replies are not decoded. For
        // example, a 40-byte head with "Content-Length: 12" needs 40 + 4 + 12 = 56 bytes, and only
        // those 56 are consumed.
        size_t end;
        while ((end = FRead.find("\r\n\r\n")) == std::string::npos)
            if (!Receive())
                return {0, {}};
        const std::string head = ToLower(FRead.substr(0, end));
        // The head is searched in lower case, so any spelling of the header name matches. The 15
        // below is the length of "content-length:", and stoul skips the space after it.
        const auto lengthAt = head.find("content-length:");
        const size_t length =
            lengthAt == std::string::npos ? 0 : size_t(std::stoul(head.substr(lengthAt + 15)));
        while (FRead.size() < end + 4 + length)
            if (!Receive())
                return {0, {}};
        // The status is the number after the first space, so "http/1.1 200 ok" gives 200.
        const int status = std::stoi(head.substr(head.find(' ') + 1));
        std::string body = FRead.substr(end + 4, length);
        // Bytes past this reply stay in FRead for the next call. The back-to-back test relies on
        // this when several replies arrive in one read.
        FRead.erase(0, end + 4 + length);
        return {status, body};
    }

private:
    // False on an orderly close, on an error, or when the 20 s receive timeout runs out.
    bool Receive() {
        char buffer[65536];
        const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        FRead.append(buffer, size_t(n));
        return true;
    }

    int FSocket = -1;
    std::string FRead;
};

// The program's credentials: Base64 of the upper-case hex of name and password.
std::string HexBasic(const std::string& AUser, const std::string& APassword) {
    // Each byte becomes two upper-case hex digits: "alice" gives "616C696365". Name and password
    // are each encoded this way, joined by ':' and then Base64-encoded.
    const auto hex = [](const std::string& AText) {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string out;
        for (const unsigned char c : AText)
            out += {kDigits[c >> 4], kDigits[c & 15]};
        return out;
    };
    return "Basic " + Base64Encode(hex(AUser) + ":" + hex(APassword));
}

// File bytes that come again from the same seed, with a near-delimiter ("\r\n--" and the boundary cut short)
// every 64 KiB, where a cut between reads hurts most.
std::string FileBytes(size_t ASize, const std::string& ABoundary, uint32_t ASeed) {
    // The mt19937 generator is seeded, so the same seed gives the same bytes in every run. char()
    // keeps the low 8 bits of each draw.
    std::string bytes(ASize, '\0');
    std::mt19937 random(ASeed);
    for (auto& c : bytes)
        c = char(random());
    // The near-delimiter drops the boundary's last character, so it never matches the real
    // delimiter but can start a partial match. Each copy straddles a 64 KiB multiple. With the
    // 23-character test boundary, near is 26 bytes and the first copy covers 65523 to 65548,
    // across 65536. The loop stops before a copy would reach the end of the file.
    const std::string near = "\r\n--" + ABoundary.substr(0, ABoundary.size() - 1);
    for (size_t at = 65536 - near.size() / 2; at + near.size() < ASize; at += 65536)
        bytes.replace(at, near.size(), near);
    return bytes;
}

class TInProcessService : public ::testing::Test {
protected:
    // The directory name holds the process id and the test name, so separate runs and tests do not
    // share files, and any leftovers are removed first. Port 0 lets the system choose the port,
    // which HttpPort reports afterwards. Adjust runs before the service is built, so subclasses
    // change only the settings they need. The account is added before Start.
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("pxh-connection-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        TServiceSettings settings;
        settings.Port = 0;
        settings.DataDir = FDir;
        settings.StartIntake = false;
        settings.Workers = 4;
        Adjust(settings);
        FService = std::make_unique<TService>(settings);
        FService->Accounts().AddOrUpdate("alice", "secret");
        FService->Start();
    }
    // The service is stopped before it is destroyed and before its data directory is removed.
    void TearDown() override {
        FService->Stop();
        FService.reset();
        fs::remove_all(FDir);
    }

    // Does nothing here; fixtures override it to change settings before construction.
    virtual void Adjust(TServiceSettings&) {}

    int Port() const { return FService->HttpPort(); }

    // An upload request whose file part holds AFile; the body is sent plainly or in chunks.
    std::string UploadRequest(const std::string& AFile, bool AChunked) const {
        // The form holds language, mode and orig_file fields, then the file part. In chunked form
        // the body is cut into 100000-byte chunks, each with its size in hex. A 250000-byte body
        // gives chunks of 186a0, 186a0 and c350, then the closing "0" chunk.
        const std::string boundary = "pxh-boundary-0123456789";
        const std::string body =
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nEnglish\r\n--" +
            boundary + "\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\nupload\r\n--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"orig_file\"\r\n\r\nbig.bin\r\n--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.tmp\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n" +
            AFile + "\r\n--" + boundary + "--\r\n";
        std::string request =
            "POST /upload/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + HexBasic("alice", "secret") +
            "\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n";
        if (!AChunked)
            return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        request += "Transfer-Encoding: chunked\r\n\r\n";
        constexpr size_t kChunk = 100000;
        for (size_t at = 0; at < body.size(); at += kChunk) {
            const size_t n = std::min(kChunk, body.size() - at);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            request += size + body.substr(at, n) + "\r\n";
        }
        return request + "0\r\n\r\n";
    }

    // The stored bytes of the upload a reply names.
    std::string Stored(const std::string& AReply) const {
        // The text between the first "/f/" and "</url>" is taken as the upload's directory under
        // uploads. "<no link>" makes a comparison fail visibly when the reply has no link, and a
        // missing content file reads as empty.
        const auto start = AReply.find("/f/");
        const auto end = AReply.find("</url>");
        if (start == std::string::npos || end == std::string::npos)
            return "<no link>";
        std::ifstream in(FDir / "uploads" / AReply.substr(start + 3, end - start - 3) / "content",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path FDir;
    std::unique_ptr<TService> FService;
};

TEST_F(TInProcessService, RepliesLeaveWithoutWaitingForTheClientsAcknowledgement) {
    // The service runs in this process, so its end of the connection is one of this process's own
    // descriptors.
    TClient client(Port());
    ASSERT_TRUE(client.Send("GET /upload/?getversion=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_EQ(client.Reply().first, 200);
    // The service's end of this very connection, found by its two ports.
    const int ownPort = PortOf(client.Socket(), false);
    // A descriptor is the service's end when its local port is the service port and its peer port
    // is the client's local port. Descriptors 0 to 2 are skipped, and so are "." and "..", which
    // atoi turns into 0.
    int found = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == client.Socket() || PortOf(fd, false) != Port() || PortOf(fd, true) != ownPort)
            continue;
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
        EXPECT_NE(noDelay, 0) << "a reply's body would wait ~40 ms for the acknowledgement of its headers";
        ++found;
    }
    ::closedir(fds);
    // Exactly one descriptor must match; zero would mean the scan missed the accepted socket.
    EXPECT_EQ(found, 1);
}

TEST_F(TInProcessService, RequestsSentBackToBackOnOneConnectionEachGetTheirReply) {
    TClient client(Port());
    const std::string version = "GET /upload/?getversion=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string file = "small file";
    // All three in one write: what the service reads ahead for the first belongs to the next ones.
    ASSERT_TRUE(client.Send(version + UploadRequest(file, false) + version));
    // Replies come back in request order on the same connection.
    const auto first = client.Reply();
    EXPECT_EQ(first.first, 200);
    EXPECT_NE(first.second.find("<version>"), std::string::npos) << first.second;
    const auto upload = client.Reply();
    EXPECT_EQ(upload.first, 200) << upload.second;
    EXPECT_EQ(Stored(upload.second), file);
    const auto last = client.Reply();
    EXPECT_EQ(last.first, 200);
    EXPECT_NE(last.second.find("<version>"), std::string::npos) << last.second;
}

struct TLargeForm {
    const char* Name;
    size_t FileSize;
    bool Chunked;
};

// Parameterised by TLargeForm, so every case below runs the same piece-by-piece upload.
class LargeForm : public TInProcessService, public ::testing::WithParamInterface<TLargeForm> {};

// Pieces of every awkward size: single bytes, a cut inside the headers, more than a read at once.
TEST_P(LargeForm, SentInOddPiecesIsStoredByteForByte) {
    const auto& form = GetParam();
    const std::string file = FileBytes(form.FileSize, "pxh-boundary-0123456789", 7);
    const std::string request = UploadRequest(file, form.Chunked);
    TClient client(Port());
    // The piece sizes repeat in a cycle. This puts cuts inside the head, at block and read sizes
    // and one past them, and includes a piece larger than 1 MiB. Send blocks while the service is
    // still reading, so the pieces arrive as separate writes.
    const size_t pieces[] = {1, 7, 100, 4095, 65537, (size_t(1) << 20) + 3};
    size_t at = 0;
    for (size_t i = 0; at < request.size(); ++i) {
        const size_t n = std::min(pieces[i % std::size(pieces)], request.size() - at);
        ASSERT_TRUE(client.Send(std::string_view(request).substr(at, n)));
        at += n;
    }
    const auto reply = client.Reply();
    ASSERT_EQ(reply.first, 200) << reply.second;
    const std::string stored = Stored(reply.second);
    EXPECT_EQ(stored.size(), file.size());
    EXPECT_TRUE(stored == file) << "the stored file differs from the one sent";
}

// The cases are a plain file that ends in a short block, a plain file of exactly 4 MiB, and a
// chunked body of 3 MiB plus 77 bytes.
const TLargeForm KLargeForms[] = {
    {"plain, many blocks and a short last one", (size_t(24) << 20) + 12345, false},
    {"plain, whole blocks only", size_t(4) << 20, false},
    {"chunked", (size_t(3) << 20) + 77, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, LargeForm, ::testing::ValuesIn(KLargeForms), test::CaseName());

// Deadlines short enough to pass within a test.
class ShortDeadlines : public TInProcessService {
protected:
    // All three connection deadlines are set to 400 ms, so each slow peer below should be ended
    // well within the 2500 ms bound.
    void Adjust(TServiceSettings& ASettings) override {
        ASettings.Connections.HeadMs = 400;
        ASettings.Connections.IdleMs = 400;
        ASettings.Connections.ProgressWindowMs = 400;
    }
};

struct TSlowPeer {
    const char* Name;
    std::string Opening; // sent at once
    std::string Trickle; // then a byte every 50 ms
    // For the silent kept-alive connection this is 200: its one request is answered before the
    // idle deadline closes it.
    int ReplyStatus;     // what the service says before it closes, 0 for nothing
};

// Each slow peer is ended soon after its deadline, never kept for as long as it keeps trickling.
TEST_F(ShortDeadlines, SlowPeersAreEndedAtTheirDeadline) {
    const std::string version = "GET /upload/?getversion=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string upload =
        "POST /upload/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + HexBasic("guest", "plumb") +
        "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 100000\r\n\r\n";
    const std::vector<TSlowPeer> peers = {
        {"a head sent a byte at a time", "", version + std::string(200, 'x'), 408},
        {"a kept-alive connection that stays silent", version, "", 200},
        {"a body that trickles", upload, std::string(200, 'x'), 400},
    };
    for (const auto& peer : peers) {
        SCOPED_TRACE(peer.Name);
        TClient client(Port());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.Send(peer.Opening));
        bool ended = false;
        std::string heard;
        // The loop runs at most 100 rounds of 50 ms, about 5 s. Each round sends the next trickle
        // byte, if any are left, then drains whatever is readable without blocking. A return of 0
        // means the service closed the connection; an error other than EAGAIN, such as a reset,
        // also counts as ended.
        for (size_t i = 0; !ended && i < 100; ++i) {
            if (i < peer.Trickle.size())
                client.Send(peer.Trickle.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(client.Socket(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                heard.append(buffer, size_t(n));
            ended = n == 0 || (n < 0 && errno != EAGAIN);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(ended);
        // Trickling 200 bytes at 50 ms each would take 10 s. Staying under 2500 ms shows the peer
        // was ended at its deadline rather than kept while it kept sending.
        EXPECT_LT(took, std::chrono::milliseconds(2500));
        // Only the status of the first reply heard is compared.
        const int status = heard.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(heard.c_str() + 9) : 0;
        EXPECT_EQ(status, peer.ReplyStatus) << heard.substr(0, 200);
    }
}

// A file opened for a test, gone afterwards.
struct TTempFile {
    // Path is declared first, so it is set before Fd opens it. The name holds the process id and
    // test name so tests do not share the file.
    fs::path Path =
        fs::temp_directory_path() / ("pxh-writer-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ~TTempFile() {
        ::close(Fd);
        fs::remove(Path);
    }
    std::string Content() const {
        std::ifstream in(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(FileWriter, WritesEveryByteInOrderWhateverThePieces) {
    // The file is 13 blocks plus 5 bytes, so it ends in a short block. Pieces of 1 byte, 1000
    // bytes, one block, one block plus one and the whole file cross block edges in every way. The
    // writer gets two blocks of 8192 bytes.
    constexpr size_t kBlock = 8192;
    const std::string bytes = FileBytes(13 * kBlock + 5, "b", 3);
    for (size_t piece : {size_t(1), size_t(1000), kBlock, kBlock + 1, bytes.size()}) {
        SCOPED_TRACE(piece);
        TTempFile file;
        std::string seen;
        TFileWriter writer(
            file.Fd, [&](const char* AData, size_t ALength) { seen.append(AData, ALength); }, kBlock, 2);
        for (size_t at = 0; at < bytes.size(); at += piece)
            ASSERT_TRUE(writer.Append(bytes.data() + at, std::min(piece, bytes.size() - at)));
        ASSERT_TRUE(writer.Finish());
        EXPECT_TRUE(file.Content() == bytes);
        EXPECT_TRUE(seen == bytes) << "the block handler sees the bytes in file order";
    }
}

// Every write to /dev/full fails with ENOSPC. Appending stops at the first false, and Finish must
// report failure both for 100 bytes, less than one block, and for 1 MiB, many blocks.
TEST(FileWriter, AFullDiskIsAFailureNotAStoredFile) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (size_t size : {size_t(100), size_t(1) << 20}) {
        SCOPED_TRACE(size);
        TFileWriter writer(full, {}, 8192, 2);
        const std::string bytes(size, 'x');
        bool appended = true;
        for (size_t at = 0; at < size && appended; at += 1000)
            appended = writer.Append(bytes.data() + at, std::min<size_t>(1000, size - at));
        EXPECT_FALSE(writer.Finish());
    }
    ::close(full);
}

TEST(FileWriter, HoldsNoMoreThanItsBlocksWhileTheDiskFallsBehind) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    // A pipe stands in for a slow disk: writes block once its buffer, whose size F_GETPIPE_SZ
    // reports, is full.
    const auto pipeSize = size_t(::fcntl(pipeEnds[1], F_GETPIPE_SZ));
    constexpr size_t kBlock = 8192;
    // The data is 40 blocks more than the pipe holds, so the writer has to stall while nothing is
    // read.
    const std::string bytes = FileBytes(pipeSize + 40 * kBlock, "b", 5);
    std::atomic<size_t> appended = 0;
    bool finished = false;
    std::thread network([&] {
        TFileWriter writer(pipeEnds[1], {}, kBlock, 2);
        for (size_t at = 0; at < bytes.size(); at += 1024) {
            writer.Append(bytes.data() + at, std::min<size_t>(1024, bytes.size() - at));
            appended = at + 1024;
        }
        finished = writer.Finish();
    });
    // Nobody reads the pipe yet: the writer has to stop taking bytes once its blocks are full.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After 300 ms the appended bytes may not exceed the pipe's contents plus three blocks: the
    // writer's two blocks and one more block of slack.
    EXPECT_LE(appended.load(), pipeSize + 3 * kBlock);
    std::string received;
    char buffer[65536];
    // The pipe is drained before the join, because the writer thread stays blocked until its
    // blocks reach the pipe. The loop stops on end of file or error.
    while (received.size() < bytes.size()) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, size_t(n));
    }
    network.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // Finish succeeds once the reader catches up, and the pipe carries every byte in order.
    EXPECT_TRUE(finished);
    EXPECT_TRUE(received == bytes);
}

} // namespace
} // namespace pxh::service
