// The callout panel.
#include "widgets/callout_panel.h"

#include <QPainter>
#include <algorithm>

namespace pxh {

QPainterPath CalloutPath(QSizeF ASize, TCalloutPointer APointer, qreal APointerX, qreal APointerSize,
                         qreal ARadius) {
    QPainterPath path;
    // Too small for both corners and the pointer: the empty path makes paintEvent draw nothing.
    // With the defaults (radius 6, pointer 8) the width must be at least 28 and the height more
    // than 20.
    if (ASize.width() < 2 * (ARadius + APointerSize) || ASize.height() <= APointerSize + 2 * ARadius)
        return path;
    const bool up = APointer == TCalloutPointer::cpUp;
    // The half-pixel offsets put the 1-pixel outline on pixel centres so it stays sharp. The body
    // gives up APointerSize of height to the pointer's side.
    const QRectF body(0.5, up ? APointerSize + 0.5 : 0.5, ASize.width() - 1,
                      ASize.height() - APointerSize - 1);
    // The tip is held clear of the rounded corners: for a width of 100 with the defaults, any
    // APointerX ends up in 14..86.
    const qreal tip = std::clamp(APointerX, ARadius + APointerSize, ASize.width() - ARadius - APointerSize);
    QPainterPath bubble;
    bubble.addRoundedRect(body, ARadius, ARadius);
    QPainterPath pointer;
    const qreal edge = up ? body.top() : body.bottom();
    // The pointer's base starts 1.5 pixels inside the body, so the united outline has no seam
    // along the body's edge.
    const qreal inward = up ? 1.5 : -1.5;
    pointer.moveTo(tip - APointerSize, edge + inward);
    pointer.lineTo(tip, up ? 0.5 : ASize.height() - 0.5);
    pointer.lineTo(tip + APointerSize, edge + inward);
    pointer.closeSubpath();
    path = bubble.united(pointer);
    return path.simplified();
}

TCalloutPanel::TCalloutPanel(TCalloutPointer APointer, QWidget* AParent)
    : QFrame(AParent)
    , FPointer(APointer) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // The margins keep the pointer's strip free, so child widgets lie only inside the bubble's
    // body.
    const int top = FPointer == TCalloutPointer::cpUp ? PointerSize : 0;
    setContentsMargins(0, top, 0, PointerSize - top);
    hide();
}

void TCalloutPanel::SetPointerX(int AValue) {
    FPointerX = AValue;
    update();
}

void TCalloutPanel::PointAt(const QRect& AAnchor) {
    const int centre = AAnchor.center().x();
    int left = centre - width() / 2;
    if (parentWidget())
        left = std::clamp(left, 8, std::max(8, parentWidget()->width() - width() - 8));
    const int top = FPointer == TCalloutPointer::cpUp ? AAnchor.bottom() + 2 : AAnchor.top() - height() - 1;
    move(left, top);
    // The tip is measured from the panel's own left edge, so it still aims at the anchor's middle
    // after the clamp has pushed the panel sideways.
    SetPointerX(centre - left);
}

void TCalloutPanel::resizeEvent(QResizeEvent* AEvent) {
    QFrame::resizeEvent(AEvent);
    update();
}

void TCalloutPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // FPointerX of -1, the starting value, puts the tip in the middle.
    const qreal x = FPointerX < 0 ? width() / 2.0 : FPointerX;
    const QPainterPath path = CalloutPath(QSizeF(size()), FPointer, x, PointerSize);
    // A soft shadow one pixel down keeps the bubble apart from a white picture below it.
    painter.fillPath(path.translated(0, 1), QColor(0, 0, 0, 28));
    painter.fillPath(path, FFillColor);
    painter.setPen(QPen(FLineColor, 1));
    painter.drawPath(path);
}

} // namespace pxh
