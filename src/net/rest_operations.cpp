// The cloud-disk operations of the settings form.
#include "net/rest_operations.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "net/disk_api.h"

#include <nlohmann/json.hpp>

namespace pxh {

TCustomRESTOperation::TCustomRESTOperation()
    : FContext(NetContext())
    , FUploadResponse(MakeInterfaced<TUploadResponse>().get()) {
    if (!FContext || !FContext->Config)
        throw EPixhoard(QStringLiteral("The network operations have no configuration"));
}

TCustomRESTOperation::~TCustomRESTOperation() = default;

void TCustomRESTOperation::CreateClients() {
    if (FRESTClient)
        return;
    FRESTClient = std::make_unique<TCurlTransfer>(TransferSettingsFor(Context()));
    FRESTClient->SetProgress([this](qint64, qint64) { return !WasCancelled(); });
}

TCurlTransfer& TCustomRESTOperation::Client() {
    CreateClients();
    return *FRESTClient;
}

QString TCustomRESTOperation::ApiRoot() const {
    return Context().Deployment.YaDiskAPI.toString();
}

void TCustomRESTOperation::CreateRootFolder() {
    try {
        CreateClients();
        (void)Authorize();
        CreateFolder(QStringLiteral("Pixhoard"));
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TCustomRESTOperation.CreateRootFolder "));
    }
}

void TCustomRESTOperation::PublishRes(const QString& APath) {
    (void)APath;
    CreateClients();
    (void)Authorize();
}

QStringList TCustomYandexOperation::Authorize() const {
    return TDiskApi::Headers(Context());
}

TDiskApi TCustomYandexOperation::Disk() {
    return TDiskApi(Client(), Context());
}

void TCustomYandexOperation::CreateFolder(const QString& APath) {
    try {
        Disk().CreateFolder(APath);
    } catch (...) {
        // A cancel ends the settings form's call quietly as well.
        ZRLogException(std::current_exception(), QStringLiteral("TCustomYandexOperation.CreateFolder"));
    }
}

void TCustomYandexOperation::CreateRootFolder() {
    try {
        CreateClients();
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TCustomYandexOperation.CreateRootFolder "));
        return;
    }
    CreateFolder(QStringLiteral("Pixhoard"));
    PublishYandexRes(QStringLiteral("Pixhoard"));
}

void TCustomYandexOperation::PublishYandexRes(const QString& APath) {
    Disk().PublishRes('/' + APath);
}

int TYaDiskGetInfoOperation::DoExecute() {
    QString Root = ApiRoot();
    if (Root.endsWith('/'))
        Root.chop(1);
    const THttpReply Reply = Client().Send("GET", Root, Authorize());
    if (Reply.Status != 200)
        throw EPixhoard(LocalizedFormat(2314, {QString::number(Reply.Status)}));
    // All three are read before any is stored, so a reply without one leaves the settings as they were.
    const nlohmann::json Info = nlohmann::json::parse(Reply.Body.toStdString());
    const QString Login = QString::fromStdString(Info.at("user").at("login").get<std::string>());
    const std::int64_t Used = Info.at("used_space").get<std::int64_t>();
    const std::int64_t Total = Info.at("total_space").get<std::int64_t>();
    IConfig& Config = *Context().Config;
    Config.SetUploadYandexLogin(Login);
    Config.SetUploadYandexUsed(Used);
    Config.SetUploadYandexFree(Total - Used);
    return 0;
}

int TYaDiskGetFoldersOperation::DoExecute() {
    Disk().Send("PATCH", QStringLiteral("resources?path=Pixhoard"));
    return 0;
}

} // namespace pxh
