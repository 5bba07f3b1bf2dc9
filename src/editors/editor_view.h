// The image editor's geometry: zoom, display scale, scroll state, centring and coordinate conversion.
#pragma once

#include "editors/graphic_obj.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <algorithm>

namespace pxh {

struct TScroll {
    int Min = 0;
    int Max = 0;
    int Current = 0;
};

enum class TFitMode : std::uint8_t { Best, Width, Height };

// The zoom ladder of the stepping keys, wheel and pinch; z is the user-facing zoom.
double ZoomIncRange(double AZoom);
double ZoomDecRange(double AZoom);

// Turns a pinch into ladder steps: one step in for every 10 % the fingers spread, one out for every 10 % they
// close. A touchpad reports many small scale changes per gesture; a step per event would race through the
// ladder.
class TPinchSteps {
public:
    static constexpr double StepFactor = 1.1;
    void Begin() { FScale = 1.0; }
    // AFactor is the scale change since the last event (1.02: 2 % wider); answers the steps, > 0 zooms in.
    int Feed(double AFactor);

private:
    double FScale = 1.0;
};

// Widget-free state of the editor's view. Client coordinates are logical pixels; FZoom is device pixels per
// image pixel, so the image is shown at FZoom / Scale logical pixels per image pixel.
class TEditorView {
public:
    // The widest limits; a host may narrow them.
    static constexpr double ZoomMin = 0.1;
    static constexpr double ZoomMax = 10.0;

    QSize BitmapSize() const { return FBitmap; }
    QSize ClientSize() const { return FClient; }
    double Scale() const { return FScale; }
    bool DPIScale() const { return FDPIScale; }
    double RawZoom() const { return FZoom; }
    QPoint TopLeft() const { return FTopLeft; }
    const TScroll& HScroll() const { return FHScroll; }
    const TScroll& VScroll() const { return FVScroll; }
    int ZoomIncrement() const { return FZoomIncrement; }
    void SetZoomIncrement(int AValue) { FZoomIncrement = std::clamp(AValue, 0, 100); }

    // Each keeps the scroll position valid for the new geometry.
    void SetBitmapSize(QSize AValue);
    void SetClientSize(QSize AValue);
    void SetScale(double AValue);
    void SetDPIScale(bool AValue);

    // The user-facing zoom: 1 is one image pixel per logical pixel with DPIScale, per device pixel without.
    double Zoom() const { return FDPIScale ? FZoom / FScale : FZoom; }
    double ZoomLow() const { return FZoomLow; }
    double ZoomHigh() const { return FZoomHigh; }
    // Each accepts only a value inside [ZoomMin, ZoomMax] that keeps low <= high, then re-clamps the zoom;
    // answers whether the value was taken.
    bool SetZoomLow(double AValue);
    bool SetZoomHigh(double AValue);

    // Clamped to the limits; the image point at the control's centre stays there.
    void SetZoom(double AZoom) { SetZoomAt(AZoom, QPointF(FClient.width() / 2.0, FClient.height() / 2.0)); }
    // Clamped to the limits; the image point under the client position AAnchor stays under it, as far as
    // the scroll range allows.
    void SetZoomAt(double AZoom, const QPointF& AAnchor);
    void ZoomInc() { SetZoom(Zoom() + FZoomIncrement / 100.0); }
    void ZoomDec() { SetZoom(Zoom() - FZoomIncrement / 100.0); }
    // No change on an empty image or control.
    void Fit(TFitMode AMode);

    // -1 keeps a position; positions are clamped to the range.
    void RecomputeScroll(int AH = -1, int AV = -1);
    // Answers whether a position changed.
    bool ScrollImage(int AH, int AV, bool ADoH, bool ADoV);
    // Panning by a pointer drag from AFrom to ATo, through the clamped scroll; none on an empty control.
    bool Pan(QPoint AFrom, QPoint ATo);

    TFloatPoint ClientToBitmap(const QPointF& AClient, bool AFloor, bool ATrim) const;
    QPointF BitmapToClient(TFloatPoint ABitmap, bool AFloor) const;
    // Whether a client position lies over a pixel of the image.
    bool OverImage(const QPointF& AClient) const;
    // Logical pixels per image pixel on screen.
    double ShownScale() const { return FZoom / FScale; }

private:
    QSize FBitmap;
    QSize FClient{305, 305};
    double FScale = 1.0;
    bool FDPIScale = true;
    double FZoom = 1.0;
    double FZoomLow = ZoomMin;
    double FZoomHigh = ZoomMax;
    int FZoomIncrement = 10;
    QPoint FTopLeft;
    TScroll FHScroll;
    TScroll FVScroll;
};

} // namespace pxh
