// The drop zone form: its looks, clicks, drops, position and the close that becomes an exit.
#include "ui/drop_zone_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "platform/window_state.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace pxh {

TDropZoneForm::TDropZoneForm(IConfigPtr AConfig, TDropZoneHooks AHooks, QWidget* AParent)
    : TCustomPXHForm(AParent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , FConfig(std::move(AConfig))
    , FHooks(std::move(AHooks)) {
    setObjectName(QStringLiteral("DropZone"));
    // Other processes and the tests find the window by this title.
    setWindowTitle(QStringLiteral("Pixhoard DropZone"));
    SetPadding(QMargins());
    setAcceptDrops(true);
    setMouseTracking(true);
    setFixedSize(DropZoneSize, DropZoneSize);
    FProgress = new QLabel(this);
    FProgress->setObjectName(QStringLiteral("lblProgress"));
    FProgress->setAlignment(Qt::AlignCenter);
    FProgress->setGeometry(0, DropZoneSize - 18, DropZoneSize, 16);
    FProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    FProgress->hide();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, DropZoneSize, DropZoneSize), 9, 9);
    // The rounded corners stay see-through with or without a compositor.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    // A tool window of its own kind: no taskbar button, as the tray icon is the program's entry there.
    SetSkipTaskbar(*this);
    installEventFilter(this);
    FTrayWatch.setInterval(TrayWatchMs);
    connect(&FTrayWatch, &QTimer::timeout, this, [this] { CheckTrayHost(); });
    Localize();
}

void TDropZoneForm::ShowAsConfigured() {
    const bool trayHost = !FHooks.TrayHost || FHooks.TrayHost();
    FTrayHostSeen = trayHost;
    const bool switchedOff = !FConfig->GetShowDropBox();
    if (!switchedOff || !trayHost)
        show();
    else
        hide();
    // Only a zone switched off depends on the tray host; a tray started after the program (or one that
    // ends) is found by looking again now and then, as no signal tells.
    if (switchedOff && FHooks.TrayHost) {
        if (!FTrayWatch.isActive())
            FTrayWatch.start();
    } else {
        FTrayWatch.stop();
    }
}

void TDropZoneForm::CheckTrayHost() {
    if (!FHooks.TrayHost || FHooks.TrayHost() == FTrayHostSeen)
        return;
    ZRLog(FTrayHostSeen ? QStringLiteral("The tray host is gone: the drop zone is shown")
                        : QStringLiteral("A tray host appeared: the drop zone follows ShowDropBox"));
    ShowAsConfigured();
}

void TDropZoneForm::ToggleByHotKey() {
    FConfig->SetShowDropBox(!FConfig->GetShowDropBox());
    ShowAsConfigured();
    SayWhyItStays();
    if (isVisible())
        raise();
}

void TDropZoneForm::SayWhyItStays() {
    // Switched off, yet on the screen: a zone that seems to ignore the user needs its reason told.
    if (!FConfig->GetShowDropBox() && isVisible() && FHooks.Notice)
        FHooks.Notice(LocalizedText(txtWithoutATrayIconTheDropZoneIs));
}

void TDropZoneForm::SetProgress(bool AVisible, const QString& AText) {
    FProgress->setText(AText);
    FProgress->setVisible(AVisible);
}

void TDropZoneForm::CloseForExit() {
    FClosingForExit = true;
    close();
}

bool TDropZoneForm::StorePosition() {
    // A hidden zone's own position is whatever the window system last said; its place is what counts.
    const QPoint place = FPlace.value_or(pos());
    if (FConfig->GetPosXDropBox() == place.x() && FConfig->GetPosYDropBox() == place.y())
        return false;
    FConfig->SetPosXDropBox(place.x());
    FConfig->SetPosYDropBox(place.y());
    return true;
}

void TDropZoneForm::setVisible(bool AVisible) {
    const bool shown = isVisible();
    if (!AVisible && shown && !IsHoldingPlace())
        FPlace = pos();
    // Placed before the first map, so the window manager is told the place rather than choosing one.
    if (AVisible && !shown && !FPlace) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        // A zone left on a monitor that is gone, or in a gap between monitors, comes back into view; the
        // stored values stay until the user moves it. The stored default (0, 0) is a zone never placed.
        const QPoint stored(FConfig->GetPosXDropBox(), FConfig->GetPosYDropBox());
        const QScreen* primary = QGuiApplication::primaryScreen();
        FPlace = stored.isNull() && primary ? FirstPlace(primary->availableGeometry(), size())
                                            : PlaceOnScreens(stored, size(), screens);
        move(*FPlace);
    }
    TCustomPXHForm::setVisible(AVisible);
    if (AVisible && !shown) {
        move(*FPlace);
        HoldPlace();
    }
}

