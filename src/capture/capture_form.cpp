// The capture form: the selection's events, edit panel, keyboard grab and region-wise painting.
#include "capture/capture_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "capture/capture_layout.h"
#include "capture/capture_overlay.h"
#include "screen/bitmap_helper.h"
#include "screen/x11_screen.h"

#include <QBackingStore>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace pxh {
namespace {

// The panel's controls fit inside it: the last button spans x 270 to 306 of the 312, and every
// control sits at y 10 with a height of 30 inside the 50.
constexpr int PanelWidth = 312;
constexpr int PanelHeight = 50;
// Black is painted at this opacity over everything outside the selection, which leaves 30% of the
// picture's brightness showing there.
constexpr qreal DimOpacity = 0.7;

// Round half away from zero, as the form's pixel counts do.
int RoundAway(qreal AValue) {
    // For example, 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(AValue));
}

// The rectangle is normalised first, so one dragged up or to the left still grows outward. The
// aligned rect covers fractional edges: (10.5, 20.2, 5×5) with margin 2 becomes (8, 18, 10×10).
QRect Grown(const QRectF& ARect, int AMargin) {
    return ARect.normalized().toAlignedRect().adjusted(-AMargin, -AMargin, AMargin, AMargin);
}

// With these flags the window has no frame, stays on top and is placed exactly, without the window
// manager, which is why showEvent grabs the keyboard itself.
constexpr Qt::WindowFlags ScreenWindowFlags =
    Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;

// The full-screen window the forms are shown in, kept for the whole process and hidden between captures.
// A new window faults in a fresh screen-sized back buffer for its first frame, which was most of the time
// from the hot key to that frame; a kept one paints into memory that is already there. None while
// another form holds it.
QWidget* FreeHost() {
    // The QPointer clears itself if the host is deleted elsewhere, and the next call then builds a
    // new one.
    static QPointer<QWidget> host;
    if (!host) {
        host = new QWidget(nullptr, ScreenWindowFlags);
        host->setObjectName(QStringLiteral("CaptureHost"));
        // Qt does not clear the host before painting; the form inside it paints every pixel
        // itself.
        host->setAttribute(Qt::WA_NoSystemBackground);
        // Widgets must go before the application does.
        qAddPostRoutine([] { delete host.data(); });
    }
    // A form that is a direct child of the host holds it, so the caller gets null and must become
    // a top-level window of its own.
    if (host->findChild<TCaptureForm*>(QString(), Qt::FindDirectChildrenOnly)) {
        return nullptr;
    }
    return host;
}

} // namespace

// The dialog starts as a top-level window with the screen flags. With no parent it moves into the
// free kept host, and if the host is taken it stays a window of its own.
TCaptureForm::TCaptureForm(TCaptureSettings& ASettings, TX11Screen* AScreen, QWidget* AParent)
    : QDialog(AParent, ScreenWindowFlags)
    , FSettings(ASettings)
    , FScreen(AScreen) {
    if (!AParent) {
        FHost = FreeHost();
        if (FHost) {
            // Qt::Widget makes the form a plain child widget, so the host's native window and back
            // buffer carry it.
            setParent(FHost, Qt::Widget);
        }
    }
    setObjectName(QStringLiteral("CaptureForm"));
    // Every paint draws the snapshot over the whole region being repainted, so Qt need not clear
    // it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The cursor is blank while a point is chosen; EnterEditArea switches it to an arrow and
    // BackToPoint switches it back to blank.
    setCursor(Qt::BlankCursor);
    BuildEditPanel();
    if (FSettings.ForWebPage) {
        lblWebPage = new QLabel(this);
        lblWebPage->setObjectName(QStringLiteral("lblWebPage"));
        // A note, not a control: clicks and drags on it still choose the area beneath.
        lblWebPage->setAttribute(Qt::WA_TransparentForMouseEvents);
        lblWebPage->setWordWrap(true);
        lblWebPage->setAlignment(Qt::AlignCenter);
    }
    FGrabTimer = new QTimer(this);
    // At 20 ms per try, the 100-try limit in TryKeyboardGrab gives up after about two seconds.
    FGrabTimer->setInterval(20);
    connect(FGrabTimer, &QTimer::timeout, this, &TCaptureForm::TryKeyboardGrab);
    // Focus changes are watched so that another window becoming active cancels the capture (see
    // OnFocusWindowChanged).
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TCaptureForm::OnFocusWindowChanged);
    Localize();
}

