// The blurred area: what it blurs and how it is painted.
#include "editors/blur_object.h"

#include "editors/gaussian_blur.h"

#include <QPainter>
#include <QPen>

namespace pxh {

bool TGOBlur::ContainsPoint(const QPointF& AClient) const {
    return PointCount() >= 4 && BoundsRect().Contains(ClientToBitmap(AClient, true));
}

QRect TGOBlur::BlurRect() const {
    const TFloatRect r = ShapeRect();
    const int left = RoundAway(r.Left);
    const int top = RoundAway(r.Top);
    return QRect(left, top, RoundAway(r.Right) - left, RoundAway(r.Bottom) - top);
}

void TGOBlur::DoPaint(QImage& ABitmap) {
    if (!Completed() || PointCount() < 4) {
        QPainter painter(&ABitmap);
        DrawSelectionRect(painter, ShapeRect().ToQt());
        return;
    }
    // Only the part on the picture is read and replaced; a blur moved off the picture paints nothing.
    const QRect area = BlurRect().intersected(ABitmap.rect());
    const double s = ScreenScale();
    for (const double amount : {1.5, 0.6}) {
        const double sigma = BlurSigma(amount, s);
        GaussianBlur(ABitmap, area, sigma, BlurRadius(sigma));
    }
}

void TGOBlur::PaintFrameShape(QPainter& APainter, int APass) {
    if (APass == 0 && Completed()) {
        APainter.setBrush(Qt::NoBrush);
        APainter.drawRect(TFloatRect::FromPoints(Point(0) - TFloatPoint{2, 2}, Point(2)).ToQt());
    }
}

} // namespace pxh
