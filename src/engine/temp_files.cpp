// Temporary file names in the temporary folder and the pictures written to them.
#include "engine/temp_files.h"

#include "base/image_codec.h"

#include <QDir>
#include <QUuid>

namespace pxh {

namespace {

QString WithSlash(const QString& AFolder) {
    return AFolder.isEmpty() || AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

} // namespace

QString NewTempFileName(const QString& AExtension, const QString& AFolder, const QString& ATempFolder) {
    QString name = WithSlash(AFolder.isEmpty() ? ATempFolder : AFolder) +
                   QUuid::createUuid().toString(QUuid::Id128).toUpper();
    if (!AExtension.isEmpty())
        name += AExtension.startsWith(QLatin1Char('.')) ? AExtension : QLatin1Char('.') + AExtension;
    return name;
}

QString SavePictureToTemp(const QImage& APicture, int AFormat, const QString& ATempFolder) {
    // Automatic encodes both in memory and writes only the smaller, so exactly one file results.
    const TEncodedImage encoded = EncodeImage(APicture, AFormat, 100);
    QDir().mkpath(ATempFolder);
    const QString path = WithSlash(ATempFolder) + QUuid::createUuid().toString(QUuid::WithBraces).toUpper() +
                         encoded.Extension;
    SaveImageFile(path, encoded.Data);
    return path;
}

} // namespace pxh