void TDropZoneForm::HoldPlace() {
    FHolding.start();
}

bool TDropZoneForm::IsHoldingPlace() const {
    return FHolding.isValid() && FHolding.elapsed() < HoldPlaceMs;
}

void TDropZoneForm::moveEvent(QMoveEvent* AEvent) {
    TCustomPXHForm::moveEvent(AEvent);
    if (!isVisible() || !FPlace)
        return;
    if (!IsHoldingPlace()) {
        FPlace = pos();
        return;
    }
    if (pos() != *FPlace)
        QTimer::singleShot(0, this, [this] {
            if (FPlace && isVisible() && pos() != *FPlace)
                move(*FPlace);
        });
}

TDropZoneForm::TLook TDropZoneForm::RestingLook() const {
    if (isActiveWindow())
        return TLook::lkHot;
    return underMouse() ? TLook::lkClose : TLook::lkNormal;
}

void TDropZoneForm::SetLook(TLook ALook) {
    if (FLook == ALook)
        return;
    FLook = ALook;
    update();
}

void TDropZoneForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor face = FFaceColor;
    if (FLook == TLook::lkHot || FLook == TLook::lkClose)
        face = FHotColor;
    else if (FLook == TLook::lkDrop)
        face = FDropColor;
    else if (FLook == TLook::lkRefuse)
        face = FRefuseColor;
    const QRectF box(0.5, 0.5, DropZoneSize - 1, DropZoneSize - 1);
    painter.setPen(QPen(face.darker(125), 1));
    painter.setBrush(face);
    painter.drawRoundedRect(box, 9, 9);

    // An arrow into a tray: "drop here".
    const bool busy = FProgress->isVisible();
    QPen mark(FMarkColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    const qreal shift = busy ? -6 : 0;
    if (FLook == TLook::lkRefuse) {
        painter.drawLine(QPointF(19, 19 + shift), QPointF(35, 35 + shift));
        painter.drawLine(QPointF(35, 19 + shift), QPointF(19, 35 + shift));
    } else {
        painter.drawLine(QPointF(27, 13 + shift), QPointF(27, 31 + shift));
        painter.drawPolyline(
            QPolygonF({QPointF(20, 24 + shift), QPointF(27, 31 + shift), QPointF(34, 24 + shift)}));
        if (!busy)
            painter.drawPolyline(
                QPolygonF({QPointF(15, 34), QPointF(15, 41), QPointF(39, 41), QPointF(39, 34)}));
    }
    if (FLook == TLook::lkClose) {
        // The close mark covers x 44..50, y 3..9.
        QPen cross(FMarkColor, 1.6, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(cross);
        painter.drawLine(QPointF(44.5, 3.5), QPointF(50.5, 9.5));
        painter.drawLine(QPointF(50.5, 3.5), QPointF(44.5, 9.5));
    }
}

bool TDropZoneForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // The user takes the zone: wherever it is dragged now is its place. Seen ahead of the window-move
    // helper, which keeps the press to itself.
    if (AWatched == this && AEvent->type() == QEvent::MouseButtonPress)
        FHolding.invalidate();
    return TCustomPXHForm::eventFilter(AWatched, AEvent);
}

void TDropZoneForm::mouseMoveEvent(QMouseEvent* AEvent) {
    if (AEvent->buttons() == Qt::LeftButton && !isActiveWindow())
        activateWindow();
    TCustomPXHForm::mouseMoveEvent(AEvent);
}

void TDropZoneForm::mouseReleaseEvent(QMouseEvent* AEvent) {
    // The release that ends a drag never arrives here: the window-move helper keeps it.
    if (AEvent->button() == Qt::RightButton) {
        if (FHooks.Run)
            FHooks.Run(TTrayCall::tcMenu);
    } else if (AEvent->button() == Qt::LeftButton && !WindowMove().WasMoved()) {
        if (InDropZoneCloseMark(AEvent->position().toPoint())) {
            // Saved with the configuration at exit, like any other choice; hidden only when a tray
            // icon can bring the program back.
            FConfig->SetShowDropBox(false);
            ShowAsConfigured();
            SayWhyItStays();
        } else if (const TTrayCall call = TrayCallFor(FConfig->GetTrayAction());
                   call != TTrayCall::tcNone && FHooks.Run) {
            FHooks.Run(call);
        }
    }
    AEvent->accept();
}

