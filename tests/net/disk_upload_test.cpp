// Uploads to the cloud disk, against the service's cloud-disk fake.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "net/net_fixture.h"
#include "net/upload_operations.h"
#include "support/case_name.h"

#include <QFileInfo>

namespace pxh::test {
namespace {

// Every test starts with the fake disk holding an issued token and the configuration holding the
// same token, so disk API requests are authorized.
class DiskUploads : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_EQ(Service().Control("disk/token", R"({"token":"t0k","login":"disk-user"})").Status, 200);
        Config().SetUploadYandexToken("t0k");
    }
    // A job for the built-in cloud-disk destination with fixed caption, type and original name.
    // AFolder is the target folder on the disk, and an empty string means no subfolder.
    IUploadFilePtr DiskJob(const QString& AFile, const QString& AFolder) {
        return IUploadFilePtr(MakeInterfaced<TUploadFile>(Config().GetUploadServers()->YaDiskRESTServer(),
                                                          "Shot", AFile, "image/jpeg", "shot.png", 0, AFolder,
                                                          "")
                                  .get());
    }
};

// Two uploads straight after each other into a nested folder on an empty disk must both succeed
// and get distinct links. Each local file is gone after its successful upload.
TEST_F(DiskUploads, NestedFolderOnAFreshDiskAndTwoUploadsInOneSecond) {
    QStringList links;
    QList<QByteArray> sent;
    for (int i = 0; i < 2; ++i) {
        const QString file = WriteFile(QStringLiteral("disk%1.bin").arg(i), 100000 + i);
        sent << ReadFile(file);
        const TOutcome outcome =
            Run(std::make_unique<TUploadImageOperation>(Context(), DiskJob(file, "a/b")));
        ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
        ASSERT_EQ(outcome.ExitCode, 0) << outcome.Info.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        links << outcome.ResultURL;
    }
    ASSERT_NE(links[0], links[1]);
    // Each link must serve its own file's bytes, so a name clash that overwrote the first upload
    // fails here.
    for (int i = 0; i < 2; ++i) {
        const TCurlResult served = Curl({links[i]});
        EXPECT_EQ(served.Status, 200);
        EXPECT_TRUE(served.Body == sent[i]) << "link " << i << " serves other bytes";
    }
    bool sawPut = false;
    // The token goes only to the API paths and never to the host that receives the file bytes.
    for (const QJsonValue& entry : Requests()) {
        const QJsonObject request = entry.toObject();
        const QString path = request.value("path").toString();
        if (path.startsWith("/disk/put/")) {
            sawPut = true;
            EXPECT_TRUE(RequestHeader(request, "Authorization").isEmpty())
                << "the token went to the upload host";
        } else if (path.startsWith("/disk/v1/")) {
            EXPECT_EQ(RequestHeader(request, "Authorization"), "OAuth t0k") << path.toStdString();
        }
        // The upload request's query carries the escaped folder path under a fixed top folder,
        // followed by the file name prefix.
        if (path == "/disk/v1/disk/resources/upload") {
            EXPECT_TRUE(request.value("query").toString().contains("Pixhoard%2Fa%2Fb%2FPixhoard-"));
        }
    }
    EXPECT_TRUE(sawPut);
    // The completion is queued to the UI thread; the clipboard gets each link last.
    EXPECT_TRUE(Eventually([&] { return Desktop().Clipboard().size() == 2; }));
    EXPECT_EQ(Desktop().Clipboard(), links);
    // The notification is the localized copied-to-clipboard text, "|", then the last link.
    EXPECT_TRUE(
        Desktop().Notifications().contains(LocalizedText(txtURLCopiedToTheClipboard) + '|' + links[1]));
}

TEST_F(DiskUploads, EveryRequestSaysWhatItAccepts) {
    UseAccount(true);
    // A reserved upload through the intake, then a cloud-disk upload: every kind of HTTP request.
    const TOutcome service =
        Run(std::make_unique<TUploadImageOperation>(Context(), Job(WriteFile("svc.bin", 700000))));
    ASSERT_EQ(service.ExitCode, 0) << service.Info.toStdString();
    const TOutcome disk =
        Run(std::make_unique<TUploadImageOperation>(Context(), DiskJob(WriteFile("d.bin", 5000), "")));
    ASSERT_EQ(disk.ExitCode, 0) << disk.Info.toStdString();
    const QJsonArray log = Requests();
    // At least six requests across both uploads, and each one, whatever its method or path, must
    // carry DefaultAccept as its Accept header.
    ASSERT_GE(log.size(), 6);
    for (const QJsonValue& entry : log) {
        const QJsonObject request = entry.toObject();
        EXPECT_EQ(RequestHeader(request, "Accept"), QLatin1String(DefaultAccept))
            << request.value("method").toString().toStdString() << ' '
            << request.value("path").toString().toStdString();
    }
}

struct TDiskFaultCase {
    const char* Name;
    const char* Script;
};

// Each script makes the fake refuse one step: handing out the upload address, or the resource
// request whose query carries fields, which reads the link.
const TDiskFaultCase KDiskFaultsCases[] = {
    {"upload address refused", R"({"method":"GET","path":"/disk/v1/disk/resources/upload","status":500,
                                   "content_type":"application/json","body":"{}"})"},
    {"link read refused",
     R"({"method":"GET","path":"/disk/v1/disk/resources","query_key":"fields","status":507,
                             "content_type":"application/json","body":"{}"})"},
};

class DiskFaults : public DiskUploads, public ::testing::WithParamInterface<TDiskFaultCase> {};

// A refused step ends in an exception. The local file is still gone, and no link reaches the
// clipboard or a notification.
TEST_P(DiskFaults, RefusedStepsAreFailuresWithoutALink) {
    const TDiskFaultCase& testCase = GetParam();
    Script(testCase.Script);
    const QString file = WriteFile("disk-fault.bin", 5000);
    const TOutcome outcome = Run(std::make_unique<TUploadImageOperation>(Context(), DiskJob(file, "")));
    ASSERT_TRUE(outcome.Exception) << "exit code " << outcome.ExitCode;
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(Desktop().Clipboard().isEmpty());
    EXPECT_TRUE(Desktop().Notifications().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskFaults, ::testing::ValuesIn(KDiskFaultsCases), CaseName());

} // namespace
} // namespace pxh::test
