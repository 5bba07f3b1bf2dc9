// The freehand pen stroke.
#include "editors/pen_object.h"

#include "editors/line_object.h"

#include <QPainter>
#include <QPen>

namespace pxh {

TGOPen::TGOPen(IGraphicHost* AParent)
    : TGraphicObj(AParent) {
    // Any change to the point list (a point added, set or reassigned) marks the cached path stale,
    // so Path() rebuilds it on the next paint instead of on every point.
    PointList().OnChange = [this] { FPathValid = false; };
}

void TGOPen::AddPoint(TFloatPoint APoint) {
    // A stroke takes no more points once it is completed, once it holds PointsNeeded (4096)
    // points, or when the kind's Accepts filter rejects the position.
    if (Completed() || PointCount() >= PointsNeeded() || !Accepts(APoint)) {
        return;
    }
    // With Shift and at least two points, no point is added: the last one is replaced by
    // SnapToAxis's result against the one before it, so the final segment follows the cursor along
    // an axis.
    if (KeyDown(Qt::ShiftModifier) && PointCount() > 1) {
        const TFloatPoint snapped = SnapToAxis(Point(PointCount() - 2), APoint).Rounded();
        PointList().Set(PointCount() - 1, snapped);
        return;
    }
    PointList().Add(APoint);
    // The base SetLastPoint is named here because this class's own SetLastPoint calls AddPoint
    // again.
    TGraphicObj::SetLastPoint(APoint);
}

void TGOPen::DoComplete() {
    SetCompleted(true);
    RaiseComplete();
}

TFloatRect TGOPen::GetBoundsRect() const {
    const TFloatRect r = TGraphicObj::GetBoundsRect();
    if (PointCount() == 0) {
        return r;
    }
    // The grow is half the line width, scaled by zoom and truncated: a width of 3 at zoom 1 gives
    // 1.5, so each side grows by 1.
    const float grow = float(int(LineWidths[std::size_t(SizeIndex())] / 2.0 * Zoom()));
    return r.Inflated(grow, grow);
}

bool TGOPen::ContainsPoint(const QPointF& AClient) const {
    // Bounds with inverted edges contain nothing.
    return Completed() && GetBoundsRect().Contains(ClientToBitmap(AClient, true));
}

void TGOPen::PrepareCanvas(QPainter& APainter) const {
    TGraphicObj::PrepareCanvas(APainter);
    QPen pen = APainter.pen();
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    APainter.setPen(pen);
    // Without this, drawPath would fill the area that a looping stroke encloses.
    APainter.setBrush(Qt::NoBrush);
}

const QPainterPath& TGOPen::Path() const {
    if (!FPathValid) {
        FPath.clear();
        const auto& points = PointList().Items();
        if (!points.empty()) {
            FPath.moveTo(points.front().ToQt());
            for (std::size_t i = 1; i < points.size(); ++i) {
                FPath.lineTo(points[i].ToQt());
            }
        }
        FPathValid = true;
    }
    return FPath;
}

void TGOPen::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    // A single point gives a path with a start and no segment to stroke, so it is drawn as a
    // point.
    if (PointCount() == 1) {
        painter.drawPoint(Point(0).ToQt());
        return;
    }
    painter.drawPath(Path());
}

void TGOPen::PaintFrameShape(QPainter& APainter, int APass) {
    if (APass == 0 && Completed()) {
        DrawSelectionRect(APainter, GetBoundsRect().ToQt());
    }
}

} // namespace pxh
