// The cloud disk's REST calls and the shared transfer set-up.
#include "net/disk_api.h"

#include "base/logger.h"
#include "base/system_utils.h"

namespace pxh {

TTransferSettings TransferSettingsFor(const TNetContext& AContext) {
    TTransferSettings Settings;
    Settings.UserAgent = QStringLiteral("PixhoardUTF") + VersionToText(AppVersion(), 4);
    Settings.ExtraCAFile = AContext.ExtraCAFile;
    Settings.StallSeconds = AContext.StallSeconds;
    Settings.ReplyCap = AContext.ReplyCap;
    const IConfig& Cfg = *AContext.Config;
    Settings.Proxy.Active = Cfg.GetProxyActive();
    Settings.Proxy.Host = Cfg.GetProxyHost();
    Settings.Proxy.Port = Cfg.GetProxyPort();
    Settings.Proxy.Authorization = Cfg.GetProxyAuthorization();
    Settings.Proxy.User = Cfg.GetProxyUser();
    Settings.Proxy.Password = Cfg.GetProxyPassword();
    return Settings;
}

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
    return {QStringLiteral("Authorization: OAuth ") + AContext.Config->GetUploadYandexToken()};
}

QString TDiskApi::Url(const QString& AResource) const {
    return FContext.Deployment.YaDiskAPI.toString() + AResource;
}

THttpReply TDiskApi::Send(const QByteArray& AMethod, const QString& AResource) {
    return FHttp.Send(AMethod, Url(AResource), Headers());
}

void TDiskApi::CreateFolder(const QString& APath) {
    try {
        const long Status = Send("PUT", "resources?path=" + URLEncode('/' + APath)).Status;
        if (const QString Text = DiskFolderStatusText(Status, APath); !Text.isEmpty())
            ZRLog(Text);
    } catch (const ETransferCancelled&) {
        throw;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral("TWebOperation.CreateFolder"));
    }
}

void TDiskApi::CreateRootFolder() {
    CreateFolder(QStringLiteral("Pixhoard"));
    PublishRes(QStringLiteral("Pixhoard"));
}

void TDiskApi::PublishRes(const QString& APath) {
    const long Status = Send("PUT", "resources/publish?path=" + URLEncode(APath)).Status;
    if (Status == 200)
        ZRLog(QStringLiteral("файл успешно опубликован"));
    else if (Status == 400)
        ZRLog(QStringLiteral("Некорректные данные."));
    else if (Status == 401)
        ZRLog(QStringLiteral("Не авторизован."));
    else if (Status == 404)
        ZRLog(QStringLiteral("Не удалось найти запрошенный ресурс."));
}

} // namespace pxh
