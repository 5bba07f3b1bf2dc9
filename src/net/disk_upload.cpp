// The upload protocol of the cloud disk.
#include "net/disk_upload.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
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

void TDiskUpload::Check(const THttpReply& AReply, std::initializer_list<long> AGood) {
    for (long Good : AGood)
        if (AReply.Status == Good)
            return;
    FOp.Fail(LocalizedFormat(2314, {QString::number(AReply.Status)}));
}

int TDiskUpload::Run() {
    TDiskApi Disk(FOp.Http(), FOp.Context());
    const QString Folder = FJob->GetFolder();
    const QString Y =
        Folder.isEmpty() ? QStringLiteral("Pixhoard/") : QStringLiteral("Pixhoard/") + Folder + '/';
    // The root first, then every parent of the subfolder, so that a fresh disk takes nested folders.
    Disk.CreateRootFolder();
    QString Parent = QStringLiteral("Pixhoard");
    for (const QString& Segment : Folder.split('/', Qt::SkipEmptyParts)) {
        Parent += '/' + Segment;
        Disk.CreateFolder(Parent);
    }
    // A random suffix keeps two uploads of the same second apart.
    const QString N = QStringLiteral("Pixhoard-") +
                      QDateTime::currentDateTime().toString("yyyy-MM-dd_hh_mm_ss") + '_' +
                      QString::number(QRandomGenerator::global()->bounded(1000000)) +
                      TWebOperation::SafeExtension(FJob->GetOrigName());
    const THttpReply Href = Disk.Send("GET", "resources/upload?path=" + URLEncode(Y + N) + "&overwrite=True");
    ZRLog(TWebOperation::ReplyText(Href.Body));
    Check(Href, {200});
    const QString H =
        QString::fromStdString(nlohmann::json::parse(Href.Body.toStdString()).at("href").get<std::string>());
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    FOp.FUploadingFile = true;
    Check(FOp.Http().PutFile(H, {}, FFile), {201, 202});
    FOp.FUploadingFile = false;
    if (FOp.WasCancelled())
        return TOperation::ExitCodeCancelled;
    Disk.PublishRes(Y + N);
    const THttpReply Link = Disk.Send("GET", "resources?path=" + URLEncode(Y + N) + "&fields=public_url");
    Check(Link, {200});
    const nlohmann::json Reply = nlohmann::json::parse(Link.Body.toStdString());
    const QString PublicURL = QString::fromStdString(Reply.value("public_url", std::string()));
    if (PublicURL.isEmpty())
        FOp.Fail(LocalizedFormat(2314, {QString::number(Link.Status)}));
    FOp.SetResponse(MakeInterfaced<TUploadResponse>(PublicURL));
    FOp.SetName(LocalizedText(73));
    FOp.SetInfo(LocalizedText(80));

    const TUploadResponsePtr Response = FOp.Response();
    const IConfig& Config = FOp.Config();
    const bool Plain = FJob->GetSocialURL().isEmpty();
    TUploadNotice Notice;
    Notice.Notify = true;
    Notice.NotifyFirst = true;
    Notice.Text = FOp.Info();
    Notice.Link = Response->GetURL();
    Notice.Title = FOp.Name();
    if (!Config.GetSilentMode() && Plain)
        Notice.OpenURL = Response->GetURLIM();
    if (Config.GetShowLinkWindow() && Plain)
        Notice.LinksWindow = Response;
    Notice.Clipboard = ClipboardText(*Response, Config.GetShortLinks(), false);
    Notice.ClipboardLast = true;
    ShowOnUi(Notice);
    return 0;
}

} // namespace pxh
