// The network operations' context from the configuration and the history, with the watermark step.
#include "core/engine/net_setup.h"

#include "base/image_codec.h"
#include "capture/bitmap_helper.h"

#include <QFileInfo>
#include <QImage>

namespace pxh {

namespace {

// Reads ASource, draws the watermark on it and writes it to ATarget. It returns false when the
// source does not load as a picture or the codec raises, so no codec failure leaves this function
// as an exception.
bool SaveWatermarkedCopy(const QString& ASource, const QString& ATarget) {
    QImage Picture(ASource);
    if (Picture.isNull())
        return false;
    TBitmapFHelper::DrawWatermark(Picture);
    const QString Ext = QFileInfo(ATarget).suffix().toLower();
    // The target's extension picks the format: "photo.JPG" gives pfJPEG, while "shot.png" or a
    // name with no suffix gives pfPNG.
    const int Format = Ext == QLatin1String("jpg") || Ext == QLatin1String("jpeg") ? pfJPEG : pfPNG;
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
    return Context;
}

} // namespace pxh
