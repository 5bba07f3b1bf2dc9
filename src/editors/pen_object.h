// The freehand pen stroke, the base of the kinds drawn while the button is held.
#pragma once

#include "editors/graphic_obj.h"

#include <QPainterPath>

namespace pxh {

class TGOPen : public TGraphicObj {
public:
    explicit TGOPen(IGraphicHost* AParent);
    int PointsNeeded() const override { return 4096; }
    TGraphic GraphicType() const override { return gtPen; }
    void SetLastPoint(TFloatPoint AValue) override { AddPoint(AValue); }
    void AddPoint(TFloatPoint APoint) override;
    bool AfterComplete() override { return true; }
    bool CompletesOnRelease() const override { return true; }
    void DoComplete() override;
    TFloatRect GetBoundsRect() const override;
    bool ContainsPoint(const QPointF& AClient) const override;
    int PtNearKnot(const QPointF&) const override { return -1; }
    void PaintKnots(QImage&) override {}

protected:
    // Whether a position passes this kind's filter before it is captured.
    virtual bool Accepts(TFloatPoint) const { return true; }
    void PrepareCanvas(QPainter& APainter) const override;
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
    // The stroke's path, rebuilt only after the points changed.
    const QPainterPath& Path() const;

private:
    mutable QPainterPath FPath;
    mutable bool FPathValid = false;
};

} // namespace pxh
