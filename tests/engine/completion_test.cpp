// What the program shows when real operations end: against the local service and a closed port, on a
// real operation thread, with the UI thread served meanwhile.
#include "base/image_codec.h"
#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "engine_fixture.h"
#include "model/upload_server.h"
#include "net/upload_operations.h"
#include "ops/operation_thread.h"
#include "ops/ui_bridge.h"
#include "service/service_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace pxh::test {
namespace {

// One local service process serves the whole suite. The environment is pointed at it before any
// test builds a deployment, and each test gets an engine whose uploads run on a real
// TOperationThread while the test serves the UI thread.
class EngineCompletion : public EngineTest {
protected:
    static void SetUpTestSuite() {
        EngineTest::SetUpTestSuite();
        // The service's test account alice:secret is the pair UseAccount(true) writes into the
        // configuration.
        GService = new TServiceProcess({"--test-mode", "--account", "alice:secret"});
        // The deployment is read once per process: it must see this service first.
        qputenv("PIXHOARD_SERVICE_ROOT", GService->Root().toUtf8());
        // The FTP intake is the user pixhoard at the loopback address on the service's FTP port.
        qputenv("PIXHOARD_FTP_INTAKE",
                QStringLiteral("pixhoard@127.0.0.1:%1").arg(GService->FtpPort()).toUtf8());
        // Cloud disk API calls go under the service root at disk/v1/disk/. This lets the
        // bad-status case script the answer to /disk/v1/disk/resources/upload.
        qputenv("PIXHOARD_YADISK_API", (GService->Root() + "disk/v1/disk/").toUtf8());
    }
    // Runs once after every test of the suite. The pointer is cleared so nothing reads a deleted
    // service.
    static void TearDownTestSuite() {
        delete GService;
        GService = nullptr;
        EngineTest::TearDownTestSuite();
    }
    // Each test starts from the same intake settings and an engine with no clock offset. The
    // FailureIsToldOnce cases change the password and restore it.
    void SetUp() override {
        EngineTest::SetUp();
        Config()->SetSilentMode(true);
        Config()->SetShowLinkWindow(false);
        const IUploadServerPtr intake = Config()->GetUploadServers()->PixhoardFTPServer();
        intake->SetURL(QStringLiteral("127.0.0.1:%1").arg(GService->FtpPort()));
        // The password the local intake accepts. Setting any other value, as the refused-login
        // case does with "wrong", makes the intake refuse the login.
        intake->SetPassword("pebbleton");
        intake->SetPath("/incoming/");
        UseThread(0);
    }
    // The operation thread is released before the base fixture's own teardown runs.
    void TearDown() override {
        FThread.reset();
        EngineTest::TearDown();
    }
    // An engine whose clock runs AOffsetMs ahead and whose uploads run on a real thread.
    void UseThread(std::int64_t AOffsetMs, std::shared_ptr<IOperationView> AView = {}) {
        FThread = std::make_unique<TOperationThread<TOperation>>();
        TPixhoardEngine::TSetup setup;
        setup.Config = Config();
        setup.Desktop = FDesktop;
        setup.SendUpload = [this](std::unique_ptr<TOperation> AOperation) {
            // The lambda reads FThread when it is called, not when it is made. An operation
            // therefore goes to whichever thread the fixture holds at that moment.
            FThread->SendCommand(std::move(AOperation));
        };
        setup.SendOp = setup.SendUpload;
        setup.OperationView = std::move(AView);
        setup.Tray = FNotifications.get();
        setup.Notices = FNotifications->UploadNotices();
        // The clock is the steady clock in milliseconds plus the fixed offset. The reservation
        // test gives 3000 and 6000 and expects a second announcement only with 6000.
        setup.Clock = [AOffsetMs] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count() +
                   AOffsetMs;
        };
        // FEngine is replaced, and the tests reach it through Engine().
        FEngine = MakeInterfaced<TPixhoardEngine>(std::move(setup));
    }
    // Writes or clears the same user and password the service was started with, and switches the
    // account on or off.
    void UseAccount(bool AOn) {
        Config()->SetPXHUser(AOn ? "alice" : "");
        Config()->SetPXHPassword(AOn ? "secret" : "");
        Config()->SetPXHUserActive(AOn);
    }
    // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
    // returning void. A file that cannot be opened still yields its path.
    QString File(const QString& AName, qint64 ASize) {
        const QString path = TempFolder() + AName;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(ASize, 'p'));
        return path;
    }
    // Without a server, the job goes to the HTTP upload server. The MIME type is always
    // "image/jpeg", whatever the file holds, and the display name is the file's own name.
    IUploadFilePtr Job(const QString& APath, IUploadServerPtr AServer = {}) {
        if (!AServer)
            AServer = Config()->GetUploadServers()->PixhoardHTTPServer();
        return IUploadFilePtr(MakeInterfaced<TUploadFile>(AServer, "", APath, "image/jpeg",
                                                          QFileInfo(APath).fileName(), 0, "", "")
                                  .get());
    }
    // Waits until the operation's end stopped the tray animation.
    void WaitForEnd() {
        ASSERT_TRUE(
            WaitServingUi([this] { return Notifications().TrayCalls() >= 2; }, std::chrono::seconds(60)));
        // A failure notice of the exception handler follows the completion.
        WaitServingUi([] { return false; }, std::chrono::milliseconds(200));
    }
    // An FTP server on port 1 of the loopback address, where the tests expect a refused
    // connection. Its URL and account are not otherwise used.
    IUploadServerPtr ClosedFtp() {
        return IUploadServerPtr(MakeInterfaced<TUploadServer>(ustFTP, "Closed", "http://127.0.0.1:1/",
                                                              "127.0.0.1:1", "", "user", "pass", true)
                                    .get());
    }

    // Static, so SetUpTestSuite can create the service before any fixture object exists. All tests
    // read it to reach the service's root, ports and control.
    static TServiceProcess* GService;
    std::unique_ptr<TOperationThread<TOperation>> FThread;
};

