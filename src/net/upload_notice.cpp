// The one hand-over of an upload's results to the UI thread.
#include "net/upload_notice.h"

#include "model/pixhoard_config.h"
#include "ops/ui_bridge.h"

#include <QUrl>

namespace pxh {

bool IsWebLink(const QString& AUrl) {
    const QString scheme = QUrl(AUrl).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void ShowOnUi(const TUploadNotice& ANotice, const TNoticeServices& AServices) {
    // The lambda captures by reference, which holds only because RunOnUi returns after the actions
    // have run.
    RunOnUi([&ANotice, &AServices] {
        auto copy = [&] {
            if (ANotice.Clipboard)
                AServices.Clipboard.SetClipboardText(*ANotice.Clipboard);
        };
        auto notify = [&] {
            if (ANotice.Notify)
                AServices.Notifications.Notify(ANotice.Text, ANotice.Link, ANotice.Title, ANotice.Message);
        };
        // The default order is copy, open, links window, notify, share. NotifyFirst moves the
        // notification right after the copy, and ClipboardLast moves the copy just before the
        // share page.
        if (!ANotice.ClipboardLast)
            copy();
        if (ANotice.NotifyFirst)
            notify();
        auto open = [&](const QString& AUrl) {
            if (IsWebLink(AUrl))
                AServices.App.OpenURL(AUrl);
        };
        open(ANotice.OpenURL);
        if (ANotice.LinksWindow)
            AServices.LinksWindow.ShowLinks(IUploadResponsePtr(ANotice.LinksWindow.get()));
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
    // The link is opened only for a plain upload outside silent mode, and the links window only
    // when the setting asks for it.
    if (!AConfig.GetSilentMode() && APlain)
        notice.OpenURL = AResponse->GetURLIM();
    if (AConfig.GetShowLinkWindow() && APlain)
        notice.LinksWindow = AResponse;
    return notice;
}

} // namespace pxh
