// The capture area as the user points, drags, adjusts and confirms it: the capture form's state machine
// without a widget, so that a table of inputs can drive it without a window.
#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <optional>
#include <qnamespace.h>

namespace pxh {

enum class TCaptureState { csPoint, csArea, csEditArea };
enum class TEditAreaState {
    easNone,
    easMove,
    easTopLeft,
    easTopRight,
    easBottomLeft,
    easBottomRight,
    easLeft,
    easRight,
    easTop,
    easBottom
};

// Form coordinates are logical pixels over a picture of physical pixels shown at display scale Zoom; the
// selection's edges are pixels included, so a width of 0 is one pixel.
class TCaptureSelection {
public:
    // What a pointer move asks of the form.
    struct TMoveAnswer {
        bool StateChanged = false;             // repaint everything, not only the regions that moved
        bool Dragged = false;                  // an edit drag: the panel and the size fields follow
        std::optional<Qt::CursorShape> Cursor; // hovering in the edit state: the handle's cursor
    };
    // What a button release asks of the form.
    enum class TRelease {
        rlNothing,
        rlEdited,    // an edit drag ended: the panel and the size fields follow the normalised area
        rlEnterEdit, // the other button or a Shift release: the area is kept for adjusting
        rlClick,     // a click or a drag too small to be an area
        rlConfirm,   // a dragged area: capture it
    };

    // A new picture of APhysical pixels at AZoom in a form of AFormSize; the pointer at APointer.
    void Reset(QSize APhysical, qreal AZoom, QSizeF AFormSize, QPointF APointer);
    void SetFormSize(QSizeF AFormSize) { FFormSize = AFormSize; }

    TCaptureState State() const { return FState; }
    TEditAreaState EditState() const { return FEditState; }
    // Unnormalised while dragging.
    QRectF Rect() const { return FRect; }
    QPointF Pointer() const { return FPointer; }
    qreal Zoom() const { return FZoom; }

    // APoint moved onto a physical pixel of the picture.
    QPointF Snap(QPointF APoint) const;
    // The physical pixel under a form point.
    QPoint PhysicalOf(QPointF APoint) const;

    void Press(QPointF APosition);
    TMoveAnswer Move(QPointF APosition, bool ALeftHeld);
    TRelease Release(Qt::MouseButton AButton, Qt::MouseButtons AHeld, bool AShift);

    // Normalises and clamps the area and keeps it for adjusting.
    void EnterEditArea();
    // Drops the area: the selection is the pointer again.
    void BackToPoint();
    // The area of physical pixels AArea (both edges included), as a pin or a picked window gives it.
    void SelectPhysical(const QRect& AArea);
    // A typed width or height from the area's left or top edge; answers the value the field must show
    // instead when the typed one runs past the form.
    std::optional<int> SetSize(bool AWidth, int AValue);
    // The physical pixels to capture (both edges included); none for a tiny area or no picture, and the
    // selection is cleared then.
    std::optional<QRect> ConfirmedArea();
    void Clear() { FRect = QRectF(); }

    TEditAreaState HandleAt(QPointF APoint) const;
    Qt::CursorShape CursorAt(QPointF APoint) const;
    // Where the edit panel of APanelHeight goes: above the area, or below it where there is no room.
    QPoint PanelPosition(int APanelHeight) const;
    // The area's size in pixels, as the size fields and the pane count them.
    QSize PixelSize() const;

    static QRectF Normalized(const QRectF& ARect);
    static bool IsTiny(const QRectF& ARect);

private:
    qreal MaxX() const;
    qreal MaxY() const;
    QRectF ClampToPicture(const QRectF& ARect) const;
    void DragEdit(QPointF APoint);

    QSize FPhysical;
    qreal FZoom = 1;
    QSizeF FFormSize;
    QRectF FRect;
    QPointF FPointer;
    QPointF FPrevPoint;
    TCaptureState FState = TCaptureState::csPoint;
    TEditAreaState FEditState = TEditAreaState::easNone;
};

} // namespace pxh