TCaptureForm::~TCaptureForm() {
    // A form destroyed while shown must not leave the empty full-screen window over the desktop.
    if (FHost) {
        FHost->hide();
    }
}

// Nothing happens when a form holds the host or the size is empty. winId forces the native window
// into existence so that a backing store exists. Painting the whole area black makes the store
// allocate its buffer and touch every pixel now.
void TCaptureForm::Prepare(const QSize& ASize) {
    QWidget* host = FreeHost();
    if (!host || ASize.isEmpty()) {
        return;
    }
    host->resize(ASize);
    host->winId();
    QBackingStore* store = host->backingStore();
    if (!store) {
        return;
    }
    store->resize(ASize);
    const QRegion all(QRect(QPoint(), ASize));
    store->beginPaint(all);
    // The fill happens only when the store paints into a QImage; otherwise the store is only
    // resized.
    if (auto* image = dynamic_cast<QImage*>(store->paintDevice())) {
        image->fill(Qt::black);
    }
    store->endPaint();
}

// Inside the host the form is only a child widget, so the host's window has to be shown, raised or
// hidden along with it.
void TCaptureForm::setVisible(bool AVisible) {
    QDialog::setVisible(AVisible);
    if (!FHost) {
        return;
    }
    if (AVisible) {
        FHost->show();
        FHost->raise();
    } else {
        FHost->hide();
    }
}

// With a host, the host window takes the screen position and the form fills it from (0,0); without
// one, the form itself is placed.
void TCaptureForm::PlaceOnScreen(const QRect& ALogical) {
    if (FHost) {
        FHost->setGeometry(ALogical);
        setGeometry(QRect(QPoint(), ALogical.size()));
    } else {
        setGeometry(ALogical);
    }
    // A hidden form gets its resize event only when shown; the note must fit the screen already.
    PlaceWebPageNote();
}

void TCaptureForm::BuildEditPanel() {
    pnlEditArea = new QWidget(this);
    pnlEditArea->setObjectName(QStringLiteral("pnlEditArea"));
    pnlEditArea->setFixedSize(PanelWidth, PanelHeight);
    pnlEditArea->setAutoFillBackground(true);
    pnlEditArea->setCursor(Qt::ArrowCursor);
    // All controls share one row at y 10 with a height of 30; the caller gives the x position and
    // the width.
    const auto makeButton = [this](const char* AName, const QString& AText, int AX, int AWidth) {
        auto* button = new QToolButton(pnlEditArea);
        button->setObjectName(QLatin1String(AName));
        button->setText(AText);
        button->setGeometry(AX, 10, AWidth, 30);
        return button;
    };
    const auto makeField = [this](const char* AName, int AX) {
        auto* field = new QLineEdit(pnlEditArea);
        field->setObjectName(QLatin1String(AName));
        // Together with the key filter, this limits a field to at most four digits, 0 to 9999.
        field->setMaxLength(4);
        field->setAlignment(Qt::AlignCenter);
        field->setGeometry(AX, 10, 56, 30);
        field->installEventFilter(this);
        return field;
    };
    btnSizeH = makeButton("btnSizeH", QStringLiteral("\u2194"), 8, 24);
    edtWidth = makeField("edtWidth", 34);
    btnSizeV = makeButton("btnSizeV", QStringLiteral("\u2195"), 98, 24);
    edtHeight = makeField("edtHeight", 124);
    btnOk = makeButton("btnOk", QStringLiteral("\u2713"), 190, 36);
    btnPin = makeButton("btnPin", QStringLiteral("\u2316"), 230, 36);
    btnClose = makeButton("btnClose", QStringLiteral("\u2715"), 270, 36);
    // These buttons only mark the direction and are never clickable.
    btnSizeH->setEnabled(false);
    btnSizeV->setEnabled(false);
    btnPin->setCheckable(true);
    connect(btnOk, &QToolButton::clicked, this, &TCaptureForm::DoOk);
    connect(btnClose, &QToolButton::clicked, this, &TCaptureForm::reject);
    // Unchecking the pin returns to choosing a point; checking it does nothing until DoOk reads
    // the button into the settings.
    connect(btnPin, &QToolButton::toggled, this, [this](bool AChecked) {
        if (!AChecked) {
            BackToPoint();
        }
    });
    // textEdited fires for the user's typing only, never for the program filling the fields.
    connect(edtWidth, &QLineEdit::textEdited, this,
            [this](const QString& AText) { OnSizeEdited(true, AText); });
    connect(edtHeight, &QLineEdit::textEdited, this,
            [this](const QString& AText) { OnSizeEdited(false, AText); });
    pnlEditArea->hide();
}

