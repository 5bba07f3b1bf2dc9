// The program's own notices: placement, the self-closing notice window and the choice of tray or window.
#include "platform/notice_window.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pxh {

namespace {

// CGap is the spacing in pixels from the screen edge, the anchor and other notices; CWidth is each
// notice window's fixed width.
constexpr int CGap = 8;
constexpr int CWidth = 320;
// An XEmbed tray gives the icon its place a moment after it is shown.
constexpr int CDockPollMs = 100;
// Twenty tries, 100 ms apart, give the tray about two seconds to get a place before the notice
// falls back to a window.
constexpr int CDockAttempts = 20;

// This and TrayIcon map any kind other than warning or error to information.
QStyle::StandardPixmap KindPixmap(TNoticeKind AKind) {
    switch (AKind) {
    case TNoticeKind::nkWarning:
        return QStyle::SP_MessageBoxWarning;
    case TNoticeKind::nkError:
        return QStyle::SP_MessageBoxCritical;
    case TNoticeKind::nkInformation:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

QSystemTrayIcon::MessageIcon TrayIcon(TNoticeKind AKind) {
    switch (AKind) {
    case TNoticeKind::nkWarning:
        return QSystemTrayIcon::Warning;
    case TNoticeKind::nkError:
        return QSystemTrayIcon::Critical;
    case TNoticeKind::nkInformation:
        break;
    }
    return QSystemTrayIcon::Information;
}

} // namespace

// With no valid anchor the notice goes to the screen's top-right corner, inset by CGap. For
// example, a screen at 0,0 that is 1920 wide, with a 320-wide notice, gives x = 1920 - 8 - 320 =
// 1592 and y = 8. With an anchor, it goes left of the anchor, or right when the left side would
// leave the screen, aligned with the anchor's top.
QRect PlaceNotice(QSize ASize, QRect AAnchor, QRect AScreen, const std::vector<QRect>& ATaken) {
    int x = 0, y = 0;
    if (!AAnchor.isValid()) {
        x = AScreen.right() + 1 - CGap - ASize.width();
        y = AScreen.top() + CGap;
    } else {
        x = AAnchor.left() - CGap - ASize.width();
        if (x < AScreen.left())
            x = AAnchor.right() + 1 + CGap;
        y = AAnchor.top();
    }
    // Kept inside the screen's left and top edges. A notice overflowing on the right is moved so
    // its right edge meets the screen's, unless it is wider than the screen; then its left edge
    // meets the screen's instead.
    QRect place(QPoint(std::max(x, AScreen.left()), std::max(y, AScreen.top())), ASize);
    if (place.right() > AScreen.right())
        place.moveRight(std::max(AScreen.right(), AScreen.left() + ASize.width() - 1));
    // Below the notices still open, so none hides another.
    for (bool moved = true; moved;) {
        // place is tested with CGap added below, so a notice lying closer than the gap counts as a
        // hit. A notice at y 8..107 moves a place at y 8 down to y 116. Each move is downward and
        // can land on a notice already checked, so passes repeat until none moves.
        moved = false;
        for (const QRect& taken : ATaken)
            if (taken.intersects(place.adjusted(0, 0, 0, CGap))) {
                place.moveTop(taken.bottom() + 1 + CGap);
                moved = true;
            }
    }
    // The bottom clamp comes after stacking, so on a crowded screen a notice may cover others
    // rather than leave the screen. The top clamp, applied last, wins when the notice is taller
    // than the screen.
    if (place.bottom() > AScreen.bottom())
        place.moveBottom(AScreen.bottom());
    if (place.top() < AScreen.top())
        place.moveTop(AScreen.top());
    return place;
}

TNoticeWindow::TNoticeWindow(const TNotice& ANotice, TOpener AOpenLink, int ATimeoutMs)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , FNotice(ANotice)
    , FOpenLink(std::move(AOpenLink)) {
    setObjectName(QStringLiteral("Notice"));
    setWindowTitle(QStringLiteral("Pixhoard Notice"));
    // With WA_DeleteOnClose, closing from the button, the timer or the link deletes the window.
    // That is why TLocalNotices keeps only QPointers to them.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedWidth(CWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 6, 10);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(KindPixmap(FNotice.Kind)).pixmap(16, 16));
    head->addWidget(icon);
    auto* title = new QLabel(FNotice.Summary, this);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    head->addWidget(title, 1);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("Close"));
    closeButton->setText(QStringLiteral("\u00D7"));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    head->addWidget(closeButton);
    layout->addLayout(head);

    // Language texts break lines with CR LF; a label measures a lone CR as no break at all.
    auto* body = new QLabel(QString(FNotice.Body).replace(QLatin1String("\r\n"), QLatin1String("\n")), this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);

    // The link row exists only for a notice that has a link.
    if (!FNotice.Link.isEmpty()) {
        FLinkLabel = new QLabel(this);
        FLinkLabel->setObjectName(QStringLiteral("Link"));
        // The link is shortened in the middle to fit CWidth less 24 pixels.
        const QString shown =
            FLinkLabel->fontMetrics().elidedText(FNotice.Link, Qt::ElideMiddle, CWidth - 24);
        // The anchor only shows the link; what opens is the notice's own link, not the escaped text.
        FLinkLabel->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(shown.toHtmlEscaped()));
        FLinkLabel->setTextFormat(Qt::RichText);
        FLinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        FLinkLabel->setCursor(Qt::PointingHandCursor);
        connect(FLinkLabel, &QLabel::linkActivated, this, [this] {
            if (FOpenLink)
                FOpenLink(FNotice.Link);
            close();
        });
        layout->addWidget(FLinkLabel);
    }

