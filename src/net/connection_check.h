// A real connection to a user's FTP destination or through a proxy, for the settings window: the user
// learns that the values work before a job depends on them. Nothing is uploaded.
#pragma once

#include "net/curl_transfer.h"
#include "ops/operation.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace pxh {

class TConnectionCheckOperation : public TOperation {
public:
    // Signs in to the FTP server and changes to the folder.
    static std::unique_ptr<TConnectionCheckOperation> Ftp(TTransferSettings ASettings, TFtpTarget ATarget);
    // Asks AUrl through the proxy of ASettings; any HTTP answer shows the proxy carried the request.
    static std::unique_ptr<TConnectionCheckOperation> Http(TTransferSettings ASettings, QString AUrl);

    // Empty after a successful check; else what failed, for the user.
    QString Failure() const;

protected:
    int DoExecute() override;

private:
    using TProbe = std::function<void(TCurlTransfer&)>;
    TConnectionCheckOperation(TTransferSettings ASettings, TProbe AProbe);

    const TTransferSettings FSettings;
    const TProbe FProbe;
    mutable std::mutex FLock;
    QString FFailure;
};

} // namespace pxh
