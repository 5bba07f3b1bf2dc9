// The cloud-disk operations of the settings form.
#include "net/rest_operations.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "net/disk_api.h"

#include <nlohmann/json.hpp>

namespace pxh {

// Both the context and its configuration are checked here because Context() dereferences FContext
// and DoExecute dereferences Config without checking again.
TCustomRESTOperation::TCustomRESTOperation(TNetContextPtr AContext)
    : FContext(std::move(AContext))
    , FUploadResponse(MakeInterfaced<TUploadResponse>().get()) {
    if (!FContext || !FContext->Config)
        throw EPixhoard(QStringLiteral("The network operations have no configuration"));
}

TCustomRESTOperation::~TCustomRESTOperation() = default;

// Builds the client only once; later calls keep the same client and its progress callback.
void TCustomRESTOperation::CreateClients() {
    if (FRESTClient)
        return;
    FRESTClient = std::make_unique<TCurlTransfer>(TransferSettingsFor(Context()));
    // On each progress tick the callback answers false once the operation was cancelled, and true
    // before that.
    FRESTClient->SetProgress([this](qint64, qint64) { return !WasCancelled(); });
}

// Creates the client on demand, so callers need not call CreateClients first.
TCurlTransfer& TCustomRESTOperation::Client() {
    CreateClients();
    return *FRESTClient;
}

QString TCustomRESTOperation::ApiRoot() const {
    return Context().Deployment.YaDiskAPI.toString();
}

// Every exception, from the client, the authorization or the folder call, is logged here and none
// reaches the caller.
void TCustomRESTOperation::CreateRootFolder() {
    try {
        CreateClients();
        (void)Authorize();
        CreateFolder(QStringLiteral("Pixhoard"));
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TCustomRESTOperation.CreateRootFolder "));
    }
}

// APath is not used; only the client and the authorization headers are prepared.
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

// Unlike the base version, only a failure to create the client is swallowed. CreateFolder never
// raises, but an error from PublishYandexRes reaches the caller.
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
    // The leading slash makes "Pixhoard" the path "/Pixhoard".
    Disk().PublishRes('/' + APath);
}

int TYaDiskGetInfoOperation::DoExecute() {
    QString root = ApiRoot();
    // A root such as ".../v1/disk/" is sent as ".../v1/disk".
    if (root.endsWith('/'))
        root.chop(1);
    const THttpReply reply = Client().Send("GET", root, Authorize());
    // Any status other than 200, for example 401, raises with that status and changes no settings.
    if (reply.Status != 200)
        throw EPixhoard(
            LocalizedFormat(txtTheServiceAnsweredWithTheErrorStatus, {QString::number(reply.Status)}));
    // All three are read before any is stored, so a reply without one leaves the settings as they were.
    const nlohmann::json info = nlohmann::json::parse(reply.Body.toStdString());
    // at() raises on a missing key and get() raises on a value of the wrong type, so a reply such
    // as {"used_space": 5} stores nothing.
    const QString login = QString::fromStdString(info.at("user").at("login").get<std::string>());
    const std::int64_t used = info.at("used_space").get<std::int64_t>();
    const std::int64_t total = info.at("total_space").get<std::int64_t>();
    IConfig& config = *Context().Config;
    config.SetUploadYandexLogin(login);
    config.SetUploadYandexUsed(used);
    // The free space is derived: a total of 10 and 3 used stores 7.
    config.SetUploadYandexFree(total - used);
    return 0;
}

int TYaDiskGetFoldersOperation::DoExecute() {
    // The PATCH request's reply is not read; the operation reports 0 whenever the send returns
    // without raising.
    Disk().Send("PATCH", QStringLiteral("resources?path=Pixhoard"));
    return 0;
}

} // namespace pxh
