// The network operations' context from the configuration and the history, with the watermark step.
#include "core/engine/net_setup.h"

#include "base/image_codec.h"
#include "capture/bitmap_helper.h"
#include "core/engine/support_files.h"

#include <QFileInfo>
#include <QImage>

namespace pxh {

namespace {

// The format the target's extension names; pfAutomatic for one that names none.
int FormatOfExtension(const QString& APath) {
    const QString Ext = '.' + QFileInfo(APath).suffix().toLower();
    if (Ext == QLatin1String(".jpeg"))
        return pfJPEG;
    if (Ext == QLatin1String(".tiff"))
        return pfTIFF;
    for (const int Format : {pfPNG, pfJPEG, pfGIF, pfBMP, pfTIFF})
        if (PictureFormatExtension(Format) == Ext)
            return Format;
    return pfAutomatic;
}

// The guest's local copy, in the format its name says; an existing file is never replaced.
bool SaveWatermarkedCopy(const QString& ASource, const QString& ATarget) {
    const int Format = FormatOfExtension(ATarget);
    if (Format == pfAutomatic || QFileInfo::exists(ATarget))
        return false;
    QImage Picture(ASource);
    if (Picture.isNull())
        return false;
    TBitmapFHelper::DrawWatermark(Picture);
    try {
        SaveImageFile(ATarget, Picture, Format);
        return true;
    } catch (const EImageCodec&) {
        return false;
    }
}

} // namespace

std::shared_ptr<TNetContext> MakeNetContext(const IConfigPtr& AConfig, const IUploadHistoryPtr& AHistory) {
    auto Context = std::make_shared<TNetContext>();
    Context->Config = AConfig;
    Context->History = AHistory;
    Context->Deployment = TDeployment::Current();
    Context->ExtraCAFile = Context->Deployment.ExtraCAFile;
    Context->SaveWatermarked = SaveWatermarkedCopy;
    Context->RestoreHistoryIcons = [Config = AConfig] { WriteHistoryIcons(Config->GetPathAppData()); };
    return Context;
}

} // namespace pxh