void TCaptureForm::Localize() {
    // The pane's lines (112, 113) are looked up at every paint.
    if (lblWebPage) {
        lblWebPage->setText(LocalizedText(txtAWebPageStartedThisCaptureNothingIs));
        PlaceWebPageNote();
    }
    update();
}

void TCaptureForm::PlaceWebPageNote() {
    if (!lblWebPage)
        return;
    const int margin = 16;
    // The width is the form width less both margins, held between 120 and 560: a form 1920 wide
    // gives 560, 200 gives 168 and 100 gives 120.
    const int widthMax = std::max(120, std::min(560, width() - 2 * margin));
    // Polished first: the style's padding and font decide the height the wrapped text needs.
    lblWebPage->ensurePolished();
    lblWebPage->setFixedWidth(widthMax);
    lblWebPage->setFixedHeight(lblWebPage->heightForWidth(widthMax));
    lblWebPage->move((width() - lblWebPage->width()) / 2, margin);
    lblWebPage->show();
    // Raised above the edit panel, which was created before it.
    lblWebPage->raise();
}

// The area is the whole desktop unless PerMonitor finds a monitor containing the pointer; with the
// pointer on no monitor the desktop stays. Exceptions are logged and give false.
bool TCaptureForm::CreateSnapshot() {
    try {
        if (!FScreen)
            throw EX11Screen(QStringLiteral("The capture form was given no X screen"));
        TX11Screen& screen = *FScreen;
        const QPoint pointer = screen.PointerPosition();
        QRect area = screen.DesktopRect();
        if (FSettings.PerMonitor) {
            for (const TMonitorInfo& monitor : screen.Monitors()) {
                if (monitor.Rect.contains(pointer)) {
                    area = monitor.Rect;
                    break;
                }
            }
        }
        const qreal zoom = TBitmapFHelper::DisplayScaleAt(pointer, screen);
        QImage logical, physical;
        if (!TBitmapFHelper::SnapShotScreen(area, logical, physical, screen, zoom)) {
            return false;
        }
        // The pointer is turned into form coordinates: pointer (2100, 300), area origin (1920, 0)
        // and zoom 1.5 give (120, 200).
        SetSnapshot(physical, QRect(area.topLeft(), physical.size()), zoom,
                    QPointF(pointer - area.topLeft()) / zoom);
        FScaled = logical;
        return true;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral("TCaptureForm.CreateSnapshot"));
        return false;
    }
}

