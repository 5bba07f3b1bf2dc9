// The drawing tools' mouse cursors, rendered from the SVG artwork in the resources.
#include "editors/tool_cursors.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace pxh {

namespace {

struct TArtSpec {
    TGraphic Tool;
    const char* Name;
    QSize Size;
    QPoint HotSpot;
};

// Ellipse and marker cursors are 48 × 48, the balloon's 34 × 36, the counter's 64 × 64, the others the
// common 32 × 32. The hot spot is the centre of the cross-hair, the counter's the centre of its circle.
constexpr TArtSpec Specs[] = {
    {gtLine, "Line", {32, 32}, {8, 8}},         {gtArrow, "Arrow", {32, 32}, {8, 8}},
    {gtPen, "Draw", {32, 32}, {8, 8}},          {gtRectangle, "Rectangle", {32, 32}, {8, 8}},
    {gtEllipse, "Ellipse", {48, 48}, {12, 12}}, {gtTextBalloon, "Comment", {34, 36}, {8, 8}},
    {gtMarker, "Marker", {48, 48}, {12, 12}},   {gtText, "Text", {32, 32}, {8, 8}},
    {gtNumber, "Counter", {64, 64}, {32, 32}},  {gtBlur, "Blur", {32, 32}, {8, 8}},
};

} // namespace

std::optional<TToolCursorArt> ToolCursorArt(TGraphic ATool, int ASize) {
    for (const TArtSpec& spec : Specs) {
        if (spec.Tool == ATool) {
            QString name = QStringLiteral("CUR_") + QLatin1String(spec.Name);
            if (ATool != gtBlur) {
                name += QString::number(std::clamp(ASize, 1, 3));
            }
            return TToolCursorArt{name, spec.Size, spec.HotSpot};
        }
    }
    return std::nullopt;
}

QPixmap ToolCursorPixmap(const TToolCursorArt& AArt, double AScale) {
    QSvgRenderer renderer(QStringLiteral(":/cursors/%1.svg").arg(AArt.Name));
    if (!renderer.isValid()) {
        return {};
    }
    const double scale = AScale > 0 ? AScale : 1.0;
    const QSize device(int(std::ceil(AArt.Size.width() * scale)), int(std::ceil(AArt.Size.height() * scale)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, AArt.Size.width() * scale, AArt.Size.height() * scale));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QCursor ToolCursor(TGraphic ATool, int ASize, double AScale) {
    if (ATool == gtCrop) {
        return Qt::CrossCursor;
    }
    const std::optional<TToolCursorArt> art = ToolCursorArt(ATool, ASize);
    if (!art) {
        return Qt::ArrowCursor;
    }
    const QPixmap pixmap = ToolCursorPixmap(*art, AScale);
    if (pixmap.isNull()) {
        return Qt::CrossCursor;
    }
    return QCursor(pixmap, art->HotSpot.x(), art->HotSpot.y());
}

} // namespace pxh
