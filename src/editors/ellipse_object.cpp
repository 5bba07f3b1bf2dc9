// The ellipse: drawing, resizing, hit testing and painting.
#include "editors/ellipse_object.h"

#include <QPainter>
#include <QPen>

namespace pxh {

TFloatRect TGOEllipse::EllipseRect() const {
    if (PointCount() < 4) {
        return ShapeRect();
    }
    if (Point(0).Y == Point(1).Y) {
        return TFloatRect{Point(0).X, Point(2).Y, Point(1).X, Point(3).Y}.Normalized();
    }
    return TFloatRect{Point(3).X, Point(0).Y, Point(2).X, Point(1).Y}.Normalized();
}

namespace {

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
    return dx * dx / (a * a) + dy * dy / (b * b) <= 1.0;
}

std::vector<TFloatPoint> AxisEnds(float AL, float AT, float AR, float AB) {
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
    if (PointCount() == 1) {
        const TFloatRect r = TFloatRect::FromPoints(Point(0), LastPoint());
        PointList().Assign(AxisEnds(r.Left, r.Top, r.Right, r.Bottom));
        SetLastPoint(APoint.Rounded());
        SetCompleted(true);
        RaiseComplete();
        return;
    }
    TGORectangle::AddPoint(APoint);
}

bool TGOEllipse::AfterComplete() {
    if (Completed() && PointCount() >= 4) {
        FOrigRect = EllipseRect();
        FInvertFilled = FFilled;
        // Handles in their places again (left, right, top, bottom) after one was dragged past its opposite.
        PointList().Assign(AxisEnds(FOrigRect.Left, FOrigRect.Top, FOrigRect.Right, FOrigRect.Bottom));
    }
    return TGraphicObj::AfterComplete();
}

void TGOEllipse::Resize(TFloatPoint AN) {
    const int k = ResizeKnot();
    if (PointCount() < 4 || k < 0 || k > 3) {
        return;
    }
    FFilled = FillWanted();
    // From the shape the drag started with: a resize never builds on its own rounding, and the proportion
    // Shift keeps is the original one however slowly the pointer moves.
    const TFloatRect e = FOrigRect;
    float l = e.Left, t = e.Top, r = e.Right, b = e.Bottom;
    const float w = e.Width();
    const float h = e.Height();
    const bool shift = KeyDown(Qt::ShiftModifier);
    const bool alt = KeyDown(Qt::AltModifier);
    const bool horizontal = k == 0 || k == 1;
    // Movement along the handle's axis, signed so that positive grows the shape.
    float d = 0;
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
    if (alt) {
        (k == 0 ? r : k == 1 ? l : k == 2 ? b : t) += (k == 0 || k == 2) ? d : -d;
    }
    // A flat ellipse has no proportion to keep.
    if (shift && w != 0 && h != 0) {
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
    PointList().Assign(AxisEnds(l, t, r, b));
}

bool TGOEllipse::ContainsPoint(const QPointF& AClient) const {
    if (PointCount() < 4) {
        return false;
    }
    const TFloatPoint p = ClientToBitmap(AClient, true);
    const float t = float(HitTolerance());
    const TFloatRect r = EllipseRect();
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
    if (PointCount() == 4 && !Completed()) {
        DrawSelectionRect(painter, FOrigRect.ToQt());
    }
}

void TGOEllipse::PaintFrameShape(QPainter& APainter, int) {
    if (Completed()) {
        APainter.setBrush(Qt::NoBrush);
        APainter.drawEllipse(EllipseRect().ToQt());
    }
}

} // namespace pxh
