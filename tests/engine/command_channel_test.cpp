// The command channel: the table with its origin policy, and the run of whole hand-overs.
#include "engine/command_channel.h"
#include "model/pixhoard_config.h"
#include "support/idle_engine.h"
#include "support/temp_root.h"

#include <QMap>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <stdexcept>

namespace pxh::test {
namespace {

// The fake file system every case sees.
const QMap<QString, TPathKind> Disk = {
    {"/home/u/a.png", TPathKind::pkFile},         {"/home/u/b c.jpg", TPathKind::pkFile},
    {"/home/u/trailing.png ", TPathKind::pkFile}, {"/home/u/folder", TPathKind::pkFolder},
    {"/home/u/100%.png", TPathKind::pkFile},      {"/home/u/notes.txt", TPathKind::pkFile},
    {"/home/u/fifo.png", TPathKind::pkOther},     {"/dev/zero.png", TPathKind::pkOther},
    {"/home/u/pic.png", TPathKind::pkFile},       {"PXH://APP?OP=AREA", TPathKind::pkMissing},
};

// Answers each path's kind from the Disk table and treats any path not listed, such as
// /home/u/none.png, as missing.
TPathKind FakeKind(const QString& APath) {
    return Disk.value(APath, TPathKind::pkMissing);
}

// The fixed time every context and channel reads as now, so expiry and pending-window checks
// compare exact values.
const QDateTime Now(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());

// Which browser answer the user's own action waits for.
enum TWaiting { Idle, SignIn, DiskConnect };

// One parsing case. Pending becomes the two pending flags of the context; Value is the expected
// command value, or a piece of the log for refusals. No row in ParseCases sets AskFirst or
// InstantUpload, so each expects no question with instant upload off.
struct TParseCase {
    const char* Name;
    QString Line;
    THandOverOrigin Origin;
    TWaiting Pending;
    TCommandKind Kind;
    QString Value; // expected value, or a text the log line must hold when refused
    bool AskFirst = false;
    bool InstantUpload = false;
};

// Prints a case as its name only, so a failure never dumps a long line such as the megabyte one.
void PrintTo(const TParseCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Short names for the two origins the tables use most; hoDrop appears only in path_folder.
constexpr auto Cmd = THandOverOrigin::hoCommandLine;
constexpr auto Web = THandOverOrigin::hoBrowser;
using K = TCommandKind;

// Worked rows: &amp; works as a separator and a slash after app is allowed; the browser path
// b%20c.jpg is decoded to a blank, while the command-line path 100%.png stays as written.
// key_with_equals keeps only xyz from abc=def=xyz. Downloads need http or https. The capitalised
// line is refused as unknown. A path is collected only from the command line or a drop and only if
// FakeKind knows it; the same path from a browser is unknown. expires_in must be a non-negative
// whole number that fits, and a 1025-character token is refused.
const TParseCase ParseCases[] = {
    {"area", "pxh://app?op=area", Web, Idle, K::ckArea, ""},
    {"area_slash", "pxh://app/?op=area", Cmd, Idle, K::ckArea, ""},
    {"area_padded", "  pxh://app?op=area\t", Cmd, Idle, K::ckArea, ""},
    {"clipboard", "pxh://app?op=clipboard", Cmd, Idle, K::ckClipboard, ""},
    {"clipboard_slash", "pxh://app/?op=clipboard", Web, Idle, K::ckClipboard, ""},
    {"instant_cmd", "pxh://app?op=instant", Cmd, Idle, K::ckInstant, ""},
    {"video", "pxh://app?op=video", Cmd, Idle, K::ckVideo, ""},
    {"video_slash", "pxh://app/?op=video", Web, Idle, K::ckVideo, ""},
    {"open_amp", "pxh://app?op=open&amp;file=/home/u/a.png", Cmd, Idle, K::ckOpen, "/home/u/a.png"},
    {"open_amp_slash", "pxh://app/?op=open&amp;file=/home/u/a.png", Cmd, Idle, K::ckOpen, "/home/u/a.png"},
    {"open_plain", "pxh://app?op=open&file=/home/u/a.png", Cmd, Idle, K::ckOpen, "/home/u/a.png"},
    {"open_plain_slash", "pxh://app/?op=open&file=/home/u/a.png", Web, Idle, K::ckOpen, "/home/u/a.png"},
    {"open_browser_decoded", "pxh://app?op=open&file=/home/u/b%20c.jpg", Web, Idle, K::ckOpen,
     "/home/u/b c.jpg"},
    {"open_fifo", "pxh://app?op=open&file=/home/u/fifo.png", Web, Idle, K::ckRefused, "Not a picture"},
    {"open_device", "pxh://app?op=open&file=/dev/zero.png", Cmd, Idle, K::ckRefused, "Not a picture"},
    {"open_folder", "pxh://app?op=open&file=/home/u/folder", Web, Idle, K::ckRefused, "Not a picture"},
    {"open_text_file", "pxh://app?op=open&file=/home/u/notes.txt", Web, Idle, K::ckRefused, "Not a picture"},
    {"open_relative", "pxh://app?op=open&file=a.png", Cmd, Idle, K::ckRefused, "Not an absolute path"},
    {"open_linefeed", "pxh://app?op=open&file=/home/u/a.png%0A/etc", Web, Idle, K::ckRefused, "Line break"},
    {"download_amp", "pxh://app?op=download&amp;url=https://ex.org/a.png", Web, Idle, K::ckDownload,
     "https://ex.org/a.png"},
    {"download_plain_slash", "pxh://app/?op=download&url=http://ex.org/a.png", Cmd, Idle, K::ckDownload,
     "http://ex.org/a.png"},
    {"download_encoded", "pxh://app?op=download&url=https%3A%2F%2Fex.org%2Fa.png", Web, Idle, K::ckDownload,
     "https://ex.org/a.png"},
    {"download_file", "pxh://app?op=download&url=file:///etc/passwd", Web, Idle, K::ckRefused, "http"},
    {"download_ftp", "pxh://app?op=download&url=ftp://ex.org/a.png", Web, Idle, K::ckRefused, "http"},
    {"download_data", "pxh://app?op=download&url=data:image/png;base64,AAAA", Web, Idle, K::ckRefused,
     "http"},
    {"download_js", "pxh://app?op=download&url=javascript:alert(1)", Web, Idle, K::ckRefused, "http"},
    {"capitals", "PXH://APP?OP=AREA", Cmd, Idle, K::ckRefused, "Unknown command"},
    {"key", "pxh://app?key=abc123", Web, SignIn, K::ckSignIn, "abc123"},
    {"key_slash", "pxh://app/?key=abc123", Cmd, SignIn, K::ckSignIn, "abc123"},
    {"key_with_equals", "pxh://app?key=abc=def=xyz", Web, SignIn, K::ckSignIn, "xyz"},
    {"key_not_pending", "pxh://app?key=abc123", Web, Idle, K::ckRefused, "No sign-in"},
    {"key_not_pending_cmd", "pxh://app?key=abc123", Cmd, Idle, K::ckRefused, "No sign-in"},
    {"key_empty", "pxh://app?key=", Web, SignIn, K::ckRefused, "Invalid key"},
    {"key_blank", "pxh://app?key=ab cd", Web, SignIn, K::ckRefused, "Invalid key"},
    {"token", "pxh://app/?yandex#access_token=T0k&token_type=bearer&expires_in=3600", Web, DiskConnect,
     K::ckYandexToken, "T0k"},
    {"token_reordered", "pxh://app/?yandex#access_token=T0k&expires_in=3600&state=x&token_type=bearer", Web,
     DiskConnect, K::ckYandexToken, "T0k"},
    {"token_not_pending", "pxh://app/?yandex#access_token=T0k&token_type=bearer&expires_in=3600", Web, Idle,
     K::ckRefused, "No cloud-disk connect"},
    {"token_no_expiry", "pxh://app/?yandex#access_token=T0k&token_type=bearer", Web, DiskConnect,
     K::ckRefused, "expiry"},
    {"token_text_expiry", "pxh://app/?yandex#access_token=T0k&expires_in=soon", Web, DiskConnect,
     K::ckRefused, "expiry"},
    {"token_negative", "pxh://app/?yandex#access_token=T0k&expires_in=-5", Web, DiskConnect, K::ckRefused,
     "expiry"},
    {"token_overflow", "pxh://app/?yandex#access_token=T0k&expires_in=99999999999999999999999", Web,
     DiskConnect, K::ckRefused, "expiry"},
    {"token_empty", "pxh://app/?yandex#access_token=&expires_in=3600", Web, DiskConnect, K::ckRefused,
     "Invalid token"},
    {"token_blank", "pxh://app/?yandex#access_token=a%20b&expires_in=3600", Web, DiskConnect, K::ckRefused,
     "Invalid token"},
    {"token_linefeed", "pxh://app/?yandex#access_token=a%0Ab&expires_in=3600", Web, DiskConnect, K::ckRefused,
     "Invalid token"},
    {"token_too_long", "pxh://app/?yandex#access_token=" + QString(1025, 'x') + "&expires_in=3600", Web,
     DiskConnect, K::ckRefused, "Invalid token"},
    {"key_while_disk_connect_pending", "pxh://app?key=abc123", Web, DiskConnect, K::ckRefused, "No sign-in"},
    {"token_while_sign_in_pending", "pxh://app/?yandex#access_token=T0k&token_type=bearer&expires_in=3600",
     Web, SignIn, K::ckRefused, "No cloud-disk connect"},
    {"goodrive", "pxh://app/?goodrive#access_token=G&token_type=bearer&expires_in=3600", Web, DiskConnect,
     K::ckRefused, "Refused"},
    {"unknown_masks_token", "pxh://app?op=foo&access_token=S3cr3t", Cmd, Idle, K::ckRefused,
     "access_token=***"},
    {"path", "/home/u/a.png", Cmd, Idle, K::ckCollect, "/home/u/a.png"},
    {"path_trailing_blank", "/home/u/trailing.png ", Cmd, Idle, K::ckCollect, "/home/u/trailing.png "},
    {"path_folder", "/home/u/folder", THandOverOrigin::hoDrop, Idle, K::ckCollect, "/home/u/folder"},
    {"path_percent", "/home/u/100%.png", Cmd, Idle, K::ckCollect, "/home/u/100%.png"},
    {"path_from_browser", "/home/u/a.png", Web, Idle, K::ckRefused, "Unknown command"},
    {"path_missing", "/home/u/none.png", Cmd, Idle, K::ckRefused, "Unknown command"},
    {"path_relative", "a.png", Cmd, Idle, K::ckRefused, "Unknown command"},
    {"file_link", "file:///home/u/a.png", Cmd, Idle, K::ckRefused, "Unknown command"},
    {"javascript_link", "javascript:alert(1)", Web, Idle, K::ckRefused, "Unknown command"},
    {"nul_byte", QStringLiteral("/home/u/a.png") + QChar(0) + "x", Cmd, Idle, K::ckRefused, "Unreadable"},
    {"invalid_utf8", QString::fromUtf8("/home/u/\xff\xfe.png"), Cmd, Idle, K::ckRefused, "Unreadable"},
    {"megabyte_line", "/" + QString(1 << 20, 'a'), Cmd, Idle, K::ckRefused, "too long"},
    {"empty_line", "", Cmd, Idle, K::ckRefused, "Unknown command"},
};

class CommandTableTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(CommandTableTest, ParsesLine) {
    const TParseCase& c = GetParam();
    // Builds the context: origin, whether a sign-in or a disk connect is pending, the
    // instant-upload setting, the fixed time and the fake disk.
    TCommandContext context{c.Origin, c.Pending == SignIn, c.Pending == DiskConnect, c.InstantUpload, Now,
                            FakeKind};
    const TCommand command = ParseCommand(c.Line, context);
    // The kind is checked first; on a mismatch the log line is printed to show why.
    ASSERT_EQ(command.Kind, c.Kind) << command.Log.toStdString();
    if (c.Kind == K::ckRefused) {
        // A refusal must name its reason, stay under 400 characters even for the megabyte line,
        // and never repeat the secret from unknown_masks_token.
        EXPECT_TRUE(command.Log.contains(c.Value)) << command.Log.toStdString();
        EXPECT_LT(command.Log.size(), 400) << "a refusal is one short log line";
        EXPECT_FALSE(command.Log.contains("S3cr3t"));
    } else {
        // Accepted commands compare their value exactly, so the trailing blank in
        // path_trailing_blank must survive.
        EXPECT_EQ(command.Value, c.Value);
    }
    EXPECT_EQ(command.AskFirst, c.AskFirst);
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandTableTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A browser's instant request always asks; a browser's clipboard request asks only when instant
// upload is on; nothing from the command line asks.
TEST(CommandConsentTest, BrowserUploadsAskFirst) {
    struct TCase {
        const char* Line;
        THandOverOrigin Origin;
        bool Instant;
        bool Ask;
    };
    const TCase cases[] = {
        {"pxh://app?op=instant", Web, false, true},   {"pxh://app?op=instant", Cmd, true, false},
        {"pxh://app?op=clipboard", Web, true, true},  {"pxh://app?op=clipboard", Web, false, false},
        {"pxh://app?op=clipboard", Cmd, true, false},
    };
    for (const TCase& c : cases) {
        const TCommand command = ParseCommand(c.Line, {c.Origin, false, false, c.Instant, Now, FakeKind});
        EXPECT_EQ(command.AskFirst, c.Ask)
            << c.Line << " origin " << int(c.Origin) << " instant " << c.Instant;
    }
}

// The token's expiry is the fixed now plus the 3600 seconds in expires_in.
TEST(CommandTokenTest, ExpiryIsNowPlusLifetime) {
    const TCommand command =
        ParseCommand("pxh://app/?yandex#access_token=T&token_type=bearer&expires_in=3600",
                     {Web, false, true, false, Now, FakeKind});
    ASSERT_EQ(command.Kind, K::ckYandexToken);
    EXPECT_EQ(command.Expire, Now.addSecs(3600));
}

// The sign-in window covers the arming time up to 600 seconds later inclusive; 601 seconds after,
// or one second before, it is closed.
TEST(PendingSignInTest, LastsTenMinutes) {
    TPendingSignIn pending;
    EXPECT_FALSE(pending.IsPending(Now));
    pending.Arm(Now);
    EXPECT_TRUE(pending.IsPending(Now.addSecs(600)));
    EXPECT_FALSE(pending.IsPending(Now.addSecs(601)));
    EXPECT_FALSE(pending.IsPending(Now.addSecs(-1)));
    // What is left of the window, for a display that takes itself away when it lapses.
    EXPECT_EQ(pending.MsLeft(Now), 600000);
    // At 599 seconds one second is left; once the window has closed MsLeft is 0, not negative.
    EXPECT_EQ(pending.MsLeft(Now.addSecs(599)), 1000);
    EXPECT_EQ(pending.MsLeft(Now.addSecs(601)), 0);
    // Clear closes the window at once, and MsLeft then reports 0.
    pending.Clear();
    EXPECT_FALSE(pending.IsPending(Now));
    EXPECT_EQ(pending.MsLeft(Now), 0);
}

// Records the engine calls a hand-over makes, in order.
class TRecordingEngine : public test::TIdleEngine {
public:
    // Each override below records one label through Call; both PublishWindow overloads record the
    // same label, and the overloads taking a string append it to the label.
    TRecordingEngine()
        : TIdleEngine(false) {}
    void PublishScreen() override { Call("screen"); }
    void PublishEmptyScreen() override { Call("empty"); }
    void PublishScreenImmediately() override { Call("screen-now"); }
    void PublishVideo() override { Call("video"); }
    void PublishScreenForWebPage() override { Call("screen for a web page"); }
    void PublishVideoForWebPage() override { Call("video for a web page"); }
    void PublishWindow() override { Call("window"); }
    void PublishWindow(std::uint32_t) override { Call("window"); }
    void PublishClipboard() override { Call("clipboard"); }
    void PublishClipboardImmediately() override { Call("clipboard-now"); }
    void PublishURL() override { Call("url"); }
    void PublishURL(const QString& AUrl) override { Call("url " + AUrl); }
    void PublishText() override { Call("text"); }
    void PublishImageFile() override { Call("image"); }
    void PublishImageFile(const QString& AFile) override { Call("image " + AFile); }
    void PublishImageFromWeb(const QString& AUrl) override { Call("web " + AUrl); }
    void PublishFiles() override { Call("files"); }
    void PublishFiles(const QString& APaths) override { Call("files " + APaths); }

    // Labels of the calls made, in call order; the channel's sign-in and token callbacks also
    // write here, so their order against publishing is visible.
    QStringList Calls;
    // A label that makes Call throw instead of recording it; empty means nothing throws.
    QString RaiseOn;

private:
    // Throws before appending, so a failing call leaves no entry in Calls.
    void Call(const QString& AWhat) {
        if (!RaiseOn.isEmpty() && AWhat == RaiseOn)
            throw std::runtime_error("engine failure");
        Calls << AWhat;
    }
};

class CommandChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Applies the temporary root to this process before the config object is created.
        FRoot.applyToThisProcess();
        FConfig = MakeInterfaced<TPixhoardConfig>();
    }

    // Builds a new channel over the fixture's shared engine, config and pending windows; AAnswer
    // is the fixed reply to every upload question, and FQuestions counts how often one is asked.
    TCommandChannel Channel(bool AAnswer = false) {
        TCommandChannel::TSetup setup;
        setup.Engine = &FEngine;
        setup.Config = FConfig;
        setup.PendingSignIn = &FPendingSignIn;
        setup.PendingDiskConnect = &FPendingDiskConnect;
        setup.PathKind = FakeKind;
        // Every clock read returns the fixed now.
        setup.Now = [] { return Now; };
        setup.AskUpload = [this, AAnswer] {
            ++FQuestions;
            return AAnswer;
        };
        setup.SignIn = [this](const QString& AKey) { FEngine.Calls << "sign-in " + AKey; };
        setup.TokenStored = [this] { FEngine.Calls << "token stored"; };
        return TCommandChannel(std::move(setup));
    }
    void Run(const QStringList& ALines, THandOverOrigin AOrigin = Cmd, bool AAnswer = false) {
        // Runs one hand-over of the given lines from the given origin through a fresh channel.
        Channel(AAnswer).Run(THandOver{AOrigin, "/", "", ALines});
    }

    TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> FConfig;
    TPendingSignIn FPendingSignIn;
    TPendingSignIn FPendingDiskConnect;
    TRecordingEngine FEngine;
    int FQuestions = 0;
};

TEST_F(CommandChannelTest, CommandsRunFirstAndPathsArePublishedOnceInOrder) {
    // The area command runs first, nonsense is dropped, and both paths follow in one call in their
    // order, joined by CR.
    Run({"/home/u/b c.jpg", "pxh://app?op=area", "nonsense", "/home/u/a.png"});
    EXPECT_EQ(FEngine.Calls, QStringList({"screen", "files /home/u/b c.jpg\r/home/u/a.png"}));
}

TEST_F(CommandChannelTest, EachBadLineIsRefusedAndTheNextGoodLineStillRuns) {
    const QStringList bad = {
        "/" + QString(1 << 20, 'a'),
        QStringLiteral("/home/u/a.png") + QChar(0),
        QString::fromUtf8("\xc3\x28\xa0\xa1"),
        "pxh://app?op=unknown",
        "relative/a.png",
        "/home/u/none.png",
        "file:///home/u/a.png",
        "javascript:alert(document.cookie)",
        "pxh://app?key=stolen",
        "pxh://app/?yandex#access_token=X&token_type=bearer&expires_in=3600",
        "pxh://app/?goodrive#access_token=X&expires_in=3600",
        "/home/u/fifo.png",
    };
    // Each bad line is followed by a video line in the same hand-over, and only the video may run.
    for (const QString& line : bad) {
        FEngine.Calls.clear();
        Run({line, "pxh://app?op=video"});
        EXPECT_EQ(FEngine.Calls, QStringList({"video"})) << line.left(60).toStdString();
    }
    // Even the well-formed token line, sent with no connect pending, stored no token.
    EXPECT_TRUE(FConfig->GetUploadYandexToken().isEmpty());
}

TEST_F(CommandChannelTest, AThousandLinesAreRefusedAsAWholeAndTheNextHandOverRuns) {
    // A hand-over of 1000 lines makes no call at all, and the next one-line hand-over runs
    // normally.
    Run(QStringList(1000, "pxh://app?op=area"));
    EXPECT_TRUE(FEngine.Calls.isEmpty());
    Run({"pxh://app?op=area"});
    EXPECT_EQ(FEngine.Calls, QStringList({"screen"}));
}

TEST_F(CommandChannelTest, AFailingLineDoesNotStopTheOthers) {
    // The area line's publish throws; the video line still runs and the collected path is still
    // published after it.
    FEngine.RaiseOn = "screen";
    Run({"pxh://app?op=area", "/home/u/a.png", "pxh://app?op=video"});
    EXPECT_EQ(FEngine.Calls, QStringList({"video", "files /home/u/a.png"}));
}

TEST_F(CommandChannelTest, BrowserUploadWaitsForConsent) {
    // A browser's instant request asks exactly once; a yes publishes the clipboard at once, a no
    // publishes nothing.
    for (const bool answer : {false, true}) {
        FEngine.Calls.clear();
        FQuestions = 0;
        Run({"pxh://app?op=instant"}, Web, answer);
        EXPECT_EQ(FQuestions, 1);
        EXPECT_EQ(FEngine.Calls, answer ? QStringList({"clipboard-now"}) : QStringList()) << answer;
    }
    // With instant upload on, a browser's clipboard request is asked about, and the no answer
    // leaves nothing published.
    FConfig->SetInstantUpload(true);
    FEngine.Calls.clear();
    Run({"pxh://app?op=clipboard"}, Web, false);
    EXPECT_TRUE(FEngine.Calls.isEmpty());
}

TEST_F(CommandChannelTest, OpenFromBrowserOpensTheEditorAndUploadsNothing) {
    // From a browser the open line publishes its file, while the plain path is not collected.
    Run({"pxh://app/?op=open&amp;file=/home/u/a.png", "/home/u/pic.png"}, Web);
    EXPECT_EQ(FEngine.Calls, QStringList({"image /home/u/a.png"}));
}

TEST_F(CommandChannelTest, TokenIsTakenOnlyDuringTheUsersDiskConnect) {
    const QString line = "pxh://app/?yandex#access_token=Tok&token_type=bearer&expires_in=3600";
    // Nothing is pending yet, so the token is not stored.
    Run({line}, Web);
    EXPECT_TRUE(FConfig->GetUploadYandexToken().isEmpty());
    // A connect armed 60 seconds earlier is still inside its window.
    FPendingDiskConnect.Arm(Now.addSecs(-60));
    Run({line, "pxh://app?op=video"}, Web);
    EXPECT_EQ(FConfig->GetUploadYandexToken(), "Tok");
    EXPECT_EQ(FConfig->GetUploadYandexTokenExpire(), Now.addSecs(3600));
    // The token is stored before the video line publishes, and the video is marked as coming from
    // a web page.
    EXPECT_EQ(FEngine.Calls, QStringList({"token stored", "video for a web page"}));
    // One answer per connect: a second token line finds none pending.
    Run({"pxh://app/?yandex#access_token=Other&expires_in=60"}, Web);
    // The first token is still stored, since storing it ended the connect window.
    EXPECT_EQ(FConfig->GetUploadYandexToken(), "Tok");
}

// A page that knows a sign-in is pending must neither plant its own disk token nor end the user's
// sign-in with a line of the other kind, and the same the other way round.
TEST_F(CommandChannelTest, AnAnswerOfTheOtherKindStoresAndCancelsNothing) {
    const QString token = "pxh://app/?yandex#access_token=Planted&token_type=bearer&expires_in=3600";
    // With only a sign-in pending, a token line stores nothing and leaves the sign-in open.
    FPendingSignIn.Arm(Now);
    Run({token}, Web);
    EXPECT_TRUE(FConfig->GetUploadYandexToken().isEmpty());
    EXPECT_TRUE(FPendingSignIn.IsPending(Now)) << "the user's sign-in was cancelled";
    FPendingSignIn.Clear();

    FPendingDiskConnect.Arm(Now);
    // With only a disk connect pending, a key line calls nothing and leaves the connect open; the
    // matching token is then taken and closes it.
    Run({"pxh://app?key=planted"}, Web);
    EXPECT_TRUE(FEngine.Calls.isEmpty());
    EXPECT_TRUE(FPendingDiskConnect.IsPending(Now)) << "the user's connect was cancelled";
    Run({token}, Web);
    EXPECT_EQ(FConfig->GetUploadYandexToken(), "Planted");
    EXPECT_FALSE(FPendingDiskConnect.IsPending(Now));
}

// What a page starts is captured for the user to look at; the same lines from the command line do
// what they always did.
TEST_F(CommandChannelTest, AreaAndVideoFromAWebPageAreMarkedAsSuch) {
    const QStringList lines = {"pxh://app?op=area", "pxh://app/?op=video"};
    // Web origin gives the web-page variants of both publishes; the command line gives the plain
    // ones.
    Run(lines, Web);
    EXPECT_EQ(FEngine.Calls, QStringList({"screen for a web page", "video for a web page"}));
    FEngine.Calls.clear();
    Run(lines, Cmd);
    EXPECT_EQ(FEngine.Calls, QStringList({"screen", "video"}));
}

// The pending windows are the forms' own, handed in: a channel without them would take no answer at all.
TEST_F(CommandChannelTest, AChannelWithoutBothPendingWindowsIsNotMade) {
    // PendingDiskConnect is never set, so both rounds throw: once with neither window, once with
    // only the sign-in.
    for (const bool withSignIn : {false, true}) {
        TCommandChannel::TSetup setup;
        setup.Engine = &FEngine;
        setup.Config = FConfig;
        setup.PendingSignIn = withSignIn ? &FPendingSignIn : nullptr;
        EXPECT_THROW(TCommandChannel(std::move(setup)), EAssertionFailed) << withSignIn;
    }
}

TEST_F(CommandChannelTest, KeyStartsTheSignInOnlyWhenOneIsPending) {
    // A key with no sign-in pending calls nothing.
    Run({"pxh://app?key=k1"}, Web);
    EXPECT_TRUE(FEngine.Calls.isEmpty());
    FPendingSignIn.Arm(Now);
    // With a sign-in pending, a=k2 signs in with k2, the part after the last equals sign.
    Run({"pxh://app/?key=a=k2"}, Web);
    EXPECT_EQ(FEngine.Calls, QStringList({"sign-in k2"}));
}

} // namespace
} // namespace pxh::test
