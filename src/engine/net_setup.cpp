// The network operations' context from the configuration, the history and the desktop's notices.
#include "engine/net_setup.h"

#include "engine/local_service.h"

namespace pxh {

std::shared_ptr<TNetContext> MakeNetContext(const IConfigPtr& AConfig, const IUploadHistoryPtr& AHistory,
                                            std::shared_ptr<const TNoticeServices> ANotices,
                                            bool AGuardLocalService) {
    auto context = std::make_shared<TNetContext>();
    context->Config = AConfig;
    context->History = AHistory;
    context->Notices = std::move(ANotices);
    context->Deployment = TDeployment::Current();
    context->ExtraCAFile = context->Deployment.ExtraCAFile;
    // A stopped local service is started again before a send, and whatever else holds its port gets
    // nothing: not the uploads, and not the password of the account.
    if (AGuardLocalService)
        context->ServiceGate = [root = context->Deployment.ServiceRoot] {
            return LocalServiceProblem(root, LocalServiceStartWait);
        };
    return context;
}

} // namespace pxh
