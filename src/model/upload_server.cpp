// Upload destinations, their persistence and the destination list.
#include "model/upload_server.h"

#include "model/deployment.h"
#include "model/locked_accessors.h"
#include "model/password_scrambler.h"

#include <algorithm>
#include <stdexcept>

namespace pxh {

const TPersistClass& TUploadServer::StaticPersistClass() {
    using C = TUploadServer;
    // Every property goes through a getter and setter pair instead of a field. The kind is saved
    // as its number text, and the password only in scrambled form.
    static const TPersistClass persistClass =
        TPersistClassBuilder<C>("Server", 1)
            .Prop("Kind", &C::GetKindText, &C::SetKindText, {"", "Kind", "", true})
            .Prop("Name", &C::GetName, &C::SetName, {"", "Name", "", true})
            .Prop("URL", &C::GetURL, &C::SetURL, {"", "URL", "", true})
            .Prop("BaseURL", &C::GetBaseURL, &C::SetBaseURL, {"", "BaseURL", "", true})
            .Prop("Path", &C::GetPath, &C::SetPath, {"", "Path", "", true})
            .Prop("UserName", &C::GetUserName, &C::SetUserName, {"", "UserName", "", true})
            .Prop("PasswordCrypted", &C::GetPasswordCrypted, &C::SetPasswordCrypted,
                  {"", "Password", "", true})
            .Prop("Passive", &C::GetPassive, &C::SetPassive, {"", "Passive", false, true})
            .Prop("Checked", &C::GetChecked, &C::SetChecked, {"", "Checked", false, true});
    return persistClass;
}

TUploadServer::TUploadServer(TUploadServerType AKind, const QString& AName, const QString& ABaseURL,
                             const QString& AURL, const QString& APath, const QString& AUserName,
                             const QString& APassword, bool APassive)
    : FKind(AKind)
    , FName(AName)
    , FURL(AURL)
    , FBaseURL(ABaseURL)
    , FPath(APath)
    , FUserName(AUserName)
    , FPassword(APassword)
    , FPassive(APassive) {}

PXH_LOCKED_GETTER(TUploadServer, TUploadServerType, Kind)
PXH_LOCKED_GETTER(TUploadServer, QString, Name)
PXH_LOCKED_GETTER(TUploadServer, QString, URL)
PXH_LOCKED_GETTER(TUploadServer, QString, BaseURL)
PXH_LOCKED_GETTER(TUploadServer, QString, Path)
PXH_LOCKED_GETTER(TUploadServer, QString, UserName)
PXH_LOCKED_GETTER(TUploadServer, QString, Password)
PXH_LOCKED_GETTER(TUploadServer, bool, Passive)
PXH_LOCKED_GETTER(TUploadServer, bool, Checked)
PXH_LOCKED_SETTER(TUploadServer, TUploadServerType, Kind)
PXH_LOCKED_SETTER(TUploadServer, const QString&, Name)
PXH_LOCKED_SETTER(TUploadServer, const QString&, URL)
PXH_LOCKED_SETTER(TUploadServer, const QString&, BaseURL)
PXH_LOCKED_SETTER(TUploadServer, const QString&, Path)
PXH_LOCKED_SETTER(TUploadServer, const QString&, UserName)
PXH_LOCKED_SETTER(TUploadServer, const QString&, Password)
PXH_LOCKED_SETTER(TUploadServer, bool, Passive)
PXH_LOCKED_SETTER(TUploadServer, bool, Checked)

QString TUploadServer::GetKindText() const {
    return QString::number(static_cast<int>(GetKind()));
}

void TUploadServer::SetKindText(const QString& AValue) {
    const auto identifiers = EnumIdentifiers(TUploadServerType{});
    // Leading and trailing spaces are ignored. A number is taken as the ordinal; otherwise the
    // text is matched case-insensitively against the enum's identifiers, and the position of the
    // match becomes the ordinal.
    const QString text = AValue.trimmed();
    bool isNumber = false;
    int ordinal = text.toInt(&isNumber);
    if (!isNumber) {
        const auto found = std::find_if(identifiers.begin(), identifiers.end(), [&text](const char* AName) {
            return text.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
        });
        ordinal = found == identifiers.end() ? -1 : static_cast<int>(found - identifiers.begin());
    }
    // An unknown name or an out-of-range number (for example "-3", which parses as -3) leaves the
    // kind unchanged and does not fail the load.
    if (ordinal >= 0 && static_cast<std::size_t>(ordinal) < identifiers.size())
        SetKind(static_cast<TUploadServerType>(ordinal));
}

QString TUploadServer::GetPasswordCrypted() const {
    // The password is kept plain in memory and only scrambled for the saved form;
    // SetPasswordCrypted reverses this on load.
    return ScramblePassword(GetPassword());
}

void TUploadServer::SetPasswordCrypted(const QString& AValue) {
    SetPassword(UnscramblePassword(AValue));
}

const TPersistClass& TUploadServerList::StaticPersistClass() {
    static const TPersistClass persistClass = TPersistClassBuilder<TUploadServerList>("UploadServers", 1);
    return persistClass;
}

TUploadServerList::TUploadServerList() {
    const TDeployment& deployment = TDeployment::Current();
    const QUrl& root = deployment.ServiceRoot;
    // Host, optional port and path form the URL part. QUrl::port() is -1 when no port is given, so
    // a root with host H, port 8443 and path "/p/" gives "H:8443/p/upload/", and without a port it
    // gives "H/p/upload/".
    QString hostAndPath = root.host();
    if (root.port() > 0)
        hostAndPath += QStringLiteral(":%1").arg(root.port());
    hostAndPath += root.path() + QStringLiteral("upload/");
    // This server's base URL is just the scheme plus "://", and the host-and-path text goes in
    // URL.
    FHTTPServer = MakeInterfaced<TUploadServer>(ustHTTP, QStringLiteral("Pixhoard"), root.scheme() + "://",
                                                hostAndPath, QString(), QString(), QString(), false);
    FHTTPServer->SetChecked(true);

    // The FTP entry builds its URL as "host:port" from the deployment settings, uploads to
    // /incoming/ and is passive.
    FFTPServer = MakeInterfaced<TUploadServer>(
        ustFTP, QStringLiteral("Pixhoard FTP"), QStringLiteral("ftp://"),
        QStringLiteral("%1:%2").arg(deployment.IntakeHost).arg(deployment.IntakePort),
        QStringLiteral("/incoming/"), deployment.IntakeUser, QStringLiteral("pebbleton"), true);
    FFTPServer->SetChecked(true);

    const QUrl& api = deployment.YaDiskAPI;
    // QUrl::RemoveScheme leaves the authority's leading "//", which mid(2) strips, giving host and
    // path without a scheme. Unlike the other two, this entry is not marked checked.
    FYaDiskServer = MakeInterfaced<TUploadServer>(ustREST, QStringLiteral("Pixhoard"), api.scheme() + "://",
                                                  api.toString(QUrl::RemoveScheme).mid(2), QString(),
                                                  QString(), QString(), false);
}

IUploadServerPtr TUploadServerList::GetItem(int AIndex) const {
    TLockGuard guard(*this);
    // Invalid indexes throw std::out_of_range, including any index on an empty list.
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("Argument out of range");
    return IUploadServerPtr(Item(AIndex).get());
}

TIntrusivePtr<TUploadServer> TUploadServerList::FindLocked(const QString& AName) const {
    TLockGuard guard(*this);
    // The first entry whose name matches case-insensitively wins; null entries are skipped, and no
    // match gives a null pointer.
    for (const TIntrusivePtr<TUploadServer>& item : Items())
        if (item && item->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return item;
    return {};
}

IUploadServerPtr TUploadServerList::Add(TUploadServerType AKind, const QString& AName,
                                        const QString& ABaseURL, const QString& AURL, const QString& APath,
                                        const QString& AUserName, const QString& APassword, bool APassive) {
    TLockGuard guard(*this);
    // A name already present, in any letter case, updates that server instead of adding a
    // duplicate. Its stored name keeps its old casing, and its Checked flag is not touched.
    if (TIntrusivePtr<TUploadServer> existing = FindLocked(AName)) {
        existing->SetKind(AKind);
        existing->SetBaseURL(ABaseURL);
        existing->SetURL(AURL);
        existing->SetPath(APath);
        existing->SetUserName(AUserName);
        existing->SetPassword(APassword);
        existing->SetPassive(APassive);
        return IUploadServerPtr(existing.get());
    }
    auto server =
        MakeInterfaced<TUploadServer>(AKind, AName, ABaseURL, AURL, APath, AUserName, APassword, APassive);
    // A new server is appended at the end; Checked is not set here.
    TInterfacedObjectList::Add(server);
    return IUploadServerPtr(server.get());
}

void TUploadServerList::Delete(int AIndex) {
    TLockGuard guard(*this);
    // Unlike the history's Delete, an invalid index throws here.
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("Argument out of range");
    TInterfacedObjectList::Delete(AIndex);
}

IUploadServerPtr TUploadServerList::FindByName(const QString& AName) const {
    // An absent name gives a null pointer, not an exception.
    return IUploadServerPtr(FindLocked(AName).get());
}

bool TUploadServerList::IsBuiltIn(const IUploadServer* AServer) const {
    // Identity is checked by pointer: a server with the same settings as a built-in one but a
    // different object is not built-in, and null gives false.
    return AServer &&
           (AServer == FHTTPServer.get() || AServer == FFTPServer.get() || AServer == FYaDiskServer.get());
}

} // namespace pxh
