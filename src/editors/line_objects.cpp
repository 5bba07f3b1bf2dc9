// Line and arrow annotations.
#include "editors/line_objects.h"

#include "base/polygon.h"

#include <QPainter>
#include <QPen>
#include <numbers>

namespace pxh {

// Keeps whichever of horizontal, vertical or diagonal the smaller offset permits. A smaller offset
// under half the larger one drops that axis, as (10, 3) from the origin becomes (10, 0). Otherwise
// both axes move by the smaller offset, as (10, 7) becomes (7, 7).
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

// ---- TGOLine ----

void TGOLine::SetLastPoint(TFloatPoint AValue) {
    // Snaps only during drawing, once the first point exists and while Shift is held.
    if (!Completed() && PointCount() >= 1 && KeyDown(Qt::ShiftModifier)) {
        AValue = SnapToAxis(Point(0), AValue);
    }
    TGraphicObj::SetLastPoint(AValue);
}

void TGOLine::AddPoint(TFloatPoint APoint) {
    if (PointCount() == 1 && !Completed() && KeyDown(Qt::ShiftModifier)) {
        // Takes the already snapped LastPoint instead of the raw click position.
        APoint = LastPoint();
    }
    TGraphicObj::AddPoint(APoint);
}

void TGOLine::Resize(TFloatPoint ANewPoint) {
    if (PointCount() == 2 && !Completed() && KeyDown(Qt::ShiftModifier) &&
        (ResizeKnot() == 0 || ResizeKnot() == 1)) {
        // The endpoint that is not being dragged stays fixed as the anchor. The pointer offset is
        // rounded before it is snapped.
        const TFloatPoint anchor = Point(1 - ResizeKnot());
        const TFloatPoint delta = (ANewPoint - anchor).Rounded();
        ANewPoint = SnapToAxis(anchor, anchor + delta);
    }
    TGraphicObj::Resize(ANewPoint);
}

QPolygonF TGOLine::HitPolygon() const {
    QPointF a = BitmapToClient(Point(0), true);
    QPointF b = BitmapToClient(Point(1), true);
    a = QPointF(RoundAway(a.x()), RoundAway(a.y()));
    b = QPointF(RoundAway(b.x()), RoundAway(b.y()));
    if (b.x() < a.x()) {
        std::swap(a, b);
    }
    // Truncated half-width of the hit band, so a zoom of 2.5 gives 12.
    const double h = int(5 * Zoom());
    const double x1 = a.x(), y1 = a.y(), x2 = b.x(), y2 = b.y();
    // Picks the six outer corners of the two end squares that enclose a rising segment, or the
    // mirrored six for a falling one.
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
    // Rounds the client point like the polygon corners before testing it.
    return PointInPolygon(QPointF(RoundAway(AClient.x()), RoundAway(AClient.y())), HitPolygon());
}

void TGOLine::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    painter.drawLine(Point(0).ToQt(), EndPoint().ToQt());
}

void TGOLine::PaintFrameShape(QPainter& APainter, int) {
    if (Completed() && PointCount() >= 2) {
        APainter.drawLine(Point(0).ToQt(), Point(1).ToQt());
    }
}

// ---- TGOArrow ----

void TGOArrow::Assign(const TGraphicObj& ASource) {
    TGOLine::Assign(ASource);
    // The head polygon is copied only from another arrow; other sources keep it unchanged.
    if (const auto* arrow = dynamic_cast<const TGOArrow*>(&ASource)) {
        FArrowPoints = arrow->FArrowPoints;
    }
}

TGOArrow::TArrowGeometry TGOArrow::Geometry() const {
    const QPointF start = Point(0).ToQt();
    const QPointF end = EndPoint().ToQt();
    const double s = ScreenScale();
    const double theta = std::atan2(end.y() - start.y(), end.x() - start.x());
    // Head length grows with the size index and with ScreenScale. The two barbs lie 150 and 210
    // degrees from the shaft direction, that is 30 degrees either side of the backward line.
    const double e = ArrowHeadSizes[std::size_t(SizeIndex())] * s;
    constexpr double deg = std::numbers::pi / 180;
    TArrowGeometry g;
    g.Head = QPolygonF({end, end + e * QPointF(std::cos(theta + 150 * deg), std::sin(theta + 150 * deg)),
                        end + e * QPointF(std::cos(theta + 210 * deg), std::sin(theta + 210 * deg))});
    const double length = std::hypot(end.x() - start.x(), end.y() - start.y());
    // e·cos 30° is the distance from the tip back to the head's base. A shorter arrow is drawn as
    // a head alone.
    g.HasShaft = length > e * std::cos(30 * deg);
    // The shaft stops this far short of the tip and so ends inside the head. With e = 20, s = 1
    // and Size 4 it stops 12 short, and it never stops less than 3 short.
    const double shorten = std::max(3.0, e - 4 * s - Size() * s);
    g.ShaftEnd = end - shorten * QPointF(std::cos(theta), std::sin(theta));
    return g;
}

void TGOArrow::DoPaint(QImage& ABitmap) {
    const TArrowGeometry g = Geometry();
    // The head polygon is stored again on every paint, so FArrowPoints follows the latest
    // geometry.
    FArrowPoints = g.Head;
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    if (g.HasShaft) {
        painter.drawLine(Point(0).ToQt(), g.ShaftEnd);
    }
    // The head has no outline and is filled by whatever brush the painter holds.
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(g.Head);
}

void TGOArrow::PaintFrameShape(QPainter& APainter, int) {
    if (!Completed() || PointCount() < 2) {
        return;
    }
    const QPointF start = Point(0).ToQt();
    const QPointF end = Point(1).ToQt();
    const double theta = std::atan2(end.y() - start.y(), end.x() - start.x());
    // This length is not scaled by ScreenScale, and the line stops h / 2 short of the end. A head
    // size of 16 gives h = 8, so the line stops 4 short of the tip.
    const double h = ArrowHeadSizes[std::size_t(SizeIndex())] / 2.0;
    APainter.drawLine(start, end - (h / 2) * QPointF(std::cos(theta), std::sin(theta)));
}

} // namespace pxh
