// The pasted picture.
#include "editors/picture_object.h"

#include <QPainter>

namespace pxh {

void TGOImage::AddPoint(TFloatPoint APoint) {
    // Only the first point is kept, as the picture's top-left corner; every call completes the
    // object.
    if (PointCount() == 0) {
        PointList().Add(APoint);
        TGraphicObj::SetLastPoint(APoint);
    }
    SetCompleted(true);
}

void TGOImage::DoComplete() {
    SetCompleted(true);
    RaiseComplete();
}

TFloatRect TGOImage::GetBoundsRect() const {
    if (PointCount() == 0) {
        return TGraphicObj::GetBoundsRect();
    }
    const TFloatPoint p = Point(0);
    // The bounds begin one pixel above and left of the corner: a 100×50 picture at (10, 20) gives
    // (9, 19) to (110, 70).
    return {p.X - 1, p.Y - 1, p.X + float(FImage.width()), p.Y + float(FImage.height())};
}

bool TGOImage::ContainsPoint(const QPointF& AClient) const {
    return PointCount() > 0 && BoundsRect().Contains(ClientToBitmap(AClient, true));
}

void TGOImage::Assign(const TGraphicObj& ASource) {
    TGraphicObj::Assign(ASource);
    // The picture is copied only when the source is itself a picture object; from other kinds only
    // the base state is taken.
    if (const auto* image = dynamic_cast<const TGOImage*>(&ASource)) {
        FImage = image->FImage;
    }
}

std::size_t TGOImage::ApproxBytes() const {
    return TGraphicObj::ApproxBytes() + std::size_t(FImage.sizeInBytes());
}

void TGOImage::DoPaint(QImage& ABitmap) {
    if (FImage.isNull()) {
        return;
    }
    QPainter painter(&ABitmap);
    // Smoothing is off, so pixels are placed without filtering.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The whole picture, last row and column included, opaque.
    painter.drawImage(Point(0).ToQt(), FImage.convertToFormat(QImage::Format_RGB32));
    // When selected, the frame is painted here onto the bitmap; PaintFrameShape draws it only when
    // not selected.
    if (Selected()) {
        DrawSelectionRect(painter, BoundsRect().ToQt());
    }
}

void TGOImage::PaintFrameShape(QPainter& APainter, int) {
    if (!Selected()) {
        DrawSelectionRect(APainter, BoundsRect().ToQt());
    }
}

} // namespace pxh
