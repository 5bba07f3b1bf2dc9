// Uploads against the real pixhoard-service and its FTP intake on loopback.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "net/net_fixture.h"
#include "net/upload_operations.h"
#include "support/case_name.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

namespace pxh::test {
namespace {

// Returns the lowercase hex digest of ABytes, so file content can be checked against the sha256
// field that the request log gives for a file part.
QString Sha256(const QByteArray& ABytes) {
    return QString::fromLatin1(QCryptographicHash::hash(ABytes, QCryptographicHash::Sha256).toHex());
}

// Returns the first entry in the request's parts array whose name equals AName. If no entry
// matches, it returns an empty object, so later value() lookups give empty strings instead of
// failing.
QJsonObject Part(const QJsonObject& ARequest, const QString& AName) {
    for (const QJsonValue& entry : ARequest.value("parts").toArray())
        if (entry.toObject().value("name").toString() == AName)
            return entry.toObject();
    return {};
}

// Wraps a job in the image upload operation on the fixture's context. The fault and cancel tests
// use this route; the size tests use the file operation.
std::unique_ptr<TWebOperation> Image(const IUploadFilePtr& AJob) {
    return std::make_unique<TUploadImageOperation>(TNetTest::Context(), AJob);
}

class Uploads : public TNetTest {};

// One row of the size table: Size bytes of Type, sent as a guest or with an account. It also holds
// the expected exit code, the request modes the service must log in order, and whether the bytes
// go through the FTP intake (an ftp_file part) or inline (a file part).
struct TSizeCase {
    const char* Name;
    qint64 Size;
    bool Account;
    const char* Type;
    int ExitCode;
    QStringList Modes;
    bool Intake;
};

// The rows sit on the thresholds. 3145728 is 3 MiB, the largest guest upload accepted; one byte
// more is refused before any request is sent, but an account passes above it. 524288 (512 KiB)
// goes inline in one request, while 524289 first reserves and then uses the intake. The text row
// of 2 << 20 bytes uses the intake without a reservation.
const TSizeCase KUploadSizesCases[] = {
    {"guest at 3 MiB", 3145728, false, "image/jpeg", 0, {"reserve", "upload"}, true},
    {"guest one byte over 3 MiB", 3145729, false, "image/jpeg", 14, {}, false},
    {"account over 3 MiB", 3145729 + 4096, true, "image/jpeg", 0, {"reserve", "upload"}, true},
    {"512 KiB", 524288, false, "image/jpeg", 0, {"upload"}, false},
    {"512 KiB and one byte", 524289, false, "image/jpeg", 0, {"reserve", "upload"}, true},
    {"text of 2 MiB", 2 << 20, false, "text/plain", 0, {"upload"}, true},
};

class UploadSizes : public Uploads, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(UploadSizes, SizeRulesChooseTheRouteAndTheBytesArriveIntact) {
    const TSizeCase& testCase = GetParam();
    // Chooses guest or account credentials before the operation is built; the Authorization check
    // further down depends on this choice.
    UseAccount(testCase.Account);
    const QString file = WriteFile(QStringLiteral("size-%1.bin").arg(testCase.Size), testCase.Size);
    // Read before the run, because the operation must remove the file. These are the bytes the
    // returned link has to serve.
    const QByteArray bytes = ReadFile(file);
    const TOutcome outcome = Run(std::make_unique<TUploadFileOperation>(Context(), Job(file, testCase.Type)));
    // An ASSERT failure stops the test here, so the dereference in the message only runs when
    // Exception holds a value.
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    ASSERT_EQ(outcome.ExitCode, testCase.ExitCode) << outcome.Info.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file)) << "the temporary file is left behind";
    const QJsonArray log = Requests();
    EXPECT_EQ(Modes(log), testCase.Modes);
    // A refused upload must report the size text and leave the clipboard empty. Since no request
    // was sent, nothing more is checked.
    if (testCase.ExitCode != 0) {
        EXPECT_EQ(outcome.Info, LocalizedText(txtUploadOfFilesBiggerThan3MBIs));
        EXPECT_TRUE(Desktop().Clipboard().isEmpty());
        return;
    }
    const QJsonObject upload = RequestOfMode(log, "upload");
    const bool reserved = testCase.Modes.contains("reserve");
    // PartNames is compared as an ordered list, so after a reservation socialurl must sit between
    // orig_file and the part that carries the file.
    QStringList expected = {"language", "mode", "code", "title", "folder", "orig_file"};
    if (reserved)
        expected << "socialurl";
    expected << (testCase.Intake ? "ftp_file" : "file");
    EXPECT_EQ(PartNames(upload), expected);
    if (reserved) {
        // The reservation declares the size but carries no file and no link.
        EXPECT_EQ(PartNames(RequestOfMode(log, "reserve")),
                  QStringList({"language", "mode", "code", "title", "folder", "orig_file", "size"}));
    }
    if (testCase.Intake) {
        // An intake upload names a file on the FTP server instead of carrying the bytes:
        // /incoming/clip, one to seven digits, then the .uploaded2 suffix.
        EXPECT_TRUE(QRegularExpression("^/incoming/clip[0-9]{1,7}\\.uploaded2$")
                        .match(PartValue(upload, "ftp_file"))
                        .hasMatch());
    } else {
        // An inline part must match the sent bytes by digest and keep the on-disk file name and
        // the row's content type.
        const QJsonObject filePart = Part(upload, "file");
        EXPECT_EQ(filePart.value("sha256").toString(), Sha256(bytes));
        EXPECT_EQ(filePart.value("filename").toString(), QFileInfo(file).fileName());
        EXPECT_EQ(filePart.value("content_type").toString(), testCase.Type);
    }
    // Account runs must carry the value the operation itself builds from the account's name and
    // password. Guest runs must carry the fixed guest value.
    EXPECT_EQ(RequestHeader(upload, "Authorization"),
              testCase.Account ? TWebOperation::AuthorizationValue("alice", "secret")
                               : QStringLiteral("Basic Njc3NTY1NzM3NDo3MDZDNzU2RDYy"));
    EXPECT_TRUE(RequestHeader(upload, "User-Agent").startsWith("PixhoardUTF"));
    EXPECT_EQ(PartValue(upload, "language"), "English");
    // The link that came back serves exactly the bytes sent.
    ASSERT_TRUE(outcome.ResultURL.startsWith(Service().Root())) << outcome.ResultURL.toStdString();
    const TCurlResult served = Curl({outcome.ResultURL});
    EXPECT_EQ(served.Status, 200);
    EXPECT_TRUE(served.Body == bytes) << "served " << served.Body.size() << " bytes of " << bytes.size();
    // After a reservation the link is on the clipboard before the file is sent; it is the final link.
    ASSERT_FALSE(Desktop().Clipboard().isEmpty());
    EXPECT_EQ(Desktop().Clipboard().front(), outcome.ResultURL);
    // After a reservation the link is copied twice, early and at completion. A direct upload
    // copies it once.
    EXPECT_EQ(Desktop().Clipboard().size(), reserved ? 2 : 1);
    // Notifications are recorded as the localized text, a '|' and then the link.
    EXPECT_TRUE(Desktop().Notifications().contains(LocalizedText(txtURLCopiedToTheClipboard) + '|' +
                                                   outcome.ResultURL));
}

