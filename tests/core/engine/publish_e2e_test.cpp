// The whole path on a real desktop: the area hot key, a dragged area, the link on the clipboard, the
// picture the link serves, the history and the notification; and a capture that cannot be sent is kept.
#include "model/pixhoard_config.h"
#include "service/service_process.h"
#include "support/program_runner.h"
#include "support/skip.h"
#include "support/temp_root.h"
#include "support/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace pxh::test {
namespace {

// Every pixel tells its place: red-green-blue = x (12 bits), then y (12 bits).
QImage Pattern(const QRect& AArea) {
    // Each coordinate is kept to 12 bits, so values repeat only every 4096 pixels and every place
    // on a 1920x1080 screen is unique. Pixel 300,200 gives 0x12C000 | 0xC8 = 0x12C0C8: red 0x12,
    // green 0xC0, blue 0xC8.
    QImage Image(AArea.size(), QImage::Format_RGB32);
    for (int Y = 0; Y < AArea.height(); ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < AArea.width(); ++X)
            Row[X] =
                0xFF000000u | (unsigned((AArea.x() + X) & 0xFFF) << 12) | unsigned((AArea.y() + Y) & 0xFFF);
    }
    return Image;
}

class PublishEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a test desktop the test is skipped rather than failed.
        PXH_REQUIRE_DESKTOP(FDesktop);
        // The root shows the pattern; ImageMagick sets it as the background and leaves.
        const QString PatternFile = FRoot.path() + "/pattern.png";
        // Covers the whole 1920x1080 screen that FDesktop is built with.
        ASSERT_TRUE(Pattern(QRect(0, 0, 1920, 1080)).save(PatternFile));
        // Its exit status is not checked; the pixels compared in the test bodies show whether the
        // background took.
        FDesktop.Run("display", {"-window", "root", PatternFile});

        // A private session bus in the root's runtime folder; ReadyPattern waits for the printed
        // address line and captures it.
        FBus.emplace(TPeerProcess::TOptions{
            .Program = "dbus-daemon",
            .Arguments = {"--session", "--nofork", "--print-address=1",
                          "--address=unix:tmpdir=" + FRoot.runtime()},
            .ReadyPattern = "^(unix:\\S+)$",
            .Package = "dbus-daemon",
        });
        PXH_REQUIRE_PEER(*FBus);
        // Group 1 of ReadyPattern, the bus address that the monitor and the program both use.
        FBusAddress = FBus->Captured(1);
        // No notification server runs: the monitor sees every call the program makes.
        FMonitor.emplace(TPeerProcess::TOptions{
            .Program = "dbus-monitor",
            .Arguments = {"--address", FBusAddress, "interface='org.freedesktop.Notifications'"},
            .Package = "dbus-bin",
            .ReadyFrom = TPeerProcess::TReadyFrom::OutputOnly,
        });
        PXH_REQUIRE_PEER(*FMonitor);

        // Applied before Load and Save, so the configuration is read from and written to this
        // test's root.
        FRoot.applyToThisProcess();
        QDir().mkpath(FRoot.appData());
        auto Config = MakeInterfaced<TPixhoardConfig>();
        Config->Load();
        Config->SetInstantUpload(true);
        Config->SetSilentMode(true); // no browser opens the link
        Config->SetShowLinkWindow(false);
        Config->SetShortLinks(true);
        Config->SetUploadFormat(1);
        Config->SetStartWithWindows(false);
        Config->SetPXHUser("alice");
        Config->SetPXHPassword("secret");
        Config->SetPXHUserActive(true);
        ASSERT_TRUE(Config->Save());
    }
    void TearDown() override {
        // The program ends first, while the bus it talks to is still up.
        if (FProgram)
            Terminate(*FProgram);
        FMonitor.reset();
        FBus.reset();
    }

    void StartProgram() {
        // The program's environment names the test display, the private bus and the test service's
        // web root and FTP intake.
        QProcessEnvironment Env;
        Env.insert("QT_QPA_PLATFORM", "xcb");
        Env.insert("DISPLAY", FDesktop.Display());
        Env.insert("DBUS_SESSION_BUS_ADDRESS", FBusAddress);
        Env.insert("PIXHOARD_SERVICE_ROOT", FService.Root());
        Env.insert("PIXHOARD_FTP_INTAKE", QStringLiteral("pixhoard@127.0.0.1:%1").arg(FService.FtpPort()));
        FProgram = pxh::test::StartProgram(FRoot, "pixhoard", {}, Env);
        // The tray is the last thing start-up sets up after the hot keys.
        ASSERT_TRUE(WaitFor([this] { return ReadLogs(FRoot).contains("tray host"); }))
            << ReadLogs(FRoot).toStdString();
    }

    // The area hot key (Win+A by default), then a drag from AFrom to ATo.
    void CaptureArea(QPoint AFrom, QPoint ATo) {
        // The count taken before the key lets the wait below see a new PublishScreen line even
        // when earlier captures logged one.
        const int Before = int(ReadLogs(FRoot).count("Desktop action PublishScreen"));
        ASSERT_EQ(FDesktop.Run("xdotool", {"key", "super+a"}), 0);
        ASSERT_TRUE(WaitFor([&] { return ReadLogs(FRoot).count("Desktop action PublishScreen") > Before; },
                            std::chrono::seconds(20)))
            << ReadLogs(FRoot).toStdString();
        // Passing through the midpoint gives the drag an intermediate motion rather than a single
        // jump.
        const QPoint Middle = (AFrom + ATo) / 2;
        const QString Drag =
            QStringLiteral("sleep 1 mousemove %1 %2 sleep 0.1 mousedown 1 sleep 0.1 mousemove "
                           "%3 %4 sleep 0.1 mousemove %5 %6 sleep 0.2 mouseup 1")
                .arg(AFrom.x())
                .arg(AFrom.y())
                .arg(Middle.x())
                .arg(Middle.y())
                .arg(ATo.x())
                .arg(ATo.y());
        // Splitting on spaces works because no xdotool argument contains one.
        ASSERT_EQ(FDesktop.Run("xdotool", Drag.split(' ')), 0);
    }

    QString Clipboard() const {
        QByteArray Out;
        // A five-second limit; a failing xclip gives an empty string.
        if (FDesktop.Run("xclip", {"-o", "-selection", "clipboard"}, &Out, 5000) != 0)
            return QString();
        return QString::fromUtf8(Out).trimmed();
    }
    QString Notifications() { return QString::fromUtf8(FMonitor->Output()); }
    QByteArray HistoryFile() const {
        QFile File(FRoot.appData() + "/History/UploadHistory.xml");
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    TempRoot FRoot;
    TestDesktop FDesktop{TestDesktop::TOptions{1920, 1080, true}};
    TServiceProcess FService{{"--test-mode", "--account", "alice:secret"}};
    std::optional<TPeerProcess> FBus, FMonitor;
    QString FBusAddress;
    std::unique_ptr<QProcess> FProgram;
};

