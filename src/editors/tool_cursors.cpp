// The drawing tools' mouse cursors, rendered from the SVG artwork in the resources.
#include "editors/tool_cursors.h"

#include "editors/kind_registry.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace pxh {

// Returns no art when the tool has no kind record or its record has no cursor artwork; ToolCursor
// then falls back to a system cursor.
std::optional<TToolCursorArt> ToolCursorArt(TGraphic ATool, int ASize) {
    const TKindInfo* info = KindInfo(ATool);
    if (info == nullptr || !info->CursorArt) {
        return std::nullopt;
    }
    const TKindCursorArt& art = *info->CursorArt;
    QString name = QStringLiteral("CUR_") + QLatin1String(art.Name);
    if (art.BySize) {
        // Only digits 1 to 3 are appended: ASize 0 gives "1", ASize 7 gives "3"; artwork without
        // BySize keeps its bare name.
        name += QString::number(std::clamp(ASize, 1, 3));
    }
    return TToolCursorArt{name, art.Size, art.HotSpot};
}

QPixmap ToolCursorPixmap(const TToolCursorArt& AArt, double AScale) {
    QSvgRenderer renderer(QStringLiteral(":/cursors/%1.svg").arg(AArt.Name));
    if (!renderer.isValid()) {
        return {};
    }
    // A zero or negative scale is treated as 1.0.
    const double scale = AScale > 0 ? AScale : 1.0;
    // Rounding up keeps the whole scaled artwork inside the image: a 25-pixel side at scale 1.25
    // is 31.25, so the image gets 32 device pixels.
    const QSize device(int(std::ceil(AArt.Size.width() * scale)), int(std::ceil(AArt.Size.height() * scale)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, AArt.Size.width() * scale, AArt.Size.height() * scale));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // With this ratio Qt shows the pixmap at its logical size while it keeps the sharper device
    // pixels.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QCursor ToolCursor(TGraphic ATool, int ASize, double AScale) {
    const std::optional<TToolCursorArt> art = ToolCursorArt(ATool, ASize);
    if (!art) {
        // Tools without artwork get their kind's system cursor, or the arrow when the kind is
        // unknown.
        const TKindInfo* info = KindInfo(ATool);
        return info != nullptr ? info->SystemCursor : Qt::ArrowCursor;
    }
    const QPixmap pixmap = ToolCursorPixmap(*art, AScale);
    // A missing or invalid SVG resource gives the cross instead of an empty cursor.
    if (pixmap.isNull()) {
        return Qt::CrossCursor;
    }
    // The hot spot is taken from the artwork record as it is and is not multiplied by the scale.
    return QCursor(pixmap, art->HotSpot.x(), art->HotSpot.y());
}

} // namespace pxh
