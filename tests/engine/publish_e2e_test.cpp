// The whole path on a real desktop: the area hot key, a dragged area, the link on the clipboard, the
// picture the link serves, the history and the notification; and a capture that cannot be sent is kept.
#include "model/pixhoard_config.h"
#include "service/service_process.h"
#include "support/position_pattern.h"
#include "support/program_runner.h"
#include "support/session_bus.h"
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

class PublishEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        PXH_REQUIRE_DESKTOP(FDesktop);
        // The root shows the pattern; ImageMagick sets it as the background and leaves.
        ASSERT_TRUE(
            FDesktop.ShowOnRoot(PatternImage(QRect(0, 0, 1920, 1080)), FRoot.path() + "/pattern.png"));

        FBus.emplace(SessionBusOptions(FRoot.runtime()));
        PXH_REQUIRE_PEER(*FBus);
        FBusAddress = FBus->Captured(1);
        // No notification server runs: the monitor sees every call the program makes.
        FMonitor.emplace(TPeerProcess::TOptions{
            .Program = "dbus-monitor",
            .Arguments = {"--address", FBusAddress, "interface='org.freedesktop.Notifications'"},
            .Package = "dbus-bin",
            .ReadyFrom = TPeerProcess::TReadyFrom::OutputOnly,
        });
        PXH_REQUIRE_PEER(*FMonitor);

        FRoot.applyToThisProcess();
        QDir().mkpath(FRoot.appData());
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        config->SetInstantUpload(true);
        config->SetSilentMode(true); // no browser opens the link
        config->SetShowLinkWindow(false);
        config->SetShortLinks(true);
        config->SetUploadFormat(1);
        config->SetStartWithWindows(false);
        config->SetPXHUser("alice");
        config->SetPXHPassword("secret");
        config->SetPXHUserActive(true);
        ASSERT_TRUE(config->Save());
    }
    void TearDown() override {
        if (FProgram)
            Terminate(*FProgram);
        FMonitor.reset();
        FBus.reset();
    }

    void StartProgram() {
        QProcessEnvironment env = FDesktop.ProgramEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", FBusAddress);
        env.insert("PIXHOARD_SERVICE_ROOT", FService.Root());
        env.insert("PIXHOARD_FTP_INTAKE", QStringLiteral("pixhoard@127.0.0.1:%1").arg(FService.FtpPort()));
        FProgram = pxh::test::StartProgram(FRoot, "pixhoard", {}, env);
        // The tray is the last thing start-up sets up after the hot keys.
        ASSERT_TRUE(WaitFor([this] { return ReadLogs(FRoot).contains("tray host"); }))
            << ReadLogs(FRoot).toStdString();
    }

    // The area hot key (Win+A by default), then a drag from AFrom to ATo.
    void CaptureArea(QPoint AFrom, QPoint ATo) {
        const int before = int(ReadLogs(FRoot).count("Desktop action PublishScreen"));
        ASSERT_EQ(FDesktop.Run("xdotool", {"key", "super+a"}), 0);
        ASSERT_TRUE(WaitFor([&] { return ReadLogs(FRoot).count("Desktop action PublishScreen") > before; },
                            std::chrono::seconds(20)))
            << ReadLogs(FRoot).toStdString();
        const QPoint middle = (AFrom + ATo) / 2;
        const QString drag =
            QStringLiteral("sleep 1 mousemove %1 %2 sleep 0.1 mousedown 1 sleep 0.1 mousemove "
                           "%3 %4 sleep 0.1 mousemove %5 %6 sleep 0.2 mouseup 1")
                .arg(AFrom.x())
                .arg(AFrom.y())
                .arg(middle.x())
                .arg(middle.y())
                .arg(ATo.x())
                .arg(ATo.y());
        ASSERT_EQ(FDesktop.Run("xdotool", drag.split(' ')), 0);
    }

    QString Clipboard() const {
        QByteArray out;
        if (FDesktop.Run("xclip", {"-o", "-selection", "clipboard"}, &out, 5000) != 0)
            return QString();
        return QString::fromUtf8(out).trimmed();
    }
    QString Notifications() { return QString::fromUtf8(FMonitor->Output()); }
    QByteArray HistoryFile() const {
        QFile file(FRoot.appData() + "/History/UploadHistory.xml");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    const QPoint from(300, 200), to(700, 500);
    CaptureArea(from, to);
    QString link;
    ASSERT_TRUE(WaitFor(
        [&] {
            link = Clipboard();
            return link.startsWith(FService.Root());
        },
        std::chrono::seconds(20)))
        << link.toStdString() << "\n"
        << ReadLogs(FRoot).toStdString();

    const TCurlResult served = Curl({link});
    ASSERT_EQ(served.Status, 200);
    const QImage picture = QImage::fromData(served.Body, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture, PatternImage(QRect(from, to))) << picture.width() << "x" << picture.height();

    ASSERT_TRUE(WaitFor([&] { return HistoryFile().contains(link.toUtf8()); }, std::chrono::seconds(10)))
        << QDir(FRoot.appData()).entryList().join(" ").toStdString() << HistoryFile().toStdString()
        << ReadLogs(FRoot).toStdString();
    const QRegularExpressionMatch thumb =
        QRegularExpression("<Thumb>([^<]+)</Thumb>").match(QString::fromUtf8(HistoryFile()));
    ASSERT_TRUE(thumb.hasMatch()) << HistoryFile().toStdString();
    EXPECT_FALSE(QImage(FRoot.appData() + "/History/" + thumb.captured(1)).isNull())
        << thumb.captured(1).toStdString();
    // The link itself rides on the notification's action, which the program keeps.
    EXPECT_TRUE(WaitFor([&] { return Notifications().contains("URL copied to the clipboard."); },
                        std::chrono::seconds(10)))
        << Notifications().toStdString();
}

TEST_F(PublishEndToEnd, ACaptureThatCannotBeSentIsKeptAndTheUserTold) {
    StartProgram();
    FService.Stop();
    const QByteArray historyBefore = HistoryFile();
    CaptureArea(QPoint(100, 600), QPoint(260, 700));
    const QString kept = FRoot.appData() + "/Captures";
    ASSERT_TRUE(
        WaitFor([&] { return !QDir(kept).entryList(QDir::Files).isEmpty(); }, std::chrono::seconds(30)))
        << ReadLogs(FRoot).toStdString();
    const QString keptFile = kept + "/" + QDir(kept).entryList(QDir::Files).front();
    EXPECT_EQ(QImage(keptFile).convertToFormat(QImage::Format_RGB32),
              PatternImage(QRect(QPoint(100, 600), QPoint(260, 700))));
    EXPECT_TRUE(WaitFor([&] { return Notifications().contains(keptFile); }, std::chrono::seconds(10)))
        << keptFile.toStdString() << "\n"
        << Notifications().toStdString();
    EXPECT_EQ(HistoryFile(), historyBefore);
    EXPECT_TRUE(Clipboard().isEmpty() || !Clipboard().startsWith("http"));
}

} // namespace
} // namespace pxh::test
