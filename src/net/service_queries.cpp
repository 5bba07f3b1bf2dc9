// Short service queries: the folder list, the login check, the update check, the social login and the
// banner.
#include "net/service_queries.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"

#include <QImage>
#include <QRegularExpression>
#include <pugixml.hpp>

namespace pxh {

namespace {

// The prefix test is literal and case-sensitive: a reply that opens with "<?xml" or with
// whitespace is not taken as XML here.
bool IsXmlReply(const QString& AText) {
    return AText.startsWith(QLatin1String("<xml"));
}

// Reads the text of /xml/AName. pugixml gives an empty string for a missing element, so an absent
// field reads as "".
QString Element(const pugi::xml_document& ADoc, const char* AName) {
    return QString::fromUtf8(ADoc.child("xml").child(AName).text().get());
}

bool Parse(pugi::xml_document& ADoc, const QString& AText) {
    const QByteArray bytes = AText.toUtf8();
    // The parse result converts to true only when pugixml parsed the whole buffer without error.
    return bool(ADoc.load_buffer(bytes.constData(), size_t(bytes.size())));
}

} // namespace

std::optional<QString> FirstChildText(const QString& AReply) {
    pugi::xml_document doc;
    if (!IsXmlReply(AReply) || !Parse(doc, AReply))
        return std::nullopt;
    // The root's name is not checked. "<xml><f>abc</f></xml>" yields "abc", and a root with no
    // child element yields "".
    return QString::fromUtf8(doc.first_child().first_child().text().get());
}

QString TGetFoldersOperation::Folders() const {
    // FLock pairs with the write in DoExecute, so a reader always gets one whole string.
    std::lock_guard lock(FLock);
    return FFolders;
}

int TGetFoldersOperation::DoExecute() {
    // No request is made for an inactive user; the call succeeds and Folders() keeps its earlier
    // value.
    if (!Config().GetPXHUserActive())
        return 0;
    const QString url = Context().Deployment.ServiceURL(QStringLiteral("upload/?mode=getfolders"));
    const QString reply = ReplyText(Http().Get(url, AuthHeaders(url)).Body);
    const std::optional<QString> folders = FirstChildText(reply);
    // A reply that is not XML becomes the info text, and neither the stored list nor the
    // configuration changes.
    if (!folders) {
        SetInfo(reply);
        return ExitCodeNotXML;
    }
    {
        std::lock_guard lock(FLock);
        FFolders = *folders;
    }
    // The list is kept both in the operation, for Folders(), and in the configuration.
    Config().SetUploadFolders(*folders);
    return 0;
}

TCheckLoginOperation::TCheckLoginOperation(TNetContextPtr AContext, const QString& AUserName,
                                           const QString& APassword)
    : TWebOperation(std::move(AContext))
    , FUserName(AUserName)
    , FPassword(APassword) {}

int TCheckLoginOperation::DoExecute() {
    // The password being tried never reaches the log.
    ZRLog(QStringLiteral("TCheckLoginOperation.DoExecute"));
    ZRLog(QStringLiteral("username: ") + FUserName);
    const QString url = Context().Deployment.ServiceURL(QStringLiteral("upload/?mode=authorize"));
    const QStringList plain = {QStringLiteral("Accept: text/html, application/xhtml+xml, */*")};
    // The first request carries no credentials.
    THttpReply reply = Http().Get(url, plain);
    // The credentials go out only when the service asks for them, and only once.
    if (reply.Status == 401 && reply.Header("WWW-Authenticate").trimmed().toLower().startsWith("basic"))
        reply = Http().Get(url, plain + QStringList{QStringLiteral("Authorization: ") +
                                                    AuthorizationValue(FUserName, FPassword)});
    const QString text = ReplyText(reply.Body);
    ZRLogFormat(QStringLiteral("TCheckLoginOperation.DoExecute msResponse.Size %d\r\n%s"),
                {qint64(reply.Body.size()), text});
    // A 401 that carries no Basic challenge is refused without the credentials ever being sent. A
    // 401 after the retry also counts as a refusal.
    if (reply.Status == 401 || reply.Status == 403) {
        SetInfo(text);
        return ExitCodeRefused;
    }
    // Only a 200 reply whose body is "<xml" XML yields a folder list.
    const std::optional<QString> folders = reply.Status == 200 ? FirstChildText(text) : std::nullopt;
    if (!folders) {
        // A page of an error status says nothing the user can act on; its status does.
        SetInfo(reply.Status == 200 ? text
                                    : LocalizedFormat(txtTheServiceAnsweredWithTheErrorStatus,
                                                      {QString::number(reply.Status)}));
        return ExitCodeNotXML;
    }
    Config().SetUploadFolders(*folders);
    return 0;
}

TCheckUpdateOperation::TCheckUpdateOperation(TNetContextPtr AContext, bool AShowTip)
    : TWebOperation(std::move(AContext))
    , FShowTip(AShowTip) {}

TCheckUpdateOperation::TVersion TCheckUpdateOperation::Version() const {
    std::lock_guard lock(FLock);
    return FVersion;
}

int TCheckUpdateOperation::DoExecute() {
    const QString url = Context().Deployment.ServiceURL(QStringLiteral("upload/?getversion=2"));
    // The update check sends no authorization headers.
    const QString reply = ReplyText(Http().Get(url, {}).Body);
    ZRLog(QStringLiteral("TCheckUpdateOperation.DoExecute.sResponse: \r\n") + reply);
    pugi::xml_document doc;
    if (!IsXmlReply(reply) || !Parse(doc, reply)) {
        SetInfo(reply);
        return ExitCodeNotXML;
    }
    TVersion parsed;
    // An empty or missing version keeps the default "0".
    if (const QString text = Element(doc, "version"); !text.isEmpty())
        parsed.Version = text;
    parsed.URL = Element(doc, "url");
    bool ok = false;
    const qint64 size = Element(doc, "size").toLongLong(&ok);
    // A missing or non-numeric size, such as "12a", is stored as 0.
    parsed.Size = ok ? size : 0;
    // The lock is held until the function returns, covering the single assignment.
    std::lock_guard lock(FLock);
    FVersion = parsed;
    return 0;
}

TLoginSocialOperation::TLoginSocialOperation(TNetContextPtr AContext, const QString& AKey)
    : TWebOperation(std::move(AContext))
    , FKey(AKey) {}

TLoginSocialOperation::TResponse TLoginSocialOperation::Response() const {
    std::lock_guard lock(FLock);
    return FResponse;
}

bool TLoginSocialOperation::IsValidKey(const QString& AKey) {
    // "abc def" fails on its space, and a key of 257 characters fails on length.
    if (AKey.isEmpty() || AKey.size() > 256)
        return false;
    for (QChar c : AKey)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

int TLoginSocialOperation::DoExecute() {
    // An invalid key fails before any request is made.
    if (!IsValidKey(FKey)) {
        SetInfo(LocalizedText(txtTheSignInKeyIsNotValid));
        return ExitCodeNotXML;
    }
    const QString url =
        Context().Deployment.ServiceURL(QStringLiteral("social/app_login.php?key=") + URLEncode(FKey));
    const QString reply = ReplyText(Http().Get(url, {}).Body);
    // The reply carries a password: it is masked in the log.
    static const QRegularExpression password(QStringLiteral("<password>[^<]*</password>"));
    ZRLog(QStringLiteral("TLoginSocialOperation.DoExecute.sResponse: \r\n") +
          QString(reply).replace(password, QStringLiteral("<password>***</password>")));
    pugi::xml_document doc;
    if (!IsXmlReply(reply) || !Parse(doc, reply)) {
        SetInfo(reply);
        return ExitCodeNotXML;
    }
    // Missing elements give empty strings.
    TResponse parsed{Element(doc, "login"), Element(doc, "password"), Element(doc, "message")};
    {
        // The response is stored even without a login, so Response() still carries the service's
        // message.
        std::lock_guard lock(FLock);
        FResponse = parsed;
    }
    if (parsed.Login.isEmpty()) {
        SetInfo(parsed.Msg);
        return ExitCodeNoLogin;
    }
    return 0;
}

TProbePageOperation::TProbePageOperation(TNetContextPtr AContext, const QString& AUrl)
    : TWebOperation(std::move(AContext))
    , FUrl(AUrl) {}

int TProbePageOperation::DoExecute() {
    const THttpReply reply = Http().Send("GET", FUrl, {});
    // FStatus is atomic, so Status() can be read from another thread while this runs.
    FStatus = reply.Status;
    ZRLogFormat("TProbePageOperation: %s answered %d", {FUrl, qint64(reply.Status)});
    return 0;
}

TIntrusivePtr<TPromoData> TGetPromoOperation::PromoData() const {
    std::lock_guard lock(FLock);
    return FPromoData;
}

int TGetPromoOperation::DoExecute() {
    const std::shared_ptr<ILocalizer> localizer = GlobalLocalizer();
    // Without a localizer the banner is requested in English.
    const QString language = localizer ? localizer->LanguageName() : QStringLiteral("English");
    const QString url = Context().Deployment.ServiceURL(
        QStringLiteral("upload/?mode=banner_settings&language=") + URLEncode(language));
    const QByteArray body = Http().Get(url, AuthHeaders(url)).Body;
    const QString reply = ReplyText(body);
    ZRLog(QStringLiteral("TGetPromoOperation.DoExecute.Response: \r\n") + reply);
    // The banner is the one reply that comes with an XML declaration.
    if (!IsXmlReply(reply) && !reply.startsWith(QLatin1String("<?xml"))) {
        SetInfo(reply);
        return ExitCodeNotXML;
    }
    // A reply of another root raises: that is a broken service, not a missing banner.
    const TIntrusivePtr<TPromoData> data = TPromoData::FromReply(body);
    // The account pages are stored before the picture is fetched, so a failed picture does not
    // lose them.
    Config().SetURLAccount(data->GetURLAccount());
    Config().SetURLMyFiles(data->GetURLMyFiles());
    if (const QString imageUrl = data->GetImageURL(); !imageUrl.isEmpty()) {
        // Without its picture the banner still carries the figures and the pages.
        try {
            const THttpReply picture = Http().Get(imageUrl, AuthHeaders(imageUrl), PictureReplyCap);
            QImage image;
            // Kept at its own size: Qt draws it in device-independent pixels, which is the screen's scale.
            if (picture.Status == 200 && image.loadFromData(picture.Body)) {
                // The picture is kept only for a 200 reply whose body Qt can decode. Any other
                // outcome is logged, and the banner is kept without a picture.
                data->SetImage(image);
            } else {
                ZRLogFormat(QStringLiteral("TGetPromoOperation: no banner picture (status %d)"),
                            {qint64(picture.Status)});
            }
        } catch (const ETransferCancelled&) {
            // A cancel is rethrown so the whole operation stops; other ETransfer errors are only
            // logged.
            throw;
        } catch (const ETransfer& e) {
            ZRLogException(e, QStringLiteral(" TGetPromoOperation.Image "));
        }
    }
    // FPromoData is set only here at the end, so after any earlier return or exception PromoData()
    // keeps its old value.
    std::lock_guard lock(FLock);
    FPromoData = data;
    return 0;
}

} // namespace pxh
