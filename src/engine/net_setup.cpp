// The network operations' context from the configuration, the history and the desktop's notices.
#include "engine/net_setup.h"

namespace pxh {

std::shared_ptr<TNetContext> MakeNetContext(const IConfigPtr& AConfig, const IUploadHistoryPtr& AHistory,
                                            std::shared_ptr<const TNoticeServices> ANotices) {
    auto context = std::make_shared<TNetContext>();
    context->Config = AConfig;
    context->History = AHistory;
    context->Notices = std::move(ANotices);
    context->Deployment = TDeployment::Current();
    context->ExtraCAFile = context->Deployment.ExtraCAFile;
    return context;
}

} // namespace pxh
