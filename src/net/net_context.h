// What the network operations take from the rest of the program: configuration, history, deployment, the
// transfer limits, and the desktop services that show a finished upload.
#pragma once

#include "model/deployment.h"
#include "model/pixhoard_config.h"
#include "model/upload_history.h"
#include "net/upload_notice.h"

#include <QString>
#include <functional>
#include <memory>

namespace pxh {

struct TNetContext {
    IConfigPtr Config;
    IUploadHistoryPtr History; // may be empty: nothing is recorded then
    TDeployment Deployment;
    QString ExtraCAFile;       // an extra trusted CA for self-hosted services; empty: the system store only
    long StallSeconds = 60;    // a transfer without progress for this long fails
    qint64 ReplyCap = 4 << 20; // service replies larger than this fail
    QString LanguageName;      // empty: the localizer's current language
    // Asked once per operation before its first request to the service root: empty when the root may be
    // sent to, else why not, for the user. Empty: nothing is asked. Runs on the operation's thread.
    std::function<QString()> ServiceGate;
    // Where finished uploads are shown; an operation made without them fails at construction.
    std::shared_ptr<const TNoticeServices> Notices;
};

// Every operation is made with the context it runs in; whoever makes one hands it in.
using TNetContextPtr = std::shared_ptr<const TNetContext>;

} // namespace pxh