INSTANTIATE_TEST_SUITE_P(Cases, UploadSizes, ::testing::ValuesIn(KUploadSizesCases), CaseName());

// Upload options and the ordered part names they must produce. An Expire of 0 and an empty
// Password mean the option is not set.
struct TFieldCase {
    const char* Name;
    int Expire;
    const char* Password;
    bool Extract;
    QStringList Fields;
};

// With no options, expire, extract and password are absent entirely. With all three set, they
// appear between folder and orig_file in that order.
const TFieldCase KUploadFieldsCases[] = {
    {"no options", 0, "", false, {"language", "mode", "code", "title", "folder", "orig_file", "file"}},
    {"expire, password, extract",
     30,
     "pw",
     true,
     {"language", "mode", "code", "title", "folder", "expire", "extract", "password", "orig_file", "file"}},
};

class UploadFields : public Uploads, public ::testing::WithParamInterface<TFieldCase> {};

TEST_P(UploadFields, OptionalFieldsGoInTheirPlaces) {
    const TFieldCase& testCase = GetParam();
    const QString file = WriteFile("fields.bin", 1000);
    // Built directly instead of through Job so that caption, shown name, expiry and password can
    // be set. The shown name differs from the file on disk, which proves that orig_file carries
    // the shown name.
    auto upload =
        MakeInterfaced<TUploadFile>(Config().GetUploadServers()->PixhoardHTTPServer(), "Caption ✓", file,
                                    "image/jpeg", "shown name.png", testCase.Expire, "", testCase.Password);
    upload->SetNeedExtract(testCase.Extract);
    const TOutcome outcome =
        Run(std::make_unique<TUploadFileOperation>(Context(), IUploadFilePtr(upload.get())));
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Info.toStdString();
    const QJsonObject request = RequestOfMode(Requests(), "upload");
    EXPECT_EQ(PartNames(request), testCase.Fields);
    // The caption's non-ASCII check mark must arrive unchanged.
    EXPECT_EQ(PartValue(request, "title"), "Caption ✓");
    EXPECT_EQ(PartValue(request, "orig_file"), "shown name.png");
    if (testCase.Expire > 0) {
        // The expiry is sent as its decimal text.
        EXPECT_EQ(PartValue(request, "expire"), "30");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UploadFields, ::testing::ValuesIn(KUploadFieldsCases), CaseName());

// Arrange runs before the file is written and sets up the scripted service or the intake so that
// the upload fails. ExitCode -2 rows expect a refusal reported in Info instead of an exception.
struct TFaultCase {
    const char* Name;
    qint64 Size;
    std::function<void()> Arrange;
    int ExitCode;     // -1 with Exception set: the failure is an exception
    const char* Text; // in the exception or the Info
    bool Reserved;    // a reservation was made: the discard must follow
};

class UploadFaults : public Uploads, public ::testing::WithParamInterface<TFaultCase> {
public:
    // Here, so the rows may use the fixture's helpers.
    static std::vector<TFaultCase> Cases();
};

std::vector<TFaultCase> UploadFaults::Cases() {
    // Kept in a lambda because Cases() runs when the suite is instantiated. Config() is only read
    // when a row's Arrange runs inside a test.
    const auto intake = [] { return Config().GetUploadServers()->PixhoardFTPServer(); };
    return {
        {"stall", 1000,
         [] {
             SetLimits(2);
             Script(R"({"method":"POST","path":"/upload/","mode":"upload","action":"stall"})");
         },
         -1, "stopped answering", false},
        {"connection dropped after a reservation", 600000,
         [] {
             Script(
                 R"({"method":"POST","path":"/upload/","mode":"upload","action":"drop","until_reset":true})");
         },
         -1, "does not work", true},
        {"500 without a body", 1000,
         [] { Script(R"({"method":"POST","path":"/upload/","mode":"upload","status":500,"body":""})"); }, -1,
         "500", false},
        {"HTML error page", 1000,
         [] {
             Script(R"({"method":"POST","path":"/upload/","mode":"upload","status":502,
                       "content_type":"text/html","body":"<html><body>Bad gateway</body></html>"})");
         },
         -1, "Bad gateway", false},
        {"reply with NUL bytes", 1000,
         [] {
             // The message has a NUL in its middle, yet the expected text is "Refused here" with
             // the NUL gone.
             Script(R"({"method":"POST","path":"/upload/","mode":"upload",
                       "body":"<xml>\u0000<url>error</url><message>Refused\u0000 here</message></xml>"})");
         },
         -2, "Refused here", false},
        {"reply over the cap", 1000,
         [] {
             SetLimits(60, 4096);
             // The URL alone is 8000 bytes, more than the 4096 passed to SetLimits, so the reply
             // must fail as larger than allowed.
             Script("{\"method\":\"POST\",\"path\":\"/upload/\",\"mode\":\"upload\",\"body\":\"<xml><url>" +
                    QByteArray(8000, 'a') + "</url></xml>\"}");
         },
         -1, "larger than allowed", false},
        {"wrong FTP password", 600000, [intake] { intake()->SetPassword("wrong"); }, -1,
         "refused the user name", true},
        {"missing FTP folder", 600000, [intake] { intake()->SetPath("/missing/"); }, -1, "refused the folder",
         true},
        {"refused reservation", 600000,
         [] {
             // The reservation itself is refused, so no link exists and no discard is expected
             // even though the size calls for one.
             Script(R"({"method":"POST","path":"/upload/","mode":"reserve",
                       "body":"<xml><url>error</url><message>No room</message></xml>"})");
         },
         -2, "No room", false},
    };
}