TServiceProcess* EngineCompletion::GService = nullptr;

// What the tray menu would be told, one line per event.
class TRecordingView : public IOperationView {
public:
    // One entry per run of equal events. For example, execute, state, state, state and complete 0
    // are stored as "execute upload", "state upload" and "complete 0 upload".
    QStringList Events;
    void OperationExecute(TOperation& AOperation) override { Record("execute", AOperation); }
    void OperationStateChange(TOperation& AOperation) override { Record("state", AOperation); }
    void OperationComplete(TOperation& AOperation, int AExitCode) override {
        Record(QStringLiteral("complete %1").arg(AExitCode), AOperation);
    }

private:
    void Record(const QString& AEvent, TOperation& AOperation) {
        // Each notification must arrive on the UI thread. A call from the operation thread fails
        // the test at that event.
        EXPECT_TRUE(IsUiThread()) << AEvent.toStdString();
        const QString line = AEvent + (IsUploadOperation(AOperation) ? " upload" : " other");
        // Progress comes in many steps; one line stands for a run of them.
        if (Events.isEmpty() || Events.last() != line)
            Events << line;
    }
};

// Runs the same upload with a 3000 ms and a 6000 ms offset. Only the 6000 ms run, past the 5000 ms
// line in the check below, may bring an engine notice.
TEST_F(EngineCompletion, AReservedUploadIsAnnouncedAgainOnlyWhenItTookLong) {
    for (const std::int64_t offset : {std::int64_t{3000}, std::int64_t{6000}}) {
        SCOPED_TRACE(offset);
        Notifications().Clear();
        // A new thread and engine per offset, because the clock's offset is fixed when the engine
        // is built.
        UseThread(offset);
        UseAccount(true);
        // Over half a mebibyte: the link is reserved and copied before the bytes go.
        Engine().UploadFile(Job(File("big.bin", 700 * 1024)));
        WaitForEnd();
        const auto notices = Notifications().EngineNotices();
        ASSERT_EQ(notices.size(), offset > 5000 ? 1u : 0u);
        if (!notices.empty()) {
            EXPECT_FALSE(notices[0].Error);
            // The announced link must point into the local service, not to a link from elsewhere.
            EXPECT_TRUE(notices[0].Link.startsWith(GService->Root())) << notices[0].Link.toStdString();
        }
        EXPECT_TRUE(Notifications().AllOnUiThread());
    }
}

