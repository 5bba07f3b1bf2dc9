// The kinds by tool value: their class names and how to create one.
#include "editors/balloon_object.h"
#include "editors/counter_objects.h"
#include "editors/freehand_objects.h"
#include "editors/graphic_obj.h"
#include "editors/line_objects.h"
#include "editors/shape_objects.h"
#include "editors/text_objects.h"

#include <stdexcept>

namespace pxh {

// Makes a new object of the kind that draws with the tool AKind, held in a shared pointer so that
// the object list and the history records can refer to the same object; AParent goes to the
// object's constructor.
TGraphicObjPtr CreateGraphicObj(TGraphic AKind, IGraphicHost* AParent) {
    switch (AKind) {
    case gtLine:
        return std::make_shared<TGOLine>(AParent);
    case gtArrow:
        return std::make_shared<TGOArrow>(AParent);
    case gtPen:
        return std::make_shared<TGOPen>(AParent);
    case gtRectangle:
        return std::make_shared<TGORectangle>(AParent);
    case gtEllipse:
        return std::make_shared<TGOEllipse>(AParent);
    case gtTextBalloon:
        return std::make_shared<TGOTextBalloon>(AParent);
    case gtCrop:
        return std::make_shared<TGOCrop>(AParent);
    case gtMarker:
        return std::make_shared<TGOMarker>(AParent);
    case gtBlur:
        return std::make_shared<TGOBlur>(AParent);
    case gtText:
        return std::make_shared<TGOText>(AParent);
    case gtNumber:
        return std::make_shared<TGONumber>(AParent);
    case gtImage:
        return std::make_shared<TGOImage>(AParent);
    // gtNone has no object kind of its own, so it leaves the switch and reaches the throw below,
    // as does any value that no case lists.
    case gtNone:
        break;
    }
    throw std::invalid_argument("no annotation kind for tool " + std::to_string(int(AKind)));
}

QString GraphicClassName(TGraphic AKind) {
    // Read with AKind as the index, so the entries must stay in the enum's order up to gtImage;
    // one slot in that run answers the base class name.
    static const char* const names[] = {
        "TGOLine",   "TGOArrow", "TGOPen",  "TGORectangle", "TGOEllipse",  "TGOTextBalloon", "TGOCrop",
        "TGOMarker", "TGOBlur",  "TGOText", "TGONumber",    "TGraphicObj", "TGOImage"};
    // Any value past gtImage answers the base class name rather than reading beyond the table.
    return AKind <= gtImage ? QString::fromLatin1(names[AKind]) : QStringLiteral("TGraphicObj");
}

} // namespace pxh
