// The real pixhoard-service under hostile local clients: slow and silent connections, encoded and oversized
// bodies, foreign hosts and origins, guests against guests; a normal client is answered throughout.
#include "service/loopback_socket.h"
#include "service/service_process.h"

#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace pxh::test {
namespace {

using TClock = std::chrono::steady_clock;

int PortOf(const QString& ARoot) {
    return ARoot.section(':', 2).section('/', 0, 0).toInt();
}

// A client connection that sends exactly the bytes it is given, when it is told to.
class TRawClient {
public:
    explicit TRawClient(int APort)
        : FSocket(ConnectLoopback(APort)) {}
    ~TRawClient() { ::close(FSocket); }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    bool Connected() const { return FSocket >= 0; }

    // False once the service has closed its end; sending stops there.
    bool Send(std::string_view AData) {
        while (!AData.empty()) {
            pollfd wait{FSocket, POLLOUT, 0};
            if (::poll(&wait, 1, 2000) <= 0)
                return false;
            const ssize_t n = ::send(FSocket, AData.data(), AData.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                return false;
            AData.remove_prefix(size_t(n));
        }
        return true;
    }

    // The status of the reply whose head arrives within ATimeoutMs; 0 when none does.
    int Status(int ATimeoutMs) {
        const auto end = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
        while (FRead.find("\r\n\r\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
            pollfd wait{FSocket, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) <= 0)
                return 0;
            char buffer[4096];
            const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (n <= 0)
                return 0;
            FRead.append(buffer, size_t(n));
        }
        return FRead.rfind("HTTP/1.", 0) == 0 ? std::atoi(FRead.c_str() + 9) : 0;
    }

private:
    int FSocket = -1;
    std::string FRead;
};

std::string GuestBasic() {
    return HexBasic("guest", "plumb").toStdString();
}

struct TForm {
    std::string Type;
    std::string Body;
};

// A multipart form of text fields and, when AFileSize > 0, file parts of that many bytes each.
TForm Form(const std::vector<std::pair<std::string, std::string>>& AFields, size_t AFileSize = 0,
           int AFileParts = 0) {
    const std::string boundary = "hostile-0123456789";
    TForm form{"multipart/form-data; boundary=" + boundary, {}};
    for (const auto& [name, value] : AFields)
        form.Body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                     value + "\r\n";
    for (int i = 0; i < AFileParts; ++i)
        form.Body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x" +
                     std::to_string(i) + "\"\r\nContent-Type: image/jpeg\r\n\r\n" +
                     std::string(AFileSize, 'x') + "\r\n";
    form.Body += "--" + boundary + "--\r\n";
    return form;
}

// A request head; ALength is the announced body length (negative: none announced).
std::string Head(const std::string& AMethod, const std::string& APath,
                 const std::vector<std::string>& AHeaders, int64_t ALength) {
    std::string head = AMethod + " " + APath + " HTTP/1.1\r\n";
    bool host = false;
    for (const auto& header : AHeaders) {
        head += header + "\r\n";
        host = host || header.rfind("Host:", 0) == 0;
    }
    if (!host)
        head += "Host: 127.0.0.1\r\n";
    if (ALength >= 0)
        head += "Content-Length: " + std::to_string(ALength) + "\r\n";
    return head + "\r\n";
}

// AZeros zero bytes in gzip form: a few hundred KiB that inflate to the whole amount.
std::string GzipOfZeros(size_t AZeros) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(size_t(1) << 20, '\0');
    std::string out;
    char buffer[65536];
    for (size_t left = AZeros; left > 0 || stream.avail_in > 0;) {
        if (stream.avail_in == 0) {
            const size_t n = std::min(left, zeros.size());
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            stream.avail_in = uInt(n);
            left -= n;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = deflate(&stream, Z_FINISH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    deflateEnd(&stream);
    return out;
}

// The most memory the process has held so far, in KiB.
long PeakRssKiB(qint64 APid) {
    QFile status(QString("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Asks for the version every 100 ms on a fresh connection and keeps the slowest answer.
class TNormalClient {
public:
    explicit TNormalClient(int APort)
        : FThread([this, APort] {
            while (!FStop) {
                const auto start = TClock::now();
                TRawClient client(APort);
                const bool sent =
                    client.Send(Head("GET", "/upload/?getversion=2", {"Connection: close"}, -1));
                const int status = sent ? client.Status(5000) : 0;
                const auto took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
                FSlowestMs = std::max<long>(FSlowestMs, status == 200 ? long(took.count()) : 99999);
                ++FAsked;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }) {}
    ~TNormalClient() { Stop(); }
    void Stop() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    long SlowestMs() const { return FSlowestMs; }
    int Asked() const { return FAsked; }

private:
    std::atomic<bool> FStop = false;
    std::atomic<long> FSlowestMs = 0;
    std::atomic<int> FAsked = 0;
    std::thread FThread;
};

TEST(ServiceAttackTest, SlowAndSilentConnectionsHoldNoWorkerFromANormalClient) {
    TServiceProcess service(QStringList{});
    const int port = PortOf(service.Root());
    TNormalClient normal(port);
    // More dribbling heads and silent connections than the service has workers (48), for six seconds.
    const std::string head = Head("GET", "/upload/?getversion=2", {}, -1);
    std::vector<std::unique_ptr<TRawClient>> dribblers;
    std::vector<std::unique_ptr<TRawClient>> silent;
    for (int i = 0; i < 60; ++i) {
        dribblers.push_back(std::make_unique<TRawClient>(port));
        silent.push_back(std::make_unique<TRawClient>(port));
        ASSERT_TRUE(dribblers.back()->Connected() && silent.back()->Connected());
    }
    // And bodies that trickle in: a guest upload announced whole, sent a byte at a time.
    const auto form = Form({{"mode", "upload"}}, 100000, 1);
    std::vector<std::unique_ptr<TRawClient>> trickles;
    for (int i = 0; i < 10; ++i) {
        trickles.push_back(std::make_unique<TRawClient>(port));
        trickles.back()->Send(Head("POST", "/upload/",
                                   {"Authorization: " + GuestBasic(), "Content-Type: " + form.Type},
                                   int64_t(form.Body.size())));
    }
    for (size_t second = 0; second < 6; ++second) {
        for (auto& client : dribblers)
            client->Send(head.substr(second, 1));
        for (auto& client : trickles)
            client->Send(form.Body.substr(second, 1));
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    normal.Stop();
    EXPECT_GE(normal.Asked(), 20);
    EXPECT_LT(normal.SlowestMs(), 1000) << "a normal request waited behind the slow connections";
}

struct THostile {
    const char* Name;
    std::string Head;
    std::string Body; // sent after the head, as far as the service takes it
    int Status;
};

// An element's text in a reply.
std::string Element(const QByteArray& AXml, const char* AName) {
    const QByteArray open = QByteArray("<") + AName + ">";
    const int start = AXml.indexOf(open);
    const int end = AXml.indexOf(QByteArray("</") + AName + ">");
    return start < 0 || end < start ? std::string()
                                    : AXml.mid(start + open.size(), end - start - open.size()).toStdString();
}

TEST(ServiceAttackTest, HostileRequestsAreRefusedEarlyWriteNothingAndStayWithinMemory) {
    TServiceProcess service(QStringList{});
    const int port = PortOf(service.Root());
    const std::string guest = "Authorization: " + GuestBasic();
    const QString endpoint = service.Root() + "upload/";
    const QString guestHeader = QString::fromStdString(guest);
    // A guest's reservation and a guest's upload made through one; every guest signs in alike.
    const auto reserved = Curl(
        {"-H", guestHeader, "-F", "mode=reserve", "-F", "orig_file=r.bin", "-F", "size=600000", endpoint});
    ASSERT_EQ(reserved.Status, 200);
    const auto reservedTwo = Curl(
        {"-H", guestHeader, "-F", "mode=reserve", "-F", "orig_file=s.bin", "-F", "size=600000", endpoint});
    const std::string storedHandle = Element(reservedTwo.Body, "socialurl");
    QFile small(service.WorkDir() + "/small.bin");
    ASSERT_TRUE(small.open(QIODevice::WriteOnly) && small.write("victim's bytes") > 0);
    small.close();
    const auto stored = Curl({"-H", guestHeader, "-F", "mode=upload", "-F",
                              "socialurl=" + QString::fromStdString(storedHandle), "-F",
                              "file=@" + small.fileName(), endpoint});
    ASSERT_EQ(stored.Status, 200) << stored.Body.toStdString();
    // What others can see of them: the share page's address, without what only the reserving client got.
    const std::string reservedPublic =
        Element(reserved.Body, "socialurl").substr(0, Element(reserved.Body, "socialurl").find('#'));
    const std::string storedPublic = Element(stored.Body, "socialurl");
    ASSERT_EQ(storedPublic, storedHandle.substr(0, storedHandle.find('#')));
    const auto fill = Form({{"mode", "upload"}, {"socialurl", reservedPublic}}, 100, 1);
    const auto discardReserved = Form({{"mode", "discard"}, {"socialurl", reservedPublic}});
    const auto discardStored = Form({{"mode", "discard"}, {"socialurl", storedPublic}});
    // Large enough that inflating it shows in the memory bound.
    const std::string bomb = GzipOfZeros(size_t(256) << 20);
    ASSERT_LT(bomb.size(), size_t(1) << 20);
    const auto upload = Form({{"mode", "upload"}, {"orig_file", "a.bin"}}, 1000, 1);
    const auto twoParts = Form({{"mode", "upload"}, {"orig_file", "a.bin"}}, 2000000, 2);
    std::vector<std::string> manyHeaders;
    for (int i = 0; i < 5000; ++i)
        manyHeaders.push_back("X-Filler-" + std::to_string(i) + ": x");
    const std::string formType = "Content-Type: " + upload.Type;

    const std::vector<THostile> cases = {
        {"gzip body to the upload route",
         Head("POST", "/upload/", {guest, formType, "Content-Encoding: gzip"}, int64_t(bomb.size())), bomb,
         415},
        {"gzip body to a link",
         Head("POST", "/f/AAAAAAAAAA",
              {"Content-Encoding: gzip", "Content-Type: application/x-www-form-urlencoded"},
              int64_t(bomb.size())),
         bomb, 415},
        // Only the head is sent: the answer must not wait for a body that is never read.
        {"upload without credentials", Head("POST", "/upload/", {formType}, int64_t(200) << 20), "", 401},
        {"upload with a wrong guest password",
         Head("POST", "/upload/", {"Authorization: " + HexBasic("guest", "nope").toStdString(), formType},
              int64_t(200) << 20),
         "", 401},
        {"guest announcing more than a guest may send",
         Head("POST", "/upload/", {guest, formType}, int64_t(200) << 20), "", 413},
        {"large body to a link's password form",
         Head("POST", "/f/AAAAAAAAAA", {"Content-Type: application/x-www-form-urlencoded"},
              int64_t(200) << 20),
         "", 413},
        {"guest files over the limit spread over two parts",
         Head("POST", "/upload/", {guest, formType}, int64_t(twoParts.Body.size())), twoParts.Body, 413},
        {"thousands of headers", Head("GET", "/upload/?getversion=2", manyHeaders, -1), "", 431},
        {"a host name the service does not serve",
         Head("GET", "/upload/?getversion=2", {"Host: rebound.example:47800"}, -1), "", 421},
        {"an upload sent by another site's page",
         Head("POST", "/upload/", {guest, formType, "Origin: http://rebound.example"},
              int64_t(upload.Body.size())),
         upload.Body, 403},
        {"a guest filling another guest's reservation",
         Head("POST", "/upload/", {guest, formType}, int64_t(fill.Body.size())), fill.Body, 403},
        {"a guest discarding another guest's reservation",
         Head("POST", "/upload/", {guest, formType}, int64_t(discardReserved.Body.size())),
         discardReserved.Body, 403},
        {"a guest discarding another guest's upload",
         Head("POST", "/upload/", {guest, formType}, int64_t(discardStored.Body.size())), discardStored.Body,
         403},
    };

    TNormalClient normal(port);
    const long before = PeakRssKiB(service.Pid());
    ASSERT_GT(before, 0);
    const QStringList listing = service.Listing();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        TRawClient client(port);
        ASSERT_TRUE(client.Connected());
        client.Send(item.Head);
        client.Send(item.Body);
        EXPECT_EQ(client.Status(5000), item.Status);
        EXPECT_EQ(service.Listing(), listing) << "a refused request left something behind";
    }
    normal.Stop();
    EXPECT_LT(normal.SlowestMs(), 1000);
    EXPECT_TRUE(
        Curl({QString::fromStdString(Element(reserved.Body, "url"))}).Body.contains("still being uploaded"));
    EXPECT_EQ(Curl({QString::fromStdString(Element(stored.Body, "url"))}).Body, "victim's bytes");
    // The service's own working set; a body inflated or buffered whole would take hundreds of MiB.
    EXPECT_LT(PeakRssKiB(service.Pid()) - before, 64 * 1024);
}

TEST(ServiceAttackTest, ParallelWrongPasswordsHashTwoAtATime) {
    TServiceProcess service({"--account", "alice:secret"});
    const long before = PeakRssKiB(service.Pid());
    const QString wrong = "Authorization: " + QString::fromUtf8(HexBasic("alice", "wrong"));
    std::vector<std::thread> guesses;
    for (int i = 0; i < 16; ++i)
        guesses.emplace_back([&] { Curl({"-H", wrong, service.Root() + "upload/?mode=getfolders"}); });
    for (auto& guess : guesses)
        guess.join();
    // Each hash holds 64 MiB while it runs: two at once, and some room for the rest.
    EXPECT_LT(PeakRssKiB(service.Pid()) - before, 192 * 1024);
}

} // namespace
} // namespace pxh::test
