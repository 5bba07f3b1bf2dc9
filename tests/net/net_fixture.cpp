// The loopback peers and the program side of the network tests.
#include "net/net_fixture.h"

#include "base/localizer.h"
#include "ops/platform_services.h"
#include "ops/ui_bridge.h"
#include "model/deployment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pxh::test {

// Process-wide state shared by every TNetTest suite. It is created once in SetUpTestSuite and
// destroyed in TearDownAll.
TempRoot* TNetTest::GRoot = nullptr;
TServiceProcess* TNetTest::GService = nullptr;
TFakeDesktop* TNetTest::GDesktop = nullptr;
IConfigPtr TNetTest::GConfig;

namespace {

// Owns the fake desktop; GDesktop points at the same object without owning it.
std::shared_ptr<TFakeDesktop> GDesktopShared;
// A thread of its own plays the UI thread, so that calls from the operations go through the real bridge.
std::thread GUiThread;
// Set by TearDownAll to end the WaitServingUi loop on the UI thread.
std::atomic<bool> GUiStop{false};

// The context every operation gets; tests change one value at a time.
TNetContext GTemplate;
// A fresh copy of GTemplate, rebuilt by ApplyContext after each change. A change makes a new
// object rather than altering the one handed out earlier.
TNetContextPtr GContext;

void ApplyContext() {
    GContext = std::make_shared<TNetContext>(GTemplate);
}

// Tears the service down once, after every suite has run.
class TNetEnvironment : public ::testing::Environment {
public:
    // Registered at static initialisation. googletest owns the environment and calls TearDown once
    // after all tests have run, which is where the shared service stops.
    void TearDown() override { TNetTest::TearDownAll(); }
};
[[maybe_unused]] ::testing::Environment* const GEnvironment =
    ::testing::AddGlobalTestEnvironment(new TNetEnvironment);

} // namespace

// The lock is needed because operations report from their own threads while the test thread reads.
void TFakeDesktop::SetClipboardText(const QString& AText) {
    std::lock_guard lock(FLock);
    FClipboard << AText;
}

// Stores each notification as text, "|", link, and ignores the two remaining arguments. Tests
// compare against that joined form.
void TFakeDesktop::Notify(const QString& AText, const QString& ALink, const QString&, const QString&) {
    std::lock_guard lock(FLock);
    FNotifications << AText + '|' + ALink;
}

// Called from SetUp, so each test sees only its own clipboard writes and notifications.
void TFakeDesktop::Clear() {
    std::lock_guard lock(FLock);
    FClipboard.clear();
    FNotifications.clear();
}

// Returns a copy taken under the lock, so the caller can iterate it while operations keep writing.
QStringList TFakeDesktop::Clipboard() const {
    std::lock_guard lock(FLock);
    return FClipboard;
}

QStringList TFakeDesktop::Notifications() const {
    std::lock_guard lock(FLock);
    return FNotifications;
}

// Runs for every suite, but only the first call in the process does the work; later suites reuse
// the running service.
void TNetTest::SetUpTestSuite() {
    if (GService)
        return;
    GRoot = new TempRoot();
    GRoot->applyToThisProcess();
    QDir().mkpath(FixtureDir());
    // The service starts in test mode with one account and the fixture folder. The environment
    // variables below depend on its root being known.
    GService = new TServiceProcess({"--test-mode", "--account", "alice:secret", "--fixtures", FixtureDir()});
    ASSERT_FALSE(GService->Root().isEmpty());
    // The deployment is read once per process: it must see this service before anything asks for it.
    qputenv("PIXHOARD_SERVICE_ROOT", GService->Root().toUtf8());
    qputenv("PIXHOARD_FTP_INTAKE", QStringLiteral("pixhoard@127.0.0.1:%1").arg(GService->FtpPort()).toUtf8());
    qputenv("PIXHOARD_YADISK_API", (GService->Root() + "disk/v1/disk/").toUtf8());
    auto localizer = std::make_shared<TLocalizer>(QStringList{SourceDir() + "/resources/Lngs"});
    localizer->SetLocaleID(1033);
    SetGlobalLocalizer(localizer);
    GConfig = IConfigPtr(MakeInterfaced<TPixhoardConfig>().get());
    // WriteFile creates test inputs in this same tmp folder, so the leftover-archive checks look
    // beside the inputs.
    GConfig->SetPathTemp(GRoot->path() + "/tmp/");
    QDir().mkpath(GRoot->path() + "/tmp");
    // This thread marks itself as the UI thread, then serves UI requests until GUiStop is set.
    GUiThread = std::thread([] {
        RecordUiThread();
        WaitServingUi([] { return GUiStop.load(); });
    });
    GDesktopShared = std::make_shared<TFakeDesktop>();
    GDesktop = GDesktopShared.get();
}

