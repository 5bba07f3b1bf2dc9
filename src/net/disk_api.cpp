// The cloud disk's REST calls and the shared transfer set-up.
#include "net/disk_api.h"

#include "base/logger.h"
#include "base/system_utils.h"

namespace pxh {

// The configuration is dereferenced without a check, so AContext.Config must be set; the proxy
// fields are copied as they stand, whether or not the proxy is active.
TTransferSettings TransferSettingsFor(const TNetContext& AContext) {
    TTransferSettings settings;
    settings.UserAgent = QStringLiteral("PixhoardUTF") + VersionToText(AppVersion(), 4);
    settings.ExtraCAFile = AContext.ExtraCAFile;
    settings.StallSeconds = AContext.StallSeconds;
    settings.ReplyCap = AContext.ReplyCap;
    const IConfig& cfg = *AContext.Config;
    settings.Proxy.Active = cfg.GetProxyActive();
    settings.Proxy.Host = cfg.GetProxyHost();
    settings.Proxy.Port = cfg.GetProxyPort();
    settings.Proxy.Authorization = cfg.GetProxyAuthorization();
    settings.Proxy.User = cfg.GetProxyUser();
    settings.Proxy.Password = cfg.GetProxyPassword();
    return settings;
}

// Maps a status of the folder-creation PUT to a log line: 201 and 409 name the path, and any other
// status (200, 500) gives an empty string, which CreateFolder takes as nothing to log.
QString DiskFolderStatusText(long AStatus, const QString& APath) {
    switch (AStatus) {
    case 201:
        return QStringLiteral("Creating Yandex Folder \"") + APath + QStringLiteral("\": OK");
    case 400:
        return QStringLiteral("Некорректные данные");
    case 401:
        return QStringLiteral("Не авторизован.");
    case 403:
        return QStringLiteral(
            "API недоступно. Ваши файлы занимают больше места, чем у вас есть. Удалите лишнее или "
            "увеличьте объём Диска");
    case 404:
        return QStringLiteral("Не удалось найти запрошенный ресурс.");
    case 406:
        return QStringLiteral("Ресурс не может быть представлен в запрошенном формате.");
    case 409:
        return QStringLiteral("Ресурс \"%1\" уже существует.").arg(APath);
    default:
        return {};
    }
}

TDiskApi::TDiskApi(TCurlTransfer& AHttp, const TNetContext& AContext)
    : FHttp(AHttp)
    , FContext(AContext) {}

QStringList TDiskApi::Headers(const TNetContext& AContext) {
    // The token is read from the configuration on each call, so a changed token takes effect on
    // the next request.
    return {QStringLiteral("Authorization: OAuth ") + AContext.Config->GetUploadYandexToken()};
}

QString TDiskApi::Url(const QString& AResource) const {
    // AResource carries its own query, already encoded by the caller; nothing is put between the
    // root and the resource.
    return FContext.Deployment.YaDiskAPI.toString() + AResource;
}

THttpReply TDiskApi::Send(const QByteArray& AMethod, const QString& AResource) {
    // Every API request carries the authorization header; a transfer error or a cancel from FHttp
    // reaches the caller unchanged.
    return FHttp.Send(AMethod, Url(AResource), Headers());
}

void TDiskApi::CreateFolder(const QString& APath) {
    try {
        // A leading slash makes the path absolute before the whole of it is encoded, so
        // "Pixhoard/a" is sent as the encoded "/Pixhoard/a".
        const long status = Send("PUT", "resources?path=" + URLEncode('/' + APath)).Status;
        if (const QString text = DiskFolderStatusText(status, APath); !text.isEmpty())
            ZRLog(text);
    } catch (const ETransferCancelled&) {
        // A cancel must stop the upload, so only it goes on; any other exception is only logged,
        // so a folder that cannot be made does not by itself stop the upload.
        throw;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral("TWebOperation.CreateFolder"));
    }
}

void TDiskApi::CreateRootFolder() {
    // This runs on every upload, so on a disk that already has the folder the answer is 409, which
    // is only logged.
    CreateFolder(QStringLiteral("Pixhoard"));
    PublishRes(QStringLiteral("Pixhoard"));
}

void TDiskApi::PublishRes(const QString& APath) {
    // There is no try here: transfer errors and cancels reach the caller, and a status other than
    // the four listed is not logged.
    const long status = Send("PUT", "resources/publish?path=" + URLEncode(APath)).Status;
    if (status == 200)
        ZRLog(QStringLiteral("файл успешно опубликован"));
    else if (status == 400)
        ZRLog(QStringLiteral("Некорректные данные."));
    else if (status == 401)
        ZRLog(QStringLiteral("Не авторизован."));
    else if (status == 404)
        ZRLog(QStringLiteral("Не удалось найти запрошенный ресурс."));
}

} // namespace pxh
