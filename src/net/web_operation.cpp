// The network operations' base: transfer set-up, progress, credentials and the dispatch of an upload job.
#include "net/web_operation.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "net/disk_api.h"
#include "net/disk_upload.h"
#include "net/ftp_upload.h"
#include "net/history_writer.h"
#include "net/service_upload.h"
#include "net/upload_notice.h"

#include <QUrl>
#include <chrono>
#include <cmath>

namespace pxh {

namespace {

QString HexText(const QString& AText) {
    // For example, "ab" gives "6162" and "é" gives "C3A9", as uppercase hex of the UTF-8 bytes.
    return QString::fromLatin1(AText.toUtf8().toHex().toUpper());
}

QString Origin(const QUrl& AUrl) {
    const int defaultPort = AUrl.scheme() == QLatin1String("https") ? 443 : 80;
    return AUrl.scheme().toLower() + "://" + AUrl.host().toLower() + ':' +
           QString::number(AUrl.port(defaultPort));
}

} // namespace

TWebOperation::TWebOperation(TNetContextPtr AContext)
    : FContext(std::move(AContext))
    , FUploadResponse(MakeInterfaced<TUploadResponse>()) {
    // These checks throw at construction, so the later members can dereference Config and Notices
    // without testing them.
    if (!FContext || !FContext->Config)
        throw EWebOperation(QStringLiteral("The network operations have no configuration"));
    if (!FContext->Notices)
        throw EWebOperation(QStringLiteral("The network operations have no desktop to show results on"));
}

TWebOperation::~TWebOperation() = default;

IUploadResponsePtr TWebOperation::UploadResponse() const {
    return IUploadResponsePtr(Response().get());
}

TUploadResponsePtr TWebOperation::Response() const {
    // The response can be replaced by SetResponse while other threads read it, so both sides take
    // FResponseLock.
    std::lock_guard lock(FResponseLock);
    return FUploadResponse;
}

void TWebOperation::SetResponse(TUploadResponsePtr AResponse) {
    std::lock_guard lock(FResponseLock);
    FUploadResponse = std::move(AResponse);
}

QString TWebOperation::ResultURL() const {
    return Response()->ResultURL();
}

QString TWebOperation::AuthorizationValue(const QString& AUser, const QString& APassword) {
    // For example, user "ab" and password "c" give "6162:63" before the Base64 step.
    const QByteArray pair = (HexText(AUser) + ':' + HexText(APassword)).toLatin1();
    return QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64());
}

QString TWebOperation::SafeExtension(const QString& AName) {
    // Only the part after the last dot counts. For example, "a.tar.gz" gives ".gz", while "noext",
    // "file." and "x.p-g" give empty.
    const qsizetype dot = AName.lastIndexOf('.');
    if (dot < 0)
        return {};
    const QString ext = AName.mid(dot + 1);
    if (ext.isEmpty() || ext.size() > 10)
        return {};
    for (QChar c : ext)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return {};
    return '.' + ext;
}

int TWebOperation::DoExecute() {
    SetName(QStringLiteral("WebOperation"));
    SetCaption(QStringLiteral("Web operation caption"));
    SetInfo(QStringLiteral("Start"));
    Update();
    // The default body only waits up to 5 seconds, ending early on a cancel.
    CancelledEvent().WaitFor(std::chrono::seconds(5));
    return WasCancelled() ? ExitCodeCancelled : 0;
}

void TWebOperation::Fail(const QString& AText) {
    SetInfo(AText);
    throw EWebOperation(AText);
}

TCurlTransfer& TWebOperation::Http() {
    if (!FHttp) {
        // The transfer is created once per operation on first use. Every request it sends passes
        // through GateService, and its progress goes through OnProgress.
        TTransferSettings settings = TransferSettingsFor(Context());
        settings.BeforeSend = [this](const QString& AUrl) { GateService(AUrl); };
        FHttp = std::make_unique<TCurlTransfer>(std::move(settings));
        FHttp->SetProgress([this](qint64 ADone, qint64 ATotal) { return OnProgress(ADone, ATotal); });
    }
    return *FHttp;
}

void TWebOperation::GateService(const QString& AUrl) {
    // The gate runs only for the service root's origin. After one pass it is skipped; a refusal
    // throws through Fail and never sets FServiceCleared.
    if (FServiceCleared || !Context().ServiceGate ||
        Origin(QUrl(AUrl)) != Origin(Context().Deployment.ServiceRoot))
        return;
    if (const QString problem = Context().ServiceGate(); !problem.isEmpty())
        Fail(problem);
    FServiceCleared = true;
}

QStringList TWebOperation::AuthHeaders(const QString& AUrl) const {
    // The service credentials never travel to another host (QR pictures, user destinations).
    if (Origin(QUrl(AUrl)) != Origin(Context().Deployment.ServiceRoot))
        return {};
    const IConfig& cfg = Config();
    // With no active account, a fixed guest pair is sent instead.
    const bool account = cfg.GetPXHUserActive();
    return {QStringLiteral("Authorization: ") +
            AuthorizationValue(account ? cfg.GetPXHUser() : QStringLiteral("guest"),
                               account ? cfg.GetPXHPassword() : QStringLiteral("plumb"))};
}

