// The short service queries against the real service: folders, login check, update check, social login,
// banner.
#include "net/net_fixture.h"
#include "net/service_queries.h"
#include "support/case_name.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace pxh::test {
namespace {

// One row of the folder-query table: whether the account is used, an optional scripted reply, and
// what the case expects afterwards for the exit code, the configuration's folder list and the
// number of logged requests.
struct TFolderCase {
    const char* Name;
    bool Account;
    const char* Script;
    int ExitCode;
    const char* Folders; // the configuration's list afterwards
    int Requests;
};

// Worked rows: a guest sends nothing, so "kept" survives with zero requests; with the account, the
// folders "A&B" and "c" registered below come back joined by a tab; a reply that opens with an XML
// declaration ends with -1 after one request and leaves "kept".
const TFolderCase KFolderCases[] = {
    {"guest: nothing asked", false, nullptr, 0, "kept", 0},
    {"account: decoded names", true, nullptr, 0, "A&B\tc", 1},
    {"declaration first", true,
     R"({"method":"GET","path":"/upload/","mode":"getfolders","body":"<?xml version=\"1.0\"?><xml><folders>x</folders></xml>"})",
     -1, "kept", 1},
};

// Each row of the case table runs as a test of its own, named by CaseName from the row's Name.
class FolderQueries : public TNetTest, public ::testing::WithParamInterface<TFolderCase> {};

TEST_P(FolderQueries, FolderListFollowsTheAccount) {
    // The account is registered in every case, so only UseAccount decides whether the operation
    // uses it; a refused control call ends the case at once.
    ASSERT_EQ(
        Service().Control("account", R"({"name":"alice","password":"secret","folders":["A&B","c"]})").Status,
        200);
    const TFolderCase& testCase = GetParam();
    UseAccount(testCase.Account);
    // Seeding "kept" lets the case tell a list that was left alone from one that was replaced.
    Config().SetUploadFolders("kept");
    if (testCase.Script)
        Script(testCase.Script);
    QString folders = "unset";
    // The completion callback is the only place to read the operation's folders, since the thread
    // frees the operation right after it ends.
    const TOutcome outcome = Run(std::make_unique<TGetFoldersOperation>(Context()), [&](TWebOperation& AOp) {
        folders = static_cast<TGetFoldersOperation&>(AOp).Folders();
    });
    // The message after << is built only when the assertion fails, that is, only when Exception
    // holds a value, so the dereference is never reached on an empty optional.
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    EXPECT_EQ(outcome.ExitCode, testCase.ExitCode);
    EXPECT_EQ(Config().GetUploadFolders(), testCase.Folders);
    // Requests() leaves out the test-mode routes, so the account control call above is not counted
    // and the guest row can expect zero.
    EXPECT_EQ(Requests().size(), testCase.Requests);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderQueries, ::testing::ValuesIn(KFolderCases), CaseName());

// A login-check case: the password sent for "alice" and the exit code it should produce.
struct TLoginCase {
    const char* Name;
    const char* Password;
    int ExitCode;
};

class LoginChecks : public TNetTest, public ::testing::WithParamInterface<TLoginCase> {};

TEST_P(LoginChecks, LoginCheckSendsCredentialsOnlyWhenAsked) {
    const TLoginCase& testCase = GetParam();
    const TOutcome outcome =
        Run(std::make_unique<TCheckLoginOperation>(Context(), "alice", testCase.Password));
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    EXPECT_EQ(outcome.ExitCode, testCase.ExitCode) << outcome.Info.toStdString();
    const QJsonArray log = Requests();
    // Both rows expect exactly two requests: the first goes without an Authorization header and
    // only the second carries the one AuthorizationValue builds.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(RequestHeader(log[0].toObject(), "Authorization").isEmpty());
    EXPECT_EQ(RequestHeader(log[1].toObject(), "Authorization"),
              TWebOperation::AuthorizationValue("alice", testCase.Password));
}

// A wrong password is expected to end with ExitCodeRefused rather than with an exception.
INSTANTIATE_TEST_SUITE_P(Cases, LoginChecks,
                         ::testing::Values(TLoginCase{"right password", "secret", 0},
                                           TLoginCase{"wrong password", "nope",
                                                      TCheckLoginOperation::ExitCodeRefused}),
                         CaseName());

// An update-check case: the raw reply body and the exit code, version and size expected from it.
struct TUpdateCase {
    const char* Name;
    const char* Body;
    int ExitCode;
    const char* Version;
    qint64 Size;
};

// Worked rows: a size of "12x" is no number, so Size is 0 while the version is still read and the
// exit code stays 0; a body that opens with an XML declaration is expected to give -1, Version "0"
// and Size 0.
const TUpdateCase KUpdateCases[] = {
    {"version and size", "<xml><version>3.4.1.500</version><url>http://e/</url><size>1234</size></xml>", 0,
     "3.4.1.500", 1234},
    {"size that is no number", "<xml><version>3.4.1.501</version><size>12x</size></xml>", 0, "3.4.1.501", 0},
    {"declaration first", "<?xml version=\\\"1.0\\\"?><xml><version>9</version></xml>", -1, "0", 0},
};

