// The upload protocol of the web service.
#include "net/service_upload.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "net/ftp_upload.h"
#include "net/upload_notice.h"

#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

namespace pxh {

TServiceUpload::TServiceUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile,
                               qint64 ASize)
    : FOp(AOperation)
    , FJob(AJob)
    , FFile(AFile)
    , FSize(ASize) {}

int TServiceUpload::Run() {
    const bool Gallery = FJob->GetNeedExtract() && FFile.contains('\r');
    if (FJob->GetFileTypeStr() != QLatin1String("text/plain") && FSize > TWebOperation::ReserveSizeLimit &&
        !Gallery) {
        if (const int Reserved = Reserve(); Reserved != 0)
            return Reserved;
    }
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    FOp.FUploadingFile = true;
    const IUploadServerPtr BuiltIn = FOp.Config().GetUploadServers()->PixhoardHTTPServer();
    if (FOp.FUploadServer.get() == BuiltIn.get() && FSize > TWebOperation::ReserveSizeLimit) {
        SendToIntake();
        if (FOp.WasCancelled())
            return TOperation::ExitCodeCancelled;
    }

    std::vector<TFormPart> Form = JobForm("upload");
    AddOptionalFields(Form);
    Form.push_back(TFormPart::Text("orig_file", FJob->GetOrigName()));
    const QString SocialURL = FOp.Response()->GetSocialURL();
    if (FOp.FReserved && !SocialURL.isEmpty())
        Form.push_back(TFormPart::Text("socialurl", SocialURL));
    if (FOp.FFTPUploaded)
        Form.push_back(TFormPart::Text("ftp_file", FOp.FFTPFileName));
    else
        Form.push_back(TFormPart::File("file", FFile, QFileInfo(FFile).fileName(), FJob->GetFileTypeStr()));
    FOp.AddFormFields(Form);

    const QString Url = FOp.FUploadServer->GetBaseURL() + FOp.FUploadServer->GetURL();
    const THttpReply Reply = FOp.Http().PostForm(Url, FOp.AuthHeaders(Url), Form);
    ZRLog(QStringLiteral("TWebOperation.UploadFile.Response: \r\n") + TWebOperation::ReplyText(Reply.Body));
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    if (const int Result = CheckReply(Reply); Result != 0)
        return Result;
    FOp.SetName(LocalizedText(73));
    FOp.SetInfo(LocalizedText(80));
    FOp.FCompletionMessage = FOp.Response()->GetMessageStr();

    const TUploadResponsePtr Response = FOp.Response();
    const IConfig& Config = FOp.Config();
    const bool Plain = FJob->GetSocialURL().isEmpty() && FSize <= TWebOperation::ReserveSizeLimit;
    TUploadNotice Notice;
    Notice.Clipboard = ClipboardText(*Response, Config.GetShortLinks(), FOp.IsVideoUpload());
    if (!Config.GetSilentMode() && Plain)
        Notice.OpenURL = Response->GetURLIM();
    if (Config.GetShowLinkWindow() && Plain)
        Notice.LinksWindow = Response;
    Notice.Notify = true;
    Notice.Text = FOp.Info();
    Notice.Link = Response->GetURL();
    Notice.Title = FOp.Name();
    Notice.Message = FOp.FCompletionMessage;
    if (!FJob->GetSocialURL().isEmpty())
        Notice.ShareURL = FJob->GetSocialURL() + URLEncode(Response->GetSocialURL());
    ShowOnUi(Notice);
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
    std::vector<TFormPart> Form = JobForm("reserve");
    Form.push_back(TFormPart::Text("orig_file", FJob->GetOrigName()));
    Form.push_back(TFormPart::Text("size", QString::number(FSize)));
    AddOptionalFields(Form);
    const QString Url = FOp.Context().Deployment.ServiceURL(QStringLiteral("upload/"));
    const THttpReply Reply = FOp.Http().PostForm(Url, FOp.AuthHeaders(Url), Form);
    ZRLog(QStringLiteral("TGetFoldersOperation.DoExecute.Reserve.sResponse: \r\n") +
          TWebOperation::ReplyText(Reply.Body));
    if (const int Result = CheckReply(Reply); Result != 0) {
        FOp.SetInfo(LocalizedText(83) + QStringLiteral("\r\n\r\n") + FOp.Info());
        return Result;
    }
    FOp.MarkReserved();
    FOp.SetName(LocalizedText(87));
    FOp.CopyLinkToClipboard();
    FOp.SetInfo(LocalizedText(80));
    FOp.FCompletionMessage = FOp.Response()->GetMessageStr();
    return 0;
}