TEST_F(EngineCompletion, AnUploadWithoutReservationLeavesTheNoticeToTheOperation) {
    // 1000 bytes stays under the reservation size, so the engine itself announces nothing. The
    // operation's own notice must still appear.
    Engine().UploadFile(Job(File("small.bin", 1000)));
    WaitForEnd();
    EXPECT_TRUE(Notifications().EngineNotices().empty());
    EXPECT_FALSE(Notifications().Notices().empty());
}

TEST_F(EngineCompletion, AFailureIsShownWithItsTextAndANetworkFailureAlsoSaysSo) {
    struct TCase {
        const char* Name;
        std::function<IUploadFilePtr()> MakeJob;
        QStringList Expected; // error notices, in order; "*" stands for the operation's own text
    };
    // The exact text expected for the refused FTP connection: the generic error title, then the
    // two lines about the server and the connection.
    const QString network =
        QStringLiteral("Error\r\n\r\nServer is not available\r\nPlease check your Internet connection");
    const TCase cases[] = {
        {"a guest over the size limit", [this] { return Job(File("huge.bin", 3 * 1024 * 1024 + 1)); }, {"*"}},
        // The exception's own notice tells why; an empty completion notice would only add a blank bubble.
        {"a closed FTP port", [this] { return Job(File("x.bin", 10), ClosedFtp()); }, {network}},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        Notifications().Clear();
        // A fresh thread and engine per case, so a case's queued operations cannot spill into the
        // next one.
        UseThread(0);
        Engine().UploadFile(testCase.MakeJob());
        WaitForEnd();
        QStringList errors;
        for (const auto& notice : Notifications().Notices())
            if (notice.Error)
                errors << notice.Text;
        // The count is checked first, so the indexed loop below never reads past either list.
        ASSERT_EQ(errors.size(), testCase.Expected.size()) << errors.join(" | ").toStdString();
        for (int i = 0; i < errors.size(); ++i)
            if (testCase.Expected[i] != "*")
                EXPECT_EQ(errors[i], testCase.Expected[i]);
            else
                EXPECT_FALSE(errors[i].isEmpty()) << errors.join(" | ").toStdString();
        EXPECT_TRUE(Notifications().AllOnUiThread());
    }
}

