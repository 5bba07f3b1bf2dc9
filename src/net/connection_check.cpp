// The settings window's connection checks on the operation thread.
#include "net/connection_check.h"

#include "base/logger.h"

namespace pxh {

// Returns a check that signs in to the FTP server when executed; the lambda holds a moved copy of
// the target, password included, so the caller's values may go away before DoExecute runs.
std::unique_ptr<TConnectionCheckOperation> TConnectionCheckOperation::Ftp(TTransferSettings ASettings,
                                                                          TFtpTarget ATarget) {
    return std::unique_ptr<TConnectionCheckOperation>(new TConnectionCheckOperation(
        std::move(ASettings),
        [target = std::move(ATarget)](TCurlTransfer& ATransfer) { ATransfer.FtpCheck(target); }));
}

// Any HTTP status counts as success here, because Perform raises only for failures of the transfer
// itself (and a 407 from an active proxy); the reply body is discarded.
std::unique_ptr<TConnectionCheckOperation> TConnectionCheckOperation::Http(TTransferSettings ASettings,
                                                                           QString AUrl) {
    return std::unique_ptr<TConnectionCheckOperation>(new TConnectionCheckOperation(
        std::move(ASettings), [url = std::move(AUrl)](TCurlTransfer& ATransfer) { ATransfer.Get(url, {}); }));
}

TConnectionCheckOperation::TConnectionCheckOperation(TTransferSettings ASettings, TProbe AProbe)
    : FSettings(std::move(ASettings))
    , FProbe(std::move(AProbe)) {}

QString TConnectionCheckOperation::Failure() const {
    std::lock_guard lock(FLock);
    return FFailure;
}

int TConnectionCheckOperation::DoExecute() {
    QString failure;
    try {
        TCurlTransfer transfer(FSettings);
        // Curl calls this during the transfer; once the operation is cancelled it answers false,
        // curl aborts and Perform raises ETransferCancelled, which the first catch takes as an
        // ETransfer.
        transfer.SetProgress([this](qint64, qint64) { return !WasCancelled(); });
        FProbe(transfer);
    } catch (const ETransfer& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty())
        return 0;
    // The message names hosts and folders, never a password.
    ZRLog(QStringLiteral("TConnectionCheckOperation: ") + failure);
    // Failure() takes the same lock, so a reader sees either the empty string or the whole
    // message.
    std::lock_guard lock(FLock);
    FFailure = failure;
    return 1;
}

} // namespace pxh
