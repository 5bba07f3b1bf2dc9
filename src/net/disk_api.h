// The cloud disk's REST calls, for the upload and for the settings form alike, and the transfer set-up
// every network user shares.
#pragma once

#include "net/curl_transfer.h"
#include "net/net_context.h"

#include <QString>
#include <QStringList>

namespace pxh {

// The transfer settings from the configuration (proxy) and the context (limits, extra CA).
TTransferSettings TransferSettingsFor(const TNetContext& AContext);
// The log line for the disk's answer to a folder creation; empty for a status it does not name.
QString DiskFolderStatusText(long AStatus, const QString& APath);

// The disk's API on an operation's transfer. A cancelled transfer always raises ETransferCancelled, so
// that a cancel is never mistaken for a refusal of the disk.
class TDiskApi {
public:
    TDiskApi(TCurlTransfer& AHttp, const TNetContext& AContext);

    // The token goes to the API only, never to the upload address the API hands out; an empty token still
    // goes out as "OAuth ", which the disk refuses.
    static QStringList Headers(const TNetContext& AContext);
    QStringList Headers() const { return Headers(FContext); }
    // The API root, ending in "/v1/disk/", followed by AResource.
    QString Url(const QString& AResource) const;
    THttpReply Send(const QByteArray& AMethod, const QString& AResource);

    // Logs the disk's answer; raises only for a cancel.
    void CreateFolder(const QString& APath);
    // The root folder "Pixhoard", created and published.
    void CreateRootFolder();
    // Publishes APath as given and logs the disk's answer; transfer errors reach the caller.
    void PublishRes(const QString& APath);

private:
    TCurlTransfer& FHttp;
    const TNetContext& FContext;
};

} // namespace pxh