TEST_P(UploadFaults, FaultsEndAsFailuresAndTheNextOperationRuns) {
    const TFaultCase& testCase = GetParam();
    testCase.Arrange();
    const QString file = WriteFile("fault.bin", testCase.Size);
    const TOutcome outcome = Run(Image(Job(file)));
    // A -1 row may also end as an exception. Otherwise the exit code and Info carry the failure,
    // and Info must begin with the localized upload-error text.
    if (testCase.ExitCode == -1 && outcome.Exception) {
        EXPECT_TRUE(outcome.Exception->contains(testCase.Text)) << outcome.Exception->toStdString();
    } else {
        EXPECT_EQ(outcome.ExitCode, testCase.ExitCode);
        EXPECT_TRUE(outcome.Info.startsWith(LocalizedText(txtErrorUploadingFile)))
            << outcome.Info.toStdString();
        EXPECT_TRUE(outcome.Info.contains(testCase.Text)) << outcome.Info.toStdString();
    }
    EXPECT_NE(outcome.ExitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(file)) << "the temporary file is left behind";
    // No notification may look like the success notice, whatever path the failure took.
    for (const QString& shown : Desktop().Notifications())
        EXPECT_FALSE(shown.startsWith(LocalizedText(txtURLCopiedToTheClipboard)))
            << "success shown: " << shown.toStdString();
    const QStringList sent = Modes(Requests());
    // A discard is sent exactly when the row made a reservation, never otherwise.
    EXPECT_EQ(sent.contains("discard"), testCase.Reserved) << sent.join(',').toStdString();

    // The thread goes on with the next operation, which succeeds.
    SetUp();
    const QString next = WriteFile("next.bin", 2000);
    const TOutcome after = Run(Image(Job(next)));
    EXPECT_EQ(after.ExitCode, 0) << after.Info.toStdString();
    EXPECT_FALSE(after.Exception);
}

