// Certificates and proxies on the way to the service: each refusal is a failure with a clear reason.
#include "net/connection_check.h"
#include "net/disk_api.h"
#include "net/net_fixture.h"
#include "net/upload_operations.h"
#include "support/case_name.h"
#include "support/skip.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pxh::test {
namespace {

// A TLS server with a self-signed certificate and an authenticating proxy, both fresh for each case.
class Transport : public TNetTest {
public:
    IUploadServerPtr TlsDestination() {
        return IUploadServerPtr(
            MakeInterfaced<TUploadServer>(ustHTTP, "Own service", "https://",
                                          QStringLiteral("127.0.0.1:%1/upload/").arg(FTls->Port()), "", "",
                                          "", false)
                .get());
    }
    // Turns on the authenticating proxy in the configuration and answers the service's own HTTP
    // server, so the upload goes through the proxy.
    IUploadServerPtr UseProxy(const QString& APassword) {
        Config().SetProxyActive(true);
        Config().SetProxyHost("127.0.0.1");
        Config().SetProxyPort(FProxy->Port());
        Config().SetProxyAuthorization(true);
        Config().SetProxyUser("proxy-user");
        Config().SetProxyPassword(APassword);
        return Config().GetUploadServers()->PixhoardHTTPServer();
    }
    // Adds the self-signed certificate as an extra CA; since it is its own CA, this alone makes
    // the TLS peer trusted.
    void TrustTheCertificate() { SetExtraCA(Cert()); }
    int ProxyPort() const { return FProxy->Port(); }

protected:
    // Each case gets a fresh certificate, TLS peer and proxy; the certificate is written before
    // the TLS peer starts because the peer is given its files.
    void SetUp() override {
        TNetTest::SetUp();
        const QString key = ScratchDir() + "/peer-key.pem";
        MakeCertificate(Cert(), key);
        // The peer reports its port on a "ready N" line, which the pattern captures.
        FTls.emplace("/usr/bin/python3", QStringList{"-u", Peer("tls_server.py"), Cert(), key},
                     R"(ready (\d+))");
        FProxy.emplace("/usr/bin/python3", QStringList{"-u", Peer("proxy.py"), "proxy-user:proxy-pass"},
                       R"(ready (\d+))");
        // Both peers must be up before a case runs.
        PXH_REQUIRE_PEER(*FTls);
        PXH_REQUIRE_PEER(*FProxy);
    }

private:
    static QString Cert() { return ScratchDir() + "/peer-cert.pem"; }
    static QString Peer(const char* AName) { return SourceDir() + "/tests/net/peers/" + AName; }

    // A self-signed certificate for 127.0.0.1; it is its own CA.
    static void MakeCertificate(const QString& ACert, const QString& AKey) {
        QProcess openSsl;
        openSsl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", AKey, "-out", ACert,
                       "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(openSsl.waitForFinished(60000));
        ASSERT_EQ(openSsl.exitCode(), 0) << openSsl.readAllStandardError().toStdString();
    }

