// The base of every network operation: the transfer set-up, progress and cancel, the state one upload
// shares among its protocols, and UploadFile, which hands a job to the protocol of its destination.
#pragma once

#include "model/upload_file.h"
#include "model/upload_response.h"
#include "net/curl_transfer.h"
#include "net/net_context.h"
#include "ops/operation.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pxh {

// A failure of a network operation whose text the operation's Info already holds.
PXH_DECLARE_EXCEPTION(EWebOperation, EPixhoard);

class TWebOperation : public TOperation {
public:
    static constexpr qint64 GuestSizeLimit = 3145728;
    static constexpr qint64 ReserveSizeLimit = 524288;
    static constexpr int ExitCodeGuestTooLarge = 14;
    static constexpr int ExitCodeNotXML = -1;
    static constexpr int ExitCodeErrorReply = -2;

    // Raises EWebOperation without a context, its configuration or its notice services.
    explicit TWebOperation(TNetContextPtr AContext);
    ~TWebOperation() override;

    qint64 ProgressCount() const { return FProgressCount.load(); }
    qint64 ProgressMax() const { return FProgressMax.load(); }
    // Milliseconds of the steady clock when a reservation succeeded; 0 when none was made.
    std::int64_t ReservedTime() const { return FReservedTime.load(); }
    IUploadResponsePtr UploadResponse() const;
    virtual QString ResultURL() const;
    const QString& FTPFileName() const { return FFTPFileName; }
    bool FTPUploaded() const { return FFTPUploaded; }

    int UploadFile(const IUploadFilePtr& AJob);
    void CopyLinkToClipboard();
    // Cloud-disk folders: CreateFolder logs the disk's answer and raises only for a cancel; PublishRes lets
    // transfer errors through.
    void CreateFolder(const QString& APath);
    void CreateRootFolder();
    void PublishRes(const QString& APath);
    void AddToHistory(const IUploadFilePtr& AJob);

    // The service credentials' header, "Basic " + Base64(HEX(user) ":" HEX(password)).
    static QString AuthorizationValue(const QString& AUser, const QString& APassword);
    // "." + 1 to 10 ASCII letters and digits taken from AName, else empty: only such an extension goes into
    // remote names and links.
    static QString SafeExtension(const QString& AName);

protected:
    int DoExecute() override;
    virtual void AddFormFields(std::vector<TFormPart>& AForm) { (void)AForm; }
    virtual bool IsVideoUpload() const { return false; }

    const TNetContext& Context() const { return *FContext; }
    IConfig& Config() const { return *FContext->Config; }
    TCurlTransfer& Http();
    // The service credentials, for addresses on the service root's origin only.
    QStringList AuthHeaders(const QString& AUrl) const;
    QString LanguageName() const;
    // The reply decoded as UTF-8 without NUL characters.
    static QString ReplyText(const QByteArray& ABody);
    void SetUploadServer(const IUploadServerPtr& AServer) { FUploadServer = AServer; }
    void SetDownloadingFile(bool AValue) { FDownloadingFile = AValue; }
    // Info := AText, then raises EWebOperation with it: the completion shows it, once.
    [[noreturn]] void Fail(const QString& AText);

private:
    friend class TServiceUpload;
    friend class TFtpUpload;
    friend class TDiskUpload;

    bool OnProgress(qint64 ADone, qint64 ATotal);
    // Before a request to the service root: the context's gate, once per operation; Fail when it refuses.
    void GateService(const QString& AUrl);
    TUploadResponsePtr Response() const;
    void SetResponse(TUploadResponsePtr AResponse);
    void MarkReserved();

    TNetContextPtr FContext;
    IUploadServerPtr FUploadServer;
    std::unique_ptr<TCurlTransfer> FHttp;
    mutable std::mutex FResponseLock;
    TUploadResponsePtr FUploadResponse;
    std::atomic<qint64> FProgressCount{0};
    std::atomic<qint64> FProgressMax{0};
    std::atomic<std::int64_t> FReservedTime{0};
    bool FReserved = false;
    bool FFTPUploaded = false;
    QString FFTPFileName;
    bool FUploadingFile = false;
    bool FDownloadingFile = false;
    bool FIgnoreCancel = false; // the discard runs to its end after a cancel
    bool FServiceCleared = false;
    QString FCompletionMessage;
};

} // namespace pxh
