// A stand-in for the editor that owns annotations: zoom, scale, tool values and scripted modifier keys.
#pragma once

#include "editors/graphic_obj.h"

#include <algorithm>
#include <cmath>

namespace pxh::test {

// Every field is public, so a test sets zoom, scale, tool values or modifiers directly; each
// override only returns its field, and the helpers below drive an object through the same calls an
// editor makes.
class TFakeHost : public IGraphicHost {
public:
    double FZoom = 1.0;
    double FScale = 1.0;
    QRgb FColor = 0xFFD60808;
    int FSize = 2;
    QSize FBitmap{240, 180};
    Qt::KeyboardModifiers FModifiers;

    double Zoom() const override { return FZoom; }
    double ScreenScale() const override { return FScale; }
    QRgb ToolColor() const override { return FColor; }
    int ToolSize() const override { return FSize; }
    QSize BitmapSize() const override { return FBitmap; }
    // Divides by zoom, optionally floors, then clamps to [0, width] and [0, height] inclusive:
    // with zoom 2 and the default 240x180 bitmap, client (500, 7) gives (250, 3.5) and then (240,
    // 3.5).
    TFloatPoint ClientToBitmap(const QPointF& AClient, bool AFloor) const override {
        double x = AClient.x() / FZoom;
        double y = AClient.y() / FZoom;
        if (AFloor) {
            x = std::floor(x);
            y = std::floor(y);
        }
        return {float(std::clamp(x, 0.0, double(FBitmap.width()))),
                float(std::clamp(y, 0.0, double(FBitmap.height())))};
    }
    // Unlike ClientToBitmap, the result is not clamped.
    QPointF BitmapToClient(const TFloatPoint& ABitmap, bool AFloor) const override {
        const double x = ABitmap.X * FZoom;
        const double y = ABitmap.Y * FZoom;
        return AFloor ? QPointF(std::floor(x), std::floor(y)) : QPointF(x, y);
    }
    Qt::KeyboardModifiers InputModifiers() const override { return FModifiers; }

    // Clamps to the last pixel, one less than ClientToBitmap allows: (300, -4) becomes (239, 0) on
    // the default bitmap.
    TFloatPoint Clamp(TFloatPoint AP) const {
        return {std::clamp(AP.X, 0.0f, float(FBitmap.width() - 1)),
                std::clamp(AP.Y, 0.0f, float(FBitmap.height() - 1))};
    }

    // The editor's creation protocol: press, moves (clamped), release; answers how often completion was
    // raised.
    int Draw(TGraphicObj& AObject, TFloatPoint APress, std::vector<TFloatPoint> AMoves,
             TFloatPoint ARelease) {
        int completions = 0;
        // The lambda holds a reference to the local counter, so the handler is cleared before
        // returning; otherwise a later completion would write to a dead stack slot.
        AObject.OnComplete = [&](TGraphicObj&) { ++completions; };
        AObject.AddPoint(APress);
        // The release point is also fed as a last move, so the object's last point reaches the
        // release position before it is finished.
        AMoves.push_back(ARelease);
        for (const TFloatPoint& p : AMoves) {
            AObject.SetLastPoint(Clamp(p));
        }
        const TGraphic kind = AObject.GraphicType();
        // Pen and marker are finished through the flag, and the count is raised here directly;
        // images finish through DoComplete, and every other kind gets its release as a further
        // point.
        if (kind == gtPen || kind == gtMarker) {
            AObject.SetCompleted(true);
            ++completions;
        } else if (kind == gtImage) {
            AObject.DoComplete();
        } else {
            AObject.AddPoint(Clamp(ARelease));
        }
        AObject.AfterComplete();
        AObject.OnComplete = nullptr;
        return completions;
    }
    // A move as the editor drives it: press on the object, drag, release.
    static void Move(TGraphicObj& AObject, TFloatPoint AFrom, TFloatPoint ATo) {
        // The object stays uncompleted between the press and the release, as during a drag; the
        // target is not clamped here, unlike in Resize.
        AObject.SetMovePoint(AFrom);
        AObject.SetCompleted(false);
        AObject.TranslateCursor(ATo);
        AObject.DoComplete();
        AObject.AfterComplete();
    }
    // A resize: press on handle AKnot, drag to ATo, release.
    void Resize(TGraphicObj& AObject, int AKnot, TFloatPoint ATo) {
        AObject.SetResizeKnot(AKnot);
        AObject.SetCompleted(false);
        AObject.Resize(Clamp(ATo));
        AObject.DoComplete();
        AObject.AfterComplete();
        // The knot is set back to -1 after the release.
        AObject.SetResizeKnot(-1);
    }
};

} // namespace pxh::test
