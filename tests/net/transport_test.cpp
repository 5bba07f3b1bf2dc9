// Certificates and proxies on the way to the service: each refusal is a failure with a clear reason.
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
    IUploadServerPtr UseProxy(const QString& APassword) {
        Config().SetProxyActive(true);
        Config().SetProxyHost("127.0.0.1");
        Config().SetProxyPort(FProxy->Port());
        Config().SetProxyAuthorization(true);
        Config().SetProxyUser("proxy-user");
        Config().SetProxyPassword(APassword);
        return Config().GetUploadServers()->PixhoardHTTPServer();
    }
    void TrustTheCertificate() { SetExtraCA(Cert()); }

protected:
    void SetUp() override {
        TNetTest::SetUp();
        const QString Key = ScratchDir() + "/peer-key.pem";
        MakeCertificate(Cert(), Key);
        FTls.emplace("/usr/bin/python3", QStringList{"-u", Peer("tls_server.py"), Cert(), Key},
                     R"(ready (\d+))");
        FProxy.emplace("/usr/bin/python3", QStringList{"-u", Peer("proxy.py"), "proxy-user:proxy-pass"},
                       R"(ready (\d+))");
        PXH_REQUIRE_PEER(*FTls);
        PXH_REQUIRE_PEER(*FProxy);
    }

private:
    static QString Cert() { return ScratchDir() + "/peer-cert.pem"; }
    static QString Peer(const char* AName) { return SourceDir() + "/tests/net/peers/" + AName; }

    // A self-signed certificate for 127.0.0.1; it is its own CA.
    static void MakeCertificate(const QString& ACert, const QString& AKey) {
        QProcess OpenSsl;
        OpenSsl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", AKey, "-out", ACert,
                       "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(OpenSsl.waitForFinished(60000));
        ASSERT_EQ(OpenSsl.exitCode(), 0) << OpenSsl.readAllStandardError().toStdString();
    }

    std::optional<TPeerProcess> FTls;
    std::optional<TPeerProcess> FProxy;
};

struct TTransportCase {
    const char* Name;
    std::function<IUploadServerPtr(Transport&)> Arrange; // answers the destination
    const char* Failure;                                 // nullptr: the upload succeeds
};

const TTransportCase KTransportCases[] = {
    {"self-signed certificate without the extra CA", [](Transport& T) { return T.TlsDestination(); },
     "not trusted"},
    {"self-signed certificate with the extra CA",
     [](Transport& T) {
         T.TrustTheCertificate();
         return T.TlsDestination();
     },
     nullptr},
    {"proxy with wrong credentials", [](Transport& T) { return T.UseProxy("wrong"); },
     "proxy server refused"},
    {"proxy with the right credentials", [](Transport& T) { return T.UseProxy("proxy-pass"); }, nullptr},
};

class TransportCases : public Transport, public ::testing::WithParamInterface<TTransportCase> {};

TEST_P(TransportCases, CertificatesAndProxyCredentialsAreChecked) {
    const TTransportCase& Case = GetParam();
    const IUploadServerPtr Server = Case.Arrange(*this);
    const QString File = WriteFile("transport.bin", 4000);
    const TOutcome Outcome = Run(std::make_unique<TUploadImageOperation>(Job(File, "image/jpeg", Server)));
    EXPECT_FALSE(QFileInfo::exists(File));
    if (Case.Failure) {
        ASSERT_TRUE(Outcome.Exception) << "exit code " << Outcome.ExitCode;
        EXPECT_TRUE(Outcome.Exception->contains(Case.Failure)) << Outcome.Exception->toStdString();
        for (const QString& Shown : Desktop().Notifications())
            EXPECT_FALSE(Shown.contains("|http")) << "success shown: " << Shown.toStdString();
    } else {
        EXPECT_FALSE(Outcome.Exception) << Outcome.Exception->toStdString();
        EXPECT_EQ(Outcome.ExitCode, 0) << Outcome.Info.toStdString();
        EXPECT_FALSE(Outcome.ResultURL.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportCases, ::testing::ValuesIn(KTransportCases), CaseName());

// A loopback port whose accept queue is full: a further connection attempt is never answered.
class TSilentPort {
public:
    TSilentPort() {
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t Size = sizeof Address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&Address), Size) != 0 ||
            ::listen(FListener, 0) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Size) != 0)
            return;
        FPort = ntohs(Address.sin_port);
        // Nobody accepts: these fill the queue, and the kernel drops the next SYNs.
        for (int& Client : FClients) {
            Client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(Client, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
        }
        ::usleep(200000);
    }
    ~TSilentPort() {
        for (int Client : FClients)
            ::close(Client);
        ::close(FListener);
    }
    TSilentPort(const TSilentPort&) = delete;
    TSilentPort& operator=(const TSilentPort&) = delete;
    int Port() const { return FPort; }

private:
    int FListener = -1;
    int FClients[4] = {-1, -1, -1, -1};
    int FPort = 0;
};

TEST_F(Transport, AnFtpServerThatDoesNotAnswerFailsAfterThreeSeconds) {
    TSilentPort Silent;
    ASSERT_GT(Silent.Port(), 0);
    TCurlTransfer Transfer{TTransferSettings()};
    TFtpTarget Target;
    Target.Host = "127.0.0.1";
    Target.Port = Silent.Port();
    Target.Name = "x.bin";
    const QString File = WriteFile("silent.bin", 10);
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_THROW(Transfer.FtpStore(Target, File), ETransfer);
    EXPECT_GE(Clock.elapsed(), 2500);
    EXPECT_LT(Clock.elapsed(), 8000);
}

} // namespace
} // namespace pxh::test
