// The crop frame: the area the picture is cut to when the button is released.
#pragma once

#include "editors/rectangle_object.h"

namespace pxh {

class TGOCrop : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphic GraphicType() const override { return gtCrop; }
    bool CropsOnRelease() const override { return true; }
    QRect CropArea(QSize AImage) const override;
    bool UsesAltOnHandles() const override { return false; }

protected:
    void DoPaint(QImage& ABitmap) override;
};

// The area a crop frame from AStart to the release at AEnd cuts out: normalised, the far edge may reach the
// picture's width and height; empty when the frame has no width or height.
QRect CropFrameArea(TFloatPoint AStart, TFloatPoint AEnd, QSize AImage);

} // namespace pxh