// What the user reads when an upload fails: the reason, once, and after a reservation that the copied
// link is void; never the "copied" text of the step before.
TEST_F(EngineCompletion, AFailureIsToldOnceWithItsOwnReason) {
    struct TCase {
        const char* Name;
        std::function<IUploadFilePtr()> Arrange;
        std::function<bool(const QString&)> Expected; // the one error notice
    };
    // A blank line and the note that the copied link does not work. Only failures after a
    // reservation should end with it.
    const QString voidNote =
        QStringLiteral("\r\n\r\n") + LocalizedText(txtTheLinkCopiedToTheClipboardDoesNot);
    // The intake address that the refused-login text names through LocalizedFormat.
    const QString intake = QStringLiteral("127.0.0.1:%1").arg(GService->FtpPort());
    const QString page = "<html><body>Bad gateway</body></html>";
    // Installs a scripted answer on the service. A status other than 200 stops the case at once.
    auto script = [](const QByteArray& AJson) { ASSERT_EQ(GService->Control("script", AJson).Status, 200); };
    const TCase cases[] = {
        {"reserved, then the intake refuses the login",
         [&] {
             // The account plus a 700 KiB file takes the reserved path before the bytes go to the
             // intake, whose password is then wrong.
             UseAccount(true);
             Config()->GetUploadServers()->PixhoardFTPServer()->SetPassword("wrong");
             return Job(File("big.bin", 700 * 1024));
         },
         [&](const QString& AText) {
             return AText == LocalizedFormat(txtTheFTPServerRefusedTheUserNameOr, {intake}) + voidNote;
         }},
        {"reserved, then the connection drops",
         [&] {
             UseAccount(true);
             // With until_reset, the dropped connection on POST /upload/ lasts until the loop's
             // next reset. The reason text may be anything, but the void-link note must follow it.
             script(
                 R"({"method":"POST","path":"/upload/","mode":"upload","action":"drop","until_reset":true})");
             return Job(File("big.bin", 700 * 1024));
         },
         [&](const QString& AText) { return AText.endsWith(voidNote) && AText.size() > voidNote.size(); }},
        {"the cloud disk answers a bad status",
         [&] {
             // The service learns the token t0k, and the configuration uses the same token, so the
             // disk request reaches the scripted 500 answer.
             EXPECT_EQ(GService->Control("disk/token", R"({"token":"t0k","login":"disk-user"})").Status, 200);
             Config()->SetUploadYandexToken("t0k");
             script(R"({"method":"GET","path":"/disk/v1/disk/resources/upload","status":500,
                        "content_type":"application/json","body":"{}"})");
             return Job(File("d.bin", 1000), Config()->GetUploadServers()->YaDiskRESTServer());
         },
         [&](const QString& AText) {
             return AText == LocalizedFormat(txtTheServiceAnsweredWithTheErrorStatus, {"500"});
         }},
        {"the service's error page",
         [&] {
             // The HTML body of a 502 answer is expected to be shown exactly as the service sent
             // it, the same text as page.
             script(R"({"method":"POST","path":"/upload/","mode":"upload","status":502,
                        "content_type":"text/html","body":"<html><body>Bad gateway</body></html>"})");
             return Job(File("s.bin", 1000));
         },
         [&](const QString& AText) { return AText == page; }},
        {"a refused login",
         [&] {
             // A wrong account password on a small file. Only a non-empty reason that is not the
             // success text is required.
             UseAccount(true);
             Config()->SetPXHPassword("not-the-password");
             return Job(File("s.bin", 1000));
         },
         [&](const QString& AText) {
             return !AText.isEmpty() && AText != LocalizedText(txtURLCopiedToTheClipboard);
         }},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // Clears every scripted answer and restores the intake password and a guest account. No
        // case's arrangement then reaches the next case.
        ASSERT_EQ(GService->Control("reset").Status, 200);
        Config()->GetUploadServers()->PixhoardFTPServer()->SetPassword("pebbleton");
        UseAccount(false);
        Notifications().Clear();
        UseThread(0);
        Engine().UploadFile(testCase.Arrange());
        WaitForEnd();
        QStringList errors;
        for (const auto& notice : Notifications().Notices()) {
            // Every notice is checked, including non-error ones, so the "copied" text of a step
            // before the failure is caught too.
            EXPECT_NE(notice.Text, LocalizedText(txtURLCopiedToTheClipboard)) << "success shown";
            if (notice.Error)
                errors << notice.Text;
        }
        // Exactly one error notice: the reason must be told once.
        ASSERT_EQ(errors.size(), 1) << errors.join(" | ").toStdString();
        EXPECT_TRUE(testCase.Expected(errors[0])) << errors[0].toStdString();
    }
    // Leaves the service unscripted for the tests after this one.
    GService->Control("reset");
}

// The upload list's pictures: a type icon that the list's cap deleted is back before the next entry, and a
// picture's thumbnail covers 100 x 100 without enlarging a small picture.
TEST_F(EngineCompletion, HistoryEntriesGetTheirIconOrThumbnail) {
    struct TCase {
        const char* Name;
        QString FileName;
        QSize Picture; // empty: not a picture
        QSize Thumb;   // empty: the entry takes "_Other.png"
    };
    // Thumbnails scale so the shorter side is 100. 400x200 becomes 200x100 and 150x600 becomes
    // 100x400, while 40x30 is already below that and stays as is.
    const TCase cases[] = {
        {"not a picture, its icon deleted before", "data.bin", {}, {}},
        {"a wide picture", "wide.png", {400, 200}, {200, 100}},
        {"a tall picture", "tall.png", {150, 600}, {100, 400}},
        {"a small picture", "small.png", {40, 30}, {40, 30}},
    };
    UseAccount(true);
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        Notifications().Clear();
        // The shared icon is deleted before each case, so the non-picture case shows that the
        // upload brings it back.
        QFile::remove(TUploadHistory::HistoryFolder() + "_Other.png");
        QString path = TempFolder() + testCase.FileName;
        // A non-picture gets 1000 bytes of filler. A picture is saved from Noise in the format its
        // extension names.
        if (testCase.Picture.isEmpty())
            path = File(testCase.FileName, 1000);
        else
            ASSERT_TRUE(Noise(testCase.Picture.width(), testCase.Picture.height()).save(path));
        Engine().UploadFile(Job(path));
        WaitForEnd();
        const IUploadHistoryPtr history = Engine().History();
        // Entry 0 is read as the upload just made.
        ASSERT_GT(history->GetCount(), 0);
        const QString thumb = history->GetItem(0)->GetThumb();
        const QString thumbPath = TUploadHistory::HistoryFolder() + thumb;
        if (testCase.Thumb.isEmpty()) {
            EXPECT_EQ(thumb, "_Other.png");
            EXPECT_TRUE(QFileInfo::exists(thumbPath)) << "the entry has no icon";
        } else {
            // A picture's entry names its own thumbnail file, whose pixel size must match the
            // expected one.
            EXPECT_EQ(QImage(thumbPath).size(), testCase.Thumb) << thumb.toStdString();
        }
    }
}

