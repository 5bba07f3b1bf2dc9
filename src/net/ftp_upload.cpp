// The upload protocol of a user's FTP destination.
#include "net/ftp_upload.h"

#include "base/localizer.h"
#include "base/system_utils.h"
#include "net/upload_notice.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace pxh {

namespace {

void SplitHostPort(QString AText, QString& AHost, int& APort) {
    AText = AText.trimmed();
    if (AText.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        AText = AText.mid(6);
    AText = AText.left(AText.indexOf('/'));
    const qsizetype Colon = AText.lastIndexOf(':');
    bool Ok = false;
    const int Port = Colon > 0 ? AText.mid(Colon + 1).toInt(&Ok) : 0;
    if (Ok && Port > 0 && Port < 65536) {
        APort = Port;
        AHost = AText.left(Colon);
    } else {
        APort = 21;
        AHost = AText;
    }
}

} // namespace

TFtpTarget FtpTargetOf(const IUploadServer& AServer) {
    TFtpTarget Target;
    SplitHostPort(AServer.GetURL(), Target.Host, Target.Port);
    Target.User = AServer.GetUserName();
    Target.Password = AServer.GetPassword();
    Target.Passive = AServer.GetPassive();
    Target.Folder = AServer.GetPath();
    return Target;
}

TFtpUpload::TFtpUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile)
    : FOp(AOperation)
    , FJob(AJob)
    , FFile(AFile) {}

int TFtpUpload::Run() {
    const IUploadServerPtr Server = FOp.FUploadServer;
    FOp.FFTPFileName = QStringLiteral("clip-") +
                       QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-ss-zzz") +
                       QString::number(QRandomGenerator::global()->bounded(99999)) +
                       TWebOperation::SafeExtension(FJob->GetOrigName());
    const QString Prefix = IncludeTrailingChar(Server->GetBaseURL().trimmed(), QChar('/'));
    FOp.SetResponse(MakeInterfaced<TUploadResponse>(Prefix + FOp.FFTPFileName));
    // The link is known before the transfer: it goes to the clipboard at once.
    FOp.CopyLinkToClipboard();
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    TFtpTarget Target = FtpTargetOf(*Server);
    Target.Name = FOp.FFTPFileName;
    FOp.FUploadingFile = true;
    FOp.Http().FtpStore(Target, FFile);
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    FOp.SetName(LocalizedText(73));
    FOp.SetInfo(LocalizedText(80));
    FOp.FCompletionMessage = FOp.Response()->GetMessageStr();

    const TUploadResponsePtr Response = FOp.Response();
    const bool Plain = FJob->GetSocialURL().isEmpty();
    TUploadNotice Notice;
    Notice.Notify = true;
    Notice.NotifyFirst = true;
    Notice.Text = FOp.Info();
    Notice.Link = Response->GetURL();
    Notice.Title = FOp.Name();
    if (!FOp.Config().GetSilentMode() && Plain)
        Notice.OpenURL = Response->GetURLIM();
    if (FOp.Config().GetShowLinkWindow() && Plain)
        Notice.LinksWindow = Response;
    ShowOnUi(Notice);
    return 0;
}

} // namespace pxh
