// The capture selection's states: pointing, dragging an area, and adjusting it by its handles.
#include "capture/capture_selection.h"

#include "capture/capture_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pxh {
namespace {

// Half the side of a corner handle and the width of an edge band, in form pixels.
constexpr qreal HandleHalf = 5;

// Round half away from zero, as the form's pixel counts do.
int RoundAway(qreal AValue) {
    return static_cast<int>(std::lround(AValue));
}

} // namespace

// Must run before the other calls, because until then FPhysical is empty and the clamps pin every
// point to 0. A zoom of zero or below becomes 1 so the divisions in MaxX and MaxY stay finite, and
// the area collapses onto the snapped pointer.
void TCaptureSelection::Reset(QSize APhysical, qreal AZoom, QSizeF AFormSize, QPointF APointer) {
    FPhysical = APhysical;
    FZoom = AZoom > 0 ? AZoom : 1;
    FFormSize = AFormSize;
    FPointer = Snap(APointer);
    FPrevPoint = FPointer;
    FRect = QRectF(FPointer, FPointer);
    FState = TCaptureState::csPoint;
    FEditState = TEditAreaState::easNone;
}

QPointF TCaptureSelection::Snap(QPointF APoint) const {
    return QPointF(std::clamp(SnapToPhysical(APoint.x(), FZoom), 0.0, MaxX()),
                   std::clamp(SnapToPhysical(APoint.y(), FZoom), 0.0, MaxY()));
}

QPoint TCaptureSelection::PhysicalOf(QPointF APoint) const {
    // Example: 10.25 at zoom 2 is 20.5, rounded away to 21.
    return QPoint(RoundAway(APoint.x() * FZoom), RoundAway(APoint.y() * FZoom));
}

QRectF TCaptureSelection::Normalized(const QRectF& ARect) {
    return QRectF(QPointF(std::min(ARect.left(), ARect.right()), std::min(ARect.top(), ARect.bottom())),
                  QPointF(std::max(ARect.left(), ARect.right()), std::max(ARect.top(), ARect.bottom())));
}

bool TCaptureSelection::IsTiny(const QRectF& ARect) {
    return std::abs(ARect.width()) < 2 && std::abs(ARect.height()) < 2;
}

// The form coordinate of the last physical pixel: every included pixel must lie on the picture.
qreal TCaptureSelection::MaxX() const {
    // The max keeps an empty picture at 0 instead of a negative bound.
    return std::max(0, FPhysical.width() - 1) / FZoom;
}
qreal TCaptureSelection::MaxY() const {
    return std::max(0, FPhysical.height() - 1) / FZoom;
}

// Clamps each edge on its own and keeps their order, so a reversed rectangle stays reversed.
QRectF TCaptureSelection::ClampToPicture(const QRectF& ARect) const {
    const auto x = [this](qreal AValue) { return std::clamp(AValue, 0.0, MaxX()); };
    const auto y = [this](qreal AValue) { return std::clamp(AValue, 0.0, MaxY()); };
    return QRectF(QPointF(x(ARect.left()), y(ARect.top())), QPointF(x(ARect.right()), y(ARect.bottom())));
}

// In the edit state, the handle under the press decides what later drags change. In the point
// state, the press becomes the fixed corner of a new drag. During an area drag, only the previous
// point moves.
void TCaptureSelection::Press(QPointF APosition) {
    const QPointF p = Snap(APosition);
    FPrevPoint = p;
    if (FState == TCaptureState::csEditArea) {
        FEditState = HandleAt(p);
    } else if (FState == TCaptureState::csPoint) {
        FRect = QRectF(p, p);
    }
}

TCaptureSelection::TMoveAnswer TCaptureSelection::Move(QPointF APosition, bool ALeftHeld) {
    TMoveAnswer answer;
    const TCaptureState oldState = FState;
    const QPointF p = Snap(APosition);
    // A move with the left button held turns pointing into an area drag; the anchor set by Press
    // stays as the top-left corner.
    if (FState == TCaptureState::csPoint && ALeftHeld) {
        FState = TCaptureState::csArea;
    }
    FPointer = p;
    switch (FState) {
    case TCaptureState::csPoint:
        FRect = QRectF(p, p);
        break;
    case TCaptureState::csArea:
        FRect.setBottomRight(p);
        break;
    case TCaptureState::csEditArea:
        if (!ALeftHeld) {
            answer.Cursor = CursorAt(p);
        } else {
            DragEdit(p);
            answer.Dragged = true;
        }
        break;
    }
    answer.StateChanged = oldState != FState;
    // Set after the drag so DragEdit measures each step from the last move, not from the press.
    FPrevPoint = p;
    return answer;
}

