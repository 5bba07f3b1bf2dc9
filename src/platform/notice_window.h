// Notices shown by the program itself when no notification server takes them: the tray icon's message, or
// a small self-closing window next to the drop zone.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;

namespace pxh {

enum class TNoticeKind { nkInformation, nkWarning, nkError };

struct TNotice {
    QString Summary;
    QString Body; // plain text, lines split by LF
    QString Link; // empty for none
    TNoticeKind Kind = TNoticeKind::nkInformation;
};

// Where a notice of ASize goes: left of AAnchor (the drop zone) when it fits on AScreen, otherwise right
// of it, top-aligned with it and below the notices already in ATaken; without an anchor at the screen's
// top right. The result always lies inside AScreen when the notice fits there at all.
QRect PlaceNotice(QSize ASize, QRect AAnchor, QRect AScreen, const std::vector<QRect>& ATaken);

// A frameless window that names the program, shows the notice with its link clickable and closes itself
// after ATimeoutMs (not while the pointer rests on it).
class TNoticeWindow : public QWidget {
    Q_OBJECT
public:
    using TOpener = std::function<void(const QString&)>;
    TNoticeWindow(const TNotice& ANotice, TOpener AOpenLink, int ATimeoutMs);

    const TNotice& Notice() const { return FNotice; }
    // The label that carries the link, or nullptr without a link.
    QLabel* LinkLabel() const { return FLinkLabel; }

protected:
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TNotice FNotice;
    TOpener FOpenLink;
    QLabel* FLinkLabel = nullptr;
    QTimer FCloseTimer;
};

// Shows notices without a notification server. The tray icon's message serves where Qt draws it itself
// (an icon docked in an XEmbed tray); a StatusNotifierItem host would hand it to the missing server again,
// so there, and without any tray, the program's own window shows it.
class TLocalNotices : public QObject {
    Q_OBJECT
public:
    using TTraySource = std::function<QSystemTrayIcon*()>;
    using TOpener = TNoticeWindow::TOpener;
    // The frame the notices stand beside (the drop zone while it shows); an empty one, or none, puts
    // them at the screen's top right.
    using TAnchorSource = std::function<QRect()>;

    TLocalNotices(TTraySource ATray, TOpener AOpenLink, TAnchorSource AAnchor, int ATimeoutMs = 10000);
    ~TLocalNotices() override;

    // Queued: a notice sent during start-up is placed once the drop zone exists.
    void Show(const TNotice& ANotice);
    // The notice windows still open, oldest first.
    std::vector<TNoticeWindow*> Windows() const;

private:
    void ShowNow(const TNotice& ANotice, int AAttempt);
    bool ShowInTray(const TNotice& ANotice, int AAttempt);
    void ShowWindow(const TNotice& ANotice);

    TTraySource FTray;
    TOpener FOpenLink;
    TAnchorSource FAnchor;
    int FTimeoutMs;
    QPointer<QSystemTrayIcon> FConnectedTray;
    QString FTrayURL; // the link of the last tray message
    std::vector<QPointer<TNoticeWindow>> FWindows;
};

} // namespace pxh
