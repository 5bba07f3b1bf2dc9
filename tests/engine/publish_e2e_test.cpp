// The whole path on a real desktop: the area hot key, a dragged area, the link on the clipboard, the
// picture the link serves, the history and the notification; and a capture that cannot be sent is kept.
#include "support/program_end_to_end.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace pxh::test {
namespace {

// Each test runs the real program on a private bus, with the test pattern on the root window and
// the test account signed in, set to upload at once with short links. It then drives the desktop
// with xdotool and reads every notification call through dbus-monitor.
class PublishEndToEnd : public TProgramEndToEnd {
protected:
    void SetUp() override {
        SetUpProgram({.PrivateBus = true, .PatternOnRoot = true, .Configure = [](TPixhoardConfig& AConfig) {
                          SignInAlice(AConfig);
                          AConfig.SetInstantUpload(true);
                          AConfig.SetShortLinks(true);
                          AConfig.SetUploadFormat(1);
                      }});
        // Returning here leaves FMonitor empty; TearDown's reset of an empty optional does
        // nothing.
        if (SetUpFailed())
            return;
        // No notification server runs: the monitor sees every call the program makes.
        FMonitor.emplace(TPeerProcess::TOptions{
            .Program = "dbus-monitor",
            .Arguments = {"--address", BusAddress(), "interface='org.freedesktop.Notifications'"},
            .Package = "dbus-bin",
            .ReadyFrom = TPeerProcess::TReadyFrom::OutputOnly,
        });
        // Checked in set-up, because every test reads the monitor's output through Notifications.
        PXH_REQUIRE_PEER(*FMonitor);
    }
    // The program ends before the monitor goes, so the monitor still sees any call the program
    // makes while it shuts down.
    void TearDown() override {
        TProgramEndToEnd::TearDown();
        FMonitor.reset();
    }

    // The area hot key (Win+A by default), then a drag from AFrom to ATo.
    void CaptureArea(QPoint AFrom, QPoint ATo) {
        // Counts the action's log lines before the key press, so a count above it proves that this
        // press reached the program even if an earlier capture logged the same line.
        const int before = int(ReadLogs(FRoot).count("Desktop action PublishScreen"));
        ASSERT_EQ(FDesktop.Run("xdotool", {"key", "super+a"}), 0);
        ASSERT_TRUE(WaitFor([&] { return ReadLogs(FRoot).count("Desktop action PublishScreen") > before; },
                            std::chrono::seconds(20)))
            << ReadLogs(FRoot).toStdString();
        // The drag passes through the midpoint on its way to ATo: from (300,200) to (700,500) it
        // goes via (500,350). QPoint division rounds to whole pixels.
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
        // xdotool takes the chain as separate arguments, so the script is split on spaces; no part
        // of it may contain one.
        ASSERT_EQ(FDesktop.Run("xdotool", drag.split(' ')), 0);
    }

    // The monitor's whole output since it started, so each read sees every call made so far.
    QString Notifications() { return QString::fromUtf8(FMonitor->Output()); }
    // Empty while the history file does not exist yet, so WaitFor can poll it before the program
    // writes it.
    QByteArray HistoryFile() const {
        QFile file(FRoot.appData() + "/History/UploadHistory.xml");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::optional<TPeerProcess> FMonitor;
};

// The served picture must equal the pattern's region exactly. QRect(from, to) includes both
// corners, so the expected picture is 401 by 301 pixels, not 400 by 300.
TEST_F(PublishEndToEnd, TheAreaHotKeyPutsALinkToThatAreaOnTheClipboard) {
    StartPixhoardAndWaitForTray();
    const QPoint from(300, 200), to(700, 500);
    CaptureArea(from, to);
    const QString link = WaitForLink();
    ASSERT_FALSE(link.isEmpty());

    const TCurlResult served = Curl({link});
    ASSERT_EQ(served.Status, 200);
    const QImage picture = QImage::fromData(served.Body, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture, PatternImage(QRect(from, to))) << picture.width() << "x" << picture.height();

    // The link must reach the history. On failure the message lists the data folder, the history
    // and the logs.
    ASSERT_TRUE(WaitFor([&] { return HistoryFile().contains(link.toUtf8()); }, std::chrono::seconds(10)))
        << QDir(FRoot.appData()).entryList().join(" ").toStdString() << HistoryFile().toStdString()
        << ReadLogs(FRoot).toStdString();
    // Takes the first Thumb entry's file name, which is relative to the History folder, and checks
    // that it loads as a picture.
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

// With the service gone, the area must be kept as a file under Captures and named in a
// notification. The history must stay byte for byte as it was, and no link may reach the
// clipboard.
TEST_F(PublishEndToEnd, ACaptureThatCannotBeSentIsKeptAndTheUserTold) {
    StartPixhoardAndWaitForTray();
    // Stopped only after the tray is up, so the program starts against a working service and the
    // send itself is what fails.
    FService.Stop();
    const QByteArray historyBefore = HistoryFile();
    CaptureArea(QPoint(100, 600), QPoint(260, 700));
    const QString kept = FRoot.appData() + "/Captures";
    ASSERT_TRUE(
        WaitFor([&] { return !QDir(kept).entryList(QDir::Files).isEmpty(); }, std::chrono::seconds(30)))
        << ReadLogs(FRoot).toStdString();
    // Takes the first file by name; the wait above only proves that at least one exists.
    const QString keptFile = kept + "/" + QDir(kept).entryList(QDir::Files).front();
    // The corner rectangle from (100,600) to (260,700) covers 161 by 101 pixels, both corners
    // included.
    EXPECT_EQ(QImage(keptFile).convertToFormat(QImage::Format_RGB32),
              PatternImage(QRect(QPoint(100, 600), QPoint(260, 700))));
    EXPECT_TRUE(WaitFor([&] { return Notifications().contains(keptFile); }, std::chrono::seconds(10)))
        << keptFile.toStdString() << "\n"
        << Notifications().toStdString();
    EXPECT_EQ(HistoryFile(), historyBefore);
    // The clipboard may be empty or hold something else, but never a web link.
    EXPECT_TRUE(Clipboard().isEmpty() || !Clipboard().startsWith("http"));
}

} // namespace
} // namespace pxh::test