void TCaptureForm::SetSnapshot(const QImage& APhysical, const QRect& ARootRect, qreal AZoom,
                               const QPointF& APointer) {
    // A single format serves both pixel reads and drawing.
    FOriginal = APhysical.convertToFormat(QImage::Format_RGB32);
    FScaled = FOriginal;
    FRootRect = ARootRect;
    // A zoom of zero or below counts as 1, so the divisions below never divide by zero.
    const qreal zoom = AZoom > 0 ? AZoom : 1;
    // For example, 2880×1620 physical at zoom 1.5 gives 1920×1080, and a width of 1366 at 1.25
    // gives 1092.8, which rounds to 1093.
    const QSize logicalSize(RoundAway(FOriginal.width() / zoom), RoundAway(FOriginal.height() / zoom));
    PlaceOnScreen(
        QRect(QPoint(RoundAway(ARootRect.x() / zoom), RoundAway(ARootRect.y() / zoom)), logicalSize));
    FSelection.Reset(FOriginal.size(), zoom, QSizeF(logicalSize), APointer);
    // A pin kept from an earlier OK is applied to the new picture.
    ApplyPinnedArea();
    update();
}

void TCaptureForm::ApplyPinnedArea() {
    if (!FSettings.CapturePinned || !FSettings.CaptureRect.isValid()) {
        return;
    }
    // The pin may come from another monitor layout: only the part on this picture is kept.
    const QRect area = FSettings.CaptureRect.translated(-FRootRect.topLeft()).intersected(FOriginal.rect());
    // A pin that is empty or under 2 pixels in both directions, such as 1×1, is dropped and the
    // button unchecked; a 1×50 pin is kept.
    if (area.isEmpty() || (area.width() < 2 && area.height() < 2)) {
        // Blocked so that setting the button does not fire toggled, whose handler would call
        // BackToPoint.
        const QSignalBlocker blocker(btnPin);
        btnPin->setChecked(false);
        return;
    }
    FSelection.SelectPhysical(area);
    {
        const QSignalBlocker blocker(btnPin);
        btnPin->setChecked(true);
    }
    EnterEditArea();
}

void TCaptureForm::EnterEditArea() {
    // The selection changes state first, so that PanelPosition and PixelSize answer for the edit
    // state.
    FSelection.EnterEditArea();
    setCursor(Qt::ArrowCursor);
    PlaceEditPanel();
    FillEditFields();
    pnlEditArea->show();
    update();
}

void TCaptureForm::BackToPoint() {
    {
        const QSignalBlocker blocker(btnPin);
        btnPin->setChecked(false);
    }
    pnlEditArea->hide();
    FSelection.BackToPoint();
    setCursor(Qt::BlankCursor);
    update();
}

void TCaptureForm::PlaceEditPanel() {
    // The selection decides where the panel goes, given the panel's height.
    pnlEditArea->move(FSelection.PanelPosition(PanelHeight));
}

void TCaptureForm::FillEditFields() {
    const QSize size = FSelection.PixelSize();
    edtWidth->setText(QString::number(size.width()));
    edtHeight->setText(QString::number(size.height()));
}

void TCaptureForm::OnSizeEdited(bool AWidth, const QString& AText) {
    // An emptied field changes nothing; the selection keeps its size until a number is typed.
    if (AText.isEmpty()) {
        return;
    }
    // Taken before the change, so Refresh can repaint both the old and the new positions.
    const QRegion oldBright = BrightRegion(), oldOverlay = OverlayRegion();
    if (const std::optional<int> shown = FSelection.SetSize(AWidth, AText.toInt())) {
        (AWidth ? edtWidth : edtHeight)->setText(QString::number(*shown));
    }
    Refresh(oldOverlay, oldBright);
}

