// The edit form on a real desktop with the real service: the area hot key, a drag, a rectangle and a text
// drawn with the pointer and the keyboard, Ctrl+Enter, and the link on the clipboard serving that picture;
// with the service stopped the form stays open and says why.
#include "support/program_end_to_end.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace pxh::test {
namespace {

class EditFormEndToEnd : public TProgramEndToEnd {
protected:
    void SetUp() override {
        SetUpProgram({.PrivateBus = true, .PatternOnRoot = true, .Configure = [](TPixhoardConfig& AConfig) {
                          SignInAlice(AConfig);
                          AConfig.SetInstantUpload(false);
                          AConfig.SetShortLinks(true);
                          AConfig.SetUploadFormat(1);
                          AConfig.SetUploadFolders("shots");
                          AConfig.SetLastFolder("shots");
                          AConfig.SetLastFolderTimeLeft(30);
                          AConfig.SetLastExpire(1);
                          AConfig.SetShowDropBox(true);
                          AConfig.SetPosXDropBox(900);
                          AConfig.SetPosYDropBox(300);
                      }});
    }

    void Xdotool(const QString& AScript) {
        ASSERT_EQ(FDesktop.Run("xdotool", AScript.split(' ')), 0) << AScript.toStdString();
    }

    // Opens the tray menu with a right click on the drop zone; the menu's window, once it is active.
    QString OpenTrayMenu() {
        const QString zone = RightClickDropZone();
        if (zone.isEmpty())
            return {};
        QString active;
        const bool opened = WaitFor([&] {
            active = FDesktop.Output("xdotool", {"getactivewindow"});
            return !active.isEmpty() && active != zone && FDesktop.WindowRect(active).width() == 415;
        });
        return opened ? active : QString();
    }

