// The command line's upload modes as a process: against the real service, a test desktop and a running
// instance.
#include "engine/script_upload.h"
#include "model/pixhoard_config.h"
#include "net/upload_operations.h"
#include "service/service_process.h"
#include "support/free_port.h"
#include "support/program_runner.h"
#include "support/test_desktop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pxh::test {
namespace {

// The hex SHA-256 of ABytes, so served bodies and files on disk compare as short strings.
QByteArray Sha256(const QByteArray& ABytes) {
    return QCryptographicHash::hash(ABytes, QCryptographicHash::Sha256).toHex();
}

// Empty when the file cannot be opened, so a missing file matches only an empty file's digest.
QByteArray ReadAll(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The configuration the program finds in ARoot: the service's account, or the guest.
void WriteConfig(const TempRoot& ARoot, bool AAccount) {
    ARoot.applyToThisProcess();
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->Load();
    config->SetLanguage(1033);
    config->SetPXHUser(AAccount ? "alice" : "");
    config->SetPXHPassword(AAccount ? "secret" : "");
    config->SetPXHUserActive(AAccount);
    ASSERT_TRUE(config->Save());
}

// Only the service's root and the FTP intake address are set on this otherwise empty environment.
QProcessEnvironment ServiceEnvironment(const TServiceProcess& AService) {
    QProcessEnvironment env;
    env.insert("PIXHOARD_SERVICE_ROOT", AService.Root());
    env.insert("PIXHOARD_FTP_INTAKE", QStringLiteral("pixhoard@127.0.0.1:%1").arg(AService.FtpPort()));
    return env;
}

// AEnv is taken by value, so the caller's environment is left as it was.
QProcessEnvironment WithDisplay(QProcessEnvironment AEnv, const TestDesktop& ADesktop) {
    AEnv.insert("DISPLAY", ADesktop.Display());
    AEnv.insert("QT_QPA_PLATFORM", "xcb");
    return AEnv;
}

// Empty parts are skipped, so the trailing newline after the last link adds no empty entry.
QStringList Lines(const QByteArray& AOut) {
    return QString::fromUtf8(AOut).split('\n', Qt::SkipEmptyParts);
}

// The modes of the upload requests the service saw (reserve, upload, discard), in order.
QStringList UploadModes(const TServiceProcess& AService) {
    // The service's request log comes back either as a bare array or as an object holding
    // "requests"; both are read.
    const TCurlResult reply = Curl({AService.Root() + "_test/requests"});
    const QJsonDocument doc = QJsonDocument::fromJson(reply.Body);
    const QJsonArray all = doc.isArray() ? doc.array() : doc.object().value("requests").toArray();
    QStringList modes;
    for (const QJsonValue& entry : all) {
        // The test's own /_test/ requests are skipped, so reading the log does not add to it.
        if (entry.toObject().value("path").toString().startsWith("/_test/"))
            continue;
        for (const QJsonValue& part : entry.toObject().value("parts").toArray())
            if (part.toObject().value("name").toString() == "mode")
                modes << part.toObject().value("value").toString();
    }
    return modes;
}

// The path the error text names for the kept capture.
QString KeptPath(const QByteArray& AErr) {
    // With MultilineOption the kept-capture line may stand anywhere in the error output. With no
    // such line, captured(1) is empty.
    static const QRegularExpression kKept(QStringLiteral("^pixhoard: the capture is kept in (.+)$"),
                                          QRegularExpression::MultilineOption);
    return kKept.match(QString::fromUtf8(AErr)).captured(1).trimmed();
}

// Stripes and blocks of distinct colours, so a shifted, scaled or lossy capture cannot match.
QImage StripedPattern(int AWidth, int AHeight) {
    // 8-pixel stripes start every 16 pixels, their colour changing with x: the stripe at x=16 is
    // (112,200,48). A block sits a quarter in at a third of the size, so in 640 by 480 it covers
    // (160,120) at 213 by 160. The bottom row is white.
    QImage picture(AWidth, AHeight, QImage::Format_RGB32);
    picture.fill(QColor(20, 40, 200));
    QPainter painter(&picture);
    for (int x = 0; x < AWidth; x += 16)
        painter.fillRect(x, 0, 8, AHeight, QColor((x * 7) % 256, 200, (x * 3) % 256));
    painter.fillRect(AWidth / 4, AHeight / 4, AWidth / 3, AHeight / 3, QColor(250, 10, 90));
    painter.fillRect(0, AHeight - 1, AWidth, 1, Qt::white);
    return picture;
}

// Where two pictures' colours first differ, or empty when they have the same size and colours; alpha and
// the pixel format (a palette PNG, say) do not count.
std::string FirstDifference(const QImage& AOne, const QImage& AOther) {
    // Alpha is dropped by rebuilding each pixel with qRgb. The first difference is found in row
    // order, and both values are shown as 8 hex digits.
    if (AOne.size() != AOther.size())
        return "sizes differ";
    for (int y = 0; y < AOne.height(); ++y)
        for (int x = 0; x < AOne.width(); ++x)
            if (qRgb(qRed(AOne.pixel(x, y)), qGreen(AOne.pixel(x, y)), qBlue(AOne.pixel(x, y))) !=
                qRgb(qRed(AOther.pixel(x, y)), qGreen(AOther.pixel(x, y)), qBlue(AOther.pixel(x, y))))
                return QStringLiteral("pixel %1,%2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(AOne.pixel(x, y), 8, 16)
                    .arg(AOther.pixel(x, y), 8, 16)
                    .toStdString();
    return {};
}

// Shows APattern as the root window's background of ADesktop and answers the root's pixels.
QImage ShowOnRoot(const TestDesktop& ADesktop, const QImage& APattern, const QString& AFolder) {
    const QString shown = AFolder + "/pattern.png";
    const QString grabbed = AFolder + "/grab.png";
    // EXPECT, not ASSERT, so a failed step still returns; a missing grab gives a null image, which
    // FirstDifference reports as "sizes differ".
    EXPECT_TRUE(ADesktop.ShowOnRoot(APattern, shown));
    EXPECT_EQ(ADesktop.Run("import", {"-window", "root", grabbed}), 0);
    return QImage(grabbed);
}

// Three files of 20 MiB, 1000 bytes and 600 KiB go up in one run. The links come back one per line
// in argument order, each serves its file's exact bytes, and every source file keeps its content
// and modification time.
TEST(ScriptUpload, FilesGoUpInOrderAsTheyAreAndStayUntouched) {
    TempRoot root;
    TServiceProcess service({"--test-mode", "--account", "alice:secret"});
    ASSERT_FALSE(service.Root().isEmpty());
    WriteConfig(root, true);
    // The large one goes through reservation and the FTP intake; its name needs quoting and UTF-8.
    const QStringList paths = {WritePatternFile(root.home() + "/holiday été Ωmega.bin", 20 << 20),
                               WritePatternFile(root.home() + "/notes.txt", 1000),
                               WritePatternFile(root.home() + "/second copy.bin", 600 * 1024)};
    std::vector<QByteArray> digests;
    std::vector<QDateTime> times;
    for (const QString& path : paths) {
        digests.push_back(Sha256(ReadAll(path)));
        times.push_back(QFileInfo(path).lastModified());
    }

    // The 240-second limit leaves room for the 20 MiB file to go through the intake.
    const TRunResult run = RunProgram(root, "pixhoard", QStringList{"--upload"} + paths,
                                      std::chrono::seconds(240), ServiceEnvironment(service));
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList links = Lines(run.Out);
    ASSERT_EQ(links.size(), paths.size()) << run.Out.toStdString();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        const TCurlResult served = Curl({links[i]});
        EXPECT_EQ(served.Status, 200);
        EXPECT_EQ(Sha256(served.Body), digests[i]);
        ASSERT_TRUE(QFileInfo::exists(paths[i]));
        EXPECT_EQ(Sha256(ReadAll(paths[i])), digests[i]);
        EXPECT_EQ(QFileInfo(paths[i]).lastModified(), times[i]);
    }
    // A script's run never rewrites the tray program's history.
    EXPECT_FALSE(QFileInfo::exists(root.appData() + "/History/UploadHistory.xml"));
}

// Each case pairs a good file with a bad one. The whole run is refused with an empty output and a
// single error line naming the bad file, and the service sees no upload request at all.
TEST(ScriptUpload, RefusesWhatCannotGoUpBeforeSendingAnything) {
    TempRoot root;
    TServiceProcess service({"--test-mode", "--account", "alice:secret"});
    ASSERT_FALSE(service.Root().isEmpty());
    WriteConfig(root, false);
    const QString good = WritePatternFile(root.home() + "/good.bin", 100);
    QDir().mkpath(root.home() + "/folder");
    const QString locked = WritePatternFile(root.home() + "/locked.bin", 100);
    // No permission bits at all, so the file cannot be read, except by root, which is why that
    // case skips under effective user id 0.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    const struct {
        const char* Name;
        QString Path;
        const char* Says;
        bool SkipAsRoot;
    } cases[] = {
        {"missing", root.home() + "/missing.bin", "no such file", false},
        {"folder", root.home() + "/folder", "folder", false},
        {"unreadable", locked, "cannot be read", true},
        {"line break", WritePatternFile(root.home() + "/two\nlines.bin", 10), "line break", false},
        // A guest may not send more than 3 MiB: said at once, not after the files before it went up.
        {"guest over 3 MiB", WritePatternFile(root.home() + "/large.bin", 3145729), "3 MB", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        if (testCase.SkipAsRoot && ::geteuid() == 0)
            continue;
        const TRunResult run = RunProgram(root, "pixhoard", {"--upload", good, testCase.Path},
                                          std::chrono::seconds(60), ServiceEnvironment(service));
        EXPECT_EQ(run.ExitCode, seRefused) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(testCase.Says)) << run.Err.toStdString();
        // Named on one line, a line break shown as \n.
        EXPECT_TRUE(run.Err.contains(QFileInfo(testCase.Path).fileName().replace('\n', "\\n").toUtf8()))
            << run.Err.toStdString();
        // Exactly one newline: the whole error is one line, with the name's own line break written
        // as \n.
        EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    }
    // Checked after every case has run, so no case may have reserved, uploaded or discarded
    // anything.
    EXPECT_EQ(UploadModes(service), QStringList());
}

TEST(ScriptUpload, AnInterruptCancelsTheUploadAndGivesUpItsLink) {
    TempRoot root;
    // An intake slow enough to interrupt in the middle of the transfer.
    TServiceProcess service({"--test-mode", "--account", "alice:secret", "--intake-throttle", "2000000"});
    ASSERT_GT(service.FtpPort(), 0);
    WriteConfig(root, true);
    const QString file = WritePatternFile(root.home() + "/slow.bin", 20 << 20);
    const QByteArray digest = Sha256(ReadAll(file));
    auto program = StartProgram(root, "pixhoard", {"--upload", file}, ServiceEnvironment(service));
    // Waiting for the reserve request makes the interrupt land after a link was reserved, so the
    // service must then see that reservation discarded.
    ASSERT_TRUE(WaitFor([&] { return UploadModes(service).contains("reserve"); }));
    ::kill(pid_t(program->processId()), SIGINT);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), seFailed);
    EXPECT_TRUE(program->readAllStandardOutput().isEmpty());
    EXPECT_TRUE(program->readAllStandardError().contains("Uploading aborted"));
    EXPECT_EQ(UploadModes(service), QStringList({"reserve", "discard"}));
    EXPECT_EQ(Sha256(ReadAll(file)), digest);
}

