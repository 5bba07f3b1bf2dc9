// The upload protocol of a user's FTP destination.
#include "net/ftp_upload.h"

#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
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
    const qsizetype colon = AText.lastIndexOf(':');
    bool ok = false;
    // When there is no colon, or the colon is at position 0, there is no port.
    const int port = colon > 0 ? AText.mid(colon + 1).toInt(&ok) : 0;
    // A port that is not a number or lies outside 1..65535, as in "host:99999", falls back to 21,
    // and the whole text, colon included, becomes the host.
    if (ok && port > 0 && port < 65536) {
        APort = port;
        AHost = AText.left(colon);
    } else {
        APort = 21;
        AHost = AText;
    }
}

} // namespace

TFtpTarget FtpTargetOf(const IUploadServer& AServer) {
    TFtpTarget target;
    SplitHostPort(AServer.GetURL(), target.Host, target.Port);
    target.User = AServer.GetUserName();
    target.Password = AServer.GetPassword();
    target.Passive = AServer.GetPassive();
    target.Folder = AServer.GetPath();
    return target;
}

TFtpUpload::TFtpUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile)
    : FOp(AOperation)
    , FJob(AJob)
    , FFile(AFile) {}

int TFtpUpload::Run() {
    const IUploadServerPtr server = FOp.FUploadServer;
    // Milliseconds and a random number below 99999 keep two uploads made at the same moment apart.
    FOp.FFTPFileName = QStringLiteral("clip-") +
                       QDateTime::currentDateTime().toString("yyyy-MM-dd-hh-mm-ss-zzz") +
                       QString::number(QRandomGenerator::global()->bounded(99999)) +
                       TWebOperation::SafeExtension(FJob->GetOrigName());
    // The public link is the server's base URL ending in a slash, plus the file name, so it is
    // known before any byte is sent.
    const QString prefix = IncludeTrailingChar(server->GetBaseURL().trimmed(), QChar('/'));
    FOp.SetResponse(MakeInterfaced<TUploadResponse>(prefix + FOp.FFTPFileName));
    // The link is known before the transfer: it goes to the clipboard at once.
    FOp.CopyLinkToClipboard();
    // A cancel after the link is copied still stops before connecting.
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    TFtpTarget target = FtpTargetOf(*server);
    // The target's login and folder come from the server; only the name is set here.
    target.Name = FOp.FFTPFileName;
    FOp.FUploadingFile = true;
    FOp.Http().FtpStore(target, FFile);
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    FOp.SetName(LocalizedText(txtFileUploaded));
    FOp.SetInfo(LocalizedText(txtURLCopiedToTheClipboard));
    FOp.FCompletionMessage = FOp.Response()->GetMessageStr();

    TUploadNotice notice =
        FinishedNotice(FOp.Response(), FOp.Config(), FJob->GetSocialURL().isEmpty(), FOp.Name(), FOp.Info());
    // No clipboard text is set on this notice, since the link was copied before the transfer.
    notice.NotifyFirst = true;
    ShowOnUi(notice, *FOp.Context().Notices);
    return 0;
}

} // namespace pxh
