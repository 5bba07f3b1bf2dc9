// The upload to the cloud disk: folders, the upload address, the transfer, publishing and the public link.
#pragma once

#include "net/web_operation.h"

namespace pxh {

class TDiskUpload {
public:
    TDiskUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile);
    int Run();

private:
    // Fails the operation with the disk's status unless it is one of AGood.
    void Check(const THttpReply& AReply, std::initializer_list<long> AGood);

    TWebOperation& FOp;
    const IUploadFilePtr& FJob;
    const QString FFile;
};

} // namespace pxh
