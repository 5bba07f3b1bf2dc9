// Where objects lie and how they are arranged: hit testing through the z-order, moving one step up or down
// it, and where a duplicate goes.
#pragma once

#include "editors/graphic_obj.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <utility>

namespace pxh {

// (index, handle) of the object under a client position, or (-1, -1). The topmost object wins; a handle of
// the selected object wins over bodies. Bodies are hit only when ABodies (a handle always is).
std::pair<int, int> HitTestObjects(const TGraphicObjectList& AList, const QPointF& AClient, bool ABodies);
// Moves AObject ASteps up (positive) or down the z-order, within the list; answers whether it moved.
bool MoveInZOrder(TGraphicObjectList& AList, const TGraphicObj* AObject, int ASteps);
// How far a duplicate goes from its original with bounds ABounds: 5 pixels right and down where the image
// has room, else left or up, else not at all.
QPoint DuplicateOffset(const TFloatRect& ABounds, QSize AImage);

} // namespace pxh