bool TCaptureForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Only key presses in the two size fields are filtered. Editing keys pass through, and Return,
    // Enter and Escape go to the form's own key handler so they work while a field has focus.
    // Digits pass; every other key, such as a letter, a minus sign, Tab, Up or Down, is swallowed.
    if ((AWatched == edtWidth || AWatched == edtHeight) && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        switch (key->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            keyPressEvent(static_cast<QKeyEvent*>(AEvent));
            return true;
        default:
            return !(key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9);
        }
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

QRgb TCaptureForm::PixelAt(const QPointF& APoint) const {
    // The form point is turned into a physical pixel of the snapshot before the read.
    const QPoint p = FSelection.PhysicalOf(APoint);
    return TBitmapFHelper::GetPixelColor(FOriginal, p.x(), p.y());
}

void TCaptureForm::CopyPixelColor(const QPointF& APoint) {
    QGuiApplication::clipboard()->setText(ColorText(PixelAt(APoint)));
}

void TCaptureForm::mousePressEvent(QMouseEvent* AEvent) {
    // The middle button cancels at once and the right button is ignored; other buttons start a
    // press in the selection.
    if (AEvent->button() == Qt::MiddleButton) {
        reject();
        return;
    }
    if (AEvent->button() == Qt::RightButton) {
        return;
    }
    FSelection.Press(AEvent->position());
    // Activated so that the keys reach the form after a click.
    activateWindow();
    update();
}

void TCaptureForm::mouseMoveEvent(QMouseEvent* AEvent) {
    try {
        const QRegion oldOverlay = OverlayRegion(), oldBright = BrightRegion();
        const TCaptureSelection::TMoveAnswer answer =
            FSelection.Move(AEvent->position(), AEvent->buttons() & Qt::LeftButton);
        if (answer.Cursor) {
            setCursor(*answer.Cursor);
        }
        if (answer.Dragged) {
            PlaceEditPanel();
            FillEditFields();
        }
        // A state change can move the guides, the darkening and the panel anywhere, so the whole
        // form repaints; otherwise only the changed regions repaint.
        if (answer.StateChanged) {
            update();
        } else {
            Refresh(oldOverlay, oldBright);
        }
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral("TCaptureForm.FormMouseMove"));
    }
}

void TCaptureForm::mouseReleaseEvent(QMouseEvent* AEvent) {
    switch (
        FSelection.Release(AEvent->button(), AEvent->buttons(), AEvent->modifiers() & Qt::ShiftModifier)) {
    case TCaptureSelection::TRelease::rlNothing:
        return;
    case TCaptureSelection::TRelease::rlEdited:
        PlaceEditPanel();
        FillEditFields();
        return;
    case TCaptureSelection::TRelease::rlEnterEdit:
        // The selection is in its edit state already; the panel, fields and cursor follow.
        EnterEditArea();
        return;
    // With Shift, the colour under the snapped point is copied and the capture is then cancelled.
    // With window picking, a successful pick ends here; a failed pick falls through to cancel.
    case TCaptureSelection::TRelease::rlClick: {
        const QPointF at = FSelection.Snap(AEvent->position());
        if (AEvent->modifiers() & Qt::ShiftModifier) {
            CopyPixelColor(at);
        } else if (FPickWindow && PickWindowAt(at)) {
            return;
        }
        FSelection.Clear();
        FResultRect = QRect();
        reject();
        return;
    }
    case TCaptureSelection::TRelease::rlConfirm:
        DoOk();
        return;
    }
}

bool TCaptureForm::PickWindowAt(const QPointF& APoint) {
    try {
        if (!FScreen)
            return false;
        TX11Screen& screen = *FScreen;
        // The point becomes a root position: the physical pixel on the picture plus the picture's
        // root origin.
        const QPoint root = FSelection.PhysicalOf(APoint) + FRootRect.topLeft();
        const std::optional<std::uint32_t> window =
            screen.TopLevelAt(root, static_cast<std::uint32_t>(QWidget::window()->winId()));
        const std::optional<TWindowFacts> facts = window ? screen.WindowFacts(*window) : std::nullopt;
        if (!facts) {
            return false;
        }
        // Only the part of the window on the frozen picture can be captured.
        const QRect area = facts->Rect.intersected(FRootRect).translated(-FRootRect.topLeft());
        if (area.isEmpty()) {
            return false;
        }
        FSelection.SelectPhysical(area);
        DoOk();
        // DoOk rejects when it confirms no area, so the dialog's result tells whether the pick
        // took.
        return result() == QDialog::Accepted;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral("TCaptureForm.PickWindow"));
        return false;
    }
}

