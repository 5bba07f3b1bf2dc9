// The test-mode control routes: request log, scripts, accounts, keys, version, banner, clock and fixtures.
#include "service/service_impl.h"
#include "service/text_util.h"

namespace pxh::service {

void TService::TImpl::RegisterTestRoutes() {
    auto json = [](auto AHandler) {
        return [AHandler](const httplib::Request& req, httplib::Response& res) {
            const auto body = nlohmann::json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
            try {
                if (body.is_discarded())
                    throw std::invalid_argument("the body is not JSON");
                AHandler(body, res);
                if (res.body.empty())
                    res.set_content("{\"ok\":true}", "application/json");
            } catch (const std::exception& error) {
                res.status = 400;
                res.set_content(nlohmann::json{{"error", error.what()}}.dump(), "application/json");
            }
        };
    };
    Server.Get("/_test/requests", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(Control.RequestsJson().dump(), "application/json");
    });
    Server.Post("/_test/reset", json([this](const nlohmann::json&, httplib::Response&) {
                    Control.Reset();
                    Disk.Reset();
                }));
    Server.Post("/_test/script", json([this](const nlohmann::json& body, httplib::Response&) {
                    if (body.is_array())
                        for (const auto& item : body)
                            Control.AddScript(item);
                    else
                        Control.AddScript(body);
                }));
    Server.Post("/_test/account", json([this](const nlohmann::json& body, httplib::Response&) {
                    const auto name = body.at("name").get<std::string>();
                    Accounts.AddOrUpdate(name, body.at("password").get<std::string>());
                    if (body.contains("folders"))
                        Accounts.SetFolders(name, body["folders"].get<std::vector<std::string>>());
                    if (body.contains("quota"))
                        Accounts.SetQuota(name, body["quota"].get<int64_t>());
                }));
    Server.Post("/_test/social_key", json([this](const nlohmann::json& body, httplib::Response&) {
                    const int64_t lifetime = body.value("expires_in", int64_t(600));
                    std::lock_guard guard(StateLock);
                    SocialKeys[body.at("key").get<std::string>()] = {
                        body.at("login").get<std::string>(), body.value("message", ""), Now() + lifetime};
                }));
    Server.Post("/_test/version", json([this](const nlohmann::json& body, httplib::Response&) {
                    std::lock_guard guard(StateLock);
                    Version = body.value("version", Version);
                    VersionUrl = body.value("url", VersionUrl);
                    VersionSize = body.value("size", VersionSize);
                }));
    Server.Post("/_test/banner", json([this](const nlohmann::json& body, httplib::Response&) {
                    std::lock_guard guard(StateLock);
                    Banner.ImageUrl = body.value("image", Banner.ImageUrl);
                    if (body.contains("areas")) {
                        Banner.Areas.clear();
                        for (const auto& a : body["areas"])
                            Banner.Areas.push_back(
                                {a.at("left"), a.at("top"), a.at("right"), a.at("bottom"), a.at("url")});
                    }
                }));
    Server.Post("/_test/clock", json([this](const nlohmann::json& body, httplib::Response&) {
                    const int64_t offset = body.at("offset").get<int64_t>();
                    Uploads.SetClockOffset(offset);
                    Accounts.SetClockOffset(offset);
                    Uploads.Sweep(Settings.ReservationSeconds, Settings.ClaimSeconds);
                }));
    Server.Post("/_test/disk/token", json([this](const nlohmann::json& body, httplib::Response&) {
                    Disk.AddToken(body.at("token").get<std::string>(), body.value("login", "disk-user"));
                }));
    Server.Post("/_test/disk/info",
                json([this](const nlohmann::json& body, httplib::Response&) { Disk.SetInfo(body); }));
    // Fixture files for the program's downloads, with the type and status the test asks for.
    Server.Get(R"(/_test/files/([A-Za-z0-9._-]{1,128}))",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   const auto bytes = Settings.FixtureDir.empty() || name.find("..") != std::string::npos
                                          ? std::nullopt
                                          : ReadWholeFile(Settings.FixtureDir / name);
                   if (!bytes)
                       return Html(res, 404, "Not found", "");
                   const auto status = ParseNumber(req.get_param_value("status"));
                   res.status = status && *status >= 200 && *status <= 599 ? int(*status) : 200;
                   res.set_content(*bytes, req.has_param("type") ? req.get_param_value("type")
                                                                 : "application/octet-stream");
               });
}
} // namespace pxh::service
