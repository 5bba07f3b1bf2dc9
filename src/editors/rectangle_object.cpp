// The rectangle: drawing, resizing from any corner, hit testing and painting.
#include "editors/rectangle_object.h"

#include <QPainter>
#include <QPen>

namespace pxh {

namespace {

std::vector<TFloatPoint> Corners(const TFloatRect& AR) {
    // The order top-left, top-right, bottom-right, bottom-left gives each corner the handle index
    // 0 to 3 that Resize uses.
    return {{AR.Left, AR.Top}, {AR.Right, AR.Top}, {AR.Right, AR.Bottom}, {AR.Left, AR.Bottom}};
}

} // namespace

TFloatRect TGORectangle::ShapeRect() const {
    if (PointCount() >= 3) {
        // Once the corners exist, points 0 and 2 are opposite; while drawing, the shape runs from
        // the anchor to LastPoint.
        return TFloatRect::FromPoints(Point(0), Point(2));
    }
    return TFloatRect::FromPoints(Point(0), LastPoint());
}

void TGORectangle::SetLastPoint(TFloatPoint AValue) {
    // Only a shape being drawn is shaped by the keys; resizing has its own rules.
    if (PointCount() != 1) {
        TGraphicObj::SetLastPoint(AValue);
        return;
    }
    // While drawing, Ctrl decides the fill; pressing Alt remembers point 0 as a centre, and
    // releasing it makes that centre the fixed corner again.
    FFilled = KeyDown(Qt::ControlModifier);
    const bool alt = KeyDown(Qt::AltModifier);
    if (!FCentric && alt) {
        FCenterPoint = Point(0);
        FCentric = true;
    } else if (FCentric && !alt) {
        PointList().Set(0, FCenterPoint.Rounded());
        FCentric = false;
    }
    const TFloatPoint a = FCentric ? FCenterPoint : Point(0);
    // Shift makes a square whose side is the cursor's distance over √2: from (0, 0) to (14, -2)
    // the side is 10 and the far corner is (10, -10).
    if (KeyDown(Qt::ShiftModifier)) {
        const double dx = a.X - AValue.X;
        const double dy = a.Y - AValue.Y;
        const float side = float(RoundAway(std::sqrt((dx * dx + dy * dy) / 2)));
        const float sx = AValue.X >= a.X ? 1.0f : -1.0f;
        const float sy = AValue.Y >= a.Y ? 1.0f : -1.0f;
        TGraphicObj::SetLastPoint({a.X + sx * side, a.Y + sy * side});
        if (FCentric) {
            PointList().Set(0, TFloatPoint{a.X - sx * side, a.Y - sy * side}.Rounded());
        }
    } else if (FCentric) {
        // About a centre, both corners take the cursor's offsets: centre (50, 50) and cursor (60,
        // 30) give (40, 30) and (60, 70).
        const float ax = std::abs(a.X - AValue.X);
        const float by = std::abs(a.Y - AValue.Y);
        PointList().Set(0, TFloatPoint{a.X - ax, a.Y - by}.Rounded());
        TGraphicObj::SetLastPoint({a.X + ax, a.Y + by});
    } else {
        TGraphicObj::SetLastPoint(AValue);
    }
}

void TGORectangle::AddPoint(TFloatPoint APoint) {
    if (Completed()) {
        return;
    }
    if (PointCount() == 0) {
        FCentric = KeyDown(Qt::AltModifier);
        FCenterPoint = APoint.Rounded();
        PointList().Add(APoint);
        TGraphicObj::SetLastPoint(APoint);
        // The base call first seeds LastPoint; this call, with one point present, then applies the
        // key rules.
        SetLastPoint(APoint.Rounded());
        return;
    }
    if (PointCount() == 1) {
        // The second press turns the anchor and LastPoint into four corners; SetLastPoint then
        // sees four points and only stores.
        PointList().Assign(Corners(TFloatRect::FromPoints(Point(0), LastPoint())));
        SetLastPoint(APoint.Rounded());
    }
    SetCompleted(PointCount() >= PointsNeeded());
    if (Completed()) {
        RaiseComplete();
    }
}

bool TGORectangle::AfterComplete() {
    if (Completed() && PointCount() >= 3) {
        // The finished rectangle becomes the reference Resize measures from, and its fill becomes
        // the state that Ctrl inverts on the handles.
        FOrigRect = TFloatRect::FromPoints(Point(0), Point(2));
        FInvertFilled = FFilled;
        // A corner dragged past the opposite one leaves the corners in another order; each handle must name
        // its corner again, or the next grab would resize from the wrong one.
        if (PointCount() == 4) {
            PointList().Assign(Corners(FOrigRect));
        }
    }
    return TGraphicObj::AfterComplete();
}

void TGORectangle::Resize(TFloatPoint AN) {
    // Any handle other than the four corners, or a shape without four points, is left untouched.
    const int k = ResizeKnot();
    if (PointCount() < 4 || k < 0 || k > 3) {
        return;
    }
    FFilled = FillWanted();
    const TFloatRect o = FOrigRect;
    // Offsets are measured from the reference corner, not the current points, so repeated calls
    // during one drag do not add up.
    const std::vector<TFloatPoint> corners = Corners(o);
    const TFloatPoint c = corners[std::size_t(k)];
    const float dx = AN.X - c.X;
    float dy = AN.Y - c.Y;
    // A flat reference rectangle has no proportion to keep.
    if (KeyDown(Qt::ShiftModifier) && o.Width() != 0 && o.Height() != 0) {
        // Shift takes the vertical offset from the horizontal one by the reference ratio: on
        // 100×50, dx 20 gives dy 10; for corners 1 and 3 the sign flips so the corner moves along
        // its diagonal.
        dy = float(RoundAway(dx / (o.Width() / o.Height())));
        if (k == 1 || k == 3) {
            dy = -dy;
        }
    }
    const bool alt = KeyDown(Qt::AltModifier);
    float left = o.Left, top = o.Top, right = o.Right, bottom = o.Bottom;
    const bool leftSide = k == 0 || k == 3;
    const bool topSide = k == 0 || k == 1;
    (leftSide ? left : right) += dx;
    (topSide ? top : bottom) += dy;
    // Alt moves the opposite edges by the same amounts the other way, so the centre stays put.
    if (alt) {
        (leftSide ? right : left) -= dx;
        (topSide ? bottom : top) -= dy;
    }
    // A corner dragged past the opposite one leaves the edges unordered here; AfterComplete puts
    // them back in order.
    PointList().Assign(std::vector<TFloatPoint>{{left, top}, {right, top}, {right, bottom}, {left, bottom}});
}

void TGORectangle::TranslateCursor(TFloatPoint ACursor) {
    // The centre moves by the same delta as the points, so a later Alt toggle still uses it.
    const TFloatPoint delta = ACursor - MovePoint();
    TGraphicObj::TranslateCursor(ACursor);
    FCenterPoint = FCenterPoint + delta;
}

bool TGORectangle::ContainsPoint(const QPointF& AClient) const {
    if (PointCount() < 4) {
        return false;
    }
    const TFloatPoint p = ClientToBitmap(AClient, true);
    const float t = float(HitTolerance());
    const TFloatRect r = BoundsRect();
    if (!r.Inflated(t, t).Contains(p)) {
        return false;
    }
    // Unfilled, only a band of HitTolerance around the outline hits: with tolerance 3 on a square
    // from 10 to 50, (12, 30) hits and (20, 30) misses.
    return FFilled || !r.Inflated(-t, -t).Contains(p);
}

void TGORectangle::Assign(const TGraphicObj& ASource) {
    TGraphicObj::Assign(ASource);
    if (const auto* r = dynamic_cast<const TGORectangle*>(&ASource)) {
        FCenterPoint = r->FCenterPoint;
        FCentric = r->FCentric;
        FFilled = r->FFilled;
        FOrigRect = r->FOrigRect;
        FInvertFilled = r->FInvertFilled;
    }
}

void TGORectangle::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    if (!FFilled) {
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRect(ShapeRect().ToQt());
    // With four points and not completed, the reference rectangle is framed beside the changing
    // shape.
    if (PointCount() == 4 && !Completed()) {
        DrawSelectionRect(painter, FOrigRect.ToQt());
    }
}

void TGORectangle::PaintFrameShape(QPainter& APainter, int) {
    // The frame is always an outline, whatever the fill.
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRect(ShapeRect().ToQt());
}

} // namespace pxh