TCaptureSelection::TRelease TCaptureSelection::Release(Qt::MouseButton AButton, Qt::MouseButtons AHeld,
                                                       bool AShift) {
    // Only a left release ends an edit drag. The area is normalised then, since dragging one edge
    // past the other reverses it.
    if (FState == TCaptureState::csEditArea) {
        if (AButton != Qt::LeftButton) {
            return TRelease::rlNothing;
        }
        FEditState = TEditAreaState::easNone;
        FRect = Normalized(FRect);
        return TRelease::rlEdited;
    }
    if (FState == TCaptureState::csArea) {
        // Pressing the other button while the first is held, or a Shift left release of a real
        // area, keeps the area for adjusting instead of confirming it.
        const bool otherButton = (AButton == Qt::RightButton && (AHeld & Qt::LeftButton)) ||
                                 (AButton == Qt::LeftButton && (AHeld & Qt::RightButton));
        const bool shiftRelease = AButton == Qt::LeftButton && AShift && !IsTiny(Normalized(FRect));
        if (otherButton || shiftRelease) {
            EnterEditArea();
            return TRelease::rlEnterEdit;
        }
    }
    if (AButton != Qt::LeftButton) {
        return TRelease::rlNothing;
    }
    const QRectF selection = Normalized(FRect);
    // A plain click leaves the single point (p, p) here, and so does a drag that stays within 2
    // form pixels both ways.
    if (IsTiny(selection)) {
        return TRelease::rlClick;
    }
    FRect = selection;
    return TRelease::rlConfirm;
}

void TCaptureSelection::EnterEditArea() {
    // A reversed selection is normalised here so the fields and the pane count the same pixels.
    FRect = Normalized(ClampToPicture(FRect));
    FState = TCaptureState::csEditArea;
    FEditState = TEditAreaState::easNone;
}

void TCaptureSelection::BackToPoint() {
    FState = TCaptureState::csPoint;
    FEditState = TEditAreaState::easNone;
    FRect = QRectF(FPointer, FPointer);
}

void TCaptureSelection::SelectPhysical(const QRect& AArea) {
    // Right and bottom are the last pixels, so at zoom 2 the area QRect(10, 10, 20, 20) becomes 5,
    // 5 to 14.5, 14.5.
    FRect = QRectF(QPointF(AArea.left() / FZoom, AArea.top() / FZoom),
                   QPointF(AArea.right() / FZoom, AArea.bottom() / FZoom));
}

// The value is measured from the left or top edge with both ends included: left 10 and width 5
// give right 14. Past the form, it returns the rounded room instead: a form 100 wide with left 90
// and value 20 shows 10 and moves the right edge to the last pixel.
std::optional<int> TCaptureSelection::SetSize(bool AWidth, int AValue) {
    const qreal start = AWidth ? FRect.left() : FRect.top();
    const qreal last = AWidth ? MaxX() : MaxY();
    const qreal room = (AWidth ? FFormSize.width() : FFormSize.height()) - start;
    // A typed 0 counts as one pixel: the selection never flips to the other side of its anchor.
    const int value = std::max(1, AValue);
    qreal end = std::min(last, start + value - 1);
    std::optional<int> shown;
    if (value > room) {
        shown = RoundAway(room);
        end = last;
    }
    if (AWidth) {
        FRect.setRight(end);
    } else {
        FRect.setBottom(end);
    }
    return shown;
}

// Clamped and normalised first, so a rectangle dragged outside or backwards still converts. Both
// edges count, hence the +1: at zoom 2, (5, 5) to (14.5, 9.5) gives QRect(10, 10, 20, 10), which
// is then cut to the picture.
std::optional<QRect> TCaptureSelection::ConfirmedArea() {
    FRect = Normalized(ClampToPicture(FRect));
    if (IsTiny(FRect) || FPhysical.isEmpty()) {
        FRect = QRectF();
        return std::nullopt;
    }
    // Both edge pixels belong to the area; the display scale applies in both capture modes.
    const int x = RoundAway(FRect.left() * FZoom);
    const int y = RoundAway(FRect.top() * FZoom);
    return QRect(x, y, RoundAway(FRect.width() * FZoom) + 1, RoundAway(FRect.height() * FZoom) + 1)
        .intersected(QRect(QPoint(), FPhysical));
}

