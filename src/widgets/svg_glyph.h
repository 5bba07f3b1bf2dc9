// Small SVG glyph texts turned into colour layers and rendered crisp at any device pixel ratio.
#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>
#include <stdexcept>
#include <vector>

namespace pxh {

class ESvgGlyph : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSvgLayer {
    QRgb Color = 0; // ARGB; the alpha byte comes from fill-opacity, 0 for an unknown or missing fill
    double Opacity = 1;
    QString Data; // the "d" texts of the merged paths, joined by a blank
    bool EvenOdd = false;
    bool operator==(const TSvgLayer&) const = default;
};

struct TSvgGlyph {
    QSize Size;
    std::vector<TSvgLayer> Layers;
};

enum class TSvgSizeRule {
    srRequired,  // a missing or unreadable width or height is an error (push buttons)
    srDefault24, // a missing or unreadable side is 24 (speed buttons)
};

// Whether the text is well-formed XML; a glyph setter refuses anything else and keeps its old text.
bool IsWellFormedSvg(const QString& AText);

// Reads the direct "path" children of the root "svg" element into layers; consecutive paths of one
// colour and opacity share a layer. Raises ESvgGlyph for a text without an "svg" root or, under
// srRequired, without usable integer sides (1..1024).
TSvgGlyph BuildSvgGlyph(const QString& AText, TSvgSizeRule ARule);

// "#rgb", "#rrggbb" or a colour name (any case); anything else is transparent (0). The alpha byte is
// Round(AFillOpacity × 255) with the opacity held to [0, 1].
QRgb ParseSvgColor(const QString& AFill, double AFillOpacity);

// The layers drawn into a transparent picture of the glyph's size at the pixel ratio. Vector drawing
// at the target resolution, so a glyph is as sharp at scale 2 as at scale 1. Cached per text.
QImage RenderSvgGlyph(const QString& AText, TSvgSizeRule ARule, qreal APixelRatio);

} // namespace pxh