class UpdateQueries : public TNetTest, public ::testing::WithParamInterface<TUpdateCase> {};

TEST_P(UpdateQueries, UpdateReplyIsRead) {
    const TUpdateCase& testCase = GetParam();
    // The body is pasted unescaped into a JSON string, so any quote in it must already be written
    // as backslash-quote, as the declaration row does; the script answers GETs of /upload/ whose
    // query has the key "getversion".
    Script(QByteArray(R"({"method":"GET","path":"/upload/","query_key":"getversion","body":")") +
           testCase.Body + "\"}");
    TCheckUpdateOperation::TVersion version;
    const TOutcome outcome =
        Run(std::make_unique<TCheckUpdateOperation>(Context(), false),
            [&](TWebOperation& AOp) { version = static_cast<TCheckUpdateOperation&>(AOp).Version(); });
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    EXPECT_EQ(outcome.ExitCode, testCase.ExitCode);
    EXPECT_EQ(version.Version, testCase.Version);
    EXPECT_EQ(version.Size, testCase.Size);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateQueries, ::testing::ValuesIn(KUpdateCases), CaseName());

// A social-login case: the key, whether an earlier login already used it, the expected exit code
// and login, and the query string the service should log.
struct TSocialCase {
    const char* Name;
    const char* Key;
    bool UsedBefore; // the key was taken by an earlier login
    int ExitCode;
    const char* Login;
    const char* SentQuery; // nullptr: nothing sent
};

// Worked rows: "a&login=b" goes out as "key=a%26login%3Db", so the ampersand cannot add a login
// parameter, and the unknown key gives -3; a key with a blank or an empty key is expected to give
// -1 without any request.
const TSocialCase KSocialCases[] = {
    {"known key", "k-1", false, 0, "alice", "key=k-1"},
    {"key used already", "k-1", true, -3, "", "key=k-1"},
    {"key with an ampersand", "a&login=b", false, -3, "", "key=a%26login%3Db"},
    {"key with a blank", "a b", false, -1, "", nullptr},
    {"empty key", "", false, -1, "", nullptr},
};

class SocialLogins : public TNetTest, public ::testing::WithParamInterface<TSocialCase> {};

TEST_P(SocialLogins, SocialLoginKeysAreEncodedOrRefused) {
    // The service learns key k-1 for alice in every case, so only the earlier login of the
    // used-before row has spent it.
    ASSERT_EQ(Service().Control("social_key", R"({"key":"k-1","login":"alice"})").Status, 200);
    const TSocialCase& testCase = GetParam();
    if (testCase.UsedBefore) {
        // That earlier login must succeed, or the later -3 would not show that the key was spent.
        ASSERT_EQ(Run(std::make_unique<TLoginSocialOperation>(Context(), testCase.Key)).ExitCode, 0);
        ASSERT_EQ(Service().Control("reset").Status, 200); // the request log starts again; the key stays used
    }
    TLoginSocialOperation::TResponse response;
    const TOutcome outcome =
        Run(std::make_unique<TLoginSocialOperation>(Context(), testCase.Key),
            [&](TWebOperation& AOp) { response = static_cast<TLoginSocialOperation&>(AOp).Response(); });
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    EXPECT_EQ(outcome.ExitCode, testCase.ExitCode) << outcome.Info.toStdString();
    EXPECT_EQ(response.Login, testCase.Login);
    // Only a successful login is expected to bring a password, and every -3 row must carry a
    // reason in Info.
    if (testCase.ExitCode == 0) {
        EXPECT_FALSE(response.Password.isEmpty());
    }
    if (testCase.ExitCode == -3) {
        EXPECT_FALSE(outcome.Info.isEmpty());
    }
    const QJsonArray log = Requests();
    // A null SentQuery marks a key refused before sending, so the log must stay empty.
    if (!testCase.SentQuery) {
        EXPECT_TRUE(log.isEmpty());
    } else {
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].toObject().value("query").toString(), testCase.SentQuery);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SocialLogins, ::testing::ValuesIn(KSocialCases), CaseName());

// A banner case: which origin the picture address names, the picture file, and whether the picture
// should arrive and carry credentials.
struct TBannerCase {
    const char* Name;
    bool OtherOrigin; // the picture's address names the service as localhost
    const char* Picture;
    bool Found;      // the banner ends with its picture
    bool Authorized; // the picture request carried the account's credentials
};

// Worked rows: "missing.png" is not served, so the banner has no image and no picture request is
// logged; the localhost row loads the picture but must send no Authorization header.
const TBannerCase KBannerCases[] = {
    {"picture on the service", false, "banner.png", true, true},
    {"picture missing", false, "missing.png", false, true},
    {"picture on another origin", true, "banner.png", true, false},
};

