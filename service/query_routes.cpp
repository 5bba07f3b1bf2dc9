// The query routes: version, folders, sign-in check, banner settings and the social sign-in key.
#include "service/service_impl.h"

namespace pxh::service {

void TService::TImpl::RegisterQueryRoutes() {
    // Each handler is wrapped by Route, and both answer GET only.
    Server.Get("/upload/",
               Route([this](const httplib::Request& AReq, httplib::Response& ARes) { Query(AReq, ARes); }));
    Server.Get("/social/app_login.php", Route([this](const httplib::Request& AReq, httplib::Response& ARes) {
                   SocialLogin(AReq, ARes);
               }));
}

void TService::TImpl::Query(const httplib::Request& ARequest, httplib::Response& ARes) {
    const std::string mode = ARequest.get_param_value("mode");
    const TLanguage language = LanguageFromName(ARequest.get_param_value("language"));
    // The version check is answered before any identification, so it needs no credentials; the
    // version fields are read under StateLock.
    if (ARequest.has_param("getversion")) {
        std::lock_guard guard(StateLock);
        return Xml(ARes, 200, VersionXml(Version, VersionUrl, VersionSize));
    }
    const TIdentity identity = Identify(ARequest);
    // getfolders and authorize give the same reply and differ only in the flag passed to
    // RequireQueryCredentials.
    if (mode == "getfolders") {
        if (RequireQueryCredentials(identity, ARes, false))
            Xml(ARes, 200, FoldersXml(FoldersOf(identity)));
        return;
    }
    if (mode == "authorize") {
        if (RequireQueryCredentials(identity, ARes, true))
            Xml(ARes, 200, FoldersXml(FoldersOf(identity)));
        return;
    }
    if (mode == "banner_settings") {
        if (!RequireQueryCredentials(identity, ARes, false))
            return;
        // The banner is copied under the lock and filled in outside it; a guest keeps the Total
        // and Used of the banner settings.
        TBannerData banner;
        {
            std::lock_guard guard(StateLock);
            banner = Banner;
        }
        if (!identity.IsGuest()) {
            banner.Total = Accounts.Quota(identity.User);
            banner.Used = Uploads.UsedBy(identity.User);
        }
        ARes.status = 200;
        ARes.set_content(BannerXml(banner), KXmlType);
        return;
    }
    // A missing mode gives missing_field and any other mode, such as mode=foo, gives bad_mode.
    Refuse(ARes, language, {400, mode.empty() ? "missing_field" : "bad_mode"});
}

void TService::TImpl::SocialLogin(const httplib::Request& ARequest, httplib::Response& ARes) {
    const TLanguage language = LanguageFromName(ARequest.get_param_value("language"));
    if (!ARequest.has_param("key")) {
        // Without a key, the SocialPage flag chooses between the sign-in page and a 404.
        bool enabled = false;
        {
            std::lock_guard guard(StateLock);
            enabled = SocialPage;
        }
        if (!enabled)
            return Html(ARes, 404, "Social sign-in", "<p>Social sign-in is not enabled on this service.</p>");
        // The page a network would show; here the sign-in ends in the key a test hands to the program.
        return Html(ARes, 200, "Social sign-in",
                    "<p>Sign in through the browser. Pixhoard receives a key.</p>");
    }
    std::optional<TSocialKey> key;
    {
        std::lock_guard guard(StateLock);
        const auto it = SocialKeys.find(ARequest.get_param_value("key"));
        if (it != SocialKeys.end()) {
            // One use only, whatever the outcome.
            if (it->second.Expires == 0 || it->second.Expires > Now())
                key = it->second;
            SocialKeys.erase(it);
        }
    }
    // An unknown, used or expired key, or a login removed since, still gets status 200, with an
    // empty login and password and an explaining message.
    if (!key || !Accounts.Exists(key->Login))
        return Xml(ARes, 200, SocialLoginXml("", "", Message(language, "social_unknown")));
    // The app password lasts 365 × 86400 = 31,536,000 seconds from now.
    const auto password = Accounts.IssueAppPassword(key->Login, Now(), 365LL * 86400);
    Xml(ARes, 200,
        SocialLoginXml(key->Login, password,
                       key->Message.empty() ? Message(language, "social_ok") : key->Message));
}
} // namespace pxh::service
