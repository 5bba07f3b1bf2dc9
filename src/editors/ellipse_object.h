// The ellipse, inscribed in the frame drawn.
#pragma once

#include "editors/rectangle_object.h"

namespace pxh {

class TGOEllipse : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphic GraphicType() const override { return gtEllipse; }
    void AddPoint(TFloatPoint APoint) override;
    bool AfterComplete() override;
    void Resize(TFloatPoint ANewPoint) override;
    bool ContainsPoint(const QPointF& AClient) const override;
    // The rectangle the ellipse is inscribed in.
    TFloatRect EllipseRect() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
};

} // namespace pxh
