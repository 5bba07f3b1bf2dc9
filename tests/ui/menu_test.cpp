// The tray menu: where it opens, its history rows and zones, the pending action, the upload strip and the
// stored height.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "form_gallery.h"
#include "model/pixhoard_config.h"
#include "support/temp_root.h"
#include "ui/menu_form.h"
#include "ui/menu_layout.h"
#include "ui/menu_sign_in.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pxh {
namespace {

using menu::TZone;

// Each case puts a 415 by 540 menu with its top left corner at the pointer, then pushes it back
// inside the work area. For example, a pointer at y 980 on a 1080 high area needs 980 + 540 =
// 1520, so the menu moves up to 1080 - 540 = 540. A pointer at x 1900 moves left to 1920 - 415 =
// 1505. On the screen left of the primary one, -200 + 415 passes the area's right edge at 0,
// giving -415. When the menu is bigger than the area, the area's top left corner is what the last
// case expects.
TEST(MenuLayout, PositionKeepsTheMenuInsideTheWorkArea) {
    const QSize menuSize(415, 540);
    const struct {
        const char* Name;
        QPoint Pointer;
        QRect Work;
        QPoint Expected;
    } cases[] = {
        {"room everywhere: the corner at the pointer", {100, 100}, {0, 0, 1920, 1080}, {100, 100}},
        {"100 px above the bottom: moved up to touch it", {300, 980}, {0, 0, 1920, 1080}, {300, 540}},
        {"near the right edge: moved left", {1900, 50}, {0, 0, 1920, 1080}, {1505, 50}},
        {"a tray at the bottom right corner", {1910, 1070}, {0, 0, 1920, 1040}, {1505, 500}},
        {"a screen left of the primary one", {-200, 300}, {-1280, 0, 1280, 1024}, {-415, 300}},
        {"a screen above, pointer at its top", {50, -1000}, {0, -1024, 1280, 1024}, {50, -1000}},
        {"a work area smaller than the menu: its top left wins", {10, 10}, {0, 30, 300, 400}, {0, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // ShowPosition takes the pointer, the menu size and the work area, and returns the menu's
        // top left corner; the trace names the failing case.
        EXPECT_EQ(menu::ShowPosition(c.Pointer, menuSize, c.Work), c.Expected);
    }
}

// A guest always gets 570 and the stored height is ignored. An account gets the stored height plus
// a margin, which these numbers show to be 40 (500 becomes 540). Both are capped by the work
// area's height: 480 on the small screen, and 1080 when 2000 + 40 is asked for.
TEST(MenuLayout, HeightFollowsTheAccountAndTheWorkArea) {
    const struct {
        const char* Name;
        QRect Work;
        bool Active;
        int Stored;
        int Expected;
    } cases[] = {
        {"guest", {0, 0, 1920, 1080}, false, 900, 570},
        {"guest on a small screen", {0, 0, 800, 480}, false, 900, 480},
        {"account: the stored height plus the margin", {0, 0, 1920, 1080}, true, 500, 540},
        {"account taller than the work area", {0, 0, 1920, 1080}, true, 2000, 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The stored height is passed even for the guest rows, so those rows also show it has no
        // effect there.
        EXPECT_EQ(menu::ShowHeight(c.Work, c.Active, c.Stored), c.Expected);
    }
}

// The x ranges are inclusive. The picture zone is 0..60, the open zone 65..165 and the copy zone
// 175..400. The gaps 61..64 and 166..174, anything below 0 and anything above 400 are zNone. The
// pairs sit right at each border, so moving one border by a pixel makes a case fail.
TEST(MenuLayout, ZonesAndTheirGaps) {
    const std::pair<int, TZone> cases[] = {
        {-1, TZone::zNone},  {0, TZone::zPicture},    {60, TZone::zPicture},    {61, TZone::zNone},
        {64, TZone::zNone},  {65, TZone::zOpenImage}, {165, TZone::zOpenImage}, {166, TZone::zNone},
        {174, TZone::zNone}, {175, TZone::zCopyLink}, {400, TZone::zCopyLink},  {401, TZone::zNone}};
    for (const auto& [x, zone] : cases)
        EXPECT_EQ(menu::ZoneAt(x), zone) << "x = " << x;
}

// The arguments are the root, an optional page and a query to append, plus the separator to put
// before the query. An empty query adds neither the separator nor anything else, and an empty page
// leaves the bare root.
TEST(MenuLayout, ServicePagesCarryThePartnerQuery) {
    EXPECT_EQ(menu::ServicePage("https://s/", "", "", '?'), "https://s/");
    EXPECT_EQ(menu::ServicePage("https://s/", "", "code=p1", '?'), "https://s/?code=p1");
    // The page already carries "?pro=1", so the caller passes '&' and the partner query follows
    // it.
    EXPECT_EQ(menu::ServicePage("https://s/", "signup.html?pro=1", "code=p1", '&'),
              "https://s/signup.html?pro=1&code=p1");
    EXPECT_EQ(menu::ServicePage("https://s/", "signup.html?pro=1", "", '&'), "https://s/signup.html?pro=1");
}

// Answers one pattern per text, so the age rule is checked apart from any language file.
class TFakeLocalizer : public ILocalizer {
public:
    // This maps each text id to the pattern GetText hands back.
    std::map<int, QString> Texts;
    // An id with no entry gives an empty string rather than failing.
    QString GetText(int AId) const override {
        const auto it = Texts.find(AId);
        return it == Texts.end() ? QString() : it->second;
    }
    // The second argument is ignored, so both overloads answer the same pattern.
    QString GetText(int AId, std::int32_t) const override { return GetText(AId); }
    // A fixed answer, so nothing here depends on the locale of the machine.
    std::int32_t LocaleID() const override { return 1033; }
    void SetLocaleID(std::int32_t) override {}
    std::shared_ptr<ILanguageList> Languages() const override { return nullptr; }
    QString LanguageName() const override { return QStringLiteral("Test"); }
};

// The fake localizer stands in for the language file, so AgeText's choice of unit shows directly
// in the result's first letter. Minutes run up to and including 60. From 61 minutes the text
// counts whole hours: 61 min gives h1, and 24 h 59 min is still h24. From 25 hours it counts days.
// A time in the future is clamped to "now".
TEST(MenuLayout, AgeTextPicksMinutesHoursOrDays) {
    auto localizer = std::make_shared<TFakeLocalizer>();
    localizer->Texts = {{277, "m%d"}, {278, "h%d"}, {279, "one/two/d%d"}};
    // The fake is installed globally, since AgeText reads the global localizer rather than taking
    // one as an argument.
    SetGlobalLocalizer(localizer);
    // A fixed "now", so every age is an exact number of seconds before it.
    const QDateTime now(QDate(2026, 12, 13), QTime(12, 0));
    const struct {
        const char* Name;
        qint64 Seconds; // before now
        QString Expected;
    } cases[] = {
        {"just now", 0, "m0"},
        {"59 s is still 0 min", 59, "m0"},
        {"60 min", 60 * 60, "m60"},
        {"61 min", 61 * 60, "h1"},
        {"24 h", 24 * 3600, "h24"},
        {"24 h 59 min", 24 * 3600 + 59 * 60, "h24"},
        {"25 h: only the part after the last slash", 25 * 3600, "d1"},
        {"in the future reads as now", -3 * 3600, "m0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(menu::AgeText(now.addSecs(-c.Seconds), now), c.Expected);
    }
    // Removing the fake keeps its patterns out of later tests.
    SetGlobalLocalizer(nullptr);
}

// ThumbnailPath accepts only a regular file that sits directly in the history folder. It rejects
// empty and dot names, any path that climbs out (relative or absolute), a subfolder, a named pipe,
// a symlink (even one that points at a real image) and a missing file. In each of those cases it
// returns an empty string.
TEST(MenuLayout, OnlyRegularFilesInTheHistoryFolderAreThumbnails) {
    QTemporaryDir root;
    const QString history = root.path() + "/History";
    ASSERT_TRUE(QDir().mkpath(history + "/sub"));
    QImage(4, 4, QImage::Format_RGB32).save(history + "/good.png");
    QImage(4, 4, QImage::Format_RGB32).save(root.path() + "/outside.png");
    // The named pipe has an image name, so only the file-type check can reject it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(history + "/pipe.png").constData(), 0600), 0);
    // The link points at a real, readable picture outside the folder, so only the refusal of links
    // can keep it out.
    ASSERT_TRUE(QFile::link(root.path() + "/outside.png", history + "/link.png"));
    const std::pair<QString, bool> cases[] = {{"good.png", true},
                                              {"", false},
                                              {".", false},
                                              {"..", false},
                                              {"../outside.png", false},
                                              {root.path() + "/outside.png", false},
                                              {"sub", false},
                                              {"pipe.png", false},
                                              {"link.png", false},
                                              {"missing.png", false}};
    for (const auto& [name, usable] : cases)
        EXPECT_EQ(!menu::ThumbnailPath(history, name).isEmpty(), usable) << name.toStdString();
    // The folder may end with a slash; the result still has a single separator.
    EXPECT_EQ(menu::ThumbnailPath(history + "/", "good.png"), history + "/good.png");
}

// A script of what happens, word by word: "start", "cancel", "key", "wait<seconds>", then the service's
// answer to the latest key: "ok", "refused" (with its words) or "failed" (no words).
TEST(SocialSignIn, OnlyAStartedUnlapsedUncancelledAttemptSignsIn) {
    using TState = TSocialSignIn::TState;
    // The waits place the pending window at 600 seconds: wait600 still waits, wait601 is idle. A
    // cancel after the key makes a later "ok" a no-op. A new start after a key drops the old key's
    // answer and waits again. A refusal followed by a fresh attempt can still sign in.
    const struct {
        const char* Script;
        TState State;
        bool Pending;
        bool SignedIn;
        QString Message;
    } cases[] = {
        {"start", TState::ssWaiting, true, false, ""},
        {"start wait600", TState::ssWaiting, true, false, ""},
        {"start wait601", TState::ssIdle, false, false, ""},
        {"start cancel", TState::ssIdle, false, false, ""},
        {"start key", TState::ssChecking, false, false, ""},
        {"start key ok", TState::ssIdle, false, true, ""},
        {"start key refused", TState::ssFailed, false, false, "Unknown key"},
        {"start key failed", TState::ssFailed, false, false, ""},
        {"start key cancel ok", TState::ssIdle, false, false, ""},
        {"start key start ok", TState::ssWaiting, true, false, ""},
        {"start key refused start key ok", TState::ssIdle, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        // Every script starts from fresh state, so no case inherits a pending attempt.
        TPendingSignIn pending;
        auto config = MakeInterfaced<TPixhoardConfig>();
        // The script moves this clock forward with "wait" words instead of sleeping.
        QDateTime now(QDate(2026, 12, 13), QTime(12, 0));
        TSocialSignIn::TReply reply;
        QStringList keys;
        int changes = 0;
        TSocialSignIn::TSetup setup;
        setup.Config = config;
        setup.Pending = &pending;
        // The sign-in reads the time only through this callback, so the pending window can be
        // crossed in a single step.
        setup.Now = [&now] { return now; };
        // The reply callback is kept so the script can answer after the key arrives, as a network
        // reply would.
        setup.Login = [&](const QString& AKey, TSocialSignIn::TReply AReply) {
            keys << AKey;
            reply = std::move(AReply);
        };
        setup.Changed = [&changes] { ++changes; };
        TSocialSignIn signIn(std::move(setup));
        // The words run in order, and unknown words are skipped.
        for (const QString& word : QString(c.Script).split(' ')) {
            if (word == "start")
                signIn.Start();
            else if (word == "cancel")
                signIn.Cancel();
            else if (word == "key")
                signIn.KeyArrived("K1");
            else if (word.startsWith("wait"))
                now = now.addSecs(word.mid(4).toInt());
            else if (word == "ok")
                reply({true, "alice", "app-pass", ""});
            else if (word == "refused")
                reply({false, "", "", "Unknown key"});
            else if (word == "failed")
                reply({false, "", "", ""});
        }
        EXPECT_EQ(signIn.State(), c.State);
        // The pending check is made with the advanced clock, the same one the sign-in sees.
        EXPECT_EQ(pending.IsPending(now), c.Pending);
        // The account data is written only on a successful reply to the attempt that is still
        // current.
        EXPECT_EQ(config->GetPXHUserActive(), c.SignedIn);
        EXPECT_EQ(config->GetPXHUser(), c.SignedIn ? "alice" : "");
        EXPECT_EQ(config->GetPXHPassword(), c.SignedIn ? "app-pass" : "");
        EXPECT_EQ(signIn.Message(), c.Message);
        // Every script begins with "start", so at least one change notice is expected in each
        // case.
        EXPECT_GT(changes, 0);
        // Every script that sends a key sends "K1".
        if (!keys.isEmpty()) {
            EXPECT_EQ(keys.last(), "K1");
        }
    }
}

// The reply callback outlives its TSocialSignIn. Calling it afterwards must not sign in.
TEST(SocialSignIn, AnAnswerAfterItsOwnerIsGoneChangesNothing) {
    TPendingSignIn pending;
    auto config = MakeInterfaced<TPixhoardConfig>();
    TSocialSignIn::TReply reply;
    {
        TSocialSignIn::TSetup setup;
        setup.Config = config;
        setup.Pending = &pending;
        setup.Login = [&](const QString&, TSocialSignIn::TReply AReply) { reply = std::move(AReply); };
        TSocialSignIn signIn(std::move(setup));
        signIn.Start();
        signIn.KeyArrived("K");
    }
    // The key did reach the login call, so a reply exists to be called late.
    ASSERT_TRUE(reply);
    // The reply says success, yet the account below must stay inactive.
    reply({true, "alice", "p", ""});
    EXPECT_FALSE(config->GetPXHUserActive());
}

// One upload the fake environment records.
struct TEffects {
    // These hold what the fake environment was asked to do: the links opened, texts copied,
    // notices as "title|text", and the links sent to PublishImageFromWeb.
    QStringList Opened, Copied, Notified, Edited;
    std::vector<TMenuAction> Published;
    // Each entry is the time in milliseconds since FClickTime started when the matching action
    // arrived.
    std::vector<qint64> PublishedAfterMs;
    // Counters of the cancel, exit, settings, update-check and resource-extraction callbacks.
    int Cancels = 0, Exits = 0, Settings = 0, Updates = 0, Extracts = 0;
    // Value returned by the environment's UploadRunning, so a test can make the menu believe an
    // upload is running.
    bool UploadRunning = false;
};

class Menu : public ::testing::Test {
protected:
    // Each test starts signed in, with a stored height of 500, an empty history and a form built
    // from the default fake environment.
    void SetUp() override {
        FRoot.applyToThisProcess();
        test::UseLanguage(1033);
        // The folder path ends with a slash, and Picture appends bare names to it.
        FHistoryFolder = FRoot.path() + "/History/";
        QDir().mkpath(FHistoryFolder);
        FConfig = MakeInterfaced<TPixhoardConfig>();
        FConfig->SetPXHUserActive(true);
        FConfig->SetMenuHeight(500);
        FHistory = MakeInterfaced<TUploadHistory>();
        // The form is built last, after the config and history it reads exist.
        FForm = std::make_unique<TMenuForm>(Environment());
    }
    // The form goes first, while the localizer it may still use during destruction is still
    // installed.
    void TearDown() override {
        FForm.reset();
        SetGlobalLocalizer(nullptr);
    }

    // Every callback records into FEffects or answers from fixture state. A test that needs a
    // different callback takes a copy, replaces one member and rebuilds FForm.
    TMenuForm::TEnvironment Environment() {
        TMenuForm::TEnvironment env;
        env.Config = FConfig;
        env.PendingSignIn = &FPendingSignIn;
        // Each call wraps the fixture's own history, so entries added after the form was built
        // appear at the next show.
        env.History = [this]() -> IUploadHistoryPtr { return IUploadHistoryPtr(FHistory.get()); };
        env.HistoryFolder = FHistoryFolder;
        env.ServiceRoot = "https://svc.example/";
        env.Version = "9.8.7";
        // The clock is fixed, so the ages of entries are exact.
        env.Now = [this] { return FNow; };
        // The "language=fr" in the social sign-in links comes from here.
        env.LanguageCode = [] { return QStringLiteral("fr"); };
        env.Publish = [this](TMenuAction A_) {
            FEffects.Published.push_back(A_);
            // The delay recorded here is what shows that a capture action ran only after the menu
            // had gone.
            FEffects.PublishedAfterMs.push_back(FClickTime.elapsed());
        };
        env.PublishImageFromWeb = [this](const QString& AU) { FEffects.Edited << AU; };
        env.ExtractResources = [this] { ++FEffects.Extracts; };
        env.CheckUpdates = [this] { ++FEffects.Updates; };
        env.OpenURL = [this](const QString& AU) { FEffects.Opened << AU; };
        env.CopyText = [this](const QString& AT) { FEffects.Copied << AT; };
        env.Notify = [this](const QString& ATitle, const QString& AT) {
            FEffects.Notified << ATitle + "|" + AT;
        };
        env.UploadRunning = [this] { return FEffects.UploadRunning; };
        env.CancelUpload = [this] { ++FEffects.Cancels; };
        env.ShowSettings = [this] { ++FEffects.Settings; };
        env.Exit = [this] { ++FEffects.Exits; };
        // Outside-click watching is switched off for these tests.
        env.WatchOutsideClicks = false;
        return env;
    }

    // Entries 0..ACount-1, entry i uploaded i minutes ago; AThumb(i) names its picture.
    void AddEntries(int ACount, const std::function<QString(int)>& AThumb = {}) {
        // Entry i is appended and is i minutes old, so row i of the list is entry i with the
        // newest first. Only entry 1 gets the extra link ".../im/1", and the zone tests show the
        // picture zone prefers that link. Each entry has 2048 bytes and a name ending in ".png".
        for (int i = 0; i < ACount; ++i) {
            auto rec = MakeInterfaced<TUploadHistoryRec>(
                FNow.addSecs(-60 * i), QString("https://svc.example/i/%1").arg(i), "", "", "",
                i == 1 ? QString("https://svc.example/im/1") : QString(), "", AThumb ? AThumb(i) : QString(),
                "", QString("shot%1.png").arg(i), 2048);
            // The cast reaches the list's Insert. Inserting at GetCount() appends, which keeps the
            // newest-first order.
            static_cast<TInterfacedObjectList<TUploadHistoryRec>&>(*FHistory).Insert(FHistory->GetCount(),
                                                                                     rec);
        }
    }
    // Writes a real 120 by 80 picture into the history folder and returns its bare name, ready for
    // an entry's thumbnail.
    QString Picture(const QString& AName) {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(FHistoryFolder + AName);
        return AName;
    }
    void Show() {
        // ShowMenu is given (50, 50) as the pointer; processing events afterwards lets the
        // deferred work of the show finish before the checks.
        FForm->ShowMenu({50, 50});
        QApplication::processEvents();
    }
    // A press and a release at (AX, the middle of row ARow) of the list.
    void ClickRow(int ARow, int AX) {
        QWidget* viewport = FForm->lbHistory->viewport();
        const QRect rect = FForm->lbHistory->visualItemRect(FForm->lbHistory->item(ARow));
        const QPoint at(AX, rect.center().y());
        QTest::mouseMove(viewport, at);
        // An explicit move event is also sent, so the list's hover row and zone are set before the
        // press.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport, &move);
        // A press followed by a release, because the list acts only on a release that follows its
        // own press.
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }

    test::TempRoot FRoot;
    QString FHistoryFolder;
    QDateTime FNow{QDate(2026, 12, 13), QTime(12, 0)};
    // The program's forms hand the menu and the command channel one of these.
    TPendingSignIn FPendingSignIn;
    TIntrusivePtr<TPixhoardConfig> FConfig;
    TIntrusivePtr<TUploadHistory> FHistory;
    TEffects FEffects;
    // Started only by the capture-button test, just before its click.
    QElapsedTimer FClickTime;
    // Held in a unique_ptr so tests can rebuild the form with another environment or destroy it
    // mid-test.
    std::unique_ptr<TMenuForm> FForm;
};

// The list is capped at 51 rows: 120 entries show 51, and 51 show all 51. After every show the
// first row is the newest entry and the list is scrolled to the top.
TEST_F(Menu, ListsTheNewestEntriesUpToTheLimit) {
    for (const auto& [entries, items] : {std::pair{0, 0}, {1, 1}, {51, 51}, {120, 51}}) {
        SCOPED_TRACE(entries);
        // The same form is reused across the rounds, so the history is emptied before each refill.
        FHistory->Clear();
        AddEntries(entries);
        Show();
        ASSERT_EQ(FForm->lbHistory->count(), items);
        if (items > 0) {
            EXPECT_EQ(FForm->lbHistory->Row(0)->URL, "https://svc.example/i/0");
            EXPECT_EQ(FForm->lbHistory->Row(items - 1)->URL,
                      QString("https://svc.example/i/%1").arg(items - 1));
            // 2048 bytes reads as "2.00 kb", and the upper-cased extension of "shot0.png" follows
            // it.
            EXPECT_EQ(FForm->lbHistory->Row(0)->Size, "2.00 kb   .PNG");
        }
        EXPECT_EQ(FForm->lbHistory->verticalScrollBar()->value(), 0);
        FForm->hide();
    }
    // There are four shows, and each asks the environment to extract resources.
    EXPECT_GE(FEffects.Extracts, 4);
}

// Only "real.png" can be read. Missing, damaged, named pipe and outside-the-folder thumbnails all
// fall back to "_Other.png", which exists in the folder so that its picture loads.
TEST_F(Menu, ThumbnailsThatCannotBeReadFallBackToTheTypeIcon) {
    Picture("_Other.png");
    QFile damaged(FHistoryFolder + "damaged.png");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file begins like a PNG but cannot be decoded.
    damaged.write("\x89PNG not really");
    damaged.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(FHistoryFolder + "fifo.png").constData(), 0600), 0);
    const QString names[] = {Picture("real.png"), "missing.png", "damaged.png", "fifo.png", "../_Other.png"};
    AddEntries(5, [&](int AI) { return names[AI]; });
    QElapsedTimer timer;
    timer.start();
    Show();
    // Opening a named pipe with no writer would block, so taking too long here means the pipe was
    // opened.
    EXPECT_LT(timer.elapsed(), 2000) << "a FIFO must never be opened";
    ASSERT_EQ(FForm->lbHistory->count(), 5);
    EXPECT_EQ(FForm->lbHistory->Row(0)->Thumb, "real.png");
    EXPECT_FALSE(FForm->lbHistory->Row(0)->Picture.isNull());
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(FForm->lbHistory->Row(i)->Thumb, "_Other.png");
        EXPECT_FALSE(FForm->lbHistory->Row(i)->Picture.isNull());
    }
}

TEST_F(Menu, ZonesDoTheirActions) {
    // Row 1's thumbnail is a type icon, and the zone cases show that such a row has no open zone.
    const QString thumbs[] = {Picture("real.png"), Picture("_Arch.png")};
    AddEntries(2, [&](int AI) { return thumbs[AI]; });
    // Each case clicks at one x on one row. It gives what the click should open, copy or send for
    // editing, and whether the menu stays. Clicks that open a link or land in a gap leave the menu
    // open; open-image and copy hide it.
    const struct {
        const char* Name;
        int Row, X;
        QStringList Opened, Copied, Edited;
        bool StaysOpen;
    } cases[] = {
        {"picture zone opens the link", 0, 0, {"https://svc.example/i/0"}, {}, {}, true},
        {"picture zone prefers the messenger code", 1, 60, {"https://svc.example/im/1"}, {}, {}, true},
        {"gap after the picture", 0, 61, {}, {}, {}, true},
        {"gap before the open zone", 0, 64, {}, {}, {}, true},
        {"open image edits the picture", 0, 65, {}, {}, {"https://svc.example/i/0"}, false},
        {"open image at its right edge", 0, 165, {}, {}, {"https://svc.example/i/0"}, false},
        {"no open zone for a type icon", 1, 100, {}, {}, {}, true},
        {"gap before the copy zone", 0, 174, {}, {}, {}, true},
        {"copy link", 0, 175, {}, {"https://svc.example/i/0"}, {}, false},
        {"copy link of a type-icon entry", 1, 400, {}, {"https://svc.example/i/1"}, {}, false},
        {"right of the copy zone", 0, 401, {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The effects are cleared per case, so each case sees only its own click.
        FEffects = {};
        Show();
        ClickRow(c.Row, c.X);
        EXPECT_EQ(FEffects.Opened, c.Opened);
        EXPECT_EQ(FEffects.Copied, c.Copied);
        EXPECT_EQ(FEffects.Edited, c.Edited);
        EXPECT_EQ(FForm->isVisible(), c.StaysOpen);
        // A copy also notifies, with the copied link in the text.
        if (!c.Copied.isEmpty()) {
            EXPECT_EQ(FEffects.Notified, QStringList{"URL copied to the clipboard.|" + c.Copied.first()});
        }
        FForm->hide();
    }
}

// Only web links reach the browser: file and javascript codes are dropped, while an upper-case
// "HTTPS" scheme is accepted.
TEST_F(Menu, OnlyWebLinksFromTheHistoryReachTheBrowser) {
    const QString codes[] = {"file:///etc/passwd", "javascript:alert(1)", "HTTPS://svc.example/im/2"};
    for (const QString& code : codes) {
        auto rec = MakeInterfaced<TUploadHistoryRec>(FNow, "https://svc.example/i/x", "", "", "", code, "",
                                                     "", "", "a.png", 1);
        static_cast<TInterfacedObjectList<TUploadHistoryRec>&>(*FHistory).Insert(FHistory->GetCount(), rec);
    }
    // The picture zone at x 30 of each row would open its code.
    for (int row = 0; row < 3; ++row) {
        Show();
        ClickRow(row, 30);
        FForm->hide();
    }
    EXPECT_EQ(FEffects.Opened, QStringList{"HTTPS://svc.example/im/2"});
}

// Hover reports a zone only where the entry has it. At x 100, row 0 shows its open zone, while the
// type-icon row 1 shows zNone. Leaving the list clears the hover row to -1.
TEST_F(Menu, HoverHighlightsOnlyTheZonesAnEntryHas) {
    const QString thumbs[] = {Picture("real.png"), Picture("_Arch.png")};
    AddEntries(2, [&](int AI) { return thumbs[AI]; });
    Show();
    THistoryList& list = *FForm->lbHistory;
    const int y0 = list.visualItemRect(list.item(0)).center().y();
    const int y1 = list.visualItemRect(list.item(1)).center().y();
    const struct {
        QPoint At;
        int Row;
        TZone Zone;
    } cases[] = {{{100, y0}, 0, TZone::zOpenImage},
                 {{100, y1}, 1, TZone::zNone},
                 {{200, y1}, 1, TZone::zCopyLink},
                 {{170, y0}, 0, TZone::zNone},
                 {{30, y0}, 0, TZone::zPicture}};
    for (const auto& c : cases) {
        // HoverAt takes a point in list coordinates, at the centre of the row.
        list.HoverAt(c.At);
        EXPECT_EQ(list.HoverRow(), c.Row);
        EXPECT_EQ(list.HoverZone(), c.Zone);
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&list, &leave);
    EXPECT_EQ(list.HoverRow(), -1);
}

// The wheel scrolls other rows under a pointer that stays put: a click acts on the row under it then.
TEST_F(Menu, AClickAfterAWheelScrollActsOnTheRowUnderThePointer) {
    // Thirty entries, so the list has room to scroll.
    AddEntries(30);
    Show();
    THistoryList& list = *FForm->lbHistory;
    QWidget* viewport = list.viewport();
    const QPoint at(200, list.visualItemRect(list.item(1)).center().y());
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &move);
    ASSERT_EQ(list.HoverRow(), 1);
    // A delta of -360 is three wheel steps downwards.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, -360}, Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(viewport, &wheel);
    // The row that has scrolled under the unmoved pointer.
    const int under = list.indexAt(at).row();
    ASSERT_GT(under, 1) << "the wheel did not scroll the list";
    // The hover must follow the content under the pointer, not stay with the row it was set on.
    EXPECT_EQ(list.HoverRow(), under) << "the highlight stays on a row that scrolled away";
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // x 200 is in the copy zone, so the copied link proves the click acted on the scrolled-in row.
    EXPECT_EQ(FEffects.Copied, QStringList{QString("https://svc.example/i/%1").arg(under)});
}

TEST_F(Menu, AReleaseWithoutAPressInTheMenuClicksNothing) {
    AddEntries(1, [&](int) { return Picture("real.png"); });
    Show();
    QWidget* viewport = FForm->lbHistory->viewport();
    const QPoint at(200, FForm->lbHistory->visualItemRect(FForm->lbHistory->item(0)).center().y());
    // A release with no press in the menu before it, as happens when the button went down
    // elsewhere.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_TRUE(FEffects.Copied.isEmpty());
    EXPECT_TRUE(FForm->isVisible());
}

TEST_F(Menu, ACaptureButtonHidesFirstAndRunsItsActionOnceLater) {
    // Pointers to the button members, so one loop clicks each capture button.
    const std::pair<TSpeedBtn * TMenuForm::*, TMenuAction> cases[] = {
        {&TMenuForm::btnScreen, TMenuAction::maScreen},
        {&TMenuForm::btnWindow, TMenuAction::maWindow},
        {&TMenuForm::btnFiles, TMenuAction::maFiles},
        {&TMenuForm::btnClipboard, TMenuAction::maClipboard},
        {&TMenuForm::btnVideo, TMenuAction::maVideo}};
    for (const auto& [button, action] : cases) {
        FEffects = {};
        Show();
        // Starts the clock that the Publish callback reads.
        FClickTime.start();
        (FForm.get()->*button)->click();
        EXPECT_FALSE(FForm->isVisible());
        // The click only hides the menu and holds the action back; it is published later, from the
        // event loop.
        EXPECT_TRUE(FEffects.Published.empty()) << "the action must wait until the menu is gone";
        // A second click before the action ran gives no second action.
        (FForm.get()->*button)->click();
        // 120 ms is enough for the deferred action to run.
        QTest::qWait(120);
        ASSERT_EQ(FEffects.Published.size(), 1u);
        EXPECT_EQ(FEffects.Published[0], action);
        // At least 20 ms passes between the click and the action.
        EXPECT_GE(FEffects.PublishedAfterMs[0], 20);
        // The pending action is cleared once it has been published.
        EXPECT_EQ(FForm->PendingAction(), TMenuAction::maNone);
    }
}

TEST_F(Menu, HidesOnEscapeAndOnLosingActivation) {
    Show();
    // The key's release alone is enough to hide the menu.
    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, {});
    QApplication::sendEvent(FForm.get(), &escape);
    EXPECT_FALSE(FForm->isVisible());
    Show();
    QEvent deactivate(QEvent::WindowDeactivate);
    // Losing activation hides the menu the same way a click elsewhere does.
    QApplication::sendEvent(FForm.get(), &deactivate);
    EXPECT_FALSE(FForm->isVisible());
    // Neither Escape nor deactivation starts an action.
    EXPECT_TRUE(FEffects.Published.empty());
}

// Signed out, the sign-in boxes hold the focus; Escape pressed there still hides the menu, as a user's key
// press and release reach them.
TEST_F(Menu, EscapeInTheSignInBoxesHidesTheMenu) {
    // The form reads the account state at each show, so this switch takes effect at the next Show.
    FConfig->SetPXHUserActive(false);
    for (QWidget* box : {static_cast<QWidget*>(FForm->edtUser), static_cast<QWidget*>(FForm->edtPassword)}) {
        Show();
        ASSERT_TRUE(FForm->isVisible());
        // A full press and release sent to the box itself.
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(FForm->isVisible()) << box->objectName().toStdString();
        FForm->hide();
    }
}

// The logo opens the service root and My Files opens the config's link. The signed-out labels open
// the sign-up page and the VK and FB login pages, which carry the language code. A click on the
// caption checks for updates, hides the menu, and the caption reads "v." followed by the version.
TEST_F(Menu, LinksOpenTheServicePages) {
    Show();
    FForm->btnLogo->click();
    FForm->btnMyFiles->click();
    FConfig->SetPXHUserActive(false);
    // Shown again signed out, so that the sign-in labels are visible to click.
    Show();
    for (QLabel* label : {FForm->lblNewUser, FForm->lblSignInVK, FForm->lblSignInFB})
        QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(FEffects.Opened, (QStringList{"https://svc.example/", FConfig->GetURLMyFiles(),
                                            "https://svc.example/signup.html?pro=1",
                                            "https://svc.example/social/app_login.php?type=vk&language=fr",
                                            "https://svc.example/social/app_login.php?type=fb&language=fr"}));
    QTest::mouseClick(FForm->lblCaption, Qt::LeftButton);
    EXPECT_EQ(FEffects.Updates, 1);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FForm->lblCaption->text(), "v.9.8.7");
}

// Signed out, the sign-in panel replaces the history, and the height is the guest's 570 capped by
// the screen.
TEST_F(Menu, SignedOutShowsTheSignInPanelAtTheGuestHeight) {
    FConfig->SetPXHUserActive(false);
    FConfig->SetMenuHeight(900);
    AddEntries(3);
    Show();
    EXPECT_TRUE(FForm->loSignIn->isVisible());
    EXPECT_FALSE(FForm->loHistory->isVisible());
    EXPECT_EQ(FForm->height(), std::min(570, QGuiApplication::primaryScreen()->availableGeometry().height()));
    // The guest height is applied only to the form; the stored 900 remains.
    EXPECT_EQ(FConfig->GetMenuHeight(), 900) << "a guest show must not overwrite the user's height";
}

// Empty fields are refused without a check. A failed check shows a message that depends on its
// kind and re-enables the button. A valid one stores the trimmed user name and the password,
// clears the password box and lists the history. A reply that arrives after the form is destroyed
// changes nothing.
TEST_F(Menu, SigningInFromThePanelShowsTheHistoryOrSaysWhy) {
    FConfig->SetPXHUserActive(false);
    AddEntries(2);
    TMenuForm::TLoginReply reply;
    QStringList tried;
    auto env = Environment();
    // The reply is kept so that the test decides when, and how, the check answers.
    env.CheckLogin = [&](const QString& AUser, const QString& APassword, TMenuForm::TLoginReply AReply) {
        tried << AUser + ":" + APassword;
        reply = std::move(AReply);
    };
    FForm = std::make_unique<TMenuForm>(env);
    Show();

    // Empty fields: the panel says what it needs, and nothing is checked.
    for (const auto& [user, password] : {std::pair{"", ""}, std::pair{"me", ""}, std::pair{"", "pw"}}) {
        FForm->edtUser->setText(user);
        FForm->edtPassword->setText(password);
        FForm->btnRegisteredUser->click();
        EXPECT_TRUE(FForm->lblSignInError->isVisible());
        EXPECT_EQ(FForm->lblSignInError->text(), LocalizedText(txtTypeYourUserNameAndPasswordToSign));
    }
    EXPECT_EQ(FEffects.Settings, 0);
    EXPECT_TRUE(tried.isEmpty());

    // Only the service's refusal blames the password; a failed check says what failed.
    const struct {
        const char* Name;
        TLoginCheck Check;
        QString Reason;
        QString Shown;
    } failures[] = {
        {"refused", TLoginCheck::lcRefused, "", "Incorrect username and/or password"},
        {"no connection", TLoginCheck::lcFailed, "",
         LocalizedText(txtServerIsNotAvailablePleaseCheckYourInternet)},
        {"an error status", TLoginCheck::lcFailed, "The service answered with the error status 500.",
         "The service answered with the error status 500."},
    };
    // The spaces around the user name are trimmed before the check, as the first entry in tried
    // shows.
    FForm->edtUser->setText(" me@example.org ");
    FForm->edtPassword->setText("wrong");
    for (const auto& f : failures) {
        SCOPED_TRACE(f.Name);
        FForm->btnRegisteredUser->click();
        ASSERT_TRUE(reply);
        EXPECT_FALSE(FForm->btnRegisteredUser->isEnabled()) << "one check at a time";
        // std::exchange takes the reply and leaves it empty, so the next round's ASSERT shows that
        // a new check really started.
        std::exchange(reply, nullptr)(f.Check, f.Reason);
        EXPECT_TRUE(FForm->lblSignInError->isVisible());
        EXPECT_EQ(FForm->lblSignInError->text(), f.Shown);
        EXPECT_FALSE(FConfig->GetPXHUserActive());
        EXPECT_TRUE(FForm->btnRegisteredUser->isEnabled());
    }

    FForm->edtPassword->setText("right");
    // Return in the password box submits just like the button does.
    QTest::keyClick(FForm->edtPassword, Qt::Key_Return);
    ASSERT_TRUE(reply);
    std::exchange(reply, nullptr)(TLoginCheck::lcValid, {});
    // The three failures plus the final success make four checks.
    EXPECT_EQ(tried.size(), 4);
    EXPECT_EQ(tried.front(), "me@example.org:wrong");
    EXPECT_EQ(tried.back(), "me@example.org:right");
    EXPECT_TRUE(FConfig->GetPXHUserActive());
    EXPECT_EQ(FConfig->GetPXHUser(), "me@example.org");
    EXPECT_EQ(FConfig->GetPXHPassword(), "right");
    EXPECT_TRUE(FForm->loHistory->isVisible());
    EXPECT_FALSE(FForm->loSignIn->isVisible());
    EXPECT_EQ(FForm->lbHistory->count(), 2);
    EXPECT_TRUE(FForm->edtPassword->text().isEmpty());

    // A reply that arrives after the menu is gone reaches nothing.
    FConfig->SetPXHUserActive(false);
    Show();
    FForm->edtPassword->setText("late");
    FForm->btnRegisteredUser->click();
    ASSERT_TRUE(reply);
    // The form is destroyed while its check is still open.
    FForm.reset();
    reply(TLoginCheck::lcValid, {});
    EXPECT_FALSE(FConfig->GetPXHUserActive());
}

// A service that answers the sign-in page with "not found" cannot hand a key: the wait ends at once and
// says so, instead of lasting the ten minutes of the pending window.
TEST_F(Menu, ASocialSignInEndsAtOnceWhenTheServiceHasNoSuchPage) {
    FConfig->SetPXHUserActive(false);
    std::vector<std::pair<QString, std::function<void(long)>>> probes;
    auto env = Environment();
    // The probe calls are kept together with the page they were asked about.
    env.ProbePage = [&](const QString& AUrl, std::function<void(long)> AReply) {
        probes.emplace_back(AUrl, std::move(AReply));
    };
    FForm = std::make_unique<TMenuForm>(env);
    Show();
    const struct {
        const char* Name;
        long Status;
        bool Pending;
    } answers[] = {{"found", 200, true},
                   {"redirected to the network", 302, true},
                   {"no answer", 0, true},
                   {"not found", 404, false}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.Name);
        FEffects.Notified.clear();
        probes.clear();
        // Return on the focused label starts the attempt, the same as a click.
        QTest::keyClick(FForm->lblSignInVK, Qt::Key_Return);
        ASSERT_EQ(probes.size(), 1u);
        // The probe asks about the same page the browser was sent to.
        EXPECT_EQ(probes[0].first, FEffects.Opened.last()) << "the page the browser was sent to";
        probes[0].second(a.Status);
        EXPECT_EQ(FPendingSignIn.IsPending(FNow), a.Pending);
        EXPECT_EQ(FForm->lblSignInPending->isVisible(), a.Pending);
        if (a.Pending) {
            EXPECT_TRUE(FEffects.Notified.isEmpty());
            // The pending attempt is cancelled so that the next round starts from idle.
            QTest::mouseClick(FForm->lblSignInCancel, Qt::LeftButton);
            continue;
        }
        const QString why = LocalizedFormat(txtTheServiceDoesNotOfferSignInWith, {"VK", "404"});
        EXPECT_TRUE(FForm->lblSignInError->isVisible());
        EXPECT_EQ(FForm->lblSignInError->text(), why);
        EXPECT_EQ(FEffects.Notified, QStringList{"Pixhoard|" + why});
        EXPECT_TRUE(FForm->lblSignInVK->isVisible()) << "the user may try the other network";
    }

    // The answer about an attempt the user already replaced changes nothing.
    probes.clear();
    QTest::keyClick(FForm->lblSignInFB, Qt::Key_Return);
    QTest::mouseClick(FForm->lblSignInCancel, Qt::LeftButton);
    QTest::keyClick(FForm->lblSignInFB, Qt::Key_Return);
    ASSERT_EQ(probes.size(), 2u);
    // This answer belongs to the first FB attempt, which was cancelled and replaced, so the second
    // attempt stays pending.
    probes[0].second(404);
    EXPECT_TRUE(FPendingSignIn.IsPending(FNow));
}

// A social attempt shows the pending label and the cancel link in place of the network labels, and
// keeps them across a hide and a show. Cancelling brings the labels back. A refused key shows the
// service's words. A key that is accepted signs in, lists the history and notifies.
TEST_F(Menu, ASocialSignInIsPendingUntilItsKeyComesOrTheUserCancels) {
    FConfig->SetPXHUserActive(false);
    AddEntries(2);
    TSocialSignIn::TReply reply;
    QStringList keys;
    auto env = Environment();
    env.SocialLogin = [&](const QString& AKey, TSocialSignIn::TReply AReply) {
        keys << AKey;
        reply = std::move(AReply);
    };
    FForm = std::make_unique<TMenuForm>(env);
    Show();
    EXPECT_FALSE(FForm->lblSignInPending->isVisible());
    EXPECT_FALSE(FPendingSignIn.IsPending(FNow));

    // Reached from the keyboard as well as with the mouse.
    QTest::keyClick(FForm->lblSignInVK, Qt::Key_Return);
    // The browser is sent to the VK page with the language from the environment.
    EXPECT_EQ(FEffects.Opened, QStringList{"https://svc.example/social/app_login.php?type=vk&language=fr"});
    EXPECT_TRUE(FPendingSignIn.IsPending(FNow));
    EXPECT_TRUE(FForm->lblSignInPending->isVisible());
    EXPECT_TRUE(FForm->lblSignInCancel->isVisible());
    EXPECT_FALSE(FForm->lblSignInVK->isVisible());
    // Still pending when the menu opens again.
    FForm->hide();
    Show();
    EXPECT_TRUE(FForm->lblSignInPending->isVisible());

    QTest::mouseClick(FForm->lblSignInCancel, Qt::LeftButton);
    EXPECT_FALSE(FPendingSignIn.IsPending(FNow)) << "a cancelled sign-in takes no key";
    EXPECT_FALSE(FForm->lblSignInPending->isVisible());
    EXPECT_TRUE(FForm->lblSignInFB->isVisible());

    // A refused key says why; the next attempt signs in and lists the account's uploads.
    QTest::mouseClick(FForm->lblSignInFB, Qt::LeftButton);
    // A key arriving turns the pending text into the checking text.
    FForm->SocialKeyArrived("K1");
    EXPECT_EQ(FForm->lblSignInPending->text(), "Signing in…");
    reply({false, "", "", "This key is not known."});
    EXPECT_TRUE(FForm->lblSignInError->isVisible());
    EXPECT_EQ(FForm->lblSignInError->text(), "This key is not known.");
    EXPECT_FALSE(FConfig->GetPXHUserActive());
    QTest::mouseClick(FForm->lblSignInFB, Qt::LeftButton);
    FForm->SocialKeyArrived("K2");
    reply({true, "alice", "app-pass", ""});
    // Both keys reached the login call, in order.
    EXPECT_EQ(keys, (QStringList{"K1", "K2"}));
    EXPECT_TRUE(FConfig->GetPXHUserActive());
    EXPECT_EQ(FConfig->GetPXHUser(), "alice");
    EXPECT_TRUE(FForm->loHistory->isVisible());
    EXPECT_FALSE(FForm->loSignIn->isVisible());
    EXPECT_EQ(FForm->lbHistory->count(), 2);
    EXPECT_EQ(FEffects.Notified.last(), "Pixhoard|Connected as alice");
}

// Starting from the user name box and skipping hidden widgets and those without tab focus, Tab
// reaches the password box, the sign-in button, the new-user label and then the two network
// labels, in that order.
TEST_F(Menu, TheSignInPanelIsUsableFromTheKeyboard) {
    FConfig->SetPXHUserActive(false);
    Show();
    QWidget* expected[] = {FForm->edtPassword, FForm->btnRegisteredUser, FForm->lblNewUser,
                           FForm->lblSignInVK, FForm->lblSignInFB};
    QWidget* at = FForm->edtUser;
    for (QWidget* next : expected) {
        at = at->nextInFocusChain();
        // The focus chain also holds widgets that Tab never stops on; these are skipped.
        while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible())
            at = at->nextInFocusChain();
        EXPECT_EQ(at, next) << at->objectName().toStdString();
    }
}