void TCaptureForm::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    if (AEvent->button() == Qt::LeftButton) {
        DoOk();
    }
}

void TCaptureForm::keyPressEvent(QKeyEvent* AEvent) {
    switch (AEvent->key()) {
    // Each arrow key moves the pointer by one pixel.
    case Qt::Key_Left:
        MovePointer(-1, 0);
        break;
    case Qt::Key_Right:
        MovePointer(1, 0);
        break;
    case Qt::Key_Up:
        MovePointer(0, -1);
        break;
    case Qt::Key_Down:
        MovePointer(0, 1);
        break;
    case Qt::Key_Escape:
        // Escape steps back one level: from the edit state to choosing a point, and from there it
        // cancels.
        if (FSelection.State() == TCaptureState::csEditArea) {
            BackToPoint();
        } else {
            reject();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        DoOk();
        break;
    default:
        // QWidget's handler is called here, not QDialog's, so QDialog's own Escape and Return
        // handling never runs.
        QWidget::keyPressEvent(AEvent);
    }
}

void TCaptureForm::MovePointer(int ADx, int ADy) {
    // One physical pixel, which QCursor cannot express on a scaled display.
    if (FScreen) {
        FScreen->MovePointerBy(QPoint(ADx, ADy), FRootRect);
        return;
    }
    // Without an X screen the pointer moves by one logical point instead.
    QCursor::setPos(QCursor::pos() + QPoint(ADx, ADy));
}

void TCaptureForm::DoOk() {
    // The pin state is saved even when the call then cancels.
    FSettings.CapturePinned = btnPin->isChecked();
    const std::optional<QRect> area = FSelection.ConfirmedArea();
    if (!area) {
        // With no confirmed area the result is emptied and the form cancels.
        FResultRect = QRect();
        reject();
        return;
    }
    ZRLogFormat(QStringLiteral("Zoom: %.2f"), {double(FSelection.Zoom())});
    FResultImage = FOriginal.copy(*area);
    // The image comes from the physical snapshot; the rectangle is moved to root coordinates.
    FResultRect = area->translated(FRootRect.topLeft());
    // When unpinned, the old CaptureRect stays, but ApplyPinnedArea ignores it because
    // CapturePinned is now false.
    if (FSettings.CapturePinned) {
        FSettings.CaptureRect = FResultRect;
    }
    accept();
}

void TCaptureForm::resizeEvent(QResizeEvent* AEvent) {
    // The edge handles run across the whole form, and a typed size may reach its far edge.
    FSelection.SetFormSize(QSizeF(AEvent->size()));
    QDialog::resizeEvent(AEvent);
    PlaceWebPageNote();
}

void TCaptureForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    raise();
    activateWindow();
    // In the kept window the keys reach the form only as that window's focus widget.
    setFocus(Qt::ActiveWindowFocusReason);
    // An override-redirect window gets no focus from a window manager: the keyboard is grabbed once the
    // window is viewable, which may take a few tries.
    FGrabTries = 0;
    FGrabTimer->start();
    // Confinement starts once per show and hideEvent releases it. A failure is logged and the form
    // is still shown.
    if (FSettings.PerMonitor && !FConfinement && FRootRect.isValid()) {
        try {
            if (FScreen) {
                FConfinement = std::make_unique<TPointerConfinement>(*FScreen, FRootRect);
            }
        } catch (...) {
            ZRLogException(std::current_exception(), QStringLiteral("TCaptureForm.FormShow"));
        }
    }
}

void TCaptureForm::TryKeyboardGrab() {
    // Trying stops once the form is hidden, the grab has succeeded, or 100 tries have passed.
    if (!isVisible() || FKeyboardGrabbed || ++FGrabTries > 100) {
        FGrabTimer->stop();
        return;
    }
    QWindow* handle = window()->windowHandle();
    if (handle && handle->setKeyboardGrabEnabled(true)) {
        FKeyboardGrabbed = true;
        FGrabTimer->stop();
        // Activation is requested only after the grab, so the keys come to this window.
        handle->requestActivate();
    }
}

