// What a finished (or reserved, or given up) upload shows: a plain value the worker fills and hands to the
// UI thread in one call, so that the UI never reads the operation.
#pragma once

#include "model/upload_response.h"
#include "ops/platform_services.h"

#include <QString>
#include <optional>

namespace pxh {

class IConfig;

struct TUploadNotice {
    std::optional<QString> Clipboard; // the link text for the clipboard
    bool ClipboardLast = false;       // after everything else (the cloud-disk variant)
    bool Notify = false;
    bool NotifyFirst = false; // before opening the link and the links window
    QString Text;
    QString Link;
    QString Title;
    QString Message;
    QString OpenURL;                // opened in the browser when it is a web address
    TUploadResponsePtr LinksWindow; // shown in a new links window when set
    QString ShareURL;               // the sharing page, opened after everything else
};

// The notice of a finished upload: the notification with its link and, for a plain upload (one without a
// share page), the link opened and shown as the settings ask. The caller adds what its destination needs.
TUploadNotice FinishedNotice(const TUploadResponsePtr& AResponse, const IConfig& AConfig, bool APlain,
                             const QString& ATitle, const QString& AText);

// The desktop services a finished upload is shown through; the wiring hands them in with the network
// context.
struct TNoticeServices {
    IPXHClipboardService& Clipboard;
    IPXHNotificationService& Notifications;
    IPXHAppService& App;
    IPXHLinksWindowService& LinksWindow;
};

// Runs the notice's actions on the UI thread through AServices; returns when they ran, so that they come
// before the operation's own completion.
void ShowOnUi(const TUploadNotice& ANotice, const TNoticeServices& AServices);

bool IsWebLink(const QString& AUrl);

} // namespace pxh