// Returns the first table entry that contains the point. On a small area the corner squares
// overlap, and the table order decides which corner wins.
TEditAreaState TCaptureSelection::HandleAt(QPointF APoint) const {
    // Corners first, then the edges as bands across the whole form, then the inside.
    const QRectF s = FRect;
    const qreal w = FFormSize.width(), h = FFormSize.height(), d = 2 * HandleHalf;
    const auto around = [d](qreal AX, qreal AY) { return QRectF(AX - HandleHalf, AY - HandleHalf, d, d); };
    // Edge bands span the whole form, so an edge can be grabbed anywhere level with it, even far
    // outside the area.
    const std::pair<QRectF, TEditAreaState> order[] = {
        {around(s.left(), s.top()), TEditAreaState::easTopLeft},
        {around(s.right(), s.bottom()), TEditAreaState::easBottomRight},
        {around(s.right(), s.top()), TEditAreaState::easTopRight},
        {around(s.left(), s.bottom()), TEditAreaState::easBottomLeft},
        {QRectF(s.left() - HandleHalf, 0, d, h), TEditAreaState::easLeft},
        {QRectF(s.right() - HandleHalf, 0, d, h), TEditAreaState::easRight},
        {QRectF(0, s.top() - HandleHalf, w, d), TEditAreaState::easTop},
        {QRectF(0, s.bottom() - HandleHalf, w, d), TEditAreaState::easBottom},
    };
    for (const auto& [area, state] : order) {
        if (area.contains(APoint)) {
            return state;
        }
    }
    // Outside every handle and band, a point inside the area moves it, and any other point does
    // nothing.
    return Normalized(FRect).contains(APoint) ? TEditAreaState::easMove : TEditAreaState::easNone;
}

Qt::CursorShape TCaptureSelection::CursorAt(QPointF APoint) const {
    switch (HandleAt(APoint)) {
    case TEditAreaState::easTopLeft:
    case TEditAreaState::easBottomRight:
        return Qt::SizeFDiagCursor;
    case TEditAreaState::easTopRight:
    case TEditAreaState::easBottomLeft:
        return Qt::SizeBDiagCursor;
    case TEditAreaState::easLeft:
    case TEditAreaState::easRight:
        return Qt::SizeHorCursor;
    case TEditAreaState::easTop:
    case TEditAreaState::easBottom:
        return Qt::SizeVerCursor;
    case TEditAreaState::easMove:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void TCaptureSelection::DragEdit(QPointF APoint) {
    // The step since the last move, added to the edges the press picked.
    const QPointF d = APoint - FPrevPoint;
    qreal l, t, r, b;
    FRect.getCoords(&l, &t, &r, &b);
    switch (FEditState) {
    case TEditAreaState::easMove: {
        const QRectF moved = FRect.translated(d);
        // A move that would push any edge off the picture is dropped whole, so the area stops at
        // the border instead of shrinking.
        if (ClampToPicture(moved) == moved) {
            FRect = moved;
        }
        return;
    }
    case TEditAreaState::easTopLeft:
        l += d.x(), t += d.y();
        break;
    case TEditAreaState::easTopRight:
        t += d.y(), r += d.x();
        break;
    case TEditAreaState::easBottomLeft:
        b += d.y(), l += d.x();
        break;
    case TEditAreaState::easBottomRight:
        r += d.x(), b += d.y();
        break;
    case TEditAreaState::easLeft:
        l += d.x();
        break;
    case TEditAreaState::easRight:
        r += d.x();
        break;
    case TEditAreaState::easTop:
        t += d.y();
        break;
    case TEditAreaState::easBottom:
        b += d.y();
        break;
    default:
        return;
    }
    // Every edge stays on the picture, so OK never copies outside it.
    FRect = ClampToPicture(QRectF(QPointF(l, t), QPointF(r, b)));
}

QPoint TCaptureSelection::PanelPosition(int APanelHeight) const {
    const QRectF s = Normalized(FRect);
    // Example: top 20 and a panel 30 high give -15, which is off the form, so the panel goes 5
    // below the bottom instead.
    int y = RoundAway(s.top() - 5 - APanelHeight);
    if (y < 0) {
        y = RoundAway(s.bottom() + 5);
    }
    return QPoint(RoundAway(s.left() + 5), y);
}

QSize TCaptureSelection::PixelSize() const {
    // Counts form units with both edges included, so a single point is 1 by 1, and a width of 9.6
    // rounds to 10, giving 11.
    return QSize(RoundAway(std::abs(FRect.width())) + 1, RoundAway(std::abs(FRect.height())) + 1);
}

} // namespace pxh
