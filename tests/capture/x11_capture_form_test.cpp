// The capture form on a real X server driven by xdotool: drags, Escape and a pinned area.
#include "capture/capture_form.h"
#include "screen/bitmap_helper.h"
#include "screen/x11_screen.h"
#include "x11_desktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using test::PatternImage;
using test::TTestWindow;
using test::TX11Desktop;

struct TOutcome {
    int Result = -1;
    QRect Rect;
    QImage Image;
};

// Splits on single spaces and drops empty pieces, so doubled spaces in a script give no empty
// arguments, and no argument can itself contain a space.
QStringList Words(const QString& AText) {
    return AText.split(u' ', Qt::SkipEmptyParts);
}

class X11CaptureForm : public testing::Test {
protected:
    // Each test gets its own screen object on the shared desktop's connection.
    void SetUp() override {
        FScreen = std::make_unique<TX11Screen>(TX11Desktop::Instance()->Connection());
        // Every test starts with the pointer in the same corner, away from where the cases click
        // or drag.
        FScreen->WarpPointer(QPoint(3, 3));
        // As the program does at start: the forms then open in a window prepared ahead.
        TCaptureForm::Prepare(QGuiApplication::primaryScreen()->virtualGeometry().size());
    }
    // The whole layout from the origin, e.g. 3840×1080 for the dual layout.
    QRect Desktop() const {
        const auto& layout = TX11Desktop::Instance()->Layout();
        return QRect(0, 0, layout.Width, layout.Height);
    }
    // Opens the form, runs xdotool once it is on screen, and waits for it to close.
    TOutcome Capture(const QString& AXdotool, const std::function<void(TCaptureForm&)>& AWhileOpen = {}) {
        // The form reads FSettings, so a change a capture makes to them, such as a pin, is seen by
        // the next capture in the same test.
        TCaptureForm form(FSettings, FScreen.get());
        form.SetPickWindow(FPickWindow);
        EXPECT_TRUE(form.CreateSnapshot());
        QProcess xdotool;
        bool started = false;
        QTimer poll;
        // Every 20 ms: xdotool starts only once the form's window is exposed, so its input reaches
        // the form and not an unmapped window; AWhileOpen runs on each tick, before and after
        // that.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!started && form.window()->windowHandle() && form.window()->windowHandle()->isExposed()) {
                started = true;
                xdotool.start(QStringLiteral("xdotool"), Words(AXdotool));
            }
            if (AWhileOpen) {
                AWhileOpen(form);
            }
        });
        poll.start(20);
        // A capture that never closes is rejected after 30 s, so the test fails instead of
        // hanging.
        QTimer::singleShot(30000, &form, &QDialog::reject);
        TOutcome outcome;
        // exec blocks in its own event loop, which is what drives the poll timer and xdotool's
        // input.
        outcome.Result = form.exec();
        // The form may close before xdotool has finished, e.g. right after the release, so the
        // exit code is read only after waiting.
        xdotool.waitForFinished(10000);
        EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
        outcome.Rect = form.ResultRect();
        outcome.Image = form.ResultImage();
        return outcome;
    }
    static QString Drag(QPoint AFrom, QPoint ATo, const QString& ABeforeRelease = {}) {
        // The drag passes through the midpoint first, so the form sees two motion steps between
        // press and release.
        const QPoint middle = (AFrom + ATo) / 2;
        // ABeforeRelease is spliced in just before the release, e.g. to hold a key down when the
        // button comes up.
        return QStringLiteral(
                   "sleep 0.3 mousemove %1 %2 sleep 0.1 mousedown 1 sleep 0.1 mousemove %3 %4 sleep 0.1 "
                   "mousemove %5 %6 sleep 0.2 %7 mouseup 1")
            .arg(AFrom.x())
            .arg(AFrom.y())
            .arg(middle.x())
            .arg(middle.y())
            .arg(ATo.x())
            .arg(ATo.y())
            .arg(ABeforeRelease);
    }

    std::unique_ptr<TX11Screen> FScreen;
    TCaptureSettings FSettings;
    bool FPickWindow = false;
};

TEST_F(X11CaptureForm, WholeScreenSnapshotEqualsTheScreen) {
    QImage logical, physical;
    // The physical snapshot must match, pixel for pixel, the pattern TX11Desktop painted on the
    // root.
    ASSERT_TRUE(TBitmapFHelper::SnapShotDesktop(logical, physical, TX11Screen::Application()));
    EXPECT_EQ(physical, PatternImage(Desktop()));
}

TEST_F(X11CaptureForm, DraggedAreaIsTheResult) {
    const QRect desktop = Desktop();
    // Across the middle, which is the border between the two displays of the dual layout.
    const QPoint from(desktop.width() / 2 - 150, 100), to(desktop.width() / 2 + 170, 333);
    // Dragged from the lower right to the upper left; the result is still the rectangle between
    // the two points.
    const TOutcome outcome = Capture(Drag(to, from));
    ASSERT_EQ(outcome.Result, QDialog::Accepted);
    // QRect(from, to) includes both corner pixels: on the dual layout, from (1770,100) to
    // (2090,333) gives 321×234.
    const QRect expected(from, to);
    EXPECT_EQ(outcome.Rect, expected);
    EXPECT_EQ(outcome.Image, PatternImage(expected));
}

TEST_F(X11CaptureForm, PerMonitorCaptureStaysOnTheDisplayUnderThePointer) {
    const std::vector<TMonitorInfo> monitors = FScreen->Monitors();
    const QRect last = monitors.back().Rect;
    // The pointer picks the display, so it is put on the last monitor before the form opens.
    FScreen->WarpPointer(last.center());
    FSettings.PerMonitor = true;
    const QPoint from = last.topLeft() + QPoint(40, 50), to = last.topLeft() + QPoint(240, 150);
    const TOutcome outcome = Capture(Drag(from, to));
    ASSERT_EQ(outcome.Result, QDialog::Accepted);
    EXPECT_EQ(outcome.Rect, QRect(from, to));
    EXPECT_EQ(outcome.Image, PatternImage(QRect(from, to)));
}

