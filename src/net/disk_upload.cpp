// The upload protocol of the cloud disk.
#include "net/disk_upload.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "net/disk_api.h"
#include "net/upload_notice.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>

namespace pxh {

TDiskUpload::TDiskUpload(TWebOperation& AOperation, const IUploadFilePtr& AJob, const QString& AFile)
    : FOp(AOperation)
    , FJob(AJob)
    , FFile(AFile) {}

// A reply whose status matches any listed value returns at once; {201, 202} accepts either, and
// any other status goes to FOp.Fail with its number.
void TDiskUpload::Check(const THttpReply& AReply, std::initializer_list<long> AGood) {
    for (long good : AGood)
        if (AReply.Status == good)
            return;
    FOp.Fail(LocalizedFormat(txtTheServiceAnsweredWithTheErrorStatus, {QString::number(AReply.Status)}));
}

int TDiskUpload::Run() {
    TDiskApi disk(FOp.Http(), FOp.Context());
    const QString folder = FJob->GetFolder();
    // The target folder with a trailing slash: an empty folder gives "Pixhoard/", and folder "a/b"
    // gives "Pixhoard/a/b/".
    const QString y =
        folder.isEmpty() ? QStringLiteral("Pixhoard/") : QStringLiteral("Pixhoard/") + folder + '/';
    // The root first, then every parent of the subfolder, so that a fresh disk takes nested folders.
    disk.CreateRootFolder();
    QString parent = QStringLiteral("Pixhoard");
    // For "a//b" the empty segment is skipped, so "Pixhoard/a" and then "Pixhoard/a/b" are
    // created, each parent before its child.
    for (const QString& segment : folder.split('/', Qt::SkipEmptyParts)) {
        parent += '/' + segment;
        disk.CreateFolder(parent);
    }
    // A random suffix keeps two uploads of the same second apart.
    const QString n = QStringLiteral("Pixhoard-") +
                      QDateTime::currentDateTime().toString("yyyy-MM-dd_hh_mm_ss") + '_' +
                      QString::number(QRandomGenerator::global()->bounded(1000000)) +
                      TWebOperation::SafeExtension(FJob->GetOrigName());
    // Asks the API for an address to put the file at; overwrite=True lets a name clash replace the
    // old file. The raw body is logged before the status is checked.
    const THttpReply href = disk.Send("GET", "resources/upload?path=" + URLEncode(y + n) + "&overwrite=True");
    ZRLog(TWebOperation::ReplyText(href.Body));
    Check(href, {200});
    // nlohmann::json throws on a body that is not JSON or that has no "href" member.
    const QString h =
        QString::fromStdString(nlohmann::json::parse(href.Body.toStdString()).at("href").get<std::string>());
    // Checked between steps, so a cancel before or after the transfer ends the run without the
    // remaining requests.
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    FOp.FUploadingFile = true;
    // The upload address gets no headers, so the token stays with the API; 201 and 202 both count
    // as a stored file.
    Check(FOp.Http().PutFile(h, {}, FFile), {201, 202});
    FOp.FUploadingFile = false;
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    disk.PublishRes(y + n);
    // The public link exists only after publishing, so it is read after PublishRes, asking for the
    // public_url field alone.
    const THttpReply link = disk.Send("GET", "resources?path=" + URLEncode(y + n) + "&fields=public_url");
    Check(link, {200});
    const nlohmann::json reply = nlohmann::json::parse(link.Body.toStdString());
    const QString publicUrl = QString::fromStdString(reply.value("public_url", std::string()));
    // value() gives an empty string when public_url is missing, and that is taken as a failure
    // with the reply's status.
    if (publicUrl.isEmpty())
        FOp.Fail(LocalizedFormat(txtTheServiceAnsweredWithTheErrorStatus, {QString::number(link.Status)}));
    FOp.SetResponse(MakeInterfaced<TUploadResponse>(publicUrl));
    FOp.SetName(LocalizedText(txtFileUploaded));
    FOp.SetInfo(LocalizedText(txtURLCopiedToTheClipboard));

    const TUploadResponsePtr response = FOp.Response();
    TUploadNotice notice =
        FinishedNotice(response, FOp.Config(), FJob->GetSocialURL().isEmpty(), FOp.Name(), FOp.Info());
    // The notification comes first; the clipboard text, built from the response with the
    // short-link setting, comes last.
    notice.NotifyFirst = true;
    notice.Clipboard = ClipboardText(*response, FOp.Config().GetShortLinks(), false);
    notice.ClipboardLast = true;
    ShowOnUi(notice, *FOp.Context().Notices);
    return 0;
}

} // namespace pxh
