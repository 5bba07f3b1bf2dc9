// The tray icon on QSystemTrayIcon: frames, busy animation and clicks.
#include "platform/tray_icon.h"

#include <QDateTime>
#include <QPainter>
#include <QPixmap>

namespace pxh {

namespace {
// Frame 0 is the idle icon; frames 1 to 11 make up the busy cycle.
constexpr int CFrameCount = 12;
constexpr int CTickMs = 100;
// A busy spell shorter than this shows no animation at all, because Tick shows nothing until this
// much time has passed since StartAnimation.
constexpr int CQuietMs = 1000;
} // namespace

// Each frame is drawn at several pixel sizes, so the tray host can pick the one that fits.
QIcon TrayFrame(int AIndex) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(1, 1, size - 2, size - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x00, 0xCA, 0x64));
        painter.drawRoundedRect(box, size / 5.0, size / 5.0);
        painter.setBrush(Qt::white);
        // Qt counts angles in sixteenths of a degree, counterclockwise. Frame 1 starts its
        // clockwise quarter sector at the top (90°), frame 2 at 57°, and each later frame 33°
        // further on.
        if (AIndex == 0) {
            painter.drawEllipse(box.adjusted(size / 4.0, size / 4.0, -size / 4.0, -size / 4.0));
        } else {
            // A white sector that turns one step per frame.
            painter.drawPie(box.adjusted(size / 6.0, size / 6.0, -size / 6.0, -size / 6.0),
                            (90 - (AIndex - 1) * 33) * 16, -90 * 16);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

TTrayIcon::TTrayIcon(std::function<void()> ALeftClick, std::function<void()> ARightClick)
    : FLeftClick(std::move(ALeftClick))
    , FRightClick(std::move(ARightClick)) {
    for (int i = 0; i < CFrameCount; ++i)
        FFrames.push_back(TrayFrame(i));
    FIcon.setIcon(FFrames[0]);
    FIcon.setToolTip(QStringLiteral("Pixhoard"));
    FTimer.setInterval(CTickMs);
    connect(&FTimer, &QTimer::timeout, this, &TTrayIcon::Tick);
    connect(&FIcon, &QSystemTrayIcon::activated, this, &TTrayIcon::Activate);
}

bool TTrayIcon::Show() {
    FIcon.show();
    // The icon is shown either way; the result only reports whether a system tray exists to hold
    // it.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::Hide() {
    FTimer.stop();
    FIcon.hide();
}

void TTrayIcon::Activate(QSystemTrayIcon::ActivationReason AReason) {
    // Queued: some hosts report the press, and what the click opens must not get the release.
    std::function<void()> action;
    if (AReason == QSystemTrayIcon::Trigger)
        action = FLeftClick;
    else if (AReason == QSystemTrayIcon::Context)
        action = FRightClick;
    if (action)
        QTimer::singleShot(0, this, action);
}

// Each call restarts the quiet period and the cycle at frame 1.
void TTrayIcon::StartAnimation() {
    FNextFrame = 1;
    FStartTime = QDateTime::currentMSecsSinceEpoch();
    FTimer.start();
}

// Only marks the stop. Tick later restores frame 0 and stops the timer, so a spell that never got
// past the quiet period changes nothing on screen.
void TTrayIcon::StopAnimation() {
    FNextFrame = 0;
}

void TTrayIcon::Tick() {
    if (QDateTime::currentMSecsSinceEpoch() - FStartTime < CQuietMs) {
        // Stopped before the first frame: nothing is to be shown, and an idle program must not tick.
        if (FNextFrame == 0 && FShown == 0)
            FTimer.stop();
        return;
    }
    if (FNextFrame >= 1) {
        ShowFrame(FNextFrame);
        // Wraps from frame 11 back to frame 1, never to the idle frame 0.
        FNextFrame = FNextFrame >= CFrameCount - 1 ? 1 : FNextFrame + 1;
        return;
    }
    // The animation was stopped after the quiet period: the idle frame is put back once, if
    // needed, and ticking ends.
    if (FShown != 0)
        ShowFrame(0);
    FTimer.stop();
}

void TTrayIcon::ShowFrame(int AIndex) {
    // FShown lets Tick tell whether the idle frame is already up.
    FShown = AIndex;
    FIcon.setIcon(FFrames[std::size_t(AIndex)]);
}

} // namespace pxh
