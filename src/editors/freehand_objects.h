// Freehand annotations: the opaque pen stroke and the translucent marker band.
#pragma once

#include "editors/graphic_obj.h"

#include <QPainterPath>
#include <mutex>

namespace pxh {

class TGOPen : public TGraphicObj {
public:
    explicit TGOPen(IGraphicHost* AParent);
    int PointsNeeded() const override { return 4096; }
    TGraphic GraphicType() const override { return gtPen; }
    void SetLastPoint(TFloatPoint AValue) override { AddPoint(AValue); }
    void AddPoint(TFloatPoint APoint) override;
    bool AfterComplete() override { return true; }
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
