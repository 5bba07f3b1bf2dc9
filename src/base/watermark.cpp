// Draws the built-in watermark and writes the watermarked copy of a picture.
#include "base/watermark.h"

#include "base/image_codec.h"
#include "base/resource_images.h"

#include <QFileInfo>
#include <QPainter>

namespace pxh {

namespace {

// The format the target's extension names; pfAutomatic for one that names none.
int FormatOfExtension(const QString& APath) {
    const QString ext = '.' + QFileInfo(APath).suffix().toLower();
    if (ext == QLatin1String(".jpeg"))
        return pfJPEG;
    if (ext == QLatin1String(".tiff"))
        return pfTIFF;
    for (const int format : {pfPNG, pfJPEG, pfGIF, pfBMP, pfTIFF})
        if (PictureFormatExtension(format) == ext)
            return format;
    return pfAutomatic;
}

} // namespace

void DrawWatermark(QImage& APicture) {
    const QImage mark = QImage::fromData(ResourceData(QStringLiteral("WaterMark")));
    if (APicture.isNull() || mark.isNull())
        return;
    QPainter painter(&APicture);
    painter.setOpacity(1.0);
    painter.drawImage(QPoint(APicture.width() - mark.width(), APicture.height() - mark.height()), mark);
}

bool SaveWatermarkedCopy(const QString& ASource, const QString& ATarget) {
    const int format = FormatOfExtension(ATarget);
    if (format == pfAutomatic || QFileInfo::exists(ATarget))
        return false;
    QImage picture(ASource);
    if (picture.isNull())
        return false;
    DrawWatermark(picture);
    try {
        SaveImageFile(ATarget, picture, format);
        return true;
    } catch (const EImageCodec&) {
        return false;
    }
}

} // namespace pxh
