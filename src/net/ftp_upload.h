// The upload to a user's own FTP server, whose link is known (and copied) before the transfer.
#pragma once

#include "net/web_operation.h"

namespace pxh {

// The login and folder of an FTP destination; its URL is "host[:port]", with or without "ftp://".
TFtpTarget FtpTargetOf(const IUploadServer& AServer);

class TFtpUpload {
public:
    TFtpUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile);
    int Run();

private:
    TWebOperation& FOp;
    const IUploadFilePtr& FJob;
    const QString FFile;
};

} // namespace pxh
