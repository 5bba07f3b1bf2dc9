// The marker band: its shade, filter and painting.
#include "editors/marker_object.h"

#include <QPainter>
#include <QPen>

namespace pxh {

QRgb MarkerColor(QRgb AChosen) {
    switch (AChosen) {
    case 0xFF1B7100:
        return 0xFF99FF00;
    case 0xFF4A86E8:
        return 0xFF00FFFF;
    case 0xFFD60808:
        return 0xFFFF6666;
    case 0xFFFF7800:
        return 0xFFFFFF00;
    default:
        return AChosen;
    }
}

bool TGOMarker::Accepts(TFloatPoint APoint) const {
    // The nib is vertical: a move that does not go sideways adds nothing.
    return PointCount() < 2 || std::abs(APoint.X - Point(PointCount() - 1).X) > 1;
}

void TGOMarker::AddPoint(TFloatPoint APoint) {
    TGOPen::AddPoint(APoint);
    if (PointCount() >= PointsNeeded()) {
        SetCompleted(true);
    }
}

TFloatRect TGOMarker::GetBoundsRect() const {
    if (PointCount() == 0) {
        return {0, 0, 0, 0};
    }
    const TFloatRect r = TGraphicObj::GetBoundsRect();
    const float h = float(MarkerHalfHeights[std::size_t(SizeIndex())]);
    return {r.Left, std::max(0.0f, r.Top - h), r.Right, std::min(float(BitmapSize().height()), r.Bottom + h)};
}

double TGOMarker::Opacity() const {
    return Color() == 0xFF000000 || Color() == 0xFFFFFFFF ? 1.0 : 0.4;
}

void TGOMarker::PrepareCanvas(QPainter& APainter) const {
    TGOPen::PrepareCanvas(APainter);
    const QColor color = QColor::fromRgba(MarkerColor(Color()));
    QPen pen(color, 2 * MarkerHalfHeights[std::size_t(SizeIndex())], Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    APainter.setPen(pen);
    APainter.setBrush(color);
}

void TGOMarker::DoPaint(QImage& ABitmap) {
    if (PointCount() < 2) {
        return;
    }
    std::lock_guard lock(FLock);
    const TFloatRect bounds = GetBoundsRect();
    // A stroke with no width, or moved off the picture, has nothing to show.
    if (bounds.Width() <= 0 || bounds.Height() <= 0) {
        return;
    }
    const float h = float(MarkerHalfHeights[std::size_t(SizeIndex())]);
    // All quadrilaterals in one winding path, filled once: overlaps of one stroke are not darker.
    QPainterPath band;
    band.setFillRule(Qt::WindingFill);
    const auto& points = PointList().Items();
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TFloatPoint a = points[i - 1];
        const TFloatPoint b = points[i];
        QPolygonF quad({{a.X, a.Y - h}, {b.X, b.Y - h}, {b.X, b.Y + h}, {a.X, a.Y + h}});
        if (b.X < a.X) {
            std::reverse(quad.begin(), quad.end());
        }
        band.addPolygon(quad);
        band.closeSubpath();
    }
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(Opacity());
    painter.setClipRect(bounds.ToQt());
    painter.drawPath(band);
}

} // namespace pxh
