// The marker: a translucent freehand band of the highlighter shade.
#pragma once

#include "editors/pen_object.h"

#include <mutex>

namespace pxh {

// The highlighter shade painted for a chosen colour.
QRgb MarkerColor(QRgb AChosen);

class TGOMarker : public TGOPen {
public:
    using TGOPen::TGOPen;
    TGraphic GraphicType() const override { return gtMarker; }
    void AddPoint(TFloatPoint APoint) override;
    TFloatRect GetBoundsRect() const override;
    // 1.0 for opaque black and white, 0.4 otherwise.
    double Opacity() const;

protected:
    bool Accepts(TFloatPoint APoint) const override;
    void PrepareCanvas(QPainter& APainter) const override;
    void DoPaint(QImage& ABitmap) override;

private:
    std::mutex FLock;
};

} // namespace pxh