// Each bar button shows a different picture while the pointer is over it, and its first picture
// again after the pointer leaves.
TEST_F(Menu, TheBarButtonsShowTheirSecondPictureUnderThePointer) {
    Show();
    for (TSpeedBtn* button : {FForm->btnConfig, FForm->btnMyFiles, FForm->btnLogo}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QImage resting = button->CurrentPicture();
        ASSERT_FALSE(resting.isNull()) << "the picture is in the glyph book";
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(button, &enter);
        const QImage hot = button->CurrentPicture();
        ASSERT_FALSE(hot.isNull());
        EXPECT_NE(hot, resting);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_EQ(button->CurrentPicture(), resting);
    }
}

// The colours live in the style sheet: a rule that loses to a broader one shows the wrong colour here.
TEST_F(Menu, TheCaptionLightsUpUnderThePointerAndTheSignInErrorIsRed) {
    FConfig->SetPXHUserActive(false);
    Show();
    auto textColour = [](QLabel* ALabel) {
        // Polishing applies the style sheet first, so the palette read next is the one the sheet
        // gives.
        ALabel->ensurePolished();
        return ALabel->palette().color(ALabel->foregroundRole()).name();
    };
    // At rest the caption is grey and bold. It turns blue under the pointer and goes back to grey
    // on leave. The error label is red.
    EXPECT_EQ(textColour(FForm->lblCaption), "#888888");
    EXPECT_TRUE(FForm->lblCaption->font().bold());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), FForm->lblCaption->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(FForm->lblCaption, &enter);
    EXPECT_EQ(textColour(FForm->lblCaption), "#3daae3");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(FForm->lblCaption, &leave);
    EXPECT_EQ(textColour(FForm->lblCaption), "#888888");
    EXPECT_EQ(textColour(FForm->lblSignInError), "#c62828");
}

