// Hit testing, z-order steps and duplicate placement over the editor's object list.
#include "editors/editor_arrangement.h"

namespace pxh {

// The first pass finds the topmost selected object and the handle under AClient, if any. The
// second pass walks from the top of the z-order down.
std::pair<int, int> HitTestObjects(const TGraphicObjectList& AList, const QPointF& AClient, bool ABodies) {
    int selectedIndex = -1;
    int selectedKnot = -1;
    for (int i = AList.Count() - 1; i >= 0; --i) {
        if (AList.At(i)->Selected()) {
            selectedIndex = i;
            selectedKnot = AList.At(i)->PtNearKnot(AClient);
            break;
        }
    }
    for (int i = AList.Count() - 1; i >= 0; --i) {
        TGraphicObj& object = *AList.At(i);
        const int knot = object.Selected() ? object.PtNearKnot(AClient) : -1;
        if (knot >= 0) {
            return {i, knot};
        }
        if (ABodies && object.ContainsPoint(AClient)) {
            // A body above the selected object would cover it, yet a handle of the selected object
            // under the pointer still wins.
            if (selectedKnot >= 0) {
                return {selectedIndex, selectedKnot};
            }
            return {i, -1};
        }
    }
    return {-1, -1};
}

bool MoveInZOrder(TGraphicObjectList& AList, const TGraphicObj* AObject, int ASteps) {
    const int index = AList.IndexOf(AObject);
    if (index < 0) {
        return false;
    }
    // A step past either end stops at the end; when that leaves the object in place, nothing moves
    // and the answer is false.
    const int to = std::clamp(index + ASteps, 0, AList.Count() - 1);
    if (to == index) {
        return false;
    }
    TGraphicObjPtr keep = AList.Extract(AObject);
    AList.Insert(to, keep);
    return true;
}

QPoint DuplicateOffset(const TFloatRect& ABounds, QSize AImage) {
    int dx = 0;
    // Right is preferred over left and down over up. Up is used only when neither sideways shift
    // fits: bounds right 98 in a 100-wide image give dx -5, so dy can't be -5.
    if (ABounds.Right + 5 < AImage.width()) {
        dx = 5;
    } else if (ABounds.Left - 5 >= 0) {
        dx = -5;
    }
    int dy = 0;
    if (ABounds.Bottom + 5 < AImage.height()) {
        dy = 5;
    } else if (dx == 0 && ABounds.Top - 5 >= 0) {
        dy = -5;
    }
    return {dx, dy};
}

} // namespace pxh
