// The arrow: its head geometry and painting.
#include "editors/arrow_object.h"

#include <QPainter>
#include <QPen>
#include <numbers>

namespace pxh {

void TGOArrow::Assign(const TGraphicObj& ASource) {
    TGOLine::Assign(ASource);
    // The cached head polygon is copied only when the source is itself an arrow; other sources
    // leave it unchanged.
    if (const auto* arrow = dynamic_cast<const TGOArrow*>(&ASource)) {
        FArrowPoints = arrow->FArrowPoints;
    }
}

TGOArrow::TArrowGeometry TGOArrow::Geometry() const {
    const QPointF start = Point(0).ToQt();
    const QPointF end = EndPoint().ToQt();
    const double s = ScreenScale();
    const double theta = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double e = ArrowHeadSizes[std::size_t(SizeIndex())] * s;
    constexpr double deg = std::numbers::pi / 180;
    TArrowGeometry g;
    // The head corners lie at distance e, 150 and 210 degrees from the shaft direction, which is
    // 30 degrees either side of the line pointing back from the tip.
    g.Head = QPolygonF({end, end + e * QPointF(std::cos(theta + 150 * deg), std::sin(theta + 150 * deg)),
                        end + e * QPointF(std::cos(theta + 210 * deg), std::sin(theta + 210 * deg))});
    const double length = std::hypot(end.x() - start.x(), end.y() - start.y());
    // The shaft is drawn only when the line is longer than the head's depth, e·cos 30°; for e = 20
    // that is about 17.3 pixels.
    g.HasShaft = length > e * std::cos(30 * deg);
    // The shaft stops short of the tip by at least 3 pixels, so that its end lies under the filled
    // head; for example e = 20, s = 1 and Size 4 give 12.
    const double shorten = std::max(3.0, e - 4 * s - Size() * s);
    g.ShaftEnd = end - shorten * QPointF(std::cos(theta), std::sin(theta));
    return g;
}

void TGOArrow::DoPaint(QImage& ABitmap) {
    const TArrowGeometry g = Geometry();
    // The head is cached on every paint, so ArrowPoints returns the triangle from the most recent
    // paint.
    FArrowPoints = g.Head;
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    if (g.HasShaft) {
        painter.drawLine(Point(0).ToQt(), g.ShaftEnd);
    }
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
    // The frame line stops h/2 before the second point, which is a quarter of the head size from
    // the table.
    const double h = ArrowHeadSizes[std::size_t(SizeIndex())] / 2.0;
    APainter.drawLine(start, end - (h / 2) * QPointF(std::cos(theta), std::sin(theta)));
}

} // namespace pxh
