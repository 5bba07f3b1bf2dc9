// The one hand-over of an upload's results to the UI thread.
#include "net/upload_notice.h"

#include "core/ops/platform_services.h"
#include "core/ops/ui_bridge.h"
#include "net/net_context.h"

#include <QUrl>

namespace pxh {

bool IsWebLink(const QString& AUrl) {
    const QString Scheme = QUrl(AUrl).scheme().toLower();
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https");
}

void ShowOnUi(const TUploadNotice& ANotice) {
    RunOnUi([&ANotice] {
        auto Copy = [&] {
            if (ANotice.Clipboard)
                if (const auto Clipboard = TPlatformServices::Get<IPXHClipboardService>())
                    Clipboard->SetClipboardText(*ANotice.Clipboard);
        };
        auto Notify = [&] {
            if (ANotice.Notify)
                if (const auto Service = TPlatformServices::Get<IPXHNotificationService>())
                    Service->Notify(ANotice.Text, ANotice.Link, ANotice.Title, ANotice.Message);
        };
        if (!ANotice.ClipboardLast)
            Copy();
        if (ANotice.NotifyFirst)
            Notify();
        auto Open = [](const QString& AUrl) {
            if (IsWebLink(AUrl))
                if (const auto App = TPlatformServices::Get<IPXHAppService>())
                    App->OpenURL(AUrl);
        };
        Open(ANotice.OpenURL);
        if (ANotice.LinksWindow)
            if (const auto Links = TPlatformServices::Get<IPXHLinksWindowService>())
                Links->ShowLinks(IUploadResponsePtr(ANotice.LinksWindow.get()));
        if (!ANotice.NotifyFirst)
            Notify();
        if (ANotice.ClipboardLast)
            Copy();
        Open(ANotice.ShareURL);
    });
}

} // namespace pxh
