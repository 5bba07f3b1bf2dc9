// Builds the context the network operations run with, from the program's configuration and history.
#pragma once

#include "net/net_context.h"

namespace pxh {

// The configuration, the history (may be empty), the deployment values of this process, and where
// finished uploads are shown. AGuardLocalService: before the first request to the local root an operation
// starts a stopped service and checks that the listener is ours (LocalServiceProblem).
std::shared_ptr<TNetContext> MakeNetContext(const IConfigPtr& AConfig, const IUploadHistoryPtr& AHistory,
                                            std::shared_ptr<const TNoticeServices> ANotices,
                                            bool AGuardLocalService);

} // namespace pxh
