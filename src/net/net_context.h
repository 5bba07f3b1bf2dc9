// What the network operations take from the rest of the program: configuration, history, deployment, the
// transfer limits, and the desktop services that show a finished upload.
#pragma once

#include "model/deployment.h"
#include "model/pixhoard_config.h"
#include "model/upload_history.h"
#include "net/upload_notice.h"

#include <QString>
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
    // Where finished uploads are shown; an operation made without them fails at construction.
    std::shared_ptr<const TNoticeServices> Notices;
};

// Every operation is made with the context it runs in; whoever makes one hands it in.
using TNetContextPtr = std::shared_ptr<const TNetContext>;

} // namespace pxh
