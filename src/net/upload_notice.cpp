// The one hand-over of an upload's results to the UI thread.
#include "net/upload_notice.h"

#include "ops/platform_services.h"
#include "ops/ui_bridge.h"
#include "model/pixhoard_config.h"
#include "net/net_context.h"

#include <QUrl>

namespace pxh {

bool IsWebLink(const QString& AUrl) {
    const QString scheme = QUrl(AUrl).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void ShowOnUi(const TUploadNotice& ANotice) {
    RunOnUi([&ANotice] {
        auto copy = [&] {
            if (ANotice.Clipboard)
                if (const auto clipboard = TPlatformServices::Get<IPXHClipboardService>())
                    clipboard->SetClipboardText(*ANotice.Clipboard);
        };
        auto notify = [&] {
            if (ANotice.Notify)
                if (const auto service = TPlatformServices::Get<IPXHNotificationService>())
                    service->Notify(ANotice.Text, ANotice.Link, ANotice.Title, ANotice.Message);
        };
        if (!ANotice.ClipboardLast)
            copy();
        if (ANotice.NotifyFirst)
            notify();
        auto open = [](const QString& AUrl) {
            if (IsWebLink(AUrl))
                if (const auto app = TPlatformServices::Get<IPXHAppService>())
                    app->OpenURL(AUrl);
        };
        open(ANotice.OpenURL);
        if (ANotice.LinksWindow)
            if (const auto links = TPlatformServices::Get<IPXHLinksWindowService>())
                links->ShowLinks(IUploadResponsePtr(ANotice.LinksWindow.get()));
        if (!ANotice.NotifyFirst)
            notify();
        if (ANotice.ClipboardLast)
            copy();
        open(ANotice.ShareURL);
    });
}

TUploadNotice FinishedNotice(const TUploadResponsePtr& AResponse, const IConfig& AConfig, bool APlain,
                             const QString& ATitle, const QString& AText) {
    TUploadNotice notice;
    notice.Notify = true;
    notice.Text = AText;
    notice.Link = AResponse->GetURL();
    notice.Title = ATitle;
    if (!AConfig.GetSilentMode() && APlain)
        notice.OpenURL = AResponse->GetURLIM();
    if (AConfig.GetShowLinkWindow() && APlain)
        notice.LinksWindow = AResponse;
    return notice;
}

} // namespace pxh