// No service environment is passed: the run must fail, name the root that does not answer, print
// no link and leave the file in place.
TEST(ScriptUpload, WithoutTheServiceFailsAndSaysSo) {
    // TempRoot's deployment points at a port where nothing listens.
    TempRoot root;
    WriteConfig(root, false);
    const QString file = WritePatternFile(root.home() + "/file.bin", 100);
    const TRunResult run = RunProgram(root, "pixhoard", {"--upload", file});
    EXPECT_EQ(run.ExitCode, seFailed);
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains("http://127.0.0.1:1/ does not answer")) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
}

// The service root is set empty and the port is the test's own, so the program must start the
// local service itself and print a link on that port.
TEST(ScriptUpload, StartsTheLocalServiceWhenTheDefaultRootHasNobody) {
    TempRoot root;
    WriteConfig(root, false);
    // A port of the test's own: a user's service on the usual port is neither met nor disturbed.
    const int port = pxh::test::FreeServicePort();
    ASSERT_GT(port, 0);
    QProcessEnvironment env;
    env.insert("PIXHOARD_SERVICE_ROOT", "");
    env.insert("PIXHOARD_LOCAL_PORT", QString::number(port));
    const QString file = WritePatternFile(root.home() + "/first.bin", 5000);
    // Stopped whatever the test finds: the service is started detached and would outlive it.
    struct TStopService {
        const TempRoot& Root;
        int Port;
        ~TStopService() {
            RunProgram(
                Root, "pixhoard-service",
                {"--stop", "--port", QString::number(Port), "--data", Root.data() + "/pixhoard-service"});
        }
    } stop{root, port};
    const TRunResult run = RunProgram(root, "pixhoard", {"--upload", file}, std::chrono::seconds(60), env);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Only the link: the service it started writes nothing into the script's output.
    const QStringList links = Lines(run.Out);
    ASSERT_EQ(links.size(), 1) << run.Out.toStdString();
    EXPECT_TRUE(links.first().startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(port)))
        << links.first().toStdString();
    EXPECT_EQ(Sha256(Curl({links.first()}).Body), Sha256(ReadAll(file)));
}

