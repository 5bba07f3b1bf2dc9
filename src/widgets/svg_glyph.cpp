// SVG glyph texts read into colour layers and drawn with Qt SVG.
#include "widgets/svg_glyph.h"

#include <QByteArray>
#include <QCache>
#include <QColor>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <pugixml.hpp>

namespace pxh {
namespace {

// Largest width or height accepted, in pixels.
constexpr int MaxSide = 1024;
// Opacities this close count as equal when deciding whether paths share a layer.
constexpr double OpacityTolerance = 0.0001;

// Locale-independent; an unreadable or out-of-range number counts as absent.
std::optional<double> ReadNumber(const char* AText) {
    if (!AText || !*AText)
        return std::nullopt;
    const std::string_view text(AText);
    double value = 0;
    // from_chars ignores the locale, so "0.5" reads the same everywhere. The whole text must be
    // consumed, so "0.5px" counts as absent.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double ReadOpacity(const pugi::xml_node& APath, const char* AName) {
    const auto value = ReadNumber(APath.attribute(AName).as_string(nullptr));
    // A missing or unreadable value means opaque; 1.7 becomes 1.0 and -0.2 becomes 0.
    return value ? std::clamp(*value, 0.0, 1.0) : 1.0;
}

std::optional<int> ReadSide(const pugi::xml_node& ARoot, const char* AName) {
    const char* text = ARoot.attribute(AName).as_string(nullptr);
    if (!text || !*text)
        return std::nullopt;
    const std::string_view view(text);
    int value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // Integers only: "24.5" stops at the dot and "24px" leaves text over, so both count as absent,
    // as do 0 and 2000.
    if (error != std::errc() || end != view.data() + view.size() || value < 1 || value > MaxSide)
        return std::nullopt;
    return value;
}

pugi::xml_parse_result Parse(pugi::xml_document& ADoc, const QByteArray& AUtf8) {
    // The explicit length means the buffer needs no terminator. The result converts to true only
    // when parsing succeeded.
    return ADoc.load_buffer(AUtf8.constData(), static_cast<size_t>(AUtf8.size()), pugi::parse_default,
                            pugi::encoding_utf8);
}

// Builds a minimal SVG with one path per layer. The colour is written as #rrggbb, with the alpha
// byte moved to fill-opacity because the hex form carries no alpha. The path data is escaped, so
// quotes or ampersands in it stay inside the attribute.
QString LayerDocument(const TSvgGlyph& AGlyph) {
    QString doc = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">")
                      .arg(AGlyph.Size.width())
                      .arg(AGlyph.Size.height());
    for (const TSvgLayer& layer : AGlyph.Layers) {
        const QColor color = QColor::fromRgba(layer.Color);
        doc +=
            QStringLiteral("<path fill=\"%1\" fill-opacity=\"%2\" opacity=\"%3\" fill-rule=\"%4\" d=\"%5\"/>")
                .arg(color.name(QColor::HexRgb))
                .arg(color.alphaF())
                .arg(layer.Opacity)
                .arg(layer.EvenOdd ? QStringLiteral("evenodd") : QStringLiteral("nonzero"))
                .arg(layer.Data.toHtmlEscaped());
    }
    return doc + QStringLiteral("</svg>");
}

} // namespace

bool IsWellFormedSvg(const QString& AText) {
    pugi::xml_document doc;
    return Parse(doc, AText.toUtf8());
}

QRgb ParseSvgColor(const QString& AFill, double AFillOpacity) {
    const QString fill = AFill.trimmed();
    QRgb rgb = 0;
    if (fill.startsWith('#')) {
        // Only the two CSS hex forms: more digits would spill into other bytes.
        const QString digits = fill.mid(1);
        bool ok = false;
        // Fails on empty or non-hex digits; "#1234567" parses but is then refused by the length
        // check.
        const uint value = digits.toUInt(&ok, 16);
        if (!ok || (digits.size() != 3 && digits.size() != 6))
            return 0;
        if (digits.size() == 3)
            rgb = qRgb(((value >> 8) & 0xF) * 0x11, ((value >> 4) & 0xF) * 0x11, (value & 0xF) * 0x11);
        else
            rgb = value & 0xFFFFFF;
    } else {
        const QString name = fill.toLower();
        if (name.isEmpty() || name == QLatin1String("none") || name == QLatin1String("transparent") ||
            !QColor::isValidColorName(name))
            return 0;
        // Only the RGB bytes are kept; the alpha byte is built from the opacity below.
        rgb = QColor::fromString(name).rgb() & 0xFFFFFF;
    }
    // A fill-opacity of 0.5 gives lround(127.5) = 128, so the alpha byte is 0x80.
    const auto alpha = static_cast<QRgb>(std::lround(std::clamp(AFillOpacity, 0.0, 1.0) * 255));
    return (alpha << 24) | (rgb & 0xFFFFFF);
}

