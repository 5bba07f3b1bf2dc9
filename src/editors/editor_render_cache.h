// The editor's working copy and the layers it is rebuilt from, kept between paints so that a paint or a drag
// redraws only what changed.
#pragma once

#include "editors/editor_render.h"

#include <QImage>
#include <QRect>

namespace pxh {

class TEditorRenderCache {
public:
    // What a frame needs beyond the picture and its objects.
    struct TFrame {
        // The object under the pointer's drag or being drawn, if any.
        const TGraphicObj* Dragged = nullptr;
        // The dragged object is the selected one (its handles move with it).
        bool DraggedSelected = false;
        // The display scale, for the margin objects may paint past their bounds.
        double Scale = 1;
    };

    // The picture with every blur painted in, rebuilt when stale.
    const QImage& BaseLayer(const QImage& APicture, const TGraphicObjectList& AList);
    // The picture or a blur changed: the base layer and any drag layer are stale.
    void BaseChanged() {
        FBaseValid = false;
        FDragLayerFor = nullptr;
    }
    // Objects may have changed since the last drag.
    void ForgetDragLayer() { FDragLayerFor = nullptr; }
    // The working copy, decorations included; a render makes only the area it was asked for valid.
    const QImage& WorkingCopy() const { return FMemoryBitmap; }
    void Clear() { FMemoryBitmap = QImage(); }
    // Makes the working copy valid inside AArea (image pixels; null: all of it).
    void Render(const QImage& APicture, const TGraphicObjectList& AList,
                const TRenderDecorations& ADecorations, const QRect& AArea, const TFrame& AFrame);

private:
    // Where an object may paint, in image pixels.
    static QRect PaintArea(double AScale, const TGraphicObj& AObject);

    QImage FMemoryBitmap;
    QImage FBaseLayer;
    bool FBaseValid = false;
    // While an object is dragged: the picture with every object below it, which does not change.
    QImage FDragLayer;
    const TGraphicObj* FDragLayerFor = nullptr;
    int FDragLayerCount = -1;
    // Where a drag frame is rebuilt before its changed area is taken over.
    QImage FDragScratch;
    // The dragged object's painted area in the last frame, in image pixels.
    QRect FDragPrevRect;
};

} // namespace pxh
