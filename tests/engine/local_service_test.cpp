// The local service as the program meets it: started when nobody answers, proven before anything is sent,
// and the account a new user gets on it. Against the real pixhoard-service on a port of the test's own.
#include "base/localizer.h"
#include "engine/local_account.h"
#include "engine/local_service.h"
#include "engine/net_setup.h"
#include "model/deployment.h"
#include "net/upload_operations.h"
#include "service/service_process.h"
#include "support/free_port.h"
#include "support/program_runner.h"
#include "support/quiet_desktop.h"
#include "support/temp_root.h"

#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pxh::test {
namespace {

// Something else on the service's port: answers every request with 200 and remembers what it was sent.
class TImpostor {
public:
    explicit TImpostor(int APort) {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(APort));
        FListening = ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(FSocket, 16) == 0;
        if (FListening)
            FThread = std::thread([this] { Serve(); });
    }
    ~TImpostor() {
        FStop = true;
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        if (FThread.joinable())
            FThread.join();
    }
    bool Listening() const { return FListening; }
    QByteArray Received() {
        std::lock_guard guard(FLock);
        return FReceived;
    }

private:
    void Serve() {
        while (!FStop) {
            const int client = ::accept(FSocket, nullptr, nullptr);
            if (client < 0)
                return;
            timeval wait{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[65536];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n > 0) {
                std::lock_guard guard(FLock);
                FReceived.append(buffer, n);
            }
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
            // The client closes first: a close from this side would leave the port in TIME_WAIT, and the
            // next test's service could not bind it.
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(client);
        }
    }

    int FSocket = -1;
    bool FListening = false;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FLock;
    QByteArray FReceived;
};

class LocalService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        GPort = FreeServicePort();
        // Read once per process: the deployment must see the test's own port before anything asks.
        qputenv("PIXHOARD_LOCAL_PORT", QByteArray::number(GPort));
        qputenv("PIXHOARD_SERVICE_ROOT", "");
        qputenv("PATH", BinDir().toUtf8() + ':' + qgetenv("PATH"));
        auto localizer = std::make_shared<TLocalizer>(QStringList{SourceDir() + "/resources/Lngs"});
        localizer->SetLocaleID(1033);
        SetGlobalLocalizer(localizer);
    }
    static void TearDownTestSuite() { SetGlobalLocalizer(nullptr); }
    void SetUp() override {
        ASSERT_GT(GPort, 0);
        FRoot.applyToThisProcess();
        ASSERT_TRUE(IsLocalServiceRoot(Root())) << Root().toString().toStdString();
    }
    void TearDown() override {
        QProcess::execute(BinDir() + "/pixhoard-service",
                          {"--stop", "--port", QString::number(GPort), "--data", LocalServiceDataFolder()});
    }
    static QUrl Root() { return TDeployment::Current().ServiceRoot; }

    static int GPort;
    TempRoot FRoot;
};

int LocalService::GPort = 0;

// First: no service of this process is coming up yet. A send that cannot start the service names it,
// rather than sending the user to check the Internet connection.
TEST_F(LocalService, ASendThatCannotStartTheServiceNamesIt) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", FRoot.bin().toUtf8());
    const QString problem = LocalServiceProblem(Root(), std::chrono::milliseconds(500));
    qputenv("PATH", path);
    EXPECT_TRUE(problem.contains("pixhoard-service")) << problem.toStdString();
    EXPECT_FALSE(problem.contains("Internet")) << problem.toStdString();
}