void TCaptureForm::hideEvent(QHideEvent* AEvent) {
    // The timer is stopped first so that no grab happens after hiding; the pointer and the
    // keyboard are released.
    FGrabTimer->stop();
    FConfinement.reset();
    if (FKeyboardGrabbed && window()->windowHandle()) {
        window()->windowHandle()->setKeyboardGrabEnabled(false);
    }
    FKeyboardGrabbed = false;
    QDialog::hideEvent(AEvent);
}

void TCaptureForm::OnFocusWindowChanged() {
    QWindow* focus = QGuiApplication::focusWindow();
    if (!isVisible() || !window()->windowHandle()) {
        return;
    }
    if (focus == window()->windowHandle()) {
        FWasActive = true;
    } else if (FWasActive && focus && result() == QDialog::Rejected && FResultRect.isNull()) {
        // Another window became active; a focus lost to nobody (our own grabs) does not count.
        reject();
    }
}

QRegion TCaptureForm::OverlayRegion() const {
    QRegion region;
    const QRectF s = FSelection.Rect();
    const int w = width(), h = height();
    // Each guide gets a band 3 pixels wide across the whole form: an edge at 100.6 floors to 100
    // and covers x 99 to 101.
    const auto vertical = [&](qreal AX) { region += QRect(int(std::floor(AX)) - 1, 0, 3, h); };
    const auto horizontal = [&](qreal AY) { region += QRect(0, int(std::floor(AY)) - 1, w, 3); };
    vertical(s.left());
    horizontal(s.top());
    // While a point is chosen, only the pointer's two lines are drawn.
    if (FSelection.State() != TCaptureState::csPoint) {
        vertical(s.right());
        horizontal(s.bottom());
    }
    if (FSelection.State() != TCaptureState::csEditArea) {
        // This uses the same inputs as paintEvent, so the region covers where the loupe and pane
        // are actually drawn.
        const TLoupePlacement placement =
            PlaceLoupeAndPane({FSelection.Pointer(), s.left(), s.top(), s.right(), s.bottom(), qreal(w),
                               qreal(h), FSettings.ShowZoomTool, FSettings.ShowSizePane, FSelection.Zoom()});
        if (FSettings.ShowZoomTool) {
            region += Grown(placement.Loupe, 2);
        }
        if (FSettings.ShowSizePane) {
            region += Grown(placement.Pane, 2);
        }
    }
    return region;
}

QRegion TCaptureForm::BrightRegion() const {
    if (FSelection.State() == TCaptureState::csPoint) {
        // In point state nothing is darkened, so the whole form counts as bright.
        return QRegion(rect());
    }
    // The selection grows by one physical pixel in logical units, so its far edge pixel is
    // included: at zoom 2 that is 0.5.
    const qreal pixel = 1 / FSelection.Zoom();
    return QRegion(
        TCaptureSelection::Normalized(FSelection.Rect()).adjusted(0, 0, pixel, pixel).toAlignedRect());
}

void TCaptureForm::Refresh(const QRegion& AOldOverlay, const QRegion& AOldBright) {
    // The XOR holds only the strip that turned dark or bright: a selection widened from 100 to 110
    // at the same left edge gives the 10-wide strip.
    update(AOldOverlay | OverlayRegion() | (AOldBright ^ BrightRegion()));
}

