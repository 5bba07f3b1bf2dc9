// Rectangle, ellipse, blur and crop annotations.
#include "editors/shape_objects.h"

#include "editors/gaussian_blur.h"

#include <QPainter>
#include <QPen>

namespace pxh {

namespace {

// Corner order top-left, top-right, bottom-right, bottom-left matches handle indices 0 to 3.
std::vector<TFloatPoint> Corners(const TFloatRect& AR) {
    return {{AR.Left, AR.Top}, {AR.Right, AR.Top}, {AR.Right, AR.Bottom}, {AR.Left, AR.Bottom}};
}

// Whether P (bitmap) lies in the ellipse inscribed in R; a flat or inverted R holds nothing.
bool InEllipse(const TFloatRect& AR, TFloatPoint AP) {
    const double a = AR.Width() / 2.0;
    const double b = AR.Height() / 2.0;
    if (a <= 0 || b <= 0) {
        return false;
    }
    const TFloatPoint c = AR.Center();
    const double dx = AP.X - c.X;
    const double dy = AP.Y - c.Y;
    // Inside when (dx/a)² + (dy/b)² ≤ 1: for the box 0–20 by 0–10, centre (10, 5), the point (18,
    // 5) gives 0.64 and lies inside.
    return dx * dx / (a * a) + dy * dy / (b * b) <= 1.0;
}

} // namespace

// ---- TGORectangle ----

TFloatRect TGORectangle::ShapeRect() const {
    if (PointCount() >= 3) {
        // After the second press, points 0 and 2 are opposite corners; before it, the anchor and
        // LastPoint span the shape.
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
    // Keys shape only a rectangle that holds one point: Ctrl sets the fill, and Alt pressed or
    // released switches between corner and centre drawing.
    FFilled = KeyDown(Qt::ControlModifier);
    const bool alt = KeyDown(Qt::AltModifier);
    if (!FCentric && alt) {
        FCenterPoint = Point(0);
        FCentric = true;
    } else if (FCentric && !alt) {
        // Releasing Alt turns the remembered centre into the fixed corner.
        PointList().Set(0, FCenterPoint.Rounded());
        FCentric = false;
    }
    const TFloatPoint a = FCentric ? FCenterPoint : Point(0);
    if (KeyDown(Qt::ShiftModifier)) {
        const double dx = a.X - AValue.X;
        const double dy = a.Y - AValue.Y;
        // The square's side comes from the diagonal distance: anchor (0, 0) and cursor (14, -2)
        // give √100 = 10 and far corner (10, -10).
        const float side = float(RoundAway(std::sqrt((dx * dx + dy * dy) / 2)));
        const float sx = AValue.X >= a.X ? 1.0f : -1.0f;
        const float sy = AValue.Y >= a.Y ? 1.0f : -1.0f;
        TGraphicObj::SetLastPoint({a.X + sx * side, a.Y + sy * side});
        if (FCentric) {
            // A centred square mirrors point 0 across the centre so it stays centred.
            PointList().Set(0, TFloatPoint{a.X - sx * side, a.Y - sy * side}.Rounded());
        }
    } else if (FCentric) {
        // A centred rectangle takes the cursor's offsets on both sides: centre (50, 50) and cursor
        // (60, 30) give corners (40, 30) and (60, 70).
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
        // Alt at the first press starts the shape about this point as its centre.
        FCentric = KeyDown(Qt::AltModifier);
        FCenterPoint = APoint.Rounded();
        PointList().Add(APoint);
        TGraphicObj::SetLastPoint(APoint);
        // LastPoint is seeded first; the second call applies the key rules while one point exists.
        SetLastPoint(APoint.Rounded());
        return;
    }
    if (PointCount() == 1) {
        // The second press turns the anchor and LastPoint into four corners, after which
        // SetLastPoint only stores.
        PointList().Assign(Corners(TFloatRect::FromPoints(Point(0), LastPoint())));
        SetLastPoint(APoint.Rounded());
    }
    // Four points complete the shape; the check at the top keeps RaiseComplete from firing again.
    SetCompleted(PointCount() >= PointsNeeded());
    if (Completed()) {
        RaiseComplete();
    }
}

bool TGORectangle::AfterComplete() {
    if (Completed() && PointCount() >= 3) {
        // The finished shape becomes the reference for Resize, and its fill the state that Ctrl on
        // a handle inverts; the corners keep whatever order they have.
        FOrigRect = TFloatRect::FromPoints(Point(0), Point(2));
        FInvertFilled = FFilled;
    }
    return TGraphicObj::AfterComplete();
}

void TGORectangle::Resize(TFloatPoint AN) {
    const int k = ResizeKnot();
    if (PointCount() < 4 || k < 0 || k > 3) {
        return;
    }
    FFilled = FillWanted();
    const TFloatRect o = FOrigRect;
    const std::vector<TFloatPoint> corners = Corners(o);
    // Offsets are taken from the reference corner, so calls repeated during a drag replace one
    // another instead of adding up.
    const TFloatPoint c = corners[std::size_t(k)];
    const float dx = AN.X - c.X;
    float dy = AN.Y - c.Y;
    // A flat reference rectangle has no proportion to keep.
    if (KeyDown(Qt::ShiftModifier) && o.Width() != 0 && o.Height() != 0) {
        // Shift follows the reference ratio: on 100×50, dx 20 gives dy 10, negated for corners 1
        // and 3 so the corner moves along its diagonal.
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
    // Alt moves the opposite edges the other way by the same amounts, holding the centre.
    if (alt) {
        (leftSide ? right : left) -= dx;
        (topSide ? bottom : top) -= dy;
    }
    PointList().Assign(std::vector<TFloatPoint>{{left, top}, {right, top}, {right, bottom}, {left, bottom}});
}

void TGORectangle::TranslateCursor(TFloatPoint ACursor) {
    // The centre is shifted with the points so a later Alt toggle uses the moved position.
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
    // Unfilled, only a band of HitTolerance either side of the outline hits; filled, the whole
    // inflated box does.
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
    // While four points exist and the shape is not completed, the reference rectangle is framed as
    // well.
    if (PointCount() == 4 && !Completed()) {
        DrawSelectionRect(painter, FOrigRect.ToQt());
    }
}

void TGORectangle::PaintFrameShape(QPainter& APainter, int) {
    // The frame is drawn as an outline only.
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRect(ShapeRect().ToQt());
}

// ---- TGOEllipse ----

TFloatRect TGOEllipse::EllipseRect() const {
    if (PointCount() < 4) {
        return ShapeRect();
    }
    // AxisEnds stores left, right, top, bottom; when points 0 and 1 are level they are read as the
    // horizontal axis, and otherwise points 3, 0, 2 and 1 give left, top, right and bottom.
    if (Point(0).Y == Point(1).Y) {
        return TFloatRect{Point(0).X, Point(2).Y, Point(1).X, Point(3).Y}.Normalized();
    }
    return TFloatRect{Point(3).X, Point(0).Y, Point(2).X, Point(1).Y}.Normalized();
}

namespace {

std::vector<TFloatPoint> AxisEnds(float AL, float AT, float AR, float AB) {
    // Midpoints are rounded so the handles sit on pixels: the box 0, 0, 10, 6 gives (0, 3), (10,
    // 3), (5, 0) and (5, 6).
    const float my = float(RoundAway((AT + AB) / 2));
    const float mx = float(RoundAway((AL + AR) / 2));
    return {TFloatPoint{AL, my}.Rounded(), TFloatPoint{AR, my}.Rounded(), TFloatPoint{mx, AT}.Rounded(),
            TFloatPoint{mx, AB}.Rounded()};
}

} // namespace

void TGOEllipse::AddPoint(TFloatPoint APoint) {
    if (Completed()) {
        return;
    }
    // The second press replaces the rectangle's corner step with the four axis ends and completes
    // here.
    if (PointCount() == 1) {
        const TFloatRect r = TFloatRect::FromPoints(Point(0), LastPoint());
        PointList().Assign(AxisEnds(r.Left, r.Top, r.Right, r.Bottom));
        SetLastPoint(APoint.Rounded());
        SetCompleted(true);
        RaiseComplete();
        return;
    }
    // The first press goes through the rectangle's anchor and key rules.
    TGORectangle::AddPoint(APoint);
}

bool TGOEllipse::AfterComplete() {
    if (Completed() && PointCount() >= 4) {
        // The reference box is read from the axis ends, not from corners.
        FOrigRect = EllipseRect();
        FInvertFilled = FFilled;
    }
    return TGraphicObj::AfterComplete();
}

void TGOEllipse::Resize(TFloatPoint AN) {
    const int k = ResizeKnot();
    if (PointCount() < 4 || k < 0 || k > 3) {
        return;
    }
    FFilled = FillWanted();
    // Unlike the rectangle, this starts from the current box, so each call puts the grabbed end at
    // the cursor; handles 0 to 3 are left, right, top and bottom.
    const TFloatRect e = EllipseRect();
    float l = e.Left, t = e.Top, r = e.Right, b = e.Bottom;
    const float w = e.Width();
    const float h = e.Height();
    const bool shift = KeyDown(Qt::ShiftModifier);
    const bool alt = KeyDown(Qt::AltModifier);
    const bool horizontal = k == 0 || k == 1;
    // Movement along the handle's axis, signed so that positive grows the shape.
    float d = 0;
    // Example: the left end dragged from 20 to 10 gives d = 10.
    switch (k) {
    case 0:
        d = l - AN.X;
        l = AN.X;
        break;
    case 1:
        d = AN.X - r;
        r = AN.X;
        break;
    case 2:
        d = t - AN.Y;
        t = AN.Y;
        break;
    default:
        d = AN.Y - b;
        b = AN.Y;
        break;
    }
    // Alt moves the opposite end outward by d too: the left end dragged from 20 to 10 also moves
    // the right end out by 10.
    if (alt) {
        (k == 0 ? r : k == 1 ? l : k == 2 ? b : t) += (k == 0 || k == 2) ? d : -d;
    }
    // A flat ellipse has no proportion to keep.
    if (shift && w != 0 && h != 0) {
        // Shift grows the other axis in proportion: 100 wide, 50 high and d 20 give 10 more at the
        // bottom, and at the top as well with Alt.
        const float other = float(RoundAway(horizontal ? d * h / w : d * w / h));
        if (horizontal) {
            b += other;
            if (alt) {
                t -= other;
            }
        } else {
            r += other;
            if (alt) {
                l -= other;
            }
        }
    }
    // The handles are rebuilt as axis ends, so EllipseRect reads them the horizontal way again.
    PointList().Assign(AxisEnds(l, t, r, b));
}

bool TGOEllipse::ContainsPoint(const QPointF& AClient) const {
    if (PointCount() < 4) {
        return false;
    }
    const TFloatPoint p = ClientToBitmap(AClient, true);
    const float t = float(HitTolerance());
    const TFloatRect r = EllipseRect();
    // Hits lie in the ring between the ellipse inflated and deflated by HitTolerance.
    if (!InEllipse(r.Inflated(t, t), p)) {
        return false;
    }
    if (FFilled) {
        return true;
    }
    const TFloatRect inner = r.Inflated(-t, -t);
    // Thinner than the band: no hole.
    if (inner.Width() <= 0 || inner.Height() <= 0) {
        return true;
    }
    return !InEllipse(inner, p);
}

void TGOEllipse::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    if (!FFilled) {
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(EllipseRect().ToQt());
    // While four points exist and the shape is not completed, the reference box is framed beside
    // it.
    if (PointCount() == 4 && !Completed()) {
        DrawSelectionRect(painter, FOrigRect.ToQt());
    }
}

void TGOEllipse::PaintFrameShape(QPainter& APainter, int) {
    // Only a completed ellipse shows a frame, and only as an outline.
    if (Completed()) {
        APainter.setBrush(Qt::NoBrush);
        APainter.drawEllipse(EllipseRect().ToQt());
    }
}

// ---- TGOBlur ----

bool TGOBlur::ContainsPoint(const QPointF& AClient) const {
    // The whole rectangle hits, not just a band, since the blur covers its inside.
    return PointCount() >= 4 && BoundsRect().Contains(ClientToBitmap(AClient, true));
}

QRect TGOBlur::BlurRect() const {
    const TFloatRect r = ShapeRect();
    const int left = RoundAway(r.Left);
    const int top = RoundAway(r.Top);
    // The width and height come from the rounded edges, so the area covers the same pixels the
    // rounded edges bound.
    return QRect(left, top, RoundAway(r.Right) - left, RoundAway(r.Bottom) - top);
}

void TGOBlur::DoPaint(QImage& ABitmap) {
    // Until it is completed with four points, the blur shows only its frame and changes no pixels.
    if (!Completed() || PointCount() < 4) {
        QPainter painter(&ABitmap);
        DrawSelectionRect(painter, ShapeRect().ToQt());
        return;
    }
    // Only the part on the picture is read and replaced; a blur moved off the picture paints nothing.
    const QRect area = BlurRect().intersected(ABitmap.rect());
    const double s = ScreenScale();
    // Two passes run in place over the same area, with amount 1.5 and then 0.6, each turned into a
    // sigma by BlurSigma with the screen scale.
    for (const double amount : {1.5, 0.6}) {
        const double sigma = BlurSigma(amount, s);
        GaussianBlur(ABitmap, area, sigma, BlurRadius(sigma));
    }
}

void TGOBlur::PaintFrameShape(QPainter& APainter, int APass) {
    if (APass == 0 && Completed()) {
        APainter.setBrush(Qt::NoBrush);
        // The frame starts two pixels above and left of point 0.
        APainter.drawRect(TFloatRect::FromPoints(Point(0) - TFloatPoint{2, 2}, Point(2)).ToQt());
    }
}

// ---- TGOCrop ----

void TGOCrop::DoPaint(QImage& ABitmap) {
    const TFloatRect r = ShapeRect();
    const double w = ABitmap.width();
    const double h = ABitmap.height();
    QPainter painter(&ABitmap);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.5);
    const QColor black(0, 0, 0);
    // Top and bottom strips span the full width and the side strips only lie between Top and
    // Bottom, so the strips never overlap and each dimmed pixel gets one layer.
    painter.fillRect(QRectF(QPointF(0, 0), QPointF(w, r.Top)), black);
    painter.fillRect(QRectF(QPointF(0, r.Top), QPointF(r.Left, r.Bottom)), black);
    painter.fillRect(QRectF(QPointF(r.Right, r.Top), QPointF(w, r.Bottom)), black);
    painter.fillRect(QRectF(QPointF(0, r.Bottom), QPointF(w, h)), black);
    painter.setOpacity(1);
    // Black 4-on-4 dashes over a solid white line give a mark that shows on light and dark
    // pictures.
    QPen dash(Qt::black, 1, Qt::CustomDashLine, Qt::FlatCap);
    dash.setDashPattern({4, 4});
    // Truncating and adding 0.5 centres each 1-pixel line on a single row: Top 10.7 draws at 10.5,
    // covering row 10.
    for (const double y : {std::trunc(r.Top), std::trunc(r.Bottom)}) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(QLineF(0, y + 0.5, w, y + 0.5));
        painter.setPen(dash);
        painter.drawLine(QLineF(0, y + 0.5, w, y + 0.5));
    }
    // The side lines are placed in the same way and run the full height of the bitmap.
    for (const double x : {std::trunc(r.Left), std::trunc(r.Right)}) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(QLineF(x + 0.5, 0, x + 0.5, h));
        painter.setPen(dash);
        painter.drawLine(QLineF(x + 0.5, 0, x + 0.5, h));
    }
}

} // namespace pxh
