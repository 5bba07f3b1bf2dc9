// The annotation kinds, one row each: persisted class name, factory, cursor, tool bar entry and colour
// button.
#pragma once

#include "editors/graphic_obj.h"

#include <QPoint>
#include <QSize>
#include <Qt>
#include <optional>
#include <span>

namespace pxh {

// The cursor artwork of a drawing tool; Name is completed to "CUR_" + Name (+ the size digit when BySize).
struct TKindCursorArt {
    const char* Name = nullptr;
    QSize Size;
    QPoint HotSpot;
    bool BySize = true;
};

// What a size button and the colour button draw for a kind.
enum class TKindSwatch : std::uint8_t { Curve, Line, Arrow, Rectangle, Ellipse, Balloon, Letter, Digit };

struct TKindInfo {
    TGraphic Kind;
    // The name objects of the kind are known by in logs and stored files; it never changes.
    const char* ClassName;
    TGraphicObjPtr (*Create)(IGraphicHost* AParent);
    // Without artwork the tool shows SystemCursor over the image.
    std::optional<TKindCursorArt> CursorArt;
    Qt::CursorShape SystemCursor = Qt::ArrowCursor;
    // The tool bar button's object name and glyph; none: the kind has no tool (a pasted picture).
    const char* ToolButton = nullptr;
    const char* ToolGlyph = nullptr;
    // The colour button's picture base; none: the tool offers no colour and size.
    const char* ColorGlyph = nullptr;
    // The picture base used instead on a light colour, where the dark one would not show.
    const char* ColorGlyphOnLight = nullptr;
    TKindSwatch Swatch = TKindSwatch::Curve;
    // The tool shows a cross-hair across the whole image while the pointer is over it.
    bool CrossHair = false;
};

// Every kind, in tool bar order.
std::span<const TKindInfo> AnnotationKinds();
// The row of a kind; none for gtNone and values no kind has.
const TKindInfo* KindInfo(TGraphic AKind);

} // namespace pxh