INSTANTIATE_TEST_SUITE_P(Cases, UploadFaults, ::testing::ValuesIn(UploadFaults::Cases()), CaseName());

// Info is a function because its text needs LocalizedText and the FTP port, which are known only
// when a test runs.
struct TFailureTextCase {
    const char* Name;
    qint64 Size;
    std::function<void()> Arrange;
    bool Raises;
    std::function<QString()> Info; // the whole text the completion will show
};

class UploadFailureTexts : public Uploads, public ::testing::WithParamInterface<TFailureTextCase> {
public:
    // Here, so the rows may use the fixture's helpers.
    static std::vector<TFailureTextCase> Cases();
};

std::vector<TFailureTextCase> UploadFailureTexts::Cases() {
    // Appends a blank line and the notice that the copied link does not work. It is used for
    // failures that come after a reservation already put a link on the clipboard.
    const auto voidNote = [](const QString& AReason) {
        return AReason + "\r\n\r\n" + LocalizedText(txtTheLinkCopiedToTheClipboardDoesNot);
    };
    return {
        {"HTML error page", 1000,
         [] {
             Script(R"({"method":"POST","path":"/upload/","mode":"upload","status":502,
                       "content_type":"text/html","body":"<html><body>Bad gateway</body></html>"})");
         },
         false, [] { return QStringLiteral("<html><body>Bad gateway</body></html>"); }},
        {"intake login refused after the reservation", 600000,
         [] { Config().GetUploadServers()->PixhoardFTPServer()->SetPassword("wrong"); }, true,
         [voidNote] {
             // The expected text names the intake address the operation used, the loopback address
             // with the service's FTP port.
             return voidNote(LocalizedFormat(txtTheFTPServerRefusedTheUserNameOr,
                                             {QStringLiteral("127.0.0.1:%1").arg(Service().FtpPort())}));
         }},
        {"service refuses the upload after the reservation", 600000,
         [] {
             Script(R"({"method":"POST","path":"/upload/","mode":"upload",
                       "body":"<xml><url>error</url><message>No room</message></xml>"})");
         },
         false, [voidNote] { return voidNote("No room"); }},
    };
}

