// The upload protocol of the web service.
#include "net/service_upload.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "net/ftp_upload.h"
#include "net/upload_notice.h"

#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

namespace pxh {

// FOp and FJob are held by reference, so the caller's operation and job pointer must outlive this
// object.
TServiceUpload::TServiceUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile,
                               qint64 ASize)
    : FOp(AOperation)
    , FJob(AJob)
    , FFile(AFile)
    , FSize(ASize) {}

int TServiceUpload::Run() {
    // A job with extract set whose file string contains '\r' counts as a gallery and is never
    // reserved.
    const bool gallery = FJob->GetNeedExtract() && FFile.contains('\r');
    if (FJob->GetFileTypeStr() != QLatin1String("text/plain") && FSize > TWebOperation::ReserveSizeLimit &&
        !gallery) {
        // A reservation is made only for a non-text file above ReserveSizeLimit; a non-zero result
        // from Reserve ends the upload with that code.
        if (const int reserved = Reserve(); reserved != 0)
            return reserved;
    }
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    FOp.FUploadingFile = true;
    const IUploadServerPtr builtIn = FOp.Config().GetUploadServers()->PixhoardHTTPServer();
    // The large-file route is taken only when the chosen server is the built-in HTTP server,
    // compared by pointer. After it, the form names ftp_file instead of attaching the file.
    if (FOp.FUploadServer.get() == builtIn.get() && FSize > TWebOperation::ReserveSizeLimit) {
        SendToIntake();
        if (FOp.WasCancelled())
            return TOperation::ExitCodeCancelled;
    }

    // The form is built in a fixed order: the job fields, the optional fields, orig_file,
    // socialurl, then the file or the FTP name, then the operation's own fields.
    std::vector<TFormPart> form = JobForm("upload");
    AddOptionalFields(form);
    form.push_back(TFormPart::Text("orig_file", FJob->GetOrigName()));
    const QString socialUrl = FOp.Response()->GetSocialURL();
    // The social URL comes from the reservation's reply, so it is sent only after a reservation.
    if (FOp.FReserved && !socialUrl.isEmpty())
        form.push_back(TFormPart::Text("socialurl", socialUrl));
    if (FOp.FFTPUploaded)
        form.push_back(TFormPart::Text("ftp_file", FOp.FFTPFileName));
    else
        form.push_back(TFormPart::File("file", FFile, QFileInfo(FFile).fileName(), FJob->GetFileTypeStr()));
    FOp.AddFormFields(form);

    const QString url = FOp.FUploadServer->GetBaseURL() + FOp.FUploadServer->GetURL();
    const THttpReply reply = FOp.Http().PostForm(url, FOp.AuthHeaders(url), form);
    ZRLog(QStringLiteral("TWebOperation.UploadFile.Response: \r\n") + TWebOperation::ReplyText(reply.Body));
    // A cancel that arrives during the send discards the reply, even one that succeeded.
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    if (const int result = CheckReply(reply); result != 0)
        return result;
    FOp.SetName(LocalizedText(txtFileUploaded));
    FOp.SetInfo(LocalizedText(txtURLCopiedToTheClipboard));
    FOp.FCompletionMessage = FOp.Response()->GetMessageStr();

    const TUploadResponsePtr response = FOp.Response();
    // A job with a share page, or any file above ReserveSizeLimit, is not plain, so FinishedNotice
    // neither opens its link nor shows the links window.
    const bool plain = FJob->GetSocialURL().isEmpty() && FSize <= TWebOperation::ReserveSizeLimit;
    TUploadNotice notice = FinishedNotice(response, FOp.Config(), plain, FOp.Name(), FOp.Info());
    notice.Clipboard = ClipboardText(*response, FOp.Config().GetShortLinks(), FOp.IsVideoUpload());
    notice.Message = FOp.FCompletionMessage;
    if (!FJob->GetSocialURL().isEmpty())
        notice.ShareURL = FJob->GetSocialURL() + URLEncode(response->GetSocialURL());
    ShowOnUi(notice, *FOp.Context().Notices);
    return 0;
}

std::vector<TFormPart> TServiceUpload::JobForm(const char* AMode) const {
    return {TFormPart::Text("language", FOp.LanguageName()),
            TFormPart::Text("mode", QString::fromLatin1(AMode)),
            TFormPart::Text("code", FOp.Config().GetPartnerCode()),
            TFormPart::Text("title", FJob->GetCaption()), TFormPart::Text("folder", FJob->GetFolder())};
}

void TServiceUpload::AddOptionalFields(std::vector<TFormPart>& AForm) const {
    if (FJob->GetExpire() > 0)
        AForm.push_back(TFormPart::Text("expire", QString::number(FJob->GetExpire())));
    if (FJob->GetNeedExtract())
        AForm.push_back(TFormPart::Text("extract", "1"));
    if (!FJob->GetPassword().isEmpty())
        AForm.push_back(TFormPart::Text("password", FJob->GetPassword()));
}