void TCaptureForm::paintEvent(QPaintEvent* AEvent) {
    try {
        QPainter painter(this);
        const qreal zoom = FSelection.Zoom();
        const QRegion region = AEvent->region();
        painter.setClipRegion(region);
        // Only the parts being repainted are copied from the snapshot; the darkening is blended over the
        // bands outside the selection as they are painted, so no darkened copy of the whole screen is made
        // before the first frame.
        for (const QRect& part : region) {
            // The source is the logical part scaled by zoom: (10, 10, 20×20) at zoom 1.5 reads
            // (15, 15, 30×30) from the snapshot.
            const QRectF target(part);
            painter.drawImage(
                target, FOriginal,
                QRectF(target.x() * zoom, target.y() * zoom, target.width() * zoom, target.height() * zoom));
        }
        if (FSelection.State() != TCaptureState::csPoint) {
            // Grown by one physical pixel to match BrightRegion, so the bright area and the
            // darkening meet exactly.
            const QRectF b =
                TCaptureSelection::Normalized(FSelection.Rect()).adjusted(0, 0, 1 / zoom, 1 / zoom);
            const qreal w = width(), h = height();
            painter.setOpacity(DimOpacity);
            // The four bands lie above, below, left and right of the selection. A band of zero or
            // negative size, as when the selection touches the form's edge, is invalid and
            // skipped.
            for (const QRectF& band :
                 {QRectF(QPointF(0, 0), QPointF(w, b.top())), QRectF(QPointF(0, b.bottom()), QPointF(w, h)),
                  QRectF(QPointF(0, b.top()), QPointF(b.left(), b.bottom())),
                  QRectF(QPointF(b.right(), b.top()), QPointF(w, b.bottom()))}) {
                if (band.isValid()) {
                    painter.fillRect(band, Qt::black);
                }
            }
            // The opacity is reset so that the loupe, pane and guides are drawn at full strength.
            painter.setOpacity(1);
        }
        if (FSelection.State() != TCaptureState::csEditArea &&
            (FSettings.ShowZoomTool || FSettings.ShowSizePane)) {
            const QRectF s = FSelection.Rect();
            const TLoupePlacement placement = PlaceLoupeAndPane(
                {FSelection.Pointer(), s.left(), s.top(), s.right(), s.bottom(), qreal(width()),
                 qreal(height()), FSettings.ShowZoomTool, FSettings.ShowSizePane, zoom});
            FRZoom = placement.Loupe;
            FRText = placement.Pane;
            // The loupe is repainted only when the region reaches it or the one pixel around it.
            if (FSettings.ShowZoomTool && region.intersects(Grown(FRZoom, 1))) {
                try {
                    PaintLoupe(painter, FRZoom, FOriginal, FSelection.PhysicalOf(FSelection.Pointer()), zoom);
                } catch (...) {
                    ZRLogException(
                        std::current_exception(),
                        QStringLiteral("TCaptureForm.PaintZoomRect if PXHEngine.Config.ShowZoomTool then"));
                }
            }
            if (FSettings.ShowSizePane && region.intersects(Grown(FRText, 1))) {
                try {
                    PaintPane(painter, FRText, PixelAt(FSelection.Pointer()), PaneLine(), zoom);
                } catch (...) {
                    ZRLogException(
                        std::current_exception(),
                        QStringLiteral("TCaptureForm.PaintTextRect if PXHEngine.Config.ShowSizePane"));
                }
            }
        }
        // The guides are drawn last, on top of the darkening, loupe and pane.
        PaintGuides(painter, FSelection.Rect(), FSelection.State() != TCaptureState::csPoint, QSizeF(size()),
                    zoom);
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral("TCaptureForm.FormPaint"));
    }
}

QString TCaptureForm::PaneLine() const {
    if (FSelection.State() == TCaptureState::csPoint) {
        const QPoint root = FSelection.PhysicalOf(FSelection.Pointer()) + FRootRect.topLeft();
        // Positions are shown from 1: root pixel (0, 0) reads as 1, 1. An empty localized line
        // falls back to the built-in text.
        const QString line =
            LocalizedFormat(txtXY, {QString::number(root.x() + 1), QString::number(root.y() + 1)});
        return line.isEmpty() ? QStringLiteral("x: %1  y: %2").arg(root.x() + 1).arg(root.y() + 1) : line;
    }
    const QSize size = FSelection.PixelSize();
    const QString w = QString::number(size.width());
    const QString h = QString::number(size.height());
    const QString line = LocalizedFormat(txtWH, {w, h});
    return line.isEmpty() ? QStringLiteral("w: %1  h: %2").arg(w, h) : line;
}

} // namespace pxh
