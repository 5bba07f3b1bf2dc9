// The one render of an annotated picture, shared by the screen and every output.
#pragma once

#include "editors/graphic_obj.h"

#include <QImage>
#include <QPointF>

namespace pxh {

// What only the screen shows. An output render passes none of it.
struct TRenderDecorations {
    // Selection outlines drawn by the objects themselves and the selected object's handles.
    bool Selection = false;
    // An object being drawn, not yet in the list.
    TGraphicObj* InProgress = nullptr;
    TGraphicObj* Hover = nullptr;
    // The crop guide through this image position, when set.
    bool CrossHair = false;
    TFloatPoint CrossHairAt;
};

// Image + every blur, each painted on the result of the ones before.
QImage RenderBaseLayer(const QImage& AImage, const TGraphicObjectList& AList);
// The other objects in list order over ABase, then the decorations. Objects are left as they were: a
// render without decorations hides selection outlines without going through the objects' setters.
void RenderOverBase(QImage& ABase, const TGraphicObjectList& AList, const TRenderDecorations& ADecorations);
// One object, with its selection outline only when AShowSelection.
void PaintListedObject(TGraphicObj& AObject, QImage& ABitmap, bool AShowSelection);
// The non-blur objects with list index in [AFrom, ATo), in list order.
void PaintObjectRange(QImage& ABitmap, const TGraphicObjectList& AList, int AFrom, int ATo,
                      bool AShowSelection);
// Everything RenderOverBase adds after the objects.
void PaintDecorations(QImage& ABitmap, const TGraphicObjectList& AList,
                      const TRenderDecorations& ADecorations);
// Both steps; the result is Format_ARGB32_Premultiplied.
QImage RenderScene(const QImage& AImage, const TGraphicObjectList& AList,
                   const TRenderDecorations& ADecorations = {});

} // namespace pxh