TEST_F(PublishEndToEnd, TheAreaHotKeyPutsALinkToThatAreaOnTheClipboard) {
    StartProgram();
    const QPoint From(300, 200), To(700, 500);
    CaptureArea(From, To);
    QString Link;
    // Polls until the clipboard holds a link under the service's root, since the upload finishes
    // some time after the drag.
    ASSERT_TRUE(WaitFor(
        [&] {
            Link = Clipboard();
            return Link.startsWith(FService.Root());
        },
        std::chrono::seconds(20)))
        << Link.toStdString() << "\n"
        << ReadLogs(FRoot).toStdString();

    const TCurlResult Served = Curl({Link});
    ASSERT_EQ(Served.Status, 200);
    // QRect(From, To) is inclusive, so 300,200 to 700,500 is 401x301 pixels; the PNG is converted
    // to RGB32 to match Pattern's format.
    const QImage Picture = QImage::fromData(Served.Body, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Picture, Pattern(QRect(From, To))) << Picture.width() << "x" << Picture.height();

    ASSERT_TRUE(WaitFor([&] { return HistoryFile().contains(Link.toUtf8()); }, std::chrono::seconds(10)))
        << QDir(FRoot.appData()).entryList().join(" ").toStdString() << HistoryFile().toStdString()
        << ReadLogs(FRoot).toStdString();
    // The history entry names its thumbnail file, which must load as a picture.
    const QRegularExpressionMatch Thumb =
        QRegularExpression("<Thumb>([^<]+)</Thumb>").match(QString::fromUtf8(HistoryFile()));
    ASSERT_TRUE(Thumb.hasMatch()) << HistoryFile().toStdString();
    EXPECT_FALSE(QImage(FRoot.appData() + "/History/" + Thumb.captured(1)).isNull())
        << Thumb.captured(1).toStdString();
    // The link itself rides on the notification's action, which the program keeps.
    EXPECT_TRUE(WaitFor([&] { return Notifications().contains("URL copied to the clipboard."); },
                        std::chrono::seconds(10)))
        << Notifications().toStdString();
}

TEST_F(PublishEndToEnd, ACaptureThatCannotBeSentIsKeptAndTheUserTold) {
    StartProgram();
    // Stopped after start-up, so the capture itself is what fails to go up.
    FService.Stop();
    // Read before the capture, so the check at the end shows the failed capture added nothing.
    const QByteArray HistoryBefore = HistoryFile();
    CaptureArea(QPoint(100, 600), QPoint(260, 700));
    const QString Kept = FRoot.appData() + "/Captures";
    ASSERT_TRUE(
        WaitFor([&] { return !QDir(Kept).entryList(QDir::Files).isEmpty(); }, std::chrono::seconds(30)))
        << ReadLogs(FRoot).toStdString();
    const QString KeptFile = Kept + "/" + QDir(Kept).entryList(QDir::Files).front();
    // The inclusive rect 100,600 to 260,700 is 161x101 pixels of the pattern.
    EXPECT_EQ(QImage(KeptFile).convertToFormat(QImage::Format_RGB32),
              Pattern(QRect(QPoint(100, 600), QPoint(260, 700))));
    EXPECT_TRUE(WaitFor([&] { return Notifications().contains(KeptFile); }, std::chrono::seconds(10)))
        << KeptFile.toStdString() << "\n"
        << Notifications().toStdString();
    EXPECT_EQ(HistoryFile(), HistoryBefore);
    // No link reached the clipboard: either it is empty or it holds something that is not a URL.
    EXPECT_TRUE(Clipboard().isEmpty() || !Clipboard().startsWith("http"));
}

} // namespace
} // namespace pxh::test
