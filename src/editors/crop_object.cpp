// The crop frame: the shade outside it and the area it cuts out.
#include "editors/crop_object.h"

#include <QPainter>
#include <QPen>

namespace pxh {

// Shades the four bands outside ShapeRect at half opacity. The top and bottom bands span the full
// width, while the left and right bands span only from Top to Bottom, so no pixel is darkened
// twice.
void TGOCrop::DoPaint(QImage& ABitmap) {
    const TFloatRect r = ShapeRect();
    const double w = ABitmap.width();
    const double h = ABitmap.height();
    QPainter painter(&ABitmap);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.5);
    const QColor black(0, 0, 0);
    painter.fillRect(QRectF(QPointF(0, 0), QPointF(w, r.Top)), black);
    painter.fillRect(QRectF(QPointF(0, r.Top), QPointF(r.Left, r.Bottom)), black);
    painter.fillRect(QRectF(QPointF(r.Right, r.Top), QPointF(w, r.Bottom)), black);
    painter.fillRect(QRectF(QPointF(0, r.Bottom), QPointF(w, h)), black);
    painter.setOpacity(1);
    QPen dash(Qt::black, 1, Qt::CustomDashLine, Qt::FlatCap);
    dash.setDashPattern({4, 4});
    // Each guide is drawn twice, first as a solid white line and then as black 4-on, 4-off dashes,
    // so it shows as black and white on any picture. The coordinate is truncated and moved by 0.5
    // so that the 1-pixel pen covers exactly one pixel row rather than spreading over two.
    for (const double y : {std::trunc(r.Top), std::trunc(r.Bottom)}) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(QLineF(0, y + 0.5, w, y + 0.5));
        painter.setPen(dash);
        painter.drawLine(QLineF(0, y + 0.5, w, y + 0.5));
    }
    for (const double x : {std::trunc(r.Left), std::trunc(r.Right)}) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(QLineF(x + 0.5, 0, x + 0.5, h));
        painter.setPen(dash);
        painter.drawLine(QLineF(x + 0.5, 0, x + 0.5, h));
    }
}

QRect TGOCrop::CropArea(QSize AImage) const {
    // Without points there is no frame yet, so the area is empty.
    if (PointCount() == 0) {
        return {};
    }
    const TFloatRect r = ShapeRect();
    return CropFrameArea({r.Left, r.Top}, {r.Right, r.Bottom}, AImage);
}

QRect CropFrameArea(TFloatPoint AStart, TFloatPoint AEnd, QSize AImage) {
    // Only the release point is clamped, to [0, width] and [0, height]; the start is used as it
    // is.
    const TFloatPoint b{std::clamp(AEnd.X, 0.0f, float(AImage.width())),
                        std::clamp(AEnd.Y, 0.0f, float(AImage.height()))};
    // Right and bottom are one less than the larger coordinate because QRect corners are
    // inclusive. For example, start (10,20) and end (50,60) give left 10, top 20, right 49, bottom
    // 59, a 40 by 40 area.
    const QRect r(QPoint(int(std::min(AStart.X, b.X)), int(std::min(AStart.Y, b.Y))),
                  QPoint(int(std::max(AStart.X, b.X)) - 1, int(std::max(AStart.Y, b.Y)) - 1));
    if (r.width() > 0 && r.height() > 0 && AStart.X != b.X && AStart.Y != b.Y) {
        return r;
    }
    return {};
}

} // namespace pxh