class Banners : public TNetTest, public ::testing::WithParamInterface<TBannerCase> {};

TEST_P(Banners, BannerBringsItsPictureAndTheAccountPages) {
    // Page names are appended directly to Root, both for the picture address and for the expected
    // account pages below.
    const QString root = Service().Root();
    const TBannerCase& testCase = GetParam();
    // The same service under another name: another origin, which must not get the account's credentials.
    const QString image =
        (testCase.OtherOrigin ? QString(root).replace("127.0.0.1", "localhost") : root) + testCase.Picture;
    UseAccount(true);
    // The banner control sets the picture address the service's banner reply will name.
    ASSERT_EQ(Service().Control("banner", QJsonDocument(QJsonObject{{"image", image}}).toJson()).Status, 200);
    TIntrusivePtr<TPromoData> data;
    const TOutcome outcome = Run(std::make_unique<TGetPromoOperation>(Context()), [&](TWebOperation& AOp) {
        data = static_cast<TGetPromoOperation&>(AOp).PromoData();
    });
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    EXPECT_EQ(outcome.ExitCode, 0);
    ASSERT_TRUE(data);
    // The banner reply also sets the account and my-files pages in the configuration, both under
    // the service root.
    EXPECT_EQ(Config().GetURLAccount(), root + "account.html");
    EXPECT_EQ(Config().GetURLMyFiles(), root + "members.html");
    EXPECT_EQ(data->GetImage().isNull(), !testCase.Found);
    if (testCase.Found) {
        EXPECT_EQ(data->GetImage().size(), QSize(300, 60));
    }
    // Only the path is matched, because both origins reach the same service, which logs a request
    // under that path.
    const QString picturePath = QUrl(image).path();
    bool sawPicture = false;
    for (const QJsonValue& entry : Requests()) {
        const QJsonObject request = entry.toObject();
        if (request.value("path").toString() == "/upload/") {
            // Every banner query is expected to carry the English language and the account's
            // credentials.
            EXPECT_TRUE(request.value("query").toString().contains("language=English"));
            EXPECT_FALSE(RequestHeader(request, "Authorization").isEmpty());
        } else if (request.value("path").toString() == picturePath) {
            sawPicture = true;
            EXPECT_EQ(!RequestHeader(request, "Authorization").isEmpty(), testCase.Authorized);
        }
    }
    // The service logs only the routes it serves.
    EXPECT_EQ(sawPicture, testCase.Found);
}

INSTANTIATE_TEST_SUITE_P(Cases, Banners, ::testing::ValuesIn(KBannerCases), CaseName());

// A banner-reply case: a scripted body and whether it should raise or end with an exit code.
struct TBannerReplyCase {
    const char* Name;
    const char* Body;
    bool Raises;  // a reply of another root is a broken service
    int ExitCode; // when it does not raise
};

class BannerReplies : public TNetTest, public ::testing::WithParamInterface<TBannerReplyCase> {};

TEST_P(BannerReplies, BannerRepliesOfAnotherFormFailWithoutTouchingTheConfiguration) {
    const TBannerReplyCase& testCase = GetParam();
    // Seeding "kept" shows whether a failed reply still wrote the account page.
    Config().SetURLAccount("kept");
    Script(QByteArray(R"({"method":"GET","path":"/upload/","mode":"banner_settings","body":")") +
           testCase.Body + "\"}");
    const TOutcome outcome = Run(std::make_unique<TGetPromoOperation>(Context()));
    // A reply whose XML root is not the banner's raises; a reply that is no XML ends with -1 and
    // its body as Info.
    EXPECT_EQ(bool(outcome.Exception), testCase.Raises);
    if (!testCase.Raises) {
        EXPECT_EQ(outcome.ExitCode, testCase.ExitCode);
        EXPECT_EQ(outcome.Info, testCase.Body);
    }
    EXPECT_EQ(Config().GetURLAccount(), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BannerReplies,
    ::testing::Values(TBannerReplyCase{"root of another reply", "<xml><folders>x</folders></xml>", true, 0},
                      TBannerReplyCase{"no XML at all", "Service closed for the night", false, -1}),
    CaseName());

// The desktop a finished upload is shown on is wired in: an operation made without it fails at once
// instead of finishing with nothing shown.
using WiredContexts = TNetTest;

TEST_F(WiredContexts, AnOperationWithoutTheNoticeServicesIsNotMade) {
    // A copy of the shared context, so resetting its Notices leaves the one the other tests use
    // untouched.
    auto bare = std::make_shared<TNetContext>(*Context());
    bare->Notices.reset();
    // A context without Notices and a null context must both fail when the operation is built,
    // while the full context builds one.
    EXPECT_THROW(TGetFoldersOperation{bare}, EWebOperation);
    EXPECT_THROW(TGetFoldersOperation{nullptr}, EWebOperation);
    EXPECT_NO_THROW(TGetFoldersOperation{Context()});
}

} // namespace
} // namespace pxh::test