int TServiceUpload::Reserve() {
    // The reservation goes to the service's "upload/" address, not to the upload server. orig_file
    // and size come before the optional fields here.
    std::vector<TFormPart> form = JobForm("reserve");
    form.push_back(TFormPart::Text("orig_file", FJob->GetOrigName()));
    form.push_back(TFormPart::Text("size", QString::number(FSize)));
    AddOptionalFields(form);
    const QString url = FOp.Context().Deployment.ServiceURL(QStringLiteral("upload/"));
    const THttpReply reply = FOp.Http().PostForm(url, FOp.AuthHeaders(url), form);
    ZRLog(QStringLiteral("TGetFoldersOperation.DoExecute.Reserve.sResponse: \r\n") +
          TWebOperation::ReplyText(reply.Body));
    if (const int result = CheckReply(reply); result != 0) {
        // CheckReply has already set Info. A message "quota" becomes the error text, a blank line,
        // then "quota".
        FOp.SetInfo(LocalizedText(txtErrorUploadingFile) + QStringLiteral("\r\n\r\n") + FOp.Info());
        return result;
    }
    // CheckReply stored the reservation's reply as the response, so the link copied and the
    // message kept here come from that reply.
    FOp.MarkReserved();
    FOp.SetName(LocalizedText(txtFileUploading_0057));
    FOp.CopyLinkToClipboard();
    FOp.SetInfo(LocalizedText(txtURLCopiedToTheClipboard));
    FOp.FCompletionMessage = FOp.Response()->GetMessageStr();
    return 0;
}

void TServiceUpload::SendToIntake() {
    TFtpTarget target = FtpTargetOf(*FOp.Config().GetUploadServers()->PixhoardFTPServer());
    // The name is "clip", a number from 0 to 9999999, and ".uploaded2", for example
    // "clip4821.uploaded2".
    target.Name = QStringLiteral("clip") + QString::number(QRandomGenerator::global()->bounded(10000000)) +
                  QStringLiteral(".uploaded2");
    FOp.FFTPFileName = IncludeTrailingChar(target.Folder, QChar('/')) + target.Name;
    FOp.Http().FtpStore(target, FFile);
    // The flag is set only after FtpStore returns, so if the store raises, Run still sees no FTP
    // file.
    FOp.FFTPUploaded = true;
}

void TServiceUpload::SendDiscard(TWebOperation& AOperation, bool ANotify) {
    // Cancel is ignored so the discard request is sent even after a cancel.
    AOperation.FIgnoreCancel = true;
    try {
        std::vector<TFormPart> form = {TFormPart::Text("language", AOperation.LanguageName()),
                                       TFormPart::Text("mode", "discard")};
        const QString socialUrl = AOperation.Response()->GetSocialURL();
        // Without a reservation, only the language and the mode are sent.
        if (AOperation.FReserved && !socialUrl.isEmpty())
            form.push_back(TFormPart::Text("socialurl", socialUrl));
        const QString url = AOperation.Context().Deployment.ServiceURL(QStringLiteral("upload/"));
        const THttpReply reply = AOperation.Http().PostForm(url, AOperation.AuthHeaders(url), form);
        if (ANotify) {
            TUploadNotice notice;
            notice.Notify = true;
            notice.Text = LocalizedText(txtUploadingAborted);
            notice.Title = AOperation.Name();
            ShowOnUi(notice, *AOperation.Context().Notices);
        }
        ZRLog(QStringLiteral("TWebOperation.UploadFile.Discard.Response: \r\n") +
              TWebOperation::ReplyText(reply.Body));
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TWebOperation.UploadFile.Discard "));
    }
    // This reset sits after the catch, so it runs on success and on failure alike.
    AOperation.FIgnoreCancel = false;
}

int TServiceUpload::CheckReply(const THttpReply& AReply) {
    const QString text = TWebOperation::ReplyText(AReply.Body);
    // Three outcomes are possible: a non-XML page, an "error" URL, or a stored response.
    if (!text.startsWith(QLatin1String("<xml"))) {
        // The page itself is the message.
        FOp.SetInfo(text);
        return TWebOperation::ExitCodeNotXML;
    }
    TUploadResponsePtr parsed = TUploadResponse::FromReply(text.toUtf8());
    // The URL is compared without case, so "ERROR" also counts as an error reply and its message
    // becomes the info.
    if (parsed->GetURL().compare(QLatin1String("error"), Qt::CaseInsensitive) == 0) {
        FOp.SetInfo(parsed->GetMessageStr());
        return TWebOperation::ExitCodeErrorReply;
    }
    // A reply without a folder list leaves the user's list alone.
    if (text.contains(QLatin1String("<folders")))
        FOp.Config().SetUploadFolders(parsed->GetFolders());
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    // The suffix test is case-sensitive, so ".FLV" keeps its URL.
    if (FFile.endsWith(QLatin1String(".flv")))
        parsed->SetURL(parsed->GetURLIM());
    if (!parsed->GetQRCode().isEmpty())
        LoadQRCode(*parsed);
    // Once moved here, the parsed reply is what FOp.Response() returns to Run and Reserve.
    FOp.SetResponse(std::move(parsed));
    return 0;
}

void TServiceUpload::LoadQRCode(TUploadResponse& AResponse) {
    try {
        const QString url = AResponse.GetQRCode();
        // Only an http or https address is fetched. Any other address, or a non-200 or undecodable
        // picture, leaves the QR image unset.
        if (!IsWebLink(url))
            return;
        const THttpReply reply = FOp.Http().Get(url, FOp.AuthHeaders(url), PictureReplyCap);
        QImage picture;
        if (reply.Status == 200 && picture.loadFromData(reply.Body))
            AResponse.SetQRCodeImg(picture);
    } catch (const ETransferCancelled&) {
        // A cancel is rethrown; any other failure is logged, and the upload still succeeds without
        // the image.
        throw;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TWebOperation.UploadFile.GetQRCode "));
    }
}

} // namespace pxh
