// The cloud-disk operations of the settings form, against the service's cloud-disk fake.
#include "net/net_fixture.h"
#include "net/rest_operations.h"
#include "support/case_name.h"

#include <thread>

namespace pxh::test {
namespace {

// Cloud-disk operations run directly on a worker thread instead of through Run, and their effects
// are read from the configuration.
class DiskInfo : public TNetTest {
protected:
    // Runs a REST operation on a thread of its own and answers its exit code, -1 after an exception.
    static int RunRest(TOperation& AOperation) {
        int code = -2;
        // The worker is joined at once, so the call blocks, and code is written before the join
        // that makes it readable here.
        std::thread worker([&] {
            try {
                AOperation.Execute();
                code = AOperation.ExitCode();
            } catch (...) {
                code = -1;
            }
        });
        worker.join();
        return code;
    }
};

// A disk-info case: the token sent, the fake's figures or a scripted reply, and the exit code and
// stored used and free values expected.
struct TInfoCase {
    const char* Name;
    const char* Token;
    const char* Info;   // members the fake's reply gets, or nullptr
    const char* Script; // a scripted reply instead, or nullptr
    int ExitCode;
    qint64 Used;
    qint64 Free;
};

// Worked rows: a total of 10000 with 4000 used stores 4000 used and 6000 free; 1099511627776 total
// minus 1 used gives 1099511627775 free, beyond 32 bits; figures as text, a refused or empty
// token, or a reply without used_space give -1 and keep the seeded 7 and 7.
const TInfoCase KDiskInfoValuesCases[] = {
    {"ten thousand, four used", "t0k", R"({"total_space":10000,"used_space":4000})", nullptr, 0, 4000, 6000},
    {"a terabyte", "t0k", R"({"total_space":1099511627776,"used_space":1})", nullptr, 0, 1, 1099511627775},
    {"numbers sent as text", "t0k", R"({"total_space":"10000","used_space":"4000"})", nullptr, -1, 7, 7},
    {"refused token", "other", nullptr, nullptr, -1, 7, 7},
    {"empty token", "", nullptr, nullptr, -1, 7, 7},
    {"login without figures", "t0k", nullptr,
     R"({"method":"GET","path":"/disk/v1/disk","content_type":"application/json",
         "body":"{\"user\":{\"login\":\"new-login\"},\"total_space\":5}"})",
     -1, 7, 7},
};

class DiskInfoValues : public DiskInfo, public ::testing::WithParamInterface<TInfoCase> {};

TEST_P(DiskInfoValues, StoresAllThreeValuesOrNone) {
    const TInfoCase& testCase = GetParam();
    ASSERT_EQ(Service().Control("disk/token", R"({"token":"t0k","login":"disk-user"})").Status, 200);
    if (testCase.Info) {
        ASSERT_EQ(Service().Control("disk/info", testCase.Info).Status, 200);
    }
    if (testCase.Script)
        Script(testCase.Script);
    // Token, login and 7/7 figures are seeded so that a failed query that wrote only part of them
    // would show.
    Config().SetUploadYandexToken(testCase.Token);
    Config().SetUploadYandexLogin("old-login");
    Config().SetUploadYandexUsed(7);
    Config().SetUploadYandexFree(7);
    TYaDiskGetInfoOperation operation(Context());
    EXPECT_EQ(RunRest(operation), testCase.ExitCode);
    EXPECT_EQ(Config().GetUploadYandexUsed(), testCase.Used);
    EXPECT_EQ(Config().GetUploadYandexFree(), testCase.Free);
    // The login is replaced only on success; every failure keeps "old-login".
    EXPECT_EQ(Config().GetUploadYandexLogin(), testCase.ExitCode == 0 ? "disk-user" : "old-login");
    const QJsonArray log = Requests();
    ASSERT_EQ(log.size(), 1);
    // A header value's trailing blank is not part of it on arrival: "OAuth " comes as "OAuth".
    EXPECT_EQ(RequestHeader(log[0].toObject(), "Authorization"),
              (QStringLiteral("OAuth ") + testCase.Token).trimmed());
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskInfoValues, ::testing::ValuesIn(KDiskInfoValuesCases), CaseName());

// The folder calls run twice, once on a fresh disk and once when the folder exists, and the log is
// read as method, path and query.
TEST_F(DiskInfo, RootFolderIsCreatedOnceThenPublishedWithItsSlash) {
    ASSERT_EQ(Service().Control("disk/token", R"({"token":"t0k","login":"disk-user"})").Status, 200);
    Config().SetUploadYandexToken("t0k");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "fresh disk" : "folder exists");
        TYaDiskGetFoldersOperation operation(Context()); // any Yandex operation offers the folder calls
        std::thread worker([&] { operation.CreateRootFolder(); });
        worker.join();
    }
    QStringList seen;
    for (const QJsonValue& entry : Requests()) {
        const QJsonObject request = entry.toObject();
        seen << request.value("method").toString() + ' ' + request.value("path").toString() + '?' +
                    request.value("query").toString();
    }
    const QString create = "PUT /disk/v1/disk/resources?path=%2FPixhoard";
    const QString publish = "PUT /disk/v1/disk/resources/publish?path=%2FPixhoard";
    // Both rounds send create and then publish, with the root folder's leading slash
    // percent-encoded as %2F.
    EXPECT_EQ(seen, QStringList({create, publish, create, publish}));
}

} // namespace
} // namespace pxh::test