TSvgGlyph BuildSvgGlyph(const QString& AText, TSvgSizeRule ARule) {
    pugi::xml_document doc;
    if (!Parse(doc, AText.toUtf8()))
        throw ESvgGlyph("Wrong SVG file format. Can't find root node.");
    // Matches only a root element named exactly "svg".
    const pugi::xml_node root = doc.child("svg");
    if (!root)
        throw ESvgGlyph("Wrong SVG file format. Can't find root node.");
    TSvgGlyph glyph;
    const auto width = ReadSide(root, "width");
    const auto height = ReadSide(root, "height");
    if (ARule == TSvgSizeRule::srRequired && (!width || !height))
        throw ESvgGlyph("The SVG glyph needs integer \"width\" and \"height\" from 1 to 1024.");
    // Each side falls back separately: width 16 with no height gives 16×24.
    glyph.Size = QSize(width.value_or(24), height.value_or(24));
    for (const pugi::xml_node& path : root.children("path")) {
        const double fillOpacity = ReadOpacity(path, "fill-opacity");
        const double opacity = ReadOpacity(path, "opacity");
        const QRgb color = ParseSvgColor(QString::fromUtf8(path.attribute("fill").as_string()), fillOpacity);
        const QString data = QString::fromUtf8(path.attribute("d").as_string());
        // Any value other than "evenodd", or none at all, means nonzero.
        const bool evenOdd = std::string_view(path.attribute("fill-rule").as_string()) == "evenodd";
        // Only the layer just before is a merge candidate, so the paint order of the paths is
        // kept.
        if (!glyph.Layers.empty()) {
            TSvgLayer& last = glyph.Layers.back();
            if (last.Color == color && std::abs(last.Opacity - opacity) <= OpacityTolerance) {
                last.Data += ' ' + data;
                // A merged layer is even-odd only while every path in it was.
                last.EvenOdd = last.EvenOdd && evenOdd;
                continue;
            }
        }
        glyph.Layers.push_back({color, opacity, data, evenOdd});
    }
    return glyph;
}

QImage RenderSvgGlyph(const QString& AText, TSvgSizeRule ARule, qreal APixelRatio) {
    // Hover and press rebuild a glyph every time; the picture of a given text and ratio never changes.
    static QMutex lock;
    static QCache<QString, QImage> cache(256);
    // Rule and ratio are part of the key, so one text at two ratios takes two entries.
    const QString key = QStringLiteral("%1|%2|").arg(int(ARule)).arg(APixelRatio) + AText;
    {
        QMutexLocker guard(&lock);
        // Copying the cached QImage shares its pixel data implicitly.
        if (const QImage* hit = cache.object(key))
            return *hit;
    }
    // A throw here caches nothing, so a bad text is parsed again on every call.
    const TSvgGlyph glyph = BuildSvgGlyph(AText, ARule);
    // QSize times qreal rounds each side; at ratio 1.5 a 24×24 glyph becomes 36×36 pixels.
    QImage image(glyph.Size * APixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(APixelRatio);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(LayerDocument(glyph).toUtf8());
    QPainter painter(&image);
    // The target rectangle is in device-independent units; the image's pixel ratio maps it onto
    // the pixel grid.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(glyph.Size)));
    painter.end();
    // The lock is not held while rendering, so two threads may render one key; the later insert
    // replaces the earlier entry.
    QMutexLocker guard(&lock);
    // QCache owns the new image and deletes it when it evicts the entry, once more than 256 are
    // held.
    cache.insert(key, new QImage(image));
    return image;
}

} // namespace pxh
