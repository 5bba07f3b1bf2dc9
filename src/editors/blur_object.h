// The blurred area: the picture under the frame, blurred.
#pragma once

#include "editors/rectangle_object.h"

namespace pxh {

class TGOBlur : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphic GraphicType() const override { return gtBlur; }
    bool PaintsIntoBase() const override { return true; }
    bool UsesAltOnHandles() const override { return false; }
    bool ContainsPoint(const QPointF& AClient) const override;
    // The whole-pixel area that painting blurs, before clipping to the image.
    QRect BlurRect() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
};

} // namespace pxh
