// The straight line and the axis snapping.
#include "editors/line_object.h"

#include "base/polygon.h"

#include <QPainter>
#include <QPen>

namespace pxh {

// Compares the smaller offset with half the larger one. With the anchor at (0, 0), a pointer at
// (10, 3) snaps horizontally to (10, 0), (−4, 10) snaps vertically to (0, 10), and (10, 7) snaps
// diagonally to (7, 7). The diagonal uses the smaller offset as its length.
TFloatPoint SnapToAxis(TFloatPoint AAnchor, TFloatPoint APointer) {
    const float dx = AAnchor.X - APointer.X;
    const float dy = AAnchor.Y - APointer.Y;
    const float adx = std::abs(dx);
    const float ady = std::abs(dy);
    // Towards the pointer: minus when the pointer lies before the anchor on that axis.
    const float sx = APointer.X < AAnchor.X ? -1.0f : 1.0f;
    const float sy = APointer.Y < AAnchor.Y ? -1.0f : 1.0f;
    if (adx < ady) {
        if (adx < 0.5f * ady) {
            return {AAnchor.X, APointer.Y};
        }
        return {AAnchor.X + sx * adx, AAnchor.Y + sy * adx};
    }
    if (ady < 0.5f * adx) {
        return {APointer.X, AAnchor.Y};
    }
    return {AAnchor.X + sx * ady, AAnchor.Y + sy * ady};
}


void TGOLine::SetLastPoint(TFloatPoint AValue) {
    // Snapping applies only while the line is still being drawn, after its first point is placed,
    // and with Shift held.
    if (!Completed() && PointCount() >= 1 && KeyDown(Qt::ShiftModifier)) {
        AValue = SnapToAxis(Point(0), AValue);
    }
    TGraphicObj::SetLastPoint(AValue);
}

void TGOLine::AddPoint(TFloatPoint APoint) {
    if (PointCount() == 1 && !Completed() && KeyDown(Qt::ShiftModifier)) {
        // The second point reuses LastPoint(), the position SetLastPoint already snapped, instead
        // of the raw click position.
        APoint = LastPoint();
    }
    TGraphicObj::AddPoint(APoint);
}

void TGOLine::Resize(TFloatPoint ANewPoint) {
    // Only the two endpoint knots snap. The other endpoint is the anchor, and the offset is
    // rounded to whole pixels before snapping.
    if (PointCount() == 2 && !Completed() && KeyDown(Qt::ShiftModifier) &&
        (ResizeKnot() == 0 || ResizeKnot() == 1)) {
        const TFloatPoint anchor = Point(1 - ResizeKnot());
        const TFloatPoint delta = (ANewPoint - anchor).Rounded();
        ANewPoint = SnapToAxis(anchor, anchor + delta);
    }
    TGraphicObj::Resize(ANewPoint);
}

QPolygonF TGOLine::HitPolygon() const {
    // Both ends go to client coordinates and are rounded, then ordered left to right so the two
    // hexagon shapes below cover every direction.
    QPointF a = BitmapToClient(Point(0), true);
    QPointF b = BitmapToClient(Point(1), true);
    a = QPointF(RoundAway(a.x()), RoundAway(a.y()));
    b = QPointF(RoundAway(b.x()), RoundAway(b.y()));
    if (b.x() < a.x()) {
        std::swap(a, b);
    }
    // Half-width of the band, truncated to whole pixels: a zoom of 1.5 gives 7.
    const double h = int(5 * Zoom());
    const double x1 = a.x(), y1 = a.y(), x2 = b.x(), y2 = b.y();
    // The hexagon is the outline around two squares of side 2h centred on the ends. A line rising
    // to the right takes its corners from the lower-left and upper-right; a falling line uses the
    // mirrored set.
    if (y2 <= y1) {
        return QPolygonF({{x1 - h, y1 - h},
                          {x1 - h, y1 + h},
                          {x1 + h, y1 + h},
                          {x2 + h, y2 + h},
                          {x2 + h, y2 - h},
                          {x2 - h, y2 - h}});
    }
    return QPolygonF({{x1 - h, y1 + h},
                      {x1 - h, y1 - h},
                      {x1 + h, y1 - h},
                      {x2 + h, y2 - h},
                      {x2 + h, y2 + h},
                      {x2 - h, y2 + h}});
}

bool TGOLine::ContainsPoint(const QPointF& AClient) const {
    if (PointCount() < 2) {
        return false;
    }
    // The point is rounded the same way as the polygon's corners, so both are compared on the same
    // pixel grid.
    return PointInPolygon(QPointF(RoundAway(AClient.x()), RoundAway(AClient.y())), HitPolygon());
}

void TGOLine::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    // EndPoint follows the pointer until the second point exists, so the line is drawn while it is
    // being dragged.
    painter.drawLine(Point(0).ToQt(), EndPoint().ToQt());
}

void TGOLine::PaintFrameShape(QPainter& APainter, int) {
    // Only a finished line with both points gets a frame shape.
    if (Completed() && PointCount() >= 2) {
        APainter.drawLine(Point(0).ToQt(), Point(1).ToQt());
    }
}

} // namespace pxh
