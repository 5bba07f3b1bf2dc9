// The upload to the web service: reservation, the large-file route through the service's FTP intake, the
// upload request, the reply check and the discard.
#pragma once

#include "net/web_operation.h"

namespace pxh {

class TServiceUpload {
public:
    TServiceUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile, qint64 ASize);
    int Run();

    // Frees a reservation (and ends a cancelled upload); ANotify shows that the upload was aborted. Never
    // raises, and runs to its end after a cancel.
    static void SendDiscard(TWebOperation& AOperation, bool ANotify);

private:
    int Reserve();
    void SendToIntake();
    // The fields every job's request opens with, and the optional ones (expire, extract, password).
    std::vector<TFormPart> JobForm(const char* AMode) const;
    void AddOptionalFields(std::vector<TFormPart>& AForm) const;
    int CheckReply(const THttpReply& AReply);
    void LoadQRCode(TUploadResponse& AResponse);

    TWebOperation& FOp;
    const IUploadFilePtr& FJob;
    const QString FFile;
    const qint64 FSize;
};

} // namespace pxh
