// TService::TImpl: the state and helpers that the service's route groups share; each group has its own file.
#pragma once

#include "service/disk_fake.h"
#include "service/ftp_intake.h"
#include "service/http_server.h"
#include "service/replies.h"
#include "service/service.h"

#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace pxh::service {

inline constexpr const char* KXmlType = "text/xml; charset=utf-8";
inline constexpr const char* KHtmlType = "text/html; charset=utf-8";
inline constexpr const char* KRealm = "Basic realm=\"Pixhoard\"";
// The upload form's own Content-Type, kept aside so that httplib hands the body over raw.
inline constexpr const char* KFormTypeHeader = "X-Pixhoard-Form-Type";
inline constexpr const char* KTestTokenHeader = "X-Pixhoard-Test-Token";

struct TRefusal {
    int Status;
    std::string Key;
};

struct TSocialKey {
    std::string Login;
    std::string Message;
    int64_t Expires = 0;
};

// The parts of one upload form; defined with the upload routes.
struct TPartSet;

// A decimal number of at most 18 digits, optionally negative.
std::optional<int64_t> ParseNumber(const std::string& AText);

struct TService::TImpl {
    TServiceSettings Settings;
    TAccountStore Accounts;
    TUploadStore Uploads;
    TTestControl Control;
    TDiskFake Disk;
    THttpServer Server;
    std::unique_ptr<TFtpIntake> Intake;
    std::thread Listener;
    std::thread Janitor;
    std::mutex JanitorLock;
    std::condition_variable JanitorWake;
    bool Stopping = false;
    int Port = 0;
    int ListenFd = -1;
    std::string Root;
    // Test mode: what a control request must carry; written to the data folder for the test to read.
    std::string TestToken;
    // Proves this service to the program of the same user (local_identity.h); in the data folder.
    std::string ServiceKey;

    std::mutex StateLock;
    std::map<std::string, TSocialKey> SocialKeys;
    // The browser's sign-in page; off unless social sign-in is set up (in test mode, with a key).
    bool SocialPage = false;
    std::string Version;
    std::string VersionUrl;
    int64_t VersionSize = 0;
    TBannerData Banner;

    explicit TImpl(TServiceSettings ASettings)
        : Settings(std::move(ASettings))
        , Accounts(Settings.DataDir / "accounts.json", Settings.GuestUser, Settings.GuestPassword)
        , Uploads(Settings.DataDir) {}

    int64_t Now() const { return Uploads.Now(); }

    // ---- shared (service.cpp) ------------------------------------------------------------------------

    static void Xml(httplib::Response& ARes, int AStatus, const std::string& ABody);
    static void Html(httplib::Response& ARes, int AStatus, const std::string& ATitle,
                     const std::string& ABody);
    static void Refuse(httplib::Response& ARes, TLanguage ALanguage, const TRefusal& ARefusal);

    TLoggedRequest Describe(const httplib::Request& ARequest) const;
    void Pause(int AMs);
    // Runs the matching test-mode script, if any; true when it has answered (or withheld) the reply.
    bool ApplyScript(const httplib::Request& ARequest, httplib::Response& ARes, const std::string& AMode);
    // Log and script step of every route but the upload, which logs after reading its form.
    bool PreHandle(const httplib::Request& ARequest, httplib::Response& ARes);
    template <typename THandler> auto Route(THandler AHandler) {
        return [this, AHandler](const httplib::Request& ARequest, httplib::Response& ARes) {
            if (!PreHandle(ARequest, ARes))
                AHandler(ARequest, ARes);
        };
    }

    // Checks every request's head before its body is read: the host it names, a state change's origin, an
    // encoded body and the body's size; the refusal, or nothing.
    std::optional<TRefusal> Screen(const httplib::Request& ARequest) const;
    TIdentity Identify(const httplib::Request& ARequest) const;
    // Rows that answer a refused sign-in with a page, never with XML the program would take for a result.
    bool RequireQueryCredentials(const TIdentity& AIdentity, httplib::Response& ARes, bool AChallengeWrong);
    std::vector<std::string> FoldersOf(const TIdentity& AIdentity) const;

    void RegisterRoutes();
    void RunJanitor();

    // ---- uploads and intake (upload_routes.cpp) --------------------------------------------------------

    void RegisterUploadRoutes();
    void Upload(const httplib::Request& ARequest, httplib::Response& ARes,
                const httplib::ContentReader& AReader);
    std::optional<TRefusal> ReadForm(const httplib::Request& ARequest, const httplib::ContentReader& AReader,
                                     const TIdentity& AIdentity, TPartSet& AParts, int64_t& ABodySize);
    // The most a caller may send in one upload form.
    int64_t BodyCapOf(const TIdentity& AIdentity) const;
    void LogForm(const httplib::Request& ARequest, const TPartSet& AParts, int64_t ABodySize);
    // The record fields the reservation and the upload share, checked.
    std::variant<TUploadRecord, TRefusal> CommonFields(const TPartSet& AParts, const TIdentity& AIdentity);
    void Reserve(httplib::Response& ARes, TLanguage ALanguage, const TPartSet& AParts,
                 const TIdentity& AIdentity);
    void Store(httplib::Response& ARes, TLanguage ALanguage, const TPartSet& AParts,
               const TIdentity& AIdentity);
    void Discard(httplib::Response& ARes, TLanguage ALanguage, const TPartSet& AParts,
                 const TIdentity& AIdentity);

    // ---- queries and sign-in (query_routes.cpp) --------------------------------------------------------

    void RegisterQueryRoutes();
    void Query(const httplib::Request& ARequest, httplib::Response& ARes);
    void SocialLogin(const httplib::Request& ARequest, httplib::Response& ARes);

    // ---- links, pictures and pages (file_routes.cpp) ---------------------------------------------------

    void RegisterFileRoutes();
    // The record behind a link, or the page that says why there is none.
    std::optional<TUploadRecord> Live(const std::string& AId, httplib::Response& ARes);
    bool PasswordAccepted(const TUploadRecord& ARecord, const httplib::Request& ARequest,
                          httplib::Response& ARes);
    void GalleryPage(const TUploadRecord& ARecord, httplib::Response& ARes);
    void ServeFile(const httplib::Request& ARequest, httplib::Response& ARes);
    void SharePage(const httplib::Request& ARequest, httplib::Response& ARes);
    void QrPicture(const httplib::Request& ARequest, httplib::Response& ARes);

    // ---- the program of the same user (local_routes.cpp) ----------------------------------------------

    void RegisterLocalRoutes();
    void IdentityAnswer(const httplib::Request& ARequest, httplib::Response& ARes);
    void LocalAccount(const httplib::Request& ARequest, httplib::Response& ARes);

    // ---- test control (test_routes.cpp) ----------------------------------------------------------------

    void RegisterTestRoutes();
};

} // namespace pxh::service
