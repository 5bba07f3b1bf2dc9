// The one render of an annotated picture: blurs first, then the other objects, then screen decorations.
#include "editors/editor_render.h"

#include <QPainter>
#include <algorithm>

namespace pxh {

namespace {

// Paints with the selection flag cleared when selections are not to be shown; the base setter is used so
// that text boxes keep their caret and text selection.
void PaintObject(TGraphicObj& AObject, QImage& ABitmap, bool AShowSelection) {
    // The flag is restored after the paint, so the object's selection state is the same after the
    // call as before.
    const bool selected = AObject.Selected();
    if (selected && !AShowSelection) {
        AObject.TGraphicObj::SetSelected(false);
        AObject.Paint(ABitmap);
        AObject.TGraphicObj::SetSelected(true);
    } else {
        AObject.Paint(ABitmap);
    }
}

} // namespace

QImage RenderBaseLayer(const QImage& AImage, const TGraphicObjectList& AList) {
    QImage result = AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null picture, or a failed conversion, comes back as it is.
    if (result.isNull()) {
        return result;
    }
    // Equal bit pointers mean the conversion handed back the picture's own shared buffer, which
    // happens when it already has this format.
    if (result.constBits() == AImage.constBits()) {
        // Painting must not write through into the shared picture.
        result.detach();
    }
    for (const TGraphicObjPtr& object : AList.Items()) {
        if (object->PaintsIntoBase()) {
            object->Paint(result);
        }
    }
    return result;
}

void PaintListedObject(TGraphicObj& AObject, QImage& ABitmap, bool AShowSelection) {
    PaintObject(AObject, ABitmap, AShowSelection);
}

void PaintObjectRange(QImage& ABitmap, const TGraphicObjectList& AList, int AFrom, int ATo,
                      bool AShowSelection) {
    // The range is clipped to [0, Count), so an AFrom past the end paints nothing.
    const int end = std::min(ATo, AList.Count());
    for (int i = std::max(0, AFrom); i < end; ++i) {
        TGraphicObj& object = *AList.At(i);
        // Blurs are already in the base layer; painting them again would apply them twice.
        if (!object.PaintsIntoBase()) {
            PaintObject(object, ABitmap, AShowSelection);
        }
    }
}

void PaintDecorations(QImage& ABitmap, const TGraphicObjectList& AList,
                      const TRenderDecorations& ADecorations) {
    // An object being drawn takes the place of the selection handles: only one of the two is
    // shown. Only the first selected object in list order gets handles.
    if (ADecorations.InProgress != nullptr) {
        ADecorations.InProgress->Paint(ABitmap);
    } else if (ADecorations.Selection) {
        for (const TGraphicObjPtr& object : AList.Items()) {
            if (object->Selected()) {
                object->PaintKnots(ABitmap);
                break;
            }
        }
    }
    if (ADecorations.Hover != nullptr) {
        ADecorations.Hover->PaintFrame(ABitmap);
    }
    if (ADecorations.CrossHair) {
        QPainter painter(&ABitmap);
        // Adding 0.5 centres each guide on its pixel. Each call passes a zero-width or zero-height
        // rectangle across the whole image, giving one vertical and one horizontal line.
        const float x = ADecorations.CrossHairAt.X + 0.5f;
        const float y = ADecorations.CrossHairAt.Y + 0.5f;
        DrawSelectionRect(painter, QRectF(QPointF(x, 0), QPointF(x, ABitmap.height())));
        DrawSelectionRect(painter, QRectF(QPointF(0, y), QPointF(ABitmap.width(), y)));
    }
}

void RenderOverBase(QImage& ABase, const TGraphicObjectList& AList, const TRenderDecorations& ADecorations) {
    // A null base, for instance from a failed conversion, is left unpainted.
    if (ABase.isNull()) {
        return;
    }
    // Selection outlines follow the Selection flag, so the default empty decorations of an output
    // render hide them.
    PaintObjectRange(ABase, AList, 0, AList.Count(), ADecorations.Selection);
    PaintDecorations(ABase, AList, ADecorations);
}

QImage RenderScene(const QImage& AImage, const TGraphicObjectList& AList,
                   const TRenderDecorations& ADecorations) {
    QImage result = RenderBaseLayer(AImage, AList);
    RenderOverBase(result, AList, ADecorations);
    return result;
}

} // namespace pxh
