// The test-mode control routes: request log, scripts, accounts, keys, version, banner, clock and fixtures.
#include "service/service_impl.h"
#include "service/text_util.h"

namespace pxh::service {

void TService::TImpl::RegisterTestRoutes() {
    // Wraps a handler that takes a JSON body: an empty body counts as {}, and parse is told not to
    // throw, so bad JSON shows up as a discarded value.
    auto json = [](auto AHandler) {
        return [AHandler](const httplib::Request& AReq, httplib::Response& ARes) {
            const auto body = nlohmann::json::parse(AReq.body.empty() ? "{}" : AReq.body, nullptr, false);
            try {
                if (body.is_discarded())
                    throw std::invalid_argument("the body is not JSON");
                AHandler(body, ARes);
                // A handler that wrote no reply body gets {"ok":true}.
                if (ARes.body.empty())
                    ARes.set_content("{\"ok\":true}", "application/json");
            } catch (const std::exception& error) {
                // Any std::exception, including the ones at() and get() throw for a missing or
                // mistyped field, becomes a 400 with its message under "error"; changes the
                // handler made before it threw remain.
                ARes.status = 400;
                ARes.set_content(nlohmann::json{{"error", error.what()}}.dump(), "application/json");
            }
        };
    };
    // The log of every request seen since the last reset, as RequestsJson builds it.
    Server.Get("/_test/requests", [this](const httplib::Request&, httplib::Response& ARes) {
        ARes.set_content(Control.RequestsJson().dump(), "application/json");
    });
    Server.Post("/_test/reset", json([this](const nlohmann::json&, httplib::Response&) {
                    // Clears the log and the scripts and releases stalled requests, then resets
                    // the disk fake; accounts, social keys, version, banner and clock are left as
                    // they are.
                    Control.Reset();
                    Disk.Reset();
                }));
    Server.Post("/_test/script", json([this](const nlohmann::json& ABody, httplib::Response&) {
                    // Takes one script object or an array of them; in an array, the scripts added
                    // before a failing item stay added.
                    if (ABody.is_array())
                        for (const auto& item : ABody)
                            Control.AddScript(item);
                    else
                        Control.AddScript(ABody);
                }));
    Server.Post("/_test/account", json([this](const nlohmann::json& ABody, httplib::Response&) {
                    const auto name = ABody.at("name").get<std::string>();
                    // The account is written first; folders and quota are applied only when the
                    // body has them.
                    Accounts.AddOrUpdate(name, ABody.at("password").get<std::string>());
                    if (ABody.contains("folders"))
                        Accounts.SetFolders(name, ABody["folders"].get<std::vector<std::string>>());
                    if (ABody.contains("quota"))
                        Accounts.SetQuota(name, ABody["quota"].get<int64_t>());
                }));
    Server.Post("/_test/social_key", json([this](const nlohmann::json& ABody, httplib::Response&) {
                    // The lifetime is in seconds on the service clock, which the clock route can
                    // move, and defaults to 600. SocialPage, once turned on here, stays on after a
                    // reset.
                    const int64_t lifetime = ABody.value("expires_in", int64_t(600));
                    std::lock_guard guard(StateLock);
                    SocialPage = true;
                    SocialKeys[ABody.at("key").get<std::string>()] = {
                        ABody.at("login").get<std::string>(), ABody.value("message", ""), Now() + lifetime};
                }));
    Server.Post("/_test/version", json([this](const nlohmann::json& ABody, httplib::Response&) {
                    std::lock_guard guard(StateLock);
                    // value() takes the current setting as its default, so each field the body
                    // leaves out keeps its value.
                    Version = ABody.value("version", Version);
                    VersionUrl = ABody.value("url", VersionUrl);
                    VersionSize = ABody.value("size", VersionSize);
                }));
    Server.Post("/_test/banner", json([this](const nlohmann::json& ABody, httplib::Response&) {
                    std::lock_guard guard(StateLock);
                    Banner.ImageUrl = ABody.value("image", Banner.ImageUrl);
                    // Areas are replaced as a whole, and only when the body has them; an empty
                    // array clears them.
                    if (ABody.contains("areas")) {
                        Banner.Areas.clear();
                        for (const auto& a : ABody["areas"])
                            Banner.Areas.push_back(
                                {a.at("left"), a.at("top"), a.at("right"), a.at("bottom"), a.at("url")});
                    }
                }));
    Server.Post("/_test/clock", json([this](const nlohmann::json& ABody, httplib::Response&) {
                    // Both stores get the same offset so they agree on the time; at() throws when
                    // offset is missing.
                    const int64_t offset = ABody.at("offset").get<int64_t>();
                    Uploads.SetClockOffset(offset);
                    Accounts.SetClockOffset(offset);
                    // The upload store's sweep runs right after the clock moves, with the
                    // configured reservation and claim lifetimes.
                    Uploads.Sweep(Settings.ReservationSeconds, Settings.ClaimSeconds);
                }));
    Server.Post("/_test/disk/token", json([this](const nlohmann::json& ABody, httplib::Response&) {
                    // Registers a token with the disk fake, for the login given or for
                    // "disk-user".
                    Disk.AddToken(ABody.at("token").get<std::string>(), ABody.value("login", "disk-user"));
                }));
    Server.Post("/_test/disk/info",
                json([this](const nlohmann::json& ABody, httplib::Response&) { Disk.SetInfo(ABody); }));
    // Fixture files for the program's downloads, with the type and status the test asks for.
    Server.Get(R"(/_test/files/([A-Za-z0-9._-]{1,128}))",
               [this](const httplib::Request& AReq, httplib::Response& ARes) {
                   // The pattern admits no slash, and any name containing ".." is refused, so the
                   // name stays inside FixtureDir; when FixtureDir is unset, nothing is served.
                   const std::string name = AReq.matches[1];
                   const auto bytes = Settings.FixtureDir.empty() || name.find("..") != std::string::npos
                                          ? std::nullopt
                                          : ReadWholeFile(Settings.FixtureDir / name);
                   if (!bytes)
                       return Html(ARes, 404, "Not found", "");
                   const auto status = ParseNumber(AReq.get_param_value("status"));
                   // A status from 200 to 599 is used as given; anything else, absent or
                   // unparsable, gives 200. For example, status=404 answers 404 and status=150
                   // answers 200.
                   ARes.status = status && *status >= 200 && *status <= 599 ? int(*status) : 200;
                   ARes.set_content(*bytes, AReq.has_param("type") ? AReq.get_param_value("type")
                                                                   : "application/octet-stream");
               });
}
} // namespace pxh::service