    // The area hot key and a drag; then the edit form is up and active.
    void CaptureToEditForm(QPoint AFrom, QPoint ATo) {
        ASSERT_EQ(FDesktop.Run("xdotool", {"key", "super+a"}), 0);
        ASSERT_TRUE(WaitFor([&] { return ReadLogs(FRoot).contains("Desktop action PublishScreen"); },
                            std::chrono::seconds(20)));
        const QPoint middle = (AFrom + ATo) / 2;
        Xdotool(QStringLiteral(
                    "sleep 1 mousemove %1 %2 sleep 0.1 mousedown 1 sleep 0.1 mousemove %3 %4 sleep 0.1 "
                    "mousemove %5 %6 sleep 0.2 mouseup 1")
                    .arg(AFrom.x())
                    .arg(AFrom.y())
                    .arg(middle.x())
                    .arg(middle.y())
                    .arg(ATo.x())
                    .arg(ATo.y()));
        ASSERT_TRUE(WaitFor([&] { return ReadLogs(FRoot).contains("Before TEditImageForm.Show"); },
                            std::chrono::seconds(20)))
            << ReadLogs(FRoot).toStdString();
        QByteArray shell;
        ASSERT_TRUE(WaitFor(
            [&] {
                shell.clear();
                return FDesktop.Run("xdotool", {"getactivewindow", "getwindowgeometry", "--shell"}, &shell) ==
                           0 &&
                       shell.contains("WIDTH=940");
            },
            std::chrono::seconds(10)))
            << shell.toStdString();
        const auto value = [&](const char* AKey) {
            return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(AKey)))
                .match(QString::fromUtf8(shell))
                .captured(1)
                .toInt();
        };
        FForm = QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
        // Found in the form by its first pixel, which the pattern makes unique (the desktop around the form
        // shows the same pattern, so only the form's rectangle is searched).
        ASSERT_TRUE(WaitFor(
            [&] {
                FPictureAt = Locate(PatternPixel(AFrom.x(), AFrom.y()));
                return FPictureAt.x() >= 0;
            },
            std::chrono::seconds(10)));
    }

    // Ctrl+Enter, and the picture the link on the clipboard serves (null when none came); ALink gets the
    // link.
    QImage SendAndFetch(QString* ALink = nullptr) {
        Xdotool("key ctrl+Return");
        const QString link = WaitForLink();
        if (ALink)
            *ALink = link;
        if (link.isEmpty())
            return {};
        const TCurlResult served = Curl({link});
        EXPECT_EQ(served.Status, 200);
        return QImage::fromData(served.Body, "PNG").convertToFormat(QImage::Format_RGB32);
    }

    QPoint Locate(QRgb APixel) {
        const QString shot = FRoot.path() + "/screen.png";
        if (FDesktop.Run("import", {"-window", "root", shot}) != 0)
            return {-1, -1};
        const QImage screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
        const QRect area = FForm.intersected(screen.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (screen.pixel(x, y) == APixel)
                    return {x, y};
        return {-1, -1};
    }

    // The middle of a tool bar button at AX (its left edge in the bar).
    QPoint ToolButton(int AX) const {
        const int bar = FForm.x() + 3 + (FForm.width() - 6 - 669) / 2;
        return {bar + AX + 17, FForm.y() + 3 + 10 + 17};
    }

    void DrawRectangleAndText() {
        const QPoint rect = ToolButton(312), text = ToolButton(176);
        const QPoint a = FPictureAt + QPoint(20, 20), b = FPictureAt + QPoint(140, 100);
        const QPoint t = FPictureAt + QPoint(40, 160);
        Xdotool(QStringLiteral(
                    "mousemove %1 %2 click 1 sleep 0.3 mousemove %3 %4 mousedown 1 sleep 0.1 mousemove "
                    "%5 %6 sleep 0.1 mousemove %7 %8 sleep 0.1 mouseup 1 sleep 0.3")
                    .arg(rect.x())
                    .arg(rect.y())
                    .arg(a.x())
                    .arg(a.y())
                    .arg((a.x() + b.x()) / 2)
                    .arg((a.y() + b.y()) / 2)
                    .arg(b.x())
                    .arg(b.y()));
        Xdotool(QStringLiteral("mousemove %1 %2 click 1 sleep 0.3 mousemove %3 %4 click 1 sleep 0.3 type Hi")
                    .arg(text.x())
                    .arg(text.y())
                    .arg(t.x())
                    .arg(t.y()));
    }

    QJsonObject UploadRequest() const {
        const TCurlResult reply = Curl({FService.Root() + "_test/requests"});
        const QJsonArray all = QJsonDocument::fromJson(reply.Body).array();
        for (const QJsonValue& entry : all)
            for (const QJsonValue& part : entry.toObject().value("parts").toArray())
                if (part.toObject().value("name").toString() == "mode" &&
                    part.toObject().value("value").toString() == "upload")
                    return entry.toObject();
        return {};
    }

    static QString Part(const QJsonObject& ARequest, const QString& AName) {
        for (const QJsonValue& part : ARequest.value("parts").toArray())
            if (part.toObject().value("name").toString() == AName)
                return part.toObject().value("value").toString();
        return {};
    }

    QPoint FPictureAt{-1, -1};
    QRect FForm;
};

TEST_F(EditFormEndToEnd, DrawnPictureIsSentWithCtrlEnter) {
    StartPixhoardAndWaitForTray();
    const QPoint from(300, 200), to(700, 500);
    CaptureToEditForm(from, to);
    DrawRectangleAndText();
    QString link;
    const QImage picture = SendAndFetch(&link);
    ASSERT_FALSE(link.isEmpty());
    const QImage original = PatternImage(QRect(from, to));
    ASSERT_EQ(picture.size(), original.size());
    // Untouched where nothing was drawn, changed on the rectangle's edge and under the text.
    EXPECT_EQ(picture.copy(200, 0, 200, 150), original.copy(200, 0, 200, 150));
    EXPECT_EQ(picture.copy(0, 220, 400, 80), original.copy(0, 220, 400, 80));
    EXPECT_NE(picture.pixel(80, 20), original.pixel(80, 20)) << "the rectangle's top edge";
    EXPECT_NE(picture.copy(38, 150, 40, 30), original.copy(38, 150, 40, 30)) << "the text";

    const QJsonObject request = UploadRequest();
    EXPECT_EQ(Part(request, "folder"), "shots");
    EXPECT_EQ(Part(request, "expire"), "1");
    EXPECT_EQ(Part(request, "orig_file"), "clip.png");
    QFile history(FRoot.appData() + "/History/UploadHistory.xml");
    EXPECT_TRUE(WaitFor(
        [&] {
            history.close();
            return history.open(QIODevice::ReadOnly) && history.readAll().contains(link.toUtf8());
        },
        std::chrono::seconds(10)));
}