// No service environment is passed, only the display, so the full-screen capture cannot go up. It
// must be kept under Captures at the screen's 640 by 480 size, with its path named in the error.
TEST(ScriptUpload, ACaptureThatCannotGoUpIsKeptWhereTheErrorSays) {
    TestDesktop desktop(TestDesktop::TOptions{640, 480, false});
    PXH_REQUIRE_DESKTOP(desktop);
    TempRoot root;
    WriteConfig(root, false);
    const TRunResult run = RunProgram(root, "pixhoard", {"--capture", "full", "--upload"},
                                      std::chrono::seconds(60), WithDisplay({}, desktop));
    EXPECT_EQ(run.ExitCode, seFailed) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains("does not answer")) << run.Err.toStdString();
    const QString kept = KeptPath(run.Err);
    ASSERT_FALSE(kept.isEmpty()) << run.Err.toStdString();
    EXPECT_TRUE(kept.startsWith(root.appData() + "/Captures/")) << kept.toStdString();
    EXPECT_EQ(QImage(kept).size(), QSize(640, 480)) << kept.toStdString();
    // The temporary picture went; only the kept one stays.
    EXPECT_TRUE(QDir(root.appData() + "/Temp").entryList(QDir::Files).isEmpty());
}

// The pattern is shown and grabbed first, proving that the desktop really displays it. The
// uploaded picture is then compared with that grab, and the body must start with the PNG
// signature.
TEST(ScriptUpload, TheWholeScreenGoesUpPixelForPixel) {
    TestDesktop desktop(TestDesktop::TOptions{640, 480, false});
    PXH_REQUIRE_DESKTOP(desktop);
    TempRoot root;
    TServiceProcess service;
    ASSERT_FALSE(service.Root().isEmpty());
    WriteConfig(root, false);
    const QImage pattern = StripedPattern(640, 480);
    const QImage screen = ShowOnRoot(desktop, pattern, root.path());
    ASSERT_EQ(FirstDifference(screen, pattern), "") << "the test desktop does not show the pattern";

    const TRunResult run =
        RunProgram(root, "pixhoard", {"--capture", "full", "--upload"}, std::chrono::seconds(60),
                   WithDisplay(ServiceEnvironment(service), desktop));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList links = Lines(run.Out);
    ASSERT_EQ(links.size(), 1) << run.Out.toStdString();
    const TCurlResult served = Curl({links.first()});
    EXPECT_EQ(served.Status, 200);
    EXPECT_TRUE(served.Body.startsWith("\x89PNG\r\n\x1a\n"));
    QImage uploaded;
    ASSERT_TRUE(uploaded.loadFromData(served.Body));
    EXPECT_EQ(FirstDifference(uploaded, screen), "");
    // A capture that went up leaves nothing behind.
    EXPECT_TRUE(QDir(root.appData() + "/Captures").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(root.appData() + "/Temp").entryList(QDir::Files).isEmpty());
}