// Undoes SetUpTestSuite. First the context, which holds the config and the desktop's notices, is
// released. Then the UI thread is stopped and joined, the template, desktop, config and localizer
// are dropped, and the service and scratch root are deleted. A second call does nothing.
void TNetTest::TearDownAll() {
    if (!GService)
        return;
    GContext.reset();
    GUiStop = true;
    // Wakes waiters so that WaitServingUi re-checks the stop flag before the join.
    WakeUiWaiters();
    GUiThread.join();
    GTemplate = TNetContext();
    GDesktopShared.reset();
    GConfig.reset();
    SetGlobalLocalizer(nullptr);
    delete GService;
    GService = nullptr;
    delete GRoot;
    GRoot = nullptr;
}

// Each test starts from a reset service, an empty desktop, no account, silent mode with short
// links, the service's own FTP intake, no extra CA, no proxy and a 60-second stall limit.
// ExtraCAFile is cleared only in the template; the final SetLimits rebuilds the context so the
// clearing takes effect.
void TNetTest::SetUp() {
    ASSERT_NE(GService, nullptr);
    ASSERT_EQ(Service().Control("reset").Status, 200);
    Desktop().Clear();
    UseAccount(false);
    Config().SetSilentMode(true);
    Config().SetShowLinkWindow(false);
    Config().SetShortLinks(true);
    const IUploadServerPtr intake = Config().GetUploadServers()->PixhoardFTPServer();
    intake->SetURL(QStringLiteral("127.0.0.1:%1").arg(Service().FtpPort()));
    intake->SetPassword("pebbleton");
    intake->SetPath("/incoming/");
    GTemplate.ExtraCAFile.clear();
    Config().SetProxyActive(false);
    SetLimits(60);
}

TNetContextPtr TNetTest::Context() {
    return GContext;
}

// Refills every template field from the shared objects and the current deployment, then publishes
// a new context. For example, SetLimits(5) gives operations started afterwards a 5-second stall
// limit.
void TNetTest::SetLimits(long AStallSeconds, qint64 AReplyCap) {
    GTemplate.Config = GConfig;
    GTemplate.Notices = GDesktopShared->UploadNotices();
    GTemplate.Deployment = TDeployment::Current();
    GTemplate.StallSeconds = AStallSeconds;
    GTemplate.ReplyCap = AReplyCap;
    ApplyContext();
}

// Only the CA file changes; the other fields keep the values from the last SetLimits.
void TNetTest::SetExtraCA(const QString& AFile) {
    GTemplate.ExtraCAFile = AFile;
    ApplyContext();
}

// The credentials match the account the service was started with. Turning the account off clears
// them and deactivates the account.
void TNetTest::UseAccount(bool AOn) {
    Config().SetPXHUser(AOn ? "alice" : "");
    Config().SetPXHPassword(AOn ? "secret" : "");
    Config().SetPXHUserActive(AOn);
}

QString TNetTest::WriteFile(const QString& AName, qint64 ASize) {
    return WritePatternFile(GRoot->path() + "/tmp/" + AName, ASize);
}