// A guest's local copy of an uploaded picture: the format its name says, and a file already there stays.
TEST_F(EngineCompletion, TheLocalCopyKeepsItsFormatAndReplacesNothing) {
    const QString folder = TempFolder() + "copies/";
    // Starts from an empty copies folder, so the single "*_2.bmp" file counted below can only come
    // from this upload.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    Config()->SetSaveToDisc(true);
    Config()->SetSaveFolder(folder);
    // With pfBMP, the saved picture must carry the .bmp extension that the copy's format follows.
    const QString path = Engine().SaveBitmap(Noise(60, 40), pfBMP);
    ASSERT_TRUE(path.endsWith(".bmp")) << path.toStdString();
    // Whatever second the copy is named after, a file of that name is there already.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Thirteen copy names, for the seconds from 2 before to 10 after now, are each taken by a file
    // holding "keep". The upload's own copy cannot use any of them.
    for (int second = -2; second <= 10; ++second) {
        taken << folder + TUploadImageOperation::CopyName(QString(), now.addSecs(second), path);
        QFile out(taken.back());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("keep");
    }
    // UploadImage is used so the picture path makes the local copy. A plain UploadFile is not used
    // here.
    Engine().UploadImage(Job(path));
    WaitForEnd();
    Config()->SetSaveToDisc(false);
    // Every file that was already there must still hold exactly "keep".
    for (const QString& name : taken) {
        QFile in(name);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(in.readAll(), QByteArray("keep")) << name.toStdString();
    }
    // The copy must take a name ending in _2.bmp, and exactly one such file may exist.
    const QStringList copies = QDir(folder).entryList({"*_2.bmp"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << QDir(folder).entryList(QDir::Files).join(' ').toStdString();
    QFile copy(folder + copies[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // "BM" are the first two bytes of a BMP file, so the copy really is a BMP and not another
    // format renamed.
    EXPECT_TRUE(copy.read(2) == "BM") << "not a BMP file";
    EXPECT_EQ(QImage(folder + copies[0]).size(), QSize(60, 40));
}

TEST_F(EngineCompletion, AFailedPictureUploadKeepsThePictureAndSaysWhere) {
    // The kept folder is emptied first, so exactly one file found afterwards is this upload's
    // picture.
    QDir(TPixhoardEngine::KeptCapturesFolder()).removeRecursively();
    QImage picture = Noise(50, 40);
    const QString path = Engine().SaveBitmap(picture, 1);
    Engine().UploadImage(Job(path, ClosedFtp()));
    WaitForEnd();
    const QStringList kept = QDir(TPixhoardEngine::KeptCapturesFolder()).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = TPixhoardEngine::KeptCapturesFolder() + kept[0];
    // The kept file must hold the same pixels as the picture that was saved.
    EXPECT_EQ(QImage(keptPath), picture);
    // The saved file at its first path is gone, so the kept copy is the only one left.
    EXPECT_FALSE(QFileInfo::exists(path));
    // One failure, one notice: why it failed and where the picture is.
    QStringList errors;
    for (const auto& notice : Notifications().Notices())
        if (notice.Error)
            errors << notice.Text;
    ASSERT_EQ(errors.size(), 1) << errors.join(" | ").toStdString();
    // The one notice must name the kept file's full path and the server-not-available text.
    EXPECT_TRUE(errors[0].contains(keptPath)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(LocalizedText(txtServerIsNotAvailablePleaseCheckYourInternet)))
        << errors[0].toStdString();
}

// A form waiting for its upload hears its steps and how it ended. The picture form shows a failure itself, so
// no notice repeats it; the file-list and text forms may be closed by then, so their failure still has its
// notice.
TEST_F(EngineCompletion, AWaitingFormHearsTheStepsAndTheFailureAndOnlyThePictureFormReplacesTheNotice) {
    using TUpload = std::function<void(IPixhoard::TUploadOutcome, IPixhoard::TUploadProgress)>;
    struct TCase {
        const char* Name;
        TUpload Upload;
        // Files must report at least their packing step. The text and picture cases do not require
        // any step.
        bool Steps; // must be heard: a refused connection may end a plain upload before its first step
        // Whether an error notice must still appear after the form heard the failure.
        bool Notice;
    };
    const TCase cases[] = {
        {"files",
         [this](auto AOutcome, auto AProgress) {
             Engine().UploadFiles(Job(File("a.bin", 1000), ClosedFtp()), AOutcome, AProgress);
         },
         true, true},
        {"text",
         [this](auto AOutcome, auto AProgress) {
             Engine().UploadFile(Job(File("t.txt", 10), ClosedFtp()), AOutcome, AProgress);
         },
         false, true},
        {"picture",
         [this](auto AOutcome, auto) {
             Engine().UploadImage(Job(Engine().SaveBitmap(Noise(8, 8), 1), ClosedFtp()), AOutcome);
         },
         false, false},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        Notifications().Clear();
        std::optional<bool> heard;
        QStringList steps;
        bool stepsOnUi = true;
        // heard is true only for ueSent. The closed port must give any other end.
        testCase.Upload([&heard](IPixhoard::TUploadEnd AEnd,
                                 const QString&) { heard = AEnd == IPixhoard::TUploadEnd::ueSent; },
                        [&](const QString& AStep, int) {
                            steps << AStep;
                            stepsOnUi = stepsOnUi && IsUiThread();
                        });
        // The outcome must come within 60 seconds. WaitServingUi keeps serving the UI thread while
        // waiting.
        ASSERT_TRUE(WaitServingUi([&] { return heard.has_value(); }, std::chrono::seconds(60)));
        EXPECT_FALSE(*heard);
        if (testCase.Steps) {
            EXPECT_FALSE(steps.isEmpty()) << "packing is a step of its own";
        }
        EXPECT_TRUE(stepsOnUi);
        // The notice, when there is one, follows the completion on the UI thread.
        WaitServingUi([this] { return !Notifications().Notices().empty(); }, std::chrono::seconds(2));
        bool said = false;
        for (const auto& notice : Notifications().Notices())
            said = said || notice.Error;
        EXPECT_EQ(said, testCase.Notice);
    }
}

TEST_F(EngineCompletion, TheTrayMenuSeesEachUploadStartProgressAndEndOnTheUiThread) {
    auto view = std::make_shared<TRecordingView>();
    UseThread(0, view);
    // 300000 bytes is enough for at least one progress step between start and end.
    Engine().UploadFile(Job(File("shown.bin", 300000)));
    WaitForEnd();
    ASSERT_FALSE(view->Events.isEmpty());
    EXPECT_EQ(view->Events.first(), "execute upload");
    EXPECT_TRUE(view->Events.contains("state upload")) << view->Events.join(", ").toStdString();
    // 0 is the exit code of the finished upload. The cancelled run below must end with
    // ExitCodeCancelled instead.
    EXPECT_EQ(view->Events.last(), "complete 0 upload");

    // A stalled upload cancelled as the menu's button does it ends with the cancel code and a discard.
    ASSERT_EQ(
        GService->Control("script", R"({"method":"POST","path":"/upload/","mode":"upload","action":"stall"})")
            .Status,
        200);
    Notifications().Clear();
    view->Events.clear();
    Engine().UploadFile(Job(File("stalled.bin", 2000)));
    // Waits until the stalled upload has started, then serves the UI 300 ms more before cancelling
    // it.
    ASSERT_TRUE(
        WaitServingUi([&] { return view->Events.contains("execute upload"); }, std::chrono::seconds(20)));
    WaitServingUi([] { return false; }, std::chrono::milliseconds(300));
    // Cancel is called on whatever operation the thread is running. If none is running, the test
    // stops.
    FThread->WithCurrentOperation([](TOperation* AOperation) {
        ASSERT_NE(AOperation, nullptr);
        AOperation->Cancel();
    });
    ASSERT_TRUE(
        WaitServingUi([&] { return view->Events.last().startsWith("complete"); }, std::chrono::seconds(20)));
    EXPECT_EQ(view->Events.last(), QStringLiteral("complete %1 upload").arg(TOperation::ExitCodeCancelled));
    // The service's request log is read before the reset. It must show the discard that follows
    // the cancel.
    const QByteArray requests = Curl({GService->Root() + "_test/requests"}).Body;
    GService->Control("reset");
    EXPECT_TRUE(requests.contains("discard")) << requests.toStdString();
}

// The edit form waits for its upload; cancelled from the tray menu, it hears a cancel, not a failure to show.
TEST_F(EngineCompletion, AFormsUploadCancelledMidwayEndsAsCancelledWithoutANotice) {
    ASSERT_EQ(
        GService->Control("script", R"({"method":"POST","path":"/upload/","mode":"upload","action":"stall"})")
            .Status,
        200);
    // Set when the form's callback hears how the upload ended. Before that, it stays empty.
    std::optional<IPixhoard::TUploadEnd> end;
    Engine().UploadImage(Job(File("stalled.png", 2000)),
                         [&end](IPixhoard::TUploadEnd AEnd, const QString&) { end = AEnd; });
    // The first tray call marks the upload's start. The cancel follows 300 ms later.
    ASSERT_TRUE(WaitServingUi([this] { return Notifications().TrayCalls() >= 1; }, std::chrono::seconds(20)));
    WaitServingUi([] { return false; }, std::chrono::milliseconds(300));
    FThread->WithCurrentOperation([](TOperation* AOperation) {
        ASSERT_NE(AOperation, nullptr);
        AOperation->Cancel();
    });
    ASSERT_TRUE(WaitServingUi([&end] { return end.has_value(); }, std::chrono::seconds(20)));
    GService->Control("reset");
    // The form must hear ueCancelled, not a failure it would show.
    EXPECT_EQ(*end, IPixhoard::TUploadEnd::ueCancelled);
    WaitServingUi([] { return false; }, std::chrono::milliseconds(200));
    // After 200 more ms of UI serving, no engine notice may have appeared.
    EXPECT_TRUE(Notifications().EngineNotices().empty());
}

TEST_F(EngineCompletion, ACancelledUploadOnlyLeavesALogLine) {
    // The log goes to its own folder under the shared root, so only this test's lines are read.
    const QString logFolder = GRoot->path() + "/cancel-log";
    // A logger for the whole process, writing Engine.log into that folder. The last argument is 1
    // << 20, that is 1048576.
    SetGlobalLogger(std::make_shared<TZRLogger>(logFolder, QStringLiteral("Engine.log"), false, false,
                                                std::int64_t{1} << 20));
    ASSERT_EQ(
        GService->Control("script", R"({"method":"POST","path":"/upload/","mode":"upload","action":"stall"})")
            .Status,
        200);
    Engine().UploadFile(Job(File("stalled.bin", 2000)));
    ASSERT_TRUE(WaitServingUi([this] { return Notifications().TrayCalls() >= 1; }, std::chrono::seconds(20)));
    WaitServingUi([] { return false; }, std::chrono::milliseconds(300));
    // Stops the thread during the stalled upload instead of cancelling the operation through
    // WithCurrentOperation.
    FThread->Stop();
    // The tray animation must still be stopped, giving the two calls WaitForEnd needs.
    WaitForEnd();
    GService->Control("reset");
    // The global logger is cleared before its files are read. Later tests then do not write into
    // this folder.
    SetGlobalLogger(nullptr);
    QString text;
    // Every file in the folder is read, whatever name the logger gave it.
    for (const QString& name : QDir(logFolder).entryList(QDir::Files)) {
        QFile f(logFolder + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    // The log must name the operation's class and that it was cancelled. No engine notice may tell
    // the user about it.
    EXPECT_TRUE(text.contains("TUploadFileOperation (")) << text.toStdString();
    EXPECT_TRUE(text.contains(") was cancelled"));
    EXPECT_TRUE(Notifications().EngineNotices().empty());
}

} // namespace
} // namespace pxh::test