void TServiceUpload::SendToIntake() {
    TFtpTarget Target = FtpTargetOf(*FOp.Config().GetUploadServers()->PixhoardFTPServer());
    Target.Name = QStringLiteral("clip") + QString::number(QRandomGenerator::global()->bounded(10000000)) +
                  QStringLiteral(".uploaded2");
    FOp.FFTPFileName = IncludeTrailingChar(Target.Folder, QChar('/')) + Target.Name;
    FOp.Http().FtpStore(Target, FFile);
    FOp.FFTPUploaded = true;
}

void TServiceUpload::SendDiscard(TWebOperation& AOperation, bool ANotify) {
    AOperation.FIgnoreCancel = true;
    try {
        std::vector<TFormPart> Form = {TFormPart::Text("language", AOperation.LanguageName()),
                                       TFormPart::Text("mode", "discard")};
        const QString SocialURL = AOperation.Response()->GetSocialURL();
        if (AOperation.FReserved && !SocialURL.isEmpty())
            Form.push_back(TFormPart::Text("socialurl", SocialURL));
        const QString Url = AOperation.Context().Deployment.ServiceURL(QStringLiteral("upload/"));
        const THttpReply Reply = AOperation.Http().PostForm(Url, AOperation.AuthHeaders(Url), Form);
        if (ANotify) {
            TUploadNotice Notice;
            Notice.Notify = true;
            Notice.Text = LocalizedText(86);
            Notice.Title = AOperation.Name();
            ShowOnUi(Notice);
        }
        ZRLog(QStringLiteral("TWebOperation.UploadFile.Discard.Response: \r\n") +
              TWebOperation::ReplyText(Reply.Body));
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TWebOperation.UploadFile.Discard "));
    }
    AOperation.FIgnoreCancel = false;
}

int TServiceUpload::CheckReply(const THttpReply& AReply) {
    const QString Text = TWebOperation::ReplyText(AReply.Body);
    if (!Text.startsWith(QLatin1String("<xml"))) {
        // The page itself is the message.
        FOp.SetInfo(Text);
        return TWebOperation::ExitCodeNotXML;
    }
    TUploadResponsePtr Parsed = TUploadResponse::FromReply(Text.toUtf8());
    if (Parsed->GetURL().compare(QLatin1String("error"), Qt::CaseInsensitive) == 0) {
        FOp.SetInfo(Parsed->GetMessageStr());
        return TWebOperation::ExitCodeErrorReply;
    }
    // A reply without a folder list leaves the user's list alone.
    if (Text.contains(QLatin1String("<folders")))
        FOp.Config().SetUploadFolders(Parsed->GetFolders());
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    if (FFile.endsWith(QLatin1String(".flv")))
        Parsed->SetURL(Parsed->GetURLIM());
    if (!Parsed->GetQRCode().isEmpty())
        LoadQRCode(*Parsed);
    FOp.SetResponse(std::move(Parsed));
    return 0;
}

void TServiceUpload::LoadQRCode(TUploadResponse& AResponse) {
    try {
        const QString Url = AResponse.GetQRCode();
        if (!IsWebLink(Url))
            return;
        const THttpReply Reply = FOp.Http().Get(Url, FOp.AuthHeaders(Url), PictureReplyCap);
        QImage Picture;
        if (Reply.Status == 200 && Picture.loadFromData(Reply.Body))
            AResponse.SetQRCodeImg(Picture);
    } catch (const ETransferCancelled&) {
        throw;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TWebOperation.UploadFile.GetQRCode "));
    }
}

} // namespace pxh