QString TWebOperation::LanguageName() const {
    // The context's language comes first, then the global localizer's, then English.
    if (!Context().LanguageName.isEmpty())
        return Context().LanguageName;
    if (const auto localizer = GlobalLocalizer()) {
        const QString name = localizer->LanguageName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("English");
}

QString TWebOperation::ReplyText(const QByteArray& ABody) {
    QByteArray bytes = ABody;
    // NUL bytes are removed before the UTF-8 decoding.
    bytes.replace(QByteArray(1, '\0'), QByteArray());
    return QString::fromUtf8(bytes);
}

bool TWebOperation::OnProgress(qint64 ADone, qint64 ATotal) {
    // While FIgnoreCancel is set, the transfer keeps going even after a cancel.
    if (FIgnoreCancel)
        return true;
    if (WasCancelled())
        return false;
    // Unknown totals and transfers that are not file transfers answer true without touching the
    // counters.
    if (ATotal <= 0 || !(FUploadingFile || FDownloadingFile))
        return true;
    try {
        FProgressMax = ATotal;
        FProgressCount = ADone;
        // For example, 1536 of 2048 gives 75.
        const int percent = int(std::lround(double(ADone) * 100.0 / double(ATotal)));
        // One report per whole percent at most: each is a blocking call on the UI thread.
        if (percent > Progress()) {
            SetProgress(std::min(percent, 100));
            Update();
        }
    } catch (...) {
        // A failure in reporting progress is only logged and never stops the transfer.
        ZRLogExceptionFormat(std::current_exception(),
                             QStringLiteral("TWebOperation.IdWork. AWorkCount: %d, FWorkCountMax: %d"),
                             {ADone, ATotal});
    }
    return !WasCancelled();
}

void TWebOperation::MarkReserved() {
    FReserved = true;
    // The max with 1 keeps the value above 0, which ReservedTime reserves for no reservation.
    FReservedTime = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
}

int TWebOperation::UploadFile(const IUploadFilePtr& AJob) {
    if (WasCancelled())
        return ExitCodeCancelled;
    const QString file = AJob->GetFilePath();
    ZRLog(QStringLiteral("TWebOperation.UploadFile\r\n") + file);
    // A CR-joined list has no single size, so -1 lets it past the guest limit.
    const qint64 size = file.contains('\r') ? -1 : GetFileSize(file);
    if (size > GuestSizeLimit && !Config().GetPXHUserActive()) {
        SetInfo(LocalizedText(txtUploadOfFilesBiggerThan3MBIs));
        return ExitCodeGuestTooLarge;
    }
    // A server set by the operation's constructor takes precedence over the job's.
    if (!FUploadServer)
        FUploadServer = AJob->GetServer();
    int result = 0;
    try {
        switch (FUploadServer->GetKind()) {
        case ustFTP:
            result = TFtpUpload(*this, AJob, file).Run();
            break;
        case ustHTTP:
            result = TServiceUpload(*this, AJob, file, size).Run();
            break;
        case ustREST:
            result = TDiskUpload(*this, AJob, file).Run();
            break;
        }
    } catch (const ETransferCancelled&) {
        result = ExitCodeCancelled;
    } catch (const std::exception& error) {
        FUploadingFile = false;
        // Without a reservation there is no link to void, so the exception goes on after Info is
        // set.
        if (!FReserved) {
            // Info must not show a stale step: the refusal's own text, or nothing when the exception
            // handler tells the failure.
            SetInfo(dynamic_cast<const EWebOperation*>(&error) ? QString::fromUtf8(error.what()) : QString());
            throw;
        }
        // The link is already on the clipboard: free the reservation and say, once, why the upload failed
        // and that the link is void. The reservation's "link copied" must not stay in Info.
        TServiceUpload::SendDiscard(*this, false);
        Fail(QString::fromUtf8(error.what()) + QStringLiteral("\r\n\r\n") +
             LocalizedText(txtTheLinkCopiedToTheClipboardDoesNot));
    }
    FUploadingFile = false;
    // A cancel noticed after the protocol returned also counts as a cancel and releases the
    // reservation.
    if (result == ExitCodeCancelled || WasCancelled()) {
        result = ExitCodeCancelled;
        TServiceUpload::SendDiscard(*this, true);
    } else if (result != 0 && FReserved) {
        TServiceUpload::SendDiscard(*this, false);
        SetInfo(Info() + QStringLiteral("\r\n\r\n") + LocalizedText(txtTheLinkCopiedToTheClipboardDoesNot));
    }
    return result;
}

void TWebOperation::CopyLinkToClipboard() {
    TUploadNotice notice;
    notice.Clipboard = ClipboardText(*Response(), Config().GetShortLinks(), IsVideoUpload());
    // The notice is shown only when ClipboardText produced something.
    if (notice.Clipboard)
        ShowOnUi(notice, *Context().Notices);
}

void TWebOperation::CreateFolder(const QString& APath) {
    TDiskApi(Http(), Context()).CreateFolder(APath);
}

void TWebOperation::CreateRootFolder() {
    TDiskApi(Http(), Context()).CreateRootFolder();
}

void TWebOperation::PublishRes(const QString& APath) {
    TDiskApi(Http(), Context()).PublishRes(APath);
}

void TWebOperation::AddToHistory(const IUploadFilePtr& AJob) {
    // The history entry pairs the job with the current response, taken under the lock.
    THistoryWriter(Context()).Add(AJob, *Response());
}

} // namespace pxh