    std::optional<TPeerProcess> FTls;
    std::optional<TPeerProcess> FProxy;
};

// A transport case: Arrange sets up the route and answers the destination, and Failure is text the
// exception must contain.
struct TTransportCase {
    const char* Name;
    std::function<IUploadServerPtr(Transport&)> Arrange; // answers the destination
    const char* Failure;                                 // nullptr: the upload succeeds
};

// Without the extra CA the upload must fail as "not trusted"; a wrong proxy password must fail as
// "proxy server refused"; the other two rows must upload and produce a result address.
const TTransportCase KTransportCases[] = {
    {"self-signed certificate without the extra CA", [](Transport& AT) { return AT.TlsDestination(); },
     "not trusted"},
    {"self-signed certificate with the extra CA",
     [](Transport& AT) {
         AT.TrustTheCertificate();
         return AT.TlsDestination();
     },
     nullptr},
    {"proxy with wrong credentials", [](Transport& AT) { return AT.UseProxy("wrong"); },
     "proxy server refused"},
    {"proxy with the right credentials", [](Transport& AT) { return AT.UseProxy("proxy-pass"); }, nullptr},
};

class TransportCases : public Transport, public ::testing::WithParamInterface<TTransportCase> {};

TEST_P(TransportCases, CertificatesAndProxyCredentialsAreChecked) {
    const TTransportCase& testCase = GetParam();
    const IUploadServerPtr server = testCase.Arrange(*this);
    const QString file = WriteFile("transport.bin", 4000);
    const TOutcome outcome =
        Run(std::make_unique<TUploadImageOperation>(Context(), Job(file, "image/jpeg", server)));
    // In every row the uploaded file is expected to be gone afterwards, whether the upload
    // succeeded or not.
    EXPECT_FALSE(QFileInfo::exists(file));
    if (testCase.Failure) {
        ASSERT_TRUE(outcome.Exception) << "exit code " << outcome.ExitCode;
        EXPECT_TRUE(outcome.Exception->contains(testCase.Failure)) << outcome.Exception->toStdString();
        // Notifications are recorded as "text|link", so an entry containing "|http" would be a
        // success link shown for a failed upload.
        for (const QString& shown : Desktop().Notifications())
            EXPECT_FALSE(shown.contains("|http")) << "success shown: " << shown.toStdString();
    } else {
        EXPECT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Info.toStdString();
        EXPECT_FALSE(outcome.ResultURL.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportCases, ::testing::ValuesIn(KTransportCases), CaseName());

// A loopback port whose accept queue is full: a further connection attempt is never answered.
class TSilentPort {
public:
    // Binds to port 0 so the kernel picks a free port, listens with a backlog of 0 and reads the
    // port back; if any step fails, FPort stays 0, which the test checks.
    TSilentPort() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t size = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(FListener, 0) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        FPort = ntohs(address.sin_port);
        // Nobody accepts: these fill the queue, and the kernel drops the next SYNs.
        for (int& client : FClients) {
            // Non-blocking connects return at once; the pause afterwards gives their handshakes
            // time to fill the queue before the test connects.
            client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        ::usleep(200000);
    }
    ~TSilentPort() {
        for (int client : FClients)
            ::close(client);
        ::close(FListener);
    }
    TSilentPort(const TSilentPort&) = delete;
    TSilentPort& operator=(const TSilentPort&) = delete;
    int Port() const { return FPort; }

private:
    int FListener = -1;
    // Four pending connections, none ever accepted, so the listener's queue stays full.
    int FClients[4] = {-1, -1, -1, -1};
    int FPort = 0;
};

// The settings window's proxy check: a request really goes through the proxy being edited.
TEST_F(Transport, ProxyCheckTellsAWorkingProxyFromARefusalAndFromNoProxy) {
    // A proxy-check case: the proxy port and password to try and the text the failure must
    // contain.
    struct TCase {
        const char* Name;
        int Port;
        const char* Password;
        const char* Failure; // nullptr: the proxy carried the request
    };
    // Port 9 has no proxy behind it in this setup, so the failure only has to name the address.
    const TCase cases[] = {
        {"right password", ProxyPort(), "proxy-pass", nullptr},
        {"wrong password", ProxyPort(), "wrong", "proxy server refused"},
        {"nothing listening", 9, "proxy-pass", "127.0.0.1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The settings come from the shared context, with only the proxy replaced by the one being
        // edited.
        TTransferSettings settings = TransferSettingsFor(*Context());
        settings.Proxy = {true, QStringLiteral("127.0.0.1"),  c.Port,
                          true, QStringLiteral("proxy-user"), c.Password};
        auto check = TConnectionCheckOperation::Http(settings, Context()->Deployment.ServiceRoot.toString());
        TConnectionCheckOperation& running = *check;
        // The check runs on a thread of its own, joined at once, like the cloud-disk operations.
        std::thread([&running] { running.Execute(); }).join();
        if (!c.Failure) {
            EXPECT_EQ(check->ExitCode(), 0) << check->Failure().toStdString();
        } else {
            EXPECT_NE(check->ExitCode(), 0);
            EXPECT_TRUE(check->Failure().contains(c.Failure)) << check->Failure().toStdString();
            // A failure message must never repeat the proxy password it tried.
            EXPECT_FALSE(check->Failure().contains(c.Password));
        }
    }
}

TEST_F(Transport, AnFtpServerThatDoesNotAnswerFailsAfterThreeSeconds) {
    TSilentPort silent;
    ASSERT_GT(silent.Port(), 0);
    // Default transfer settings, so the attempt goes straight to the silent port.
    TCurlTransfer transfer{TTransferSettings()};
    TFtpTarget target;
    target.Host = "127.0.0.1";
    target.Port = silent.Port();
    target.Name = "x.bin";
    const QString file = WriteFile("silent.bin", 10);
    QElapsedTimer clock;
    clock.start();
    // The store must throw ETransfer, and the elapsed time, between 2.5 and 8 seconds, brackets
    // the three seconds the test's name promises.
    EXPECT_THROW(transfer.FtpStore(target, file), ETransfer);
    EXPECT_GE(clock.elapsed(), 2500);
    EXPECT_LT(clock.elapsed(), 8000);
}

} // namespace
} // namespace pxh::test