// A missing or unreadable file reads as an empty array, so a comparison with real content fails
// instead of throwing.
QByteArray TNetTest::ReadFile(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Without a server the job goes to the service's HTTP server. The original name is the file's base
// name.
IUploadFilePtr TNetTest::Job(const QString& AFile, const QString& AType, const IUploadServerPtr& AServer) {
    const IUploadServerPtr server = AServer ? AServer : GConfig->GetUploadServers()->PixhoardHTTPServer();
    return IUploadFilePtr(
        MakeInterfaced<TUploadFile>(server, "Shot", AFile, AType, QFileInfo(AFile).fileName(), 0, "", "")
            .get());
}

TOutcome TNetTest::Run(std::unique_ptr<TWebOperation> AOperation) {
    return RunOn(std::move(AOperation), std::nullopt);
}

TOutcome TNetTest::RunAndCancel(std::unique_ptr<TWebOperation> AOperation, qint64 AAfterBytes) {
    return RunOn(std::move(AOperation), AAfterBytes);
}

TOutcome TNetTest::Run(std::unique_ptr<TWebOperation> AOperation,
                       const std::function<void(TWebOperation&)>& AInspect) {
    return RunOn(std::move(AOperation), std::nullopt, AInspect);
}

// Shared engine of Run and RunAndCancel. It sends the operation to the fixture's thread and, if
// asked, cancels it once its progress passes ACancelAfter bytes. It then waits up to 120 seconds
// for completion, and finally waits until the thread has let go of the operation.
TOutcome TNetTest::RunOn(std::unique_ptr<TWebOperation> AOperation, std::optional<qint64> ACancelAfter,
                         const std::function<void(TWebOperation&)>& AInspect) {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    TOutcome outcome;
    std::chrono::steady_clock::time_point cancelledAt;
    // Runs on the operation's thread. Everything needed is copied into outcome under the lock,
    // because once the operation is sent the test can reach it only through WithCurrentOperation.
    AOperation->OnComplete = [&](TOperation& AOp, int ACode) {
        auto& web = static_cast<TWebOperation&>(AOp);
        std::lock_guard guard(lock);
        outcome.ExitCode = ACode;
        outcome.Info = AOp.Info();
        outcome.Name = AOp.Name();
        outcome.ResultURL = web.ResultURL();
        outcome.FTPFileName = web.FTPFileName();
        if (AInspect)
            AInspect(web);
        // CancelToEndMs measures from the moment Cancel was called to completion.
        if (ACancelAfter)
            outcome.CancelToEndMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - cancelledAt)
                                        .count();
        finished = true;
        done.notify_all();
    };
    // Records the exception's message, or "?" for a non-standard exception. It does not set
    // finished, because completion is reported separately.
    AOperation->OnException = [&](TOperation&, const std::exception_ptr& AError) {
        std::lock_guard guard(lock);
        try {
            std::rethrow_exception(AError);
        } catch (const std::exception& error) {
            outcome.Exception = QString::fromUtf8(error.what());
        } catch (...) {
            outcome.Exception = "?";
        }
    };
    FThread.SendCommand(std::move(AOperation));
    if (ACancelAfter) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool cancelled = false;
        // Polls every 5 ms for up to 60 seconds. For example, with ACancelAfter at 100000 the
        // cancel fires at the first poll that sees more than 100000 bytes.
        while (!cancelled && std::chrono::steady_clock::now() < deadline) {
            FThread.WithCurrentOperation([&](TOperation* AOp) {
                auto* web = dynamic_cast<TWebOperation*>(AOp);
                if (web && web->ProgressCount() > *ACancelAfter) {
                    cancelledAt = std::chrono::steady_clock::now();
                    web->Cancel();
                    cancelled = true;
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(cancelled) << "the transfer never got past " << *ACancelAfter << " bytes";
    }
    {
        std::unique_lock guard(lock);
        // A timeout records a test failure, but the outcome gathered so far is still returned.
        EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(120), [&] { return finished; }));
    }
    // The failure report follows the completion; both have run once the thread lets go of the operation.
    for (bool busy = true; busy;) {
        FThread.WithCurrentOperation([&](TOperation* AOp) { busy = AOp != nullptr; });
        if (busy)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Locked again so that reading outcome is ordered after the callbacks' writes.
    std::lock_guard guard(lock);
    return outcome;
}

// Polls ADone every 5 ms. It returns true as soon as ADone holds, and false once 10 seconds pass
// without it.
bool TNetTest::Eventually(const std::function<bool()>& ADone) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ADone()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Accepts either a bare array or an object with a "requests" array. It drops the /_test/ control
// requests, so the result covers only the program's own traffic.
QJsonArray TNetTest::Requests() {
    const TCurlResult reply = Curl({GService->Root() + "_test/requests"});
    const QJsonDocument doc = QJsonDocument::fromJson(reply.Body);
    QJsonArray all = doc.isArray() ? doc.array() : doc.object().value("requests").toArray();
    QJsonArray result;
    for (const QJsonValue& entry : all)
        if (!entry.toObject().value("path").toString().startsWith("/_test/"))
            result.append(entry);
    return result;
}

// The first part with that name wins. A missing part, or an empty request, gives an empty string.
QString TNetTest::PartValue(const QJsonObject& ARequest, const QString& AName) {
    for (const QJsonValue& part : ARequest.value("parts").toArray())
        if (part.toObject().value("name").toString() == AName)
            return part.toObject().value("value").toString();
    return {};
}

// One entry per POST, in order. A POST without a mode part adds an empty string, and other methods
// are left out.
QStringList TNetTest::Modes(const QJsonArray& ARequests) {
    QStringList result;
    for (const QJsonValue& entry : ARequests)
        if (entry.toObject().value("method").toString() == "POST")
            result << PartValue(entry.toObject(), "mode");
    return result;
}

// Returns the first request whose mode part matches. When none does, it returns an empty object,
// on which PartValue then gives empty strings.
QJsonObject TNetTest::RequestOfMode(const QJsonArray& ARequests, const QString& AMode) {
    for (const QJsonValue& entry : ARequests)
        if (PartValue(entry.toObject(), "mode") == AMode)
            return entry.toObject();
    return {};
}

// Headers come as [name, value] pairs. Names are compared without regard to case, and the first
// match wins.
QString TNetTest::RequestHeader(const QJsonObject& ARequest, const QString& AName) {
    for (const QJsonValue& pair : ARequest.value("headers").toArray())
        if (pair.toArray().at(0).toString().compare(AName, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    return {};
}

// Names in request order with duplicates kept, so tests can check where a part sits.
QStringList TNetTest::PartNames(const QJsonObject& ARequest) {
    QStringList result;
    for (const QJsonValue& part : ARequest.value("parts").toArray())
        result << part.toObject().value("name").toString();
    return result;
}

void TNetTest::Script(const QByteArray& AJson) {
    // From a file: a large script does not fit on a command line.
    const QString path = GRoot->path() + "/script.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AJson);
    file.close();
    const TCurlResult reply =
        Curl({"-X", "POST", "--data-binary", "@" + path, GService->Root() + "_test/script"});
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
}

} // namespace pxh::test

namespace pxh::test {

namespace {

// Address and port in network byte order, as bind and connect expect.
sockaddr_in Loopback(int APort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(APort));
    return address;
}

// Binds APort (0: any) on loopback and answers the port bound, 0 when it is taken.
int BindLoopback(int APort) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(APort);
    socklen_t length = sizeof address;
    int port = 0;
    // When APort is 0, getsockname reports the port the kernel chose. The socket is closed again
    // at once.
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

// The first of ACount consecutive loopback ports that are free now; 0 when none was found.
int FreePorts(int ACount) {
    // Up to 50 tries. The kernel picks the first port, and each following port must then bind at
    // exactly its own number. For example, ACount 8 with first 40000 checks 40001 to 40007, while
    // ACount 1 takes the first port without further checks.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = BindLoopback(0);
        // Skips a start whose block would run past port 65535.
        if (first == 0 || first + ACount > 65536)
            continue;
        bool free = true;
        for (int port = first + 1; free && port < first + ACount; ++port)
            free = BindLoopback(port) == port;
        if (free)
            return first;
    }
    return 0;
}

// True once a server on APort greets with "220".
bool Greets(int APort) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(APort);
    // A one-second receive timeout keeps a silent server from blocking the check.
    const timeval timeout{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Four zeroed bytes, so the three received ones form a terminated string for the comparison.
    char greeting[4] = {};
    const bool ok = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    ::recv(socket, greeting, 3, MSG_WAITALL) == 3 && QByteArray(greeting) == "220";
    ::close(socket);
    return ok;
}

} // namespace

TVsftpdProcess::TVsftpdProcess(const QString& AHome) {
    // The sbin folders are searched first, then PATH.
    QString program = QStandardPaths::findExecutable("vsftpd", {"/usr/sbin", "/sbin"});
    if (program.isEmpty())
        program = QStandardPaths::findExecutable("vsftpd");
    if (program.isEmpty()) {
        // Only a missing program sets FMissing, which lets the fixture skip the test. The other
        // failures below leave it unset and fail the test instead.
        FError = "vsftpd is not installed (Debian package vsftpd)";
        FMissing = true;
        return;
    }
    // vsftpd gets one control port plus a block of 8 consecutive passive ports, written below as
    // the range passive to passive + 7.
    constexpr int passivePorts = 8;
    FPort = FreePorts(1);
    const int passive = FreePorts(passivePorts);
    if (!FDir.isValid() || FPort == 0 || passive == 0 || !QDir(FDir.path()).mkpath("empty")) {
        FError = "no scratch folder or free ports for vsftpd";
        return;
    }
    const QString config = FDir.path() + "/vsftpd.conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        FError = "cannot write " + config;
        return;
    }
    const QStringList lines = {
        "listen=YES",
        "listen_address=127.0.0.1",
        QStringLiteral("listen_port=%1").arg(FPort),
        "background=NO",
        "run_as_launching_user=YES",
        "anonymous_enable=YES",
        "local_enable=NO",
        "write_enable=YES",
        "anon_upload_enable=YES",
        "anon_umask=022",
        "anon_root=" + AHome,
        "secure_chroot_dir=" + FDir.path() + "/empty",
        "seccomp_sandbox=NO",
        "pasv_enable=YES",
        "pasv_address=127.0.0.1",
        QStringLiteral("pasv_min_port=%1").arg(passive),
        QStringLiteral("pasv_max_port=%1").arg(passive + passivePorts - 1),
        "port_enable=YES",
        "connect_from_port_20=NO",
        "xferlog_enable=NO",
        "vsftpd_log_file=" + FDir.path() + "/vsftpd.log",
    };
    file.write((lines.join('\n') + '\n').toUtf8());
    file.close();
    // vsftpd prints nothing when it is up: it is ready once it greets on its port.
    FProcess = std::make_unique<TPeerProcess>(TPeerProcess::TOptions{
        .Program = program,
        .Arguments = {config},
        .ReadyCheck = [this] { return Greets(FPort); },
        .ReadyTimeout = std::chrono::seconds(10),
    });
    // When vsftpd does not come up, its process error becomes the reason reported through
    // Unavailable.
    if (!FProcess->Ready())
        FError = FProcess->Error();
}

std::string FtpServerName(TFtpServer AServer) {
    return AServer == TFtpServer::Vsftpd ? "vsftpd" : "pyftpdlib";
}

// Starts an HTTP server on a kernel-chosen port over AHome, plus either vsftpd with an anonymous
// login or pyftpdlib with a fixed user and password, both rooted at AHome. Python's -u keeps
// output unbuffered; each pattern matches a startup line, and its group is the port printed there.
TFtpDestination::TFtpDestination(TFtpServer AServer, const QString& AHome)
    : Home(AHome)
    , FWeb("/usr/bin/python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", AHome},
           R"(Serving HTTP on 127\.0\.0\.1 port (\d+))") {
    if (AServer == TFtpServer::Vsftpd) {
        User = "anonymous";
        Password = "pixhoard@example.com";
        FVsftpd = std::make_unique<TVsftpdProcess>(AHome);
        return;
    }
    // pyftpdlib is asked for port 0 and for write access with -w.
    User = "ftp-user";
    Password = "ftp-pass";
    FPyftpdlib =
        std::make_unique<TPeerProcess>("/usr/bin/python3",
                                       QStringList{"-u", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0",
                                                   "-w", "-d", AHome, "-u", User, "-P", Password},
                                       R"(starting FTP server on 127\.0\.0\.1:(\d+))");
}

// The web server's error is checked first. An empty result means both processes came up.
QString TFtpDestination::Unavailable() const {
    if (!FWeb.Ready())
        return FWeb.Error();
    return FVsftpd ? FVsftpd->Error() : FPyftpdlib->Error();
}

// Either program being missing counts, so the fixture skips the test rather than failing it.
bool TFtpDestination::Missing() const {
    return FWeb.Missing() || (FVsftpd ? FVsftpd->Missing() : FPyftpdlib->Missing());
}

QString TFtpDestination::AbsoluteFolder(const QString& AFolder) const {
    return FVsftpd ? Home + AFolder : AFolder;
}

} // namespace pxh::test