TEST_F(LocalService, ASendStartsTheStoppedServiceAndFindsItIsOurs) {
    ASSERT_FALSE(ServiceAnswers(Root()));
    EXPECT_EQ(LocalServiceProblem(Root(), LocalServiceStartWait), QString());
    EXPECT_TRUE(ServiceAnswers(Root()));
    EXPECT_TRUE(IsOurLocalService(Root()));
    // A key others can read proves nothing: whoever read it could answer.
    const QString key = LocalServiceDataFolder() + "/service.key";
    ASSERT_TRUE(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_FALSE(IsOurLocalService(Root()));
}

// Whatever holds the port first gets neither the upload nor the account's password.
TEST_F(LocalService, AnotherProgramOnThePortIsToldAndGetsNothingButTheQuestion) {
    // Our service ran once (its key is there), then stopped, and another program took its port.
    ASSERT_EQ(LocalServiceProblem(Root(), LocalServiceStartWait), QString());
    TearDown();
    ASSERT_TRUE(WaitFor([] { return !ServiceAnswers(Root()); }));
    TImpostor impostor(GPort);
    ASSERT_TRUE(impostor.Listening());
    const QString problem = LocalServiceProblem(Root(), LocalServiceStartWait);
    EXPECT_TRUE(problem.contains(QStringLiteral("127.0.0.1:%1").arg(GPort))) << problem.toStdString();

    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPXHUser("walker");
    config->SetPXHPassword("a-password-nobody-else-may-see");
    config->SetPXHUserActive(true);
    TQuietDesktop desktop;
    const auto context = MakeNetContext(
        IConfigPtr(config.get()), {},
        std::make_shared<TNoticeServices>(TNoticeServices{desktop, desktop, desktop, desktop}), true);
    const QString file = WritePatternFile(FRoot.home() + "/secret.bin", 2000);
    TUploadFileOperation upload(
        context,
        IUploadFilePtr(MakeInterfaced<TUploadFile>(config->GetUploadServers()->PixhoardHTTPServer(), "", file,
                                                   "application/octet-stream", "secret.bin", 0, "", "")
                           .get()),
        true);
    EXPECT_THROW(upload.Execute(), EWebOperation);
    EXPECT_EQ(upload.Info(), problem);
    const QByteArray received = impostor.Received();
    EXPECT_FALSE(received.contains("Authorization")) << received.toStdString();
    EXPECT_FALSE(received.contains("POST")) << received.toStdString();
    EXPECT_TRUE(received.startsWith("GET /local/identity?nonce=")) << received.toStdString();
}

TEST_F(LocalService, ANewUserGetsAnAccountThatSignsInAndATakenNameIsNotReused) {
    auto config = MakeInterfaced<TPixhoardConfig>();
    ASSERT_TRUE(TLocalAccountOperation::IsNeeded(*config, Root()));
    ASSERT_EQ(LocalServiceProblem(Root(), LocalServiceStartWait), QString());
    // The user's name is taken already, by an account made by hand.
    const QString login = LocalAccountLogin(SystemUserName());
    ASSERT_EQ(MakeLocalAccount(Root(), login, "made-by-hand-password-0123"), TLocalAccount::laMade);

    TLocalAccountOperation operation(IConfigPtr(config.get()), Root());
    operation.Execute();
    EXPECT_EQ(operation.ExitCode(), 0);
    EXPECT_TRUE(config->GetPXHUserActive());
    EXPECT_EQ(config->GetPXHUser(), login + "-2");
    EXPECT_GE(config->GetPXHPassword().size(), 32);
    const TCurlResult signIn =
        Curl({"-H",
              QString::fromUtf8("Authorization: " + HexBasic(config->GetPXHUser(), config->GetPXHPassword())),
              Root().toString() + "upload/?mode=authorize"});
    EXPECT_EQ(signIn.Status, 200) << signIn.Body.toStdString();
    EXPECT_FALSE(TLocalAccountOperation::IsNeeded(*config, Root())) << "a second start would make another";
}

TEST(LocalAccountLogin, TakesTheCharactersTheServiceAccepts) {
    struct TCase {
        QString User;
        QString Login;
    };
    const TCase cases[] = {
        {"walker", "walker"},
        {"j.doe-2_x", "j.doe-2_x"},
        {"José", "Jos"},
        {"", "user"},
        {"guest", "user-guest"},
        {"a b/c", "abc"},
        {QString(80, 'x'), QString(48, 'x')},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LocalAccountLogin(c.User), c.Login) << c.User.toStdString();
    EXPECT_NE(NewLocalAccountPassword(), NewLocalAccountPassword());
}

} // namespace
} // namespace pxh::test
