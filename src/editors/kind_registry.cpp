// The one table of annotation kinds, and the factory and class names read from it.
#include "editors/kind_registry.h"

#include "editors/arrow_object.h"
#include "editors/balloon_object.h"
#include "editors/blur_object.h"
#include "editors/counter_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/line_object.h"
#include "editors/marker_object.h"
#include "editors/pen_object.h"
#include "editors/picture_object.h"
#include "editors/rectangle_object.h"
#include "editors/text_object.h"

#include <stdexcept>
#include <string>

namespace pxh {

namespace {

// One factory per kind, shaped to fit the Create field, so that each row can name its constructor
// as a plain function pointer.
template <class TKind> TGraphicObjPtr Make(IGraphicHost* AParent) {
    return std::make_shared<TKind>(AParent);
}

using enum TKindSwatch;

// Ellipse and marker cursors are 48 × 48, the balloon's 34 × 36, the counter's 64 × 64, the others the
// common 32 × 32. The hot spot is the centre of the cross-hair, the counter's the centre of its circle.
const TKindInfo Kinds[] = {
    {gtArrow, "TGOArrow", Make<TGOArrow>, TKindCursorArt{"Arrow", {32, 32}, {8, 8}}, Qt::ArrowCursor,
     "btnArrow", "toolArrow", "CP_BTN_Arrow", nullptr, Arrow},
    {gtText, "TGOText", Make<TGOText>, TKindCursorArt{"Text", {32, 32}, {8, 8}}, Qt::ArrowCursor,
     "btnSimpleText", "toolText", "CP_BTN_Text", nullptr, Letter},
    {gtTextBalloon, "TGOTextBalloon", Make<TGOTextBalloon>, TKindCursorArt{"Comment", {34, 36}, {8, 8}},
     Qt::ArrowCursor, "btnText", "toolAnnotation", "CP_BTN_Comment", "CP_BTN_CommentWhite", Balloon},
    {gtNumber, "TGONumber", Make<TGONumber>, TKindCursorArt{"Counter", {64, 64}, {32, 32}}, Qt::ArrowCursor,
     "btnNumber", "toolCounter", "CP_BTN_Pen", nullptr, Digit},
    {gtLine, "TGOLine", Make<TGOLine>, TKindCursorArt{"Line", {32, 32}, {8, 8}}, Qt::ArrowCursor, "btnLine",
     "toolLine", "CP_BTN_Line", nullptr, Line},
    {gtRectangle, "TGORectangle", Make<TGORectangle>, TKindCursorArt{"Rectangle", {32, 32}, {8, 8}},
     Qt::ArrowCursor, "btnRectangle", "toolRect", "CP_BTN_Rect", nullptr, Rectangle},
    {gtEllipse, "TGOEllipse", Make<TGOEllipse>, TKindCursorArt{"Ellipse", {48, 48}, {12, 12}},
     Qt::ArrowCursor, "btnEllipse", "toolCircle", "CP_BTN_Ellipse", nullptr, Ellipse},
    {gtMarker, "TGOMarker", Make<TGOMarker>, TKindCursorArt{"Marker", {48, 48}, {12, 12}}, Qt::ArrowCursor,
     "btnMarker", "toolMarker", "CP_BTN_Line", nullptr, Line},
    {gtPen, "TGOPen", Make<TGOPen>, TKindCursorArt{"Draw", {32, 32}, {8, 8}}, Qt::ArrowCursor, "btnPen",
     "toolDraw", "CP_BTN_Pen", nullptr, Curve},
    // One blur cursor for every size.
    {gtBlur, "TGOBlur", Make<TGOBlur>, TKindCursorArt{"Blur", {32, 32}, {8, 8}, false}, Qt::ArrowCursor,
     "btnBlur", "toolBlur", nullptr, nullptr, Curve},
    {gtCrop, "TGOCrop", Make<TGOCrop>, std::nullopt, Qt::CrossCursor, "btnCrop", "toolCrop", nullptr, nullptr,
     Curve, true},
    {gtImage, "TGOImage", Make<TGOImage>, std::nullopt, Qt::ArrowCursor, nullptr, nullptr, nullptr, nullptr,
     Curve},
};

} // namespace

// Spans all twelve rows, including the gtImage row, whose ToolButton is null. A tool bar built
// from this list has to skip rows with no ToolButton.
std::span<const TKindInfo> AnnotationKinds() {
    return Kinds;
}

// Linear scan over the twelve rows that returns the first row with a matching Kind. Any TGraphic
// value without a row, gtNone among them, gives null.
const TKindInfo* KindInfo(TGraphic AKind) {
    for (const TKindInfo& info : Kinds) {
        if (info.Kind == AKind) {
            return &info;
        }
    }
    return nullptr;
}

// Every row, gtImage included, has a factory, so any kind in the table can be created here.
TGraphicObjPtr CreateGraphicObj(TGraphic AKind, IGraphicHost* AParent) {
    if (const TKindInfo* info = KindInfo(AKind)) {
        return info->Create(AParent);
    }
    // An unknown kind is an error here and carries its numeric value, as in "no annotation kind
    // for tool 42".
    throw std::invalid_argument("no annotation kind for tool " + std::to_string(int(AKind)));
}

// Unlike CreateGraphicObj, an unknown kind does not throw and falls back to the name
// "TGraphicObj".
QString GraphicClassName(TGraphic AKind) {
    const TKindInfo* info = KindInfo(AKind);
    // The class names are ASCII literals, so a Latin-1 conversion keeps them exact.
    return QString::fromLatin1(info != nullptr ? info->ClassName : "TGraphicObj");
}

} // namespace pxh