void TDropZoneForm::enterEvent(QEnterEvent* AEvent) {
    if (FLook != TLook::lkDrop)
        SetLook(isActiveWindow() ? TLook::lkHot : TLook::lkClose);
    TCustomPXHForm::enterEvent(AEvent);
}

void TDropZoneForm::leaveEvent(QEvent* AEvent) {
    if (FLook != TLook::lkDrop)
        SetLook(isActiveWindow() ? TLook::lkHot : TLook::lkNormal);
    TCustomPXHForm::leaveEvent(AEvent);
}

void TDropZoneForm::changeEvent(QEvent* AEvent) {
    if (AEvent->type() == QEvent::ActivationChange) {
        // A drag over the zone keeps its look until it leaves or drops.
        const bool dragging = FLook == TLook::lkDrop;
        if (isActiveWindow()) {
            if (!dragging)
                SetLook(TLook::lkHot);
        } else if (!FClosingForExit) {
            if (!dragging)
                SetLook(underMouse() ? TLook::lkClose : TLook::lkNormal);
            // Once per drag: the position is saved when the user lets go of the zone.
            try {
                if (StorePosition())
                    FConfig->Save();
            } catch (...) {
                ZRLogException(std::current_exception(), " TPXHDropBoxForm.FormDeactivate ");
            }
        }
    }
    TCustomPXHForm::changeEvent(AEvent);
}

void TDropZoneForm::dragEnterEvent(QDragEnterEvent* AEvent) {
    const QMimeData* mime = AEvent->mimeData();
    if (mime->hasUrls() && OffersLocalFile(mime->urls())) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
        SetLook(TLook::lkDrop);
    } else {
        AEvent->ignore();
        SetLook(TLook::lkRefuse);
        // Back to rest in a moment: no leave event follows a refused enter.
        QTimer::singleShot(900, this, [this] {
            if (FLook == TLook::lkRefuse)
                SetLook(RestingLook());
        });
    }
}

void TDropZoneForm::dragMoveEvent(QDragMoveEvent* AEvent) {
    const QMimeData* mime = AEvent->mimeData();
    if (mime->hasUrls() && OffersLocalFile(mime->urls())) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else {
        AEvent->ignore();
    }
}

void TDropZoneForm::dragLeaveEvent(QDragLeaveEvent* AEvent) {
    SetLook(RestingLook());
    AEvent->accept();
}

void TDropZoneForm::dropEvent(QDropEvent* AEvent) {
    SetLook(RestingLook());
    const QMimeData* mime = AEvent->mimeData();
    const TDroppedFiles dropped = DroppedFiles(mime->hasUrls() ? mime->urls() : QList<QUrl>());
    if (dropped.Paths.isEmpty() && dropped.Refused.isEmpty()) {
        AEvent->ignore();
        return;
    }
    // A copy: the drag source must never delete what it offered.
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    ZRLogFormat("TPXHDropBoxForm.loBGDragDrop: %d file(s), %d link(s) ignored",
                {dropped.Paths.size(), dropped.Ignored});
    for (const QString& path : dropped.Refused)
        if (FHooks.Notice)
            FHooks.Notice(LocalizedFormat(txtAFileNameHoldsALineBreakAnd, {path}));
    if (dropped.Ignored > 0 && FHooks.Notice)
        FHooks.Notice(LocalizedText(txtOnlyFilesOnThisComputerCanBeDropped));
    if (!dropped.Paths.isEmpty() && FHooks.PublishFiles)
        FHooks.PublishFiles(dropped.Paths);
}

void TDropZoneForm::closeEvent(QCloseEvent* AEvent) {
    if (FClosingForExit) {
        AEvent->accept();
        return;
    }
    // The window manager's close (Alt+F4) runs the whole exit sequence, which then closes the form.
    AEvent->ignore();
    if (!FExitRequested && FHooks.Exit) {
        FExitRequested = true;
        QTimer::singleShot(0, this, [this] {
            FExitRequested = false;
            FHooks.Exit();
        });
    }
}

void TDropZoneForm::reject() {
    // Escape must not hide the main form.
}

} // namespace pxh