    // The countdown starts at construction, not when the window is shown.
    FCloseTimer.setSingleShot(true);
    FCloseTimer.setInterval(ATimeoutMs);
    connect(&FCloseTimer, &QTimer::timeout, this, &QWidget::close);
    FCloseTimer.start();
    // The whole text at the fixed width: a wrapped label's height depends on the width it gets.
    resize(CWidth, layout->totalHeightForWidth(CWidth));
}

void TNoticeWindow::enterEvent(QEnterEvent* AEvent) {
    // Not gone while the user reaches for the link.
    FCloseTimer.stop();
    QWidget::enterEvent(AEvent);
}

// Restarting gives the full timeout again after the pointer leaves.
void TNoticeWindow::leaveEvent(QEvent* AEvent) {
    FCloseTimer.start();
    QWidget::leaveEvent(AEvent);
}

// The window is frameless, so it paints its own background and a one-pixel border. The -1
// adjustment keeps the border's right and bottom lines inside the widget.
void TNoticeWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TLocalNotices::TLocalNotices(TTraySource ATray, TOpener AOpenLink, TAnchorSource AAnchor, int ATimeoutMs)
    : FTray(std::move(ATray))
    , FOpenLink(std::move(AOpenLink))
    , FAnchor(std::move(AAnchor))
    , FTimeoutMs(ATimeoutMs) {}

TLocalNotices::~TLocalNotices() {
    // Windows still open go with this object. Closed ones have already deleted themselves, and
    // their QPointer reads null, so deleting it does nothing.
    for (const QPointer<TNoticeWindow>& window : FWindows)
        delete window.data();
}

void TLocalNotices::Show(const TNotice& ANotice) {
    // The notice is copied and shown from the event loop, so Show returns before any tray message
    // or window exists.
    QTimer::singleShot(0, this, [this, ANotice] { ShowNow(ANotice, 0); });
}

std::vector<TNoticeWindow*> TLocalNotices::Windows() const {
    std::vector<TNoticeWindow*> result;
    for (const QPointer<TNoticeWindow>& window : FWindows)
        if (window)
            result.push_back(window.data());
    return result;
}

void TLocalNotices::ShowNow(const TNotice& ANotice, int AAttempt) {
    // ShowInTray answers true both when the tray took the notice and when it has scheduled a
    // retry, so a window is made only when the tray is ruled out.
    if (!ShowInTray(ANotice, AAttempt))
        ShowWindow(ANotice);
}

bool TLocalNotices::ShowInTray(const TNotice& ANotice, int AAttempt) {
    QSystemTrayIcon* tray = FTray ? FTray() : nullptr;
    if (!tray || !tray->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable() ||
        !QSystemTrayIcon::supportsMessages())
        return false;
    // Attempts 0 to 19 each schedule another try 100 ms later. At attempt 20 the tray gives up and
    // ShowNow shows a window.
    if (tray->geometry().isEmpty()) {
        // Not docked yet, or a StatusNotifierItem, which never has a place of its own.
        if (AAttempt >= CDockAttempts)
            return false;
        QTimer::singleShot(CDockPollMs, this, [this, ANotice, AAttempt] { ShowNow(ANotice, AAttempt + 1); });
        return true;
    }
    // The tray is connected once per tray object, so one click opens the link at most once.
    if (FConnectedTray != tray) {
        FConnectedTray = tray;
        connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
            // Only the last message's link: a click on a message without one opens nothing.
            if (!FTrayURL.isEmpty() && FOpenLink)
                FOpenLink(FTrayURL);
        });
    }
    // A notice without a link clears the stored link, so clicking its message opens nothing.
    FTrayURL = ANotice.Link;
    tray->showMessage(ANotice.Summary, ANotice.Body, TrayIcon(ANotice.Kind), FTimeoutMs);
    return true;
}

void TLocalNotices::ShowWindow(const TNotice& ANotice) {
    // The screen is the one containing the anchor's centre, else the primary screen. With no
    // screen at all, the window is shown where it falls, unplaced.
    const QRect anchor = FAnchor ? FAnchor() : QRect();
    QScreen* screen = anchor.isValid() ? QGuiApplication::screenAt(anchor.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();

    // Closed windows are dropped first, and only visible ones count as taken, measured with their
    // frames.
    std::erase_if(FWindows, [](const QPointer<TNoticeWindow>& AWindow) { return AWindow.isNull(); });
    std::vector<QRect> taken;
    for (const QPointer<TNoticeWindow>& window : FWindows)
        if (window->isVisible())
            taken.push_back(window->frameGeometry());

    // The window is built before it is placed, because its height is only known after the
    // constructor's resize.
    auto* window = new TNoticeWindow(ANotice, FOpenLink, FTimeoutMs);
    if (screen)
        window->move(PlaceNotice(window->size(), anchor, screen->availableGeometry(), taken).topLeft());
    window->show();
    FWindows.emplace_back(window);
}

} // namespace pxh
