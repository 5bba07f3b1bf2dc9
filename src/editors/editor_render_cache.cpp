// The editor's working copy: the base layer, the drag layer and the partial and incremental repaints.
#include "editors/editor_render_cache.h"

#include <QRectF>
#include <algorithm>
#include <cstring>

namespace pxh {

namespace {

// Copies AArea (inside both) of one picture into another of the same size and 32-bit format.
void CopyArea(QImage& ADest, const QImage& ASource, const QRect& AArea) {
    const std::size_t rowBytes = std::size_t(AArea.width()) * 4;
    for (int y = AArea.top(); y <= AArea.bottom(); ++y) {
        std::memcpy(ADest.scanLine(y) + std::size_t(AArea.left()) * 4,
                    ASource.constScanLine(y) + std::size_t(AArea.left()) * 4, rowBytes);
    }
}

} // namespace

const QImage& TEditorRenderCache::BaseLayer(const QImage& APicture, const TGraphicObjectList& AList) {
    if (!FBaseValid) {
        FBaseLayer = RenderBaseLayer(APicture, AList);
        FBaseValid = true;
    }
    return FBaseLayer;
}

QRect TEditorRenderCache::PaintArea(double AScale, const TGraphicObj& AObject) {
    // Room for line widths, heads, shadows and handles around what the object covers.
    const int margin = RoundAway(96 * std::max(1.0, AScale));
    const TFloatRect b = AObject.CoveredRect();
    return QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom))
        .toAlignedRect()
        .adjusted(-margin, -margin, margin, margin);
}

void TEditorRenderCache::Render(const QImage& APicture, const TGraphicObjectList& AList,
                                const TRenderDecorations& ADecorations, const QRect& AArea,
                                const TFrame& AFrame) {
    BaseLayer(APicture, AList);
    // A dragged object repaints over a layer of everything below it, kept for the whole drag. A blur
    // changes the layer under it, so it is drawn in full.
    const TGraphicObj* dragged = AFrame.Dragged;
    const int draggedIndex = dragged != nullptr ? AList.IndexOf(dragged) : -1;
    const int below = dragged == nullptr ? -1 : draggedIndex >= 0 ? draggedIndex : AList.Count();
    // A paint needs only the area it shows; objects that cannot reach into it are left out. The rest of the
    // working copy is then stale, which nothing shows.
    const QRect whole = FBaseLayer.rect();
    const QRect area = AArea.isNull() ? whole : AArea.intersected(whole);
    const bool partial = area != whole && FMemoryBitmap.size() == whole.size() &&
                         FMemoryBitmap.format() == FBaseLayer.format();
    if (dragged == nullptr || dragged->PaintsIntoBase()) {
        FDragLayer = QImage();
        FDragScratch = QImage();
        FDragLayerFor = nullptr;
        if (!partial) {
            // Into the buffer of the last paint when it fits: a fresh one costs its page faults each time.
            if (FMemoryBitmap.size() == whole.size() && FMemoryBitmap.format() == FBaseLayer.format()) {
                CopyArea(FMemoryBitmap, FBaseLayer, whole);
            } else {
                FMemoryBitmap = FBaseLayer.copy();
            }
            RenderOverBase(FMemoryBitmap, AList, ADecorations);
            return;
        }
        CopyArea(FMemoryBitmap, FBaseLayer, area);
        for (const TGraphicObjPtr& object : AList.Items()) {
            if (!object->PaintsIntoBase() && PaintArea(AFrame.Scale, *object).intersects(area)) {
                PaintListedObject(*object, FMemoryBitmap, true);
            }
        }
        PaintDecorations(FMemoryBitmap, AList, ADecorations);
        return;
    }
    bool fresh = false;
    if (FDragLayerFor != dragged || FDragLayerCount != AList.Count() || FDragLayer.isNull()) {
        fresh = true;
        FDragLayer = FBaseLayer.copy();
        PaintObjectRange(FDragLayer, AList, 0, below, true);
        FDragLayerFor = dragged;
        FDragLayerCount = AList.Count();
    }
    const QRect current = draggedIndex >= 0 ? PaintArea(AFrame.Scale, *dragged) : QRect();
    if (!fresh && draggedIndex < 0 && partial) {
        // An object being drawn lies above everything: the layer under it, then the object.
        CopyArea(FMemoryBitmap, FDragLayer, area);
        PaintDecorations(FMemoryBitmap, AList, ADecorations);
        return;
    }
    const bool incremental = !fresh && draggedIndex >= 0 && AFrame.DraggedSelected &&
                             FMemoryBitmap.size() == FDragLayer.size() && !FDragPrevRect.isNull();
    if (!incremental) {
        FMemoryBitmap = FDragLayer.copy();
        PaintObjectRange(FMemoryBitmap, AList, below, AList.Count(), true);
        PaintDecorations(FMemoryBitmap, AList, ADecorations);
        FDragPrevRect = current;
        return;
    }
    // Only the old and new area changes. It is rebuilt on a scratch copy: the layer below, then the dragged
    // object and every object above that reaches into the area, painted whole; only the area is taken over,
    // so what those objects paint outside it does not matter.
    const QRect changed = FDragPrevRect.united(current).intersected(FMemoryBitmap.rect());
    if (FDragScratch.size() != FDragLayer.size() || FDragScratch.format() != FDragLayer.format()) {
        FDragScratch = QImage(FDragLayer.size(), FDragLayer.format());
    }
    CopyArea(FDragScratch, FDragLayer, changed);
    for (int i = draggedIndex; i < AList.Count(); ++i) {
        TGraphicObj& object = *AList.At(i);
        if (!object.PaintsIntoBase() &&
            (i == draggedIndex || PaintArea(AFrame.Scale, object).intersects(changed))) {
            PaintListedObject(object, FDragScratch, true);
        }
    }
    CopyArea(FMemoryBitmap, FDragScratch, changed);
    PaintDecorations(FMemoryBitmap, AList, ADecorations);
    FDragPrevRect = current;
}

} // namespace pxh
