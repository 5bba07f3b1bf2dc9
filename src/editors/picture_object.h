// The pasted picture: an image placed over the edited one.
#pragma once

#include "editors/graphic_obj.h"

namespace pxh {

class TGOImage : public TGraphicObj {
public:
    using TGraphicObj::TGraphicObj;
    // A single point, the top-left corner, is all a picture needs; AddPoint completes on it.
    int PointsNeeded() const override { return 1; }
    TGraphic GraphicType() const override { return gtImage; }
    void AddPoint(TFloatPoint APoint) override;
    void DoComplete() override;
    TFloatRect GetBoundsRect() const override;
    bool ContainsPoint(const QPointF& AClient) const override;
    int PtNearKnot(const QPointF&) const override { return -1; }
    void PaintKnots(QImage&) override {}
    void Assign(const TGraphicObj& ASource) override;
    std::size_t ApproxBytes() const override;

    const QImage& Image() const { return FImage; }
    // The bounds follow the new picture's size from the next GetBoundsRect.
    void SetImage(const QImage& AImage) { FImage = AImage; }

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;

private:
    // The pasted pixels; their size sets the bounds and their bytes count in ApproxBytes.
    QImage FImage;
};

} // namespace pxh
