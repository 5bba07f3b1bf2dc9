// The network operations' context from the configuration and the history, with the watermark step.
#include "engine/net_setup.h"

#include "base/image_codec.h"
#include "engine/support_files.h"
#include "screen/bitmap_helper.h"

#include <QFileInfo>
#include <QImage>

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

// The guest's local copy, in the format its name says; an existing file is never replaced.
bool SaveWatermarkedCopy(const QString& ASource, const QString& ATarget) {
    const int format = FormatOfExtension(ATarget);
    if (format == pfAutomatic || QFileInfo::exists(ATarget))
        return false;
    QImage picture(ASource);
    if (picture.isNull())
        return false;
    TBitmapFHelper::DrawWatermark(picture);
    try {
        SaveImageFile(ATarget, picture, format);
        return true;
    } catch (const EImageCodec&) {
        return false;
    }
}

} // namespace

std::shared_ptr<TNetContext> MakeNetContext(const IConfigPtr& AConfig, const IUploadHistoryPtr& AHistory) {
    auto context = std::make_shared<TNetContext>();
    context->Config = AConfig;
    context->History = AHistory;
    context->Deployment = TDeployment::Current();
    context->ExtraCAFile = context->Deployment.ExtraCAFile;
    context->SaveWatermarked = SaveWatermarkedCopy;
    context->RestoreHistoryIcons = [config = AConfig] { WriteHistoryIcons(config->GetPathAppData()); };
    return context;
}

} // namespace pxh