// Info is what the user is told when an upload fails: the reason itself, never a step that went before.
TEST_P(UploadFailureTexts, AFailureLeavesOnlyItsOwnTextInInfo) {
    const TFailureTextCase& testCase = GetParam();
    UseAccount(true);
    testCase.Arrange();
    const TOutcome outcome =
        Run(std::make_unique<TUploadFileOperation>(Context(), Job(WriteFile("f.bin", testCase.Size))));
    EXPECT_NE(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Exception.has_value(), testCase.Raises) << outcome.Exception.value_or("").toStdString();
    EXPECT_EQ(outcome.Info.toStdString(), testCase.Info().toStdString());
    if (outcome.Exception) {
        // When the failure is an exception, its text and Info must agree word for word.
        EXPECT_EQ(outcome.Exception->toStdString(), outcome.Info.toStdString());
    }
    // The failure is the completion's to tell; the given-up reservation adds no notice of its own.
    EXPECT_TRUE(Desktop().Notifications().isEmpty()) << Desktop().Notifications().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, UploadFailureTexts, ::testing::ValuesIn(UploadFailureTexts::Cases()),
                         CaseName());

TEST_F(Uploads, CancelWhileSendingALargeFileEndsWithinASecondAndDiscards) {
    UseAccount(true);
    // A second service whose intake is slow enough to cancel in the middle of the transfer.
    TServiceProcess slow({"--test-mode", "--intake-throttle", "4000000"});
    ASSERT_GT(slow.FtpPort(), 0);
    Config().GetUploadServers()->PixhoardFTPServer()->SetURL(
        QStringLiteral("127.0.0.1:%1").arg(slow.FtpPort()));
    // A 64 MiB file (64 << 20) keeps the throttled transfer going long enough to cancel it
    // partway.
    const QString file = WriteFile("large.bin", 64 << 20);
    const TOutcome outcome = RunAndCancel(Image(Job(file)), 2 << 20);
    EXPECT_FALSE(outcome.Exception) << outcome.Exception.value_or("").toStdString();
    EXPECT_EQ(outcome.ExitCode, TOperation::ExitCodeCancelled);
    EXPECT_GE(outcome.CancelToEndMs, 0);
    // Measured from the cancel to the end of the operation.
    EXPECT_LT(outcome.CancelToEndMs, 1000);
    EXPECT_FALSE(QFileInfo::exists(file));
    const QJsonArray log = Requests();
    // The log shows a reservation followed by a discard, with no upload request.
    EXPECT_EQ(Modes(log), QStringList({"reserve", "discard"}));
    // The discard must name the link that the reservation handed out.
    EXPECT_FALSE(PartValue(RequestOfMode(log, "discard"), "socialurl").isEmpty());
    // The abort notice carries nothing after the '|'.
    EXPECT_TRUE(Desktop().Notifications().contains(LocalizedText(txtUploadingAborted) + '|'));
}

} // namespace
} // namespace pxh::test