// The area hot key pressed while the tray menu is open: the menu goes, and neither it nor the drop zone is
// in the picture, which shows the desktop behind them.
TEST_F(EditFormEndToEnd, TheAreaHotKeyHidesTheTrayMenuAndNoOwnWindowIsInThePicture) {
    StartPixhoardAndWaitForTray();
    const QString menu = OpenTrayMenu();
    ASSERT_FALSE(menu.isEmpty()) << ReadLogs(FRoot).toStdString();
    const QRect shown = FDesktop.WindowRect(menu);
    ASSERT_TRUE(shown.contains(QPoint(1000, 400))) << shown.x() << "," << shown.y();
    const QPoint from(850, 250), to(1450, 750);
    CaptureToEditForm(from, to);
    const QString pid = QString::number(FProgram->processId());
    EXPECT_FALSE(
        FDesktop.Output("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n').contains(menu))
        << "the menu is hidden";
    const QImage picture = SendAndFetch();
    const QImage original = PatternImage(QRect(from, to));
    ASSERT_EQ(picture.size(), original.size());
    EXPECT_EQ(picture, original) << "the menu or the drop zone was captured";
}

TEST_F(EditFormEndToEnd, StoppedServiceKeepsTheFormOpenWithTheReason) {
    StartPixhoardAndWaitForTray();
    CaptureToEditForm(QPoint(100, 600), QPoint(360, 800));
    DrawRectangleAndText();
    FService.Stop();
    Xdotool("key ctrl+Return");
    ASSERT_TRUE(
        WaitFor([&] { return ReadLogs(FRoot).contains("TEditImageForm.Send: "); }, std::chrono::seconds(30)))
        << ReadLogs(FRoot).toStdString();
    // The message closed, the picture is still on the screen, in its form.
    Xdotool("sleep 0.5 key Return sleep 0.5");
    EXPECT_GE(Locate(PatternPixel(100, 600)).x(), 0);
    EXPECT_FALSE(Clipboard().startsWith("http"));
    EXPECT_TRUE(QDir(FRoot.appData() + "/Captures").entryList(QDir::Files).isEmpty())
        << "the form keeps the picture; nothing is put aside";
}

TEST_F(EditFormEndToEnd, PasswordFromTheSettingsCalloutProtectsTheLink) {
    StartPixhoardAndWaitForTray();
    CaptureToEditForm(QPoint(500, 300), QPoint(700, 420));
    // The settings button sits at the bottom bar's left; its callout opens above it, the password box
    // below the password check box, both above the format list.
    const int bottomBarTop = FForm.bottom() + 1 - 3 - 80;
    const QPoint settings(FForm.x() + 3 + 8 + 20, bottomBarTop + 12 + 20);
    const int calloutBottom = bottomBarTop + 12 - 1;
    const int passwordMiddle = calloutBottom - 24 - 30 - 6 - 17 - 6 - 6 - 6 - 15;
    const int checkMiddle = passwordMiddle - 15 - 6 - 10;
    const int left = FForm.x() + 8 + 18;
    Xdotool(
        QStringLiteral("mousemove %1 %2 click 1 sleep 0.5 mousemove %3 %4 click 1 sleep 0.3 mousemove %5 %6 "
                       "click 1 sleep 0.3 type pw123")
            .arg(settings.x())
            .arg(settings.y())
            .arg(left + 8)
            .arg(checkMiddle)
            .arg(left + 100)
            .arg(passwordMiddle));
    Xdotool("key ctrl+Return");
    const QString link = WaitForLink();
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(Part(UploadRequest(), "password"), "pw123");
    const TCurlResult served = Curl({link});
    EXPECT_TRUE(QImage::fromData(served.Body).isNull()) << "the picture is not served without the password";
    EXPECT_TRUE(served.Body.toLower().contains("password")) << served.Body.left(400).toStdString();
}

} // namespace
} // namespace pxh::test