// A first instance is started, and its socket's existence shows it is running. An --upload run
// then does its own work, which the absence of CreateSendTo in the log shows; a bare file argument
// is handed over, and the first instance still ends with 0.
TEST(ScriptUpload, RunsBesideARunningInstanceWithoutHandingOver) {
    TestDesktop desktop;
    PXH_REQUIRE_DESKTOP(desktop);
    TempRoot root;
    TServiceProcess service;
    ASSERT_FALSE(service.Root().isEmpty());
    WriteConfig(root, false);
    const QProcessEnvironment env = WithDisplay(ServiceEnvironment(service), desktop);
    auto first = StartProgram(root, "pixhoard", {}, env);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(root.runtime() + "/pixhoard/pixhoard.sock"); }))
        << ReadLogs(root).toStdString();

    const QString file = WritePatternFile(root.home() + "/beside.bin", 2000);
    const TRunResult run = RunProgram(root, "pixhoard", {"--upload", file}, std::chrono::seconds(60), env);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList links = Lines(run.Out);
    ASSERT_EQ(links.size(), 1) << run.Out.toStdString();
    EXPECT_EQ(Sha256(Curl({links.first()}).Body), Sha256(ReadAll(file)));
    EXPECT_FALSE(ReadLogs(root).contains("CreateSendTo")) << ReadLogs(root).toStdString();

    // The same log does show a hand-over when one comes.
    const QString handed = WritePatternFile(root.home() + "/handed-over.bin", 100);
    EXPECT_EQ(RunProgram(root, "pixhoard", {handed}, std::chrono::seconds(60), env).ExitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return ReadLogs(root).contains("CreateSendTo"); }));
    EXPECT_TRUE(IsRunning(*first));
    EXPECT_EQ(Terminate(*first), 0);
}

// KeepCapture names the file after the given time. A second capture at the same time gets a _2
// suffix instead of replacing the first, and both copies keep their 300 bytes after the source
// picture is removed.
TEST(ScriptUpload, KeepCaptureNeverOverwritesAnEarlierCapture) {
    TempRoot root;
    const QString picture = WritePatternFile(root.path() + "/shot.png", 300);
    const QString folder = root.path() + "/Captures";
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString first = KeepCapture(picture, folder, time);
    const QString second = KeepCapture(picture, folder, time);
    EXPECT_EQ(first, folder + "/Pixhoard_2026-03-04_05_06_07.png");
    EXPECT_EQ(second, folder + "/Pixhoard_2026-03-04_05_06_07_2.png");
    // Either survives the removal of the picture it was kept from.
    ASSERT_TRUE(QFile::remove(picture));
    EXPECT_EQ(ReadAll(first).size(), 300);
    EXPECT_EQ(ReadAll(second).size(), 300);
}

} // namespace
} // namespace pxh::test