// Only the layouts of two monitors build it: on one there is no border to confine the pointer to.
#if PXH_X11_MONITORS >= 2
TEST_F(X11CaptureForm, PerMonitorModeConfinesThePointerUntilTheFormCloses) {
    const std::vector<TMonitorInfo> monitors = FScreen->Monitors();
    ASSERT_GE(monitors.size(), 2U) << "the server does not list the layout's monitors";
    const QRect right = monitors[1].Rect;
    FScreen->WarpPointer(right.topLeft() + QPoint(100, 300));
    FSettings.PerMonitor = true;
    const TOutcome outcome =
        Capture(QStringLiteral("sleep 0.5 mousemove_relative -- -300 0 sleep 0.3 key Escape"));
    EXPECT_EQ(outcome.Result, QDialog::Rejected);
    // It stops at the right display's left edge, e.g. x 1920 on the dual layout.
    EXPECT_EQ(FScreen->PointerPosition().x(), right.left());
    QProcess::execute(QStringLiteral("xdotool"), Words(QStringLiteral("mousemove_relative -- -300 0")));
    // After the form is closed the same move goes on freely: 1920 − 300 = 1620.
    EXPECT_EQ(FScreen->PointerPosition().x(), right.left() - 300);
}
#endif

TEST_F(X11CaptureForm, EscapeGivesNoResult) {
    const TOutcome outcome = Capture(QStringLiteral("sleep 0.5 mousemove 200 200 sleep 0.1 key Escape"));
    EXPECT_EQ(outcome.Result, QDialog::Rejected);
    EXPECT_TRUE(outcome.Rect.isNull());
    EXPECT_TRUE(outcome.Image.isNull());
}

TEST_F(X11CaptureForm, ArrowKeysMoveThePointerByOnePixel) {
    const TOutcome outcome = Capture(
        QStringLiteral("sleep 0.5 mousemove 200 200 sleep 0.1 key Right key Right key Down key Left key Down "
                       "key Down sleep 0.2 key Escape"));
    EXPECT_EQ(outcome.Result, QDialog::Rejected);
    // Right, Right, Left give x 200+2−1 = 201; three Downs give y 200+3 = 203.
    EXPECT_EQ(FScreen->PointerPosition(), QPoint(201, 203));
}

TEST_F(X11CaptureForm, PinnedAreaComesBackAtTheNextCapture) {
    const QPoint from(120, 140), to(420, 300);
    QProcess confirm;
    bool pinned = false;
    // Shift on release enters edit mode; the pin is pressed there, then Return confirms.
    const TOutcome first =
        Capture(Drag(from, to, QStringLiteral("keydown shift sleep 0.1")), [&](TCaptureForm& AForm) {
            // The callback runs on every poll tick; the flag makes it pin and start the confirming
            // xdotool only once.
            if (!pinned && AForm.CaptureState() == TCaptureState::csEditArea) {
                pinned = true;
                AForm.findChild<QToolButton*>(QStringLiteral("btnPin"))->click();
                confirm.start(QStringLiteral("xdotool"),
                              Words(QStringLiteral("keyup shift sleep 0.2 key Return")));
            }
        });
    // The confirming process outlives the form's exec, so it is waited for before its effects are
    // checked.
    confirm.waitForFinished(10000);
    ASSERT_EQ(first.Result, QDialog::Accepted);
    EXPECT_EQ(first.Rect, QRect(from, to));
    EXPECT_TRUE(FSettings.CapturePinned);

    // Return alone accepts: the pinned area from the first capture is already selected.
    const TOutcome second = Capture(QStringLiteral("sleep 0.5 key Return"));
    ASSERT_EQ(second.Result, QDialog::Accepted);
    EXPECT_EQ(second.Rect, first.Rect);
    EXPECT_EQ(second.Image, PatternImage(first.Rect));
}

TEST_F(X11CaptureForm, ClickPicksTheWindowUnderThePointer) {
    const QRect frame(300, 200, 240, 130);
    TTestWindow window(TX11Desktop::Instance()->Connection(), frame, "picked");
    window.Map();
    // Never mapped, so although it covers the click point it is not on screen to be picked.
    TTestWindow below(TX11Desktop::Instance()->Connection(), QRect(250, 150, 400, 300), "below");
    // top is mapped elsewhere and lives until Capture returns, so another mapped window exists
    // during the pick.
    const TOutcome picked = [&] {
        TTestWindow top(TX11Desktop::Instance()->Connection(), QRect(700, 500, 50, 50), "elsewhere");
        top.Map();
        FPickWindow = true;
        // (400,250) lies inside frame, which spans x 300..539 and y 200..329.
        return Capture(QStringLiteral("sleep 0.3 mousemove 400 250 sleep 0.1 click 1"));
    }();
    ASSERT_EQ(picked.Result, QDialog::Accepted);
    EXPECT_EQ(picked.Rect, frame);
    ASSERT_EQ(picked.Image.size(), frame.size());
    // The window's background pixel is 0x00FF00FF, which is read back as magenta.
    EXPECT_EQ(picked.Image.pixel(10, 10), qRgb(0xFF, 0x00, 0xFF));
    // Over the bare root a click still cancels.
    const TOutcome bare = Capture(QStringLiteral("sleep 0.3 mousemove 20 20 sleep 0.1 click 1"));
    EXPECT_EQ(bare.Result, QDialog::Rejected);
}

} // namespace
} // namespace pxh