// The banner is asked for once, when the menu is shown, and stays hidden until the answer comes.
// Its areas are in the picture's own pixels. The picture is shown centred, and at this width the
// boundary at x 400 lands near 200 on screen, as the cases at 199 and 201 check. A click outside
// every area does nothing. A click in an area opens its link and hides the menu.
TEST_F(Menu, TheBannerOpensTheLinkOfTheAreaUnderTheClick) {
    // Kept so the test can answer the banner query later.
    std::function<void(TIntrusivePtr<TPromoData>)> reply;
    int asked = 0;
    auto env = Environment();
    env.QueryBanner = [&](std::function<void(TIntrusivePtr<TPromoData>)> AReply) {
        ++asked;
        reply = std::move(AReply);
    };
    FForm = std::make_unique<TMenuForm>(env);
    Show();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(FForm->imgBanner->isVisible());
    // A picture twice as wide as the menu: the areas are in its own pixels.
    auto banner = MakeInterfaced<TPromoData>();
    QImage picture(826, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    banner->SetImage(picture);
    banner->GetMap()->AddArea("https://svc.example/pro", 0, 0, 400, 120);
    // The second area covers only the upper half of the picture, which is why the point at (left +
    // 300, top + 40) has no link.
    banner->GetMap()->AddArea("https://svc.example/space", 400, 0, 826, 60);
    reply(banner);
    QApplication::processEvents();
    ASSERT_TRUE(FForm->imgBanner->isVisible());
    QLabel& view = *FForm->imgBanner;
    // The offsets of the centred pixmap inside the label; the cases below are relative to them.
    const int left = (view.width() - view.pixmap().width()) / 2;
    const int top = (view.height() - view.pixmap().height()) / 2;
    const struct {
        QPoint At;
        QString Link;
    } cases[] = {{{left + 10, top + 10}, "https://svc.example/pro"},
                 {{left + 199, top + 59}, "https://svc.example/pro"},
                 {{left + 201, top + 10}, "https://svc.example/space"},
                 {{left + 300, top + 40}, ""},
                 {{left - 1, top + 10}, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(FForm->BannerLinkAt(c.At), c.Link) << c.At.x() << "," << c.At.y();

    QTest::mouseClick(&view, Qt::LeftButton, {}, {left + 300, top + 40});
    EXPECT_TRUE(FEffects.Opened.isEmpty());
    EXPECT_TRUE(FForm->isVisible());
    QTest::mouseClick(&view, Qt::LeftButton, {}, {left + 10, top + 10});
    EXPECT_EQ(FEffects.Opened, QStringList{"https://svc.example/pro"});
    EXPECT_FALSE(FForm->isVisible());
    // Asked again only after a while, and never while signed out.
    Show();
    // The second show does not ask again.
    EXPECT_EQ(asked, 1);
    FForm->hide();
    FConfig->SetPXHUserActive(false);
    Show();
    // Signed out, no banner is shown.
    EXPECT_FALSE(FForm->imgBanner->isVisible());
}

// The height forced by the work area is never stored. A resize by the user stores the height minus
// the margin: 450 becomes 410. A resize below the minimum is pushed back to the minimum, which
// hides the history caption and stores the minimum minus the margin.
TEST_F(Menu, OnlyTheUsersResizeIsStored) {
    const int workHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    FConfig->SetMenuHeight(workHeight + 500);
    Show();
    EXPECT_EQ(FForm->height(), workHeight);
    EXPECT_EQ(FConfig->GetMenuHeight(), workHeight + 500) << "the work-area clamp is not the user's height";
    // resize stands in here for the user's drag.
    FForm->resize(menu::Width, 450);
    EXPECT_EQ(FConfig->GetMenuHeight(), 410);
    // Too low: pushed back to the minimum, with no room for the history caption.
    FForm->resize(menu::Width, 50);
    EXPECT_EQ(FForm->height(), FForm->MinimumMenuHeight());
    EXPECT_FALSE(FForm->lblHistory->isVisible());
    EXPECT_EQ(FConfig->GetMenuHeight(), FForm->MinimumMenuHeight() - menu::HeightMargin);
    FForm->resize(menu::Width, 500);
    EXPECT_TRUE(FForm->lblHistory->isVisible());
}

// UploadStarted shows the strip at 0. Progress with zero sizes shows the given text. With sizes it
// shows them as "1.00 Mb of 2.00 Mb" for 1 MiB of 2 MiB. A finish with code 1 hides the strip but
// keeps the list as it was, even though the history gained an entry. A finish with code 0 refills
// the list.
TEST_F(Menu, TheUploadStripFollowsTheRunningUpload) {
    AddEntries(1);
    Show();
    EXPECT_FALSE(FForm->UploadStripVisible());
    FForm->UploadStarted();
    EXPECT_TRUE(FForm->UploadStripVisible());
    EXPECT_EQ(FForm->pbCurrent->value(), 0);
    FForm->UploadProgress(10, 0, 0, "Connecting");
    EXPECT_EQ(FForm->lblUploadingCount->text(), "Connecting");
    FForm->UploadProgress(50, 1024 * 1024, 2 * 1024 * 1024, "Connecting");
    EXPECT_EQ(FForm->pbCurrent->value(), 50);
    EXPECT_EQ(FForm->lblUploadingCount->text(), "1.00 Mb of 2.00 Mb");

    // A failed upload leaves the list; a finished one refills it.
    AddEntries(1);
    FForm->UploadFinished(1);
    EXPECT_FALSE(FForm->UploadStripVisible());
    EXPECT_EQ(FForm->lbHistory->count(), 1);
    FForm->UploadStarted();
    FForm->UploadFinished(0);
    EXPECT_EQ(FForm->lbHistory->count(), 2);

    FForm->hide();
    // A menu opened while the environment reports an upload shows the strip at once.
    FEffects.UploadRunning = true;
    Show();
    EXPECT_TRUE(FForm->UploadStripVisible()) << "a menu opened during an upload shows it";
    // Abort cancels the upload through the environment and hides the menu.
    FForm->btnAbort->click();
    EXPECT_EQ(FEffects.Cancels, 1);
    EXPECT_FALSE(FForm->isVisible());
}

// An operation whose run does nothing and returns 0.
class TPlainOperation : public TOperation {
    int DoExecute() override { return 0; }
};

// The view shows the strip only for uploads. Running another kind of operation neither shows it
// nor, on completion, hides a strip that an upload put there.
TEST_F(Menu, OtherOperationsLeaveTheStripAlone) {
    Show();
    TMenuOperationView view;
    view.SetMenu(FForm.get());
    TPlainOperation operation;
    view.OperationExecute(operation);
    EXPECT_FALSE(FForm->UploadStripVisible());
    FForm->UploadStarted();
    view.OperationComplete(operation, 0);
    EXPECT_TRUE(FForm->UploadStripVisible());
}

// The exit callback destroys the form. So the click only hides the menu, and the exit callback
// runs from the event loop after the click handler has returned.
TEST_F(Menu, ExitHidesThenEndsOnceTheClickIsHandled) {
    auto env = Environment();
    // The exit sequence frees the menu: it must not run inside the menu's own click.
    env.Exit = [this] {
        ++FEffects.Exits;
        FForm.reset();
    };
    FForm = std::make_unique<TMenuForm>(env);
    Show();
    FForm->btnExit->click();
    // The form still exists right after its own click.
    ASSERT_TRUE(FForm);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FEffects.Exits, 0);
    QApplication::processEvents();
    EXPECT_EQ(FEffects.Exits, 1);
    // The deferred exit freed the form.
    EXPECT_FALSE(FForm);
}

} // namespace
} // namespace pxh
