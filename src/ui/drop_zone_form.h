// The drop zone: the program's main form, a small square above all windows that takes dropped files,
// runs the click action and shows the transfer in progress.
#pragma once

#include "model/pixhoard_config.h"
#include "ui/drop_zone_logic.h"
#include "widgets/pxh_form.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>

class QLabel;

namespace pxh {

struct TDropZoneHooks {
    // A click's action, the menu included.
    std::function<void(TTrayCall)> Run;
    // Dropped local files, in the order given.
    std::function<void(const QStringList&)> PublishFiles;
    std::function<void(const QString&)> Notice;
    // A close from outside the exit and restart sequences (the window manager's close).
    std::function<void()> Exit;
    // Whether a tray host shows the tray icon: without one the zone is the only way in.
    std::function<bool()> TrayHost;
};

class TDropZoneForm : public TCustomPXHForm {
    Q_OBJECT
    Q_PROPERTY(QColor FaceColor MEMBER FFaceColor)
    Q_PROPERTY(QColor HotColor MEMBER FHotColor)
    Q_PROPERTY(QColor DropColor MEMBER FDropColor)
    Q_PROPERTY(QColor RefuseColor MEMBER FRefuseColor)
    Q_PROPERTY(QColor MarkColor MEMBER FMarkColor)
public:
    enum class TLook { lkNormal, lkHot, lkClose, lkDrop, lkRefuse };

    TDropZoneForm(IConfigPtr AConfig, TDropZoneHooks AHooks, QWidget* AParent = nullptr);

    // Shown when ShowDropBox is on, or always while no tray host exists. While it is off, a tray host
    // that comes or goes later is noticed (CheckTrayHost).
    void ShowAsConfigured();
    // Follows a tray host that appeared or vanished since the last look.
    void CheckTrayHost();
    bool WatchingTrayHost() const { return FTrayWatch.isActive(); }
    static constexpr int TrayWatchMs = 2000;
    // The hot key's switch: ShowDropBox toggled and the zone shown or hidden to match.
    void ToggleByHotKey();
    // The transfer's percent while it runs; hidden while idle.
    void SetProgress(bool AVisible, const QString& AText);
    // The exit and restart sequences close the form; any other close becomes an exit request.
    void CloseForExit();
    // Stores the zone's position in the configuration when it moved (the caller saves).
    bool StorePosition();
    // Where the zone stays: the user's place, kept while it is hidden for a capture; nullopt before the
    // first show.
    std::optional<QPoint> Place() const { return FPlace; }
    void setVisible(bool AVisible) override;
    TLook Look() const { return FLook; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;
    void reject() override;

private:
    void SetLook(TLook ALook);
    // A window manager places a window anew each time it is mapped; for a while after a show the zone
    // goes back to its place whenever it is moved.
    void HoldPlace();
    bool IsHoldingPlace() const;
    static constexpr int HoldPlaceMs = 1000;
    TLook RestingLook() const;
    // After the user switched the zone off: tells why it stays when no tray host could bring it back.
    void SayWhyItStays();

    IConfigPtr FConfig;
    TDropZoneHooks FHooks;
    QLabel* FProgress = nullptr;
    TLook FLook = TLook::lkNormal;
    bool FClosingForExit = false;
    std::optional<QPoint> FPlace;
    QElapsedTimer FHolding;
    bool FExitRequested = false;
    bool FTrayHostSeen = false;
    QTimer FTrayWatch;
    QColor FFaceColor{0x1f, 0x7a, 0xe0};
    QColor FHotColor{0x1a, 0x6c, 0xc7};
    QColor FDropColor{0x2d, 0xa4, 0x4e};
    QColor FRefuseColor{0xb3, 0x26, 0x1e};
    QColor FMarkColor{0xff, 0xff, 0xff};
};

} // namespace pxh
