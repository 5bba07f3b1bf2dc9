// The drop zone: its hit test, click table, placement and drop filter, and the form offscreen.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "form_gallery.h"
#include "model/pixhoard_config.h"
#include "support/quiet_desktop.h"
#include "support/temp_root.h"
#include "ui/app_forms.h"
#include "ui/drop_zone_form.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// The close mark's hit area runs from 44 to 50 across and from 3 to 9 down, edges included; the
// first list tests its corners and centre, the second the pixels just outside.
TEST(DropZoneLogic, CloseMarkBoundsAreIncluded) {
    for (const QPoint p : {QPoint(44, 3), QPoint(50, 9), QPoint(44, 9), QPoint(50, 3), QPoint(47, 6)})
        EXPECT_TRUE(InDropZoneCloseMark(p)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(43, 3), QPoint(51, 5), QPoint(44, 10), QPoint(44, 2), QPoint(27, 27)})
        EXPECT_FALSE(InDropZoneCloseMark(p)) << p.x() << "," << p.y();
}

// Actions 0 to 5 each have their own call; 6 and the negative -1 are both outside the table and
// give tcNone.
TEST(DropZoneLogic, TrayActionTable) {
    const std::pair<int, TTrayCall> cases[] = {
        {0, TTrayCall::tcMenu},  {1, TTrayCall::tcScreen},    {2, TTrayCall::tcWindow},
        {3, TTrayCall::tcFiles}, {4, TTrayCall::tcClipboard}, {5, TTrayCall::tcVideo},
        {6, TTrayCall::tcNone},  {-1, TTrayCall::tcNone},
    };
    for (const auto& [action, call] : cases)
        EXPECT_EQ(TrayCallFor(action), call) << action;
}

// A 54-pixel zone is tested against one or two screens; the second is placed lower than the first,
// leaving an area above it that no screen covers.
TEST(DropZoneLogic, PlacementKeepsAVisibleZoneAndBringsALostOneBack) {
    const QSize zone(54, 54);
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 200, 1280, 800); // lower and shorter: a gap above it
    struct TCase {
        const char* Name;
        QPoint Stored;
        QList<QRect> Screens;
        QPoint Expected;
    };
    // 27 of 54 pixels still on the screen is enough to keep the place, but 5 is not, so 1915 moves
    // to 1920 - 54 = 1866, as do places on a monitor no longer there; below and left clamps to (0,
    // 1080 - 54); the gap moves down to the second screen's top at 200; with no screens the place
    // is kept.
    const TCase cases[] = {
        {"on the screen", {100, 100}, {left}, {100, 100}},
        {"half off, still shown", {1893, 500}, {left}, {1893, 500}},
        {"a sliver at the edge", {1915, 500}, {left}, {1866, 500}},
        {"right of a shrunk screen", {3000, 500}, {left}, {1866, 500}},
        {"far below and left", {-500, 5000}, {left}, {0, 1026}},
        {"on the second monitor", {2000, 300}, {left, right}, {2000, 300}},
        {"second monitor removed", {2000, 300}, {left}, {1866, 300}},
        {"in the gap above the second", {2500, 50}, {left, right}, {2500, 200}},
        {"no screens", {7, 8}, {}, {7, 8}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlaceOnScreens(c.Stored, zone, c.Screens), c.Expected) << c.Name;
}

// A zone never placed shows at the right edge, clear of the centre where the capture and edit windows open.
TEST(DropZoneLogic, AFirstPlaceAtTheRightEdgeOfTheWorkArea) {
    const struct {
        QRect Work;
        QPoint Place;
    } cases[] = {{{0, 0, 1920, 1080}, {1920 - 54 - 24, 360}},
                 {{0, 28, 1280, 740}, {1280 - 54 - 24, 28 + 246}},
                 {{1920, 0, 1280, 1024}, {3200 - 54 - 24, 341}}};
    for (const auto& c : cases) {
        const QPoint place = FirstPlace(c.Work, {54, 54});
        EXPECT_EQ(place, c.Place);
        // The zone must fit inside the work area and must not cover its centre.
        EXPECT_TRUE(c.Work.contains(QRect(place, QSize(54, 54))));
        EXPECT_FALSE(QRect(place, QSize(54, 54)).contains(c.Work.center()));
    }
}

TEST(DropZoneLogic, DropsTakeLocalFilesWholeAndInOrder) {
    // "/tmp/" plus 295 characters makes a 300-character path, which has to pass through whole.
    const QString longPath = "/tmp/" + QString(295, 'x');
    const TDroppedFiles dropped = DroppedFiles(
        {QUrl::fromLocalFile("/home/u/b.png"), QUrl("https://ex.org/a.png"), QUrl::fromLocalFile(longPath),
         QUrl::fromLocalFile("/home/u/a\nb.png"), QUrl::fromLocalFile("/home/u/a.png")});
    // Local paths keep the order they were dropped in; the web URL is counted as ignored, while a
    // path holding a line break is refused and listed.
    EXPECT_EQ(dropped.Paths, QStringList({"/home/u/b.png", longPath, "/home/u/a.png"}));
    EXPECT_EQ(dropped.Paths[1].size(), 300);
    EXPECT_EQ(dropped.Refused, QStringList({"/home/u/a\nb.png"}));
    EXPECT_EQ(dropped.Ignored, 1);
    // A drag is acceptable if it carries at least one local file, even when mixed with web links.
    EXPECT_FALSE(OffersLocalFile({QUrl("https://ex.org/a.png"), QUrl("ftp://ex.org/b")}));
    EXPECT_TRUE(OffersLocalFile({QUrl("https://ex.org/a.png"), QUrl::fromLocalFile("/a")}));
}

// Taken together, the six cases show FirstRun following a missing file, and old settings being
// imported when the file is missing, not active, or the tutorial flag is set.
TEST(DropZoneLogic, FirstShowPlan) {
    struct TCase {
        bool Exists, Active, Tutorial, Import, FirstRun;
    };
    const TCase cases[] = {
        {true, true, true, true, false},   {true, true, false, false, false},
        {true, false, false, true, false}, {true, false, true, true, false},
        {false, false, false, true, true}, {false, true, true, true, true},
    };
    for (const TCase& c : cases) {
        const TFirstShowPlan plan = PlanFirstShow(c.Exists, c.Active, c.Tutorial);
        EXPECT_EQ(plan.ImportOldSettings, c.Import) << c.Exists << c.Active << c.Tutorial;
        EXPECT_EQ(plan.FirstRun, c.FirstRun) << c.Exists << c.Active << c.Tutorial;
    }
}

class DropZoneForm : public ::testing::Test {
protected:
    void SetUp() override {
        // Redirects the program's files to a temporary root so each test loads and saves a fresh
        // configuration.
        FRoot.applyToThisProcess();
        test::UseLanguage(1033);
        FConfig = MakeInterfaced<TPixhoardConfig>();
        FConfig->Load();
        // A stored place of (40, 50), which the form is expected to take as it is.
        FConfig->SetPosXDropBox(40);
        FConfig->SetPosYDropBox(50);
    }
    // FForm is a QPointer, so a form already deleted inside a test reads null here.
    void TearDown() override { delete FForm; }

    // Builds and shows a form whose hooks record each call, publish, notice and exit; ATrayHost
    // sets what the tray-host check reports.
    TDropZoneForm& Form(bool ATrayHost = true) {
        TDropZoneHooks hooks;
        hooks.Run = [this](TTrayCall ACall) { FCalls << ACall; };
        hooks.PublishFiles = [this](const QStringList& APaths) { FPublished << APaths; };
        hooks.Notice = [this](const QString& AText) { FNotices << AText; };
        hooks.Exit = [this] { ++FExits; };
        hooks.TrayHost = [ATrayHost] { return ATrayHost; };
        FForm = new TDropZoneForm(FConfig, std::move(hooks));
        FForm->ShowAsConfigured();
        return *FForm;
    }
    void Click(const QPoint& APoint, Qt::MouseButton AButton = Qt::LeftButton) {
        // Clicks at a point given in the form's own coordinates, where the close mark sits near
        // the top-right corner.
        QTest::mouseClick(FForm, AButton, {}, APoint);
    }

    test::TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> FConfig;
    QPointer<TDropZoneForm> FForm;
    QList<TTrayCall> FCalls;
    QList<QStringList> FPublished;
    QStringList FNotices;
    int FExits = 0;
};

TEST_F(DropZoneForm, IsASmallBorderlessToolAboveAllWindows) {
    TDropZoneForm& form = Form();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Pixhoard DropZone");
    EXPECT_EQ(form.size(), QSize(54, 54));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(form.pos(), QPoint(40, 50));
}

TEST_F(DropZoneForm, CloseMarkHidesWithoutSavingAndOtherClicksRunTheAction) {
    // Reads the configuration file straight from disk, or returns empty if it cannot be opened, to
    // show that the close mark writes nothing.
    const auto fileText = [this] {
        QFile file(FConfig->GetFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = fileText();
    // Each of the mark's four corners switches the zone off in memory and hides it; a new form is
    // built for every corner.
    for (const QPoint p : {QPoint(44, 3), QPoint(50, 9), QPoint(44, 9), QPoint(50, 3)}) {
        FConfig->SetShowDropBox(true);
        Form();
        Click(p);
        EXPECT_FALSE(FForm->isVisible()) << p.x() << "," << p.y();
        EXPECT_FALSE(FConfig->GetShowDropBox());
        delete FForm;
    }
    EXPECT_EQ(fileText(), before) << "the close mark saves nothing";
    EXPECT_TRUE(FCalls.isEmpty());

    FConfig->SetShowDropBox(true);
    FConfig->SetTrayAction(1);
    Form();
    // One pixel outside the mark on each side counts as an ordinary click and runs tray action 1.
    for (const QPoint p : {QPoint(43, 3), QPoint(51, 5), QPoint(44, 10)})
        Click(p);
    EXPECT_EQ(FCalls, QList<TTrayCall>(3, TTrayCall::tcScreen));
    EXPECT_TRUE(FForm->isVisible());
}

// Without a tray host the zone is the only way in: switched off by its mark or its hot key it stays, and
// says why; with a host nothing needs telling.
TEST_F(DropZoneForm, WithoutATrayHostASwitchedOffZoneStaysAndSaysWhy) {
    const QString why = LocalizedText(txtWithoutATrayIconTheDropZoneIs);
    const struct {
        const char* Name;
        bool TrayHost;
        std::function<void()> SwitchOff;
        bool Visible;
        QStringList Notices;
    } cases[] = {
        {"close mark, no host",
         false,
         [this] {
             Click({47, 6});
         },
         true,
         {why}},
        {"hot key, no host", false, [this] { FForm->ToggleByHotKey(); }, true, {why}},
        {"close mark, a host",
         true,
         [this] {
             Click({47, 6});
         },
         false,
         {}},
        {"hot key, a host", true, [this] { FForm->ToggleByHotKey(); }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FNotices.clear();
        FConfig->SetShowDropBox(true);
        Form(c.TrayHost);
        c.SwitchOff();
        EXPECT_FALSE(FConfig->GetShowDropBox());
        EXPECT_EQ(FForm->isVisible(), c.Visible);
        EXPECT_EQ(FNotices, c.Notices);
        // Switched on again: nothing to tell.
        FForm->ToggleByHotKey();
        EXPECT_TRUE(FForm->isVisible());
        EXPECT_EQ(FNotices, c.Notices);
        delete FForm;
    }
}

TEST_F(DropZoneForm, ClickActionsAndRightClick) {
    Form();
    // Eight left clicks happen, but tcNone from actions 6 and -1 produces no Run call, so six
    // calls are recorded from them.
    for (const int action : {0, 1, 2, 3, 4, 5, 6, -1}) {
        FConfig->SetTrayAction(action);
        Click({20, 30});
    }
    // A right click opens the menu whatever the action is; a middle click does nothing.
    Click({20, 30}, Qt::RightButton);
    Click({20, 30}, Qt::MiddleButton);
    EXPECT_EQ(FCalls, QList<TTrayCall>({TTrayCall::tcMenu, TTrayCall::tcScreen, TTrayCall::tcWindow,
                                        TTrayCall::tcFiles, TTrayCall::tcClipboard, TTrayCall::tcVideo,
                                        TTrayCall::tcMenu}));
}

TEST_F(DropZoneForm, DragMovesTheZoneWithoutAClick) {
    Form();
    const QPoint start = FForm->pos();
    QTest::mousePress(FForm, Qt::LeftButton, {}, {20, 20});
    // The move carries the left button as held; going from (20, 20) to (40, 35) moves the zone by
    // (20, 15), and releasing after a drag does not count as a click.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 35), FForm->mapToGlobal(QPointF(40, 35)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FForm, &move);
    QTest::mouseRelease(FForm, Qt::LeftButton, {}, {40, 35});
    EXPECT_EQ(FForm->pos(), start + QPoint(20, 15));
    EXPECT_TRUE(FCalls.isEmpty());
    // StorePosition reports whether it wrote anything: true after the move, false when nothing has
    // changed since.
    EXPECT_TRUE(FForm->StorePosition());
    EXPECT_EQ(FConfig->GetPosXDropBox(), start.x() + 20);
    EXPECT_FALSE(FForm->StorePosition()) << "an unchanged position is not stored again";
}

TEST_F(DropZoneForm, HiddenWhenSwitchedOffAndTheHotKeyTogglesIt) {
    FConfig->SetShowDropBox(false);
    Form();
    EXPECT_FALSE(FForm->isVisible());
    FForm->ToggleByHotKey();
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_TRUE(FConfig->GetShowDropBox());
    FForm->ToggleByHotKey();
    EXPECT_FALSE(FForm->isVisible());
}

// A switched-off zone stays visible only while there is no tray host, and hides or shows again as
// the host comes and goes.
TEST_F(DropZoneForm, ASwitchedOffZoneFollowsATrayHostThatComesOrGoesLater) {
    bool host = false;
    FConfig->SetShowDropBox(false);
    TDropZoneHooks hooks;
    hooks.TrayHost = [&host] { return host; };
    FForm = new TDropZoneForm(FConfig, std::move(hooks));
    FForm->ShowAsConfigured();
    EXPECT_TRUE(FForm->isVisible()) << "no tray yet: the zone is the way in";
    EXPECT_TRUE(FForm->WatchingTrayHost());
    // Each pair gives whether a host exists and whether the zone should then be visible: the host
    // appears (hidden), stays (hidden), goes (shown), returns (hidden).
    const std::pair<bool, bool> steps[] = {{true, false}, {true, false}, {false, true}, {true, false}};
    for (const auto& [present, visible] : steps) {
        host = present;
        FForm->CheckTrayHost();
        EXPECT_EQ(FForm->isVisible(), visible) << "tray host " << present;
    }
    // Switched on, the zone shows whatever the tray does, and nothing needs watching.
    FForm->ToggleByHotKey();
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_FALSE(FForm->WatchingTrayHost());
    host = false;
    FForm->CheckTrayHost();
    EXPECT_TRUE(FForm->isVisible());
}

// What the restart frees: the program's forms besides the drop zone; windows of others stay.
TEST_F(DropZoneForm, RestartFreesEverySecondaryFormAndKeepsTheDropZone) {
    // Counts the top-level menu forms, to show that the restart frees the menu built by
    // CreateForms.
    const auto menus = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += qobject_cast<TMenuForm*>(window) != nullptr;
        return count;
    };
    THandOverQueue handOvers;
    test::TQuietDesktop desktop;
    TAppForms forms(handOvers, desktop);
    TAppForms::TSetup setup;
    // The form set gets the test's configuration and a menu environment that does not watch
    // outside clicks.
    setup.Config = [this]() -> IConfigPtr { return FConfig; };
    forms.SetSetup(std::move(setup));
    forms.SetMenuEnvironment([this] {
        TMenuForm::TEnvironment env;
        env.Config = FConfig;
        env.WatchOutsideClicks = false;
        return env;
    });
    forms.CreateForms();
    ASSERT_TRUE(forms.DropZone());
    ASSERT_EQ(menus(), 1);

    // Three windows: a form that frees itself on close, a stack form whose memory belongs to this
    // test, and a plain widget that is not a program form.
    QPointer<TCustomPXHForm> selfFreeing = new TCustomPXHForm;
    selfFreeing->setAttribute(Qt::WA_DeleteOnClose);
    selfFreeing->show();
    TCustomPXHForm ownedElsewhere;
    ownedElsewhere.show();
    QWidget notAForm;
    notAForm.show();

    // The self-freeing form is deleted and the stack form is only hidden; the plain widget and the
    // drop zone stay shown.
    forms.FreeSecondaryForms();
    EXPECT_TRUE(selfFreeing.isNull());
    EXPECT_FALSE(ownedElsewhere.isVisible());
    EXPECT_TRUE(notAForm.isVisible());
    EXPECT_EQ(menus(), 0);
    ASSERT_TRUE(forms.DropZone());
    EXPECT_TRUE(forms.DropZone()->isVisible());
}

// Keeps the MIME data alive as long as the drag events that point to it; both copy and move are
// offered.
struct TDrag {
    QMimeData Mime;
    Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
};

// Uses a 300-character local path to show that a long path survives the drop whole.
TEST_F(DropZoneForm, DropPublishesLocalFilesAsACopy) {
    Form();
    TDrag drag;
    const QString longPath = "/tmp/" + QString(295, 'y');
    drag.Mime.setUrls(
        {QUrl::fromLocalFile("/home/u/a.png"), QUrl("http://ex.org/x.png"), QUrl::fromLocalFile(longPath)});
    QDragEnterEvent enter({20, 20}, drag.Offered, &drag.Mime, Qt::LeftButton, {});
    QApplication::sendEvent(FForm, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Although move is offered too, the zone accepts the drag only as a copy and changes its look
    // to the drop state.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(FForm->Look(), TDropZoneForm::TLook::lkDrop);
    QDropEvent drop({20, 20}, drag.Offered, &drag.Mime, Qt::LeftButton, {});
    QApplication::sendEvent(FForm, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // The two local files are published together, in a single list.
    EXPECT_EQ(FPublished, QList<QStringList>({{"/home/u/a.png", longPath}}));
    EXPECT_EQ(FNotices.size(), 1) << "the web link is refused with a notice";
}

TEST_F(DropZoneForm, TextDragIsRefusedAndALineBreakIsAnError) {
    Form();
    TDrag text;
    text.Mime.setText("just words");
    QDragEnterEvent enter({20, 20}, text.Offered, &text.Mime, Qt::LeftButton, {});
    QApplication::sendEvent(FForm, &enter);
    // Plain text offers no local file, so the enter event is not accepted and the zone shows its
    // refusal look.
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(FForm->Look(), TDropZoneForm::TLook::lkRefuse);

    TDrag broken;
    broken.Mime.setUrls({QUrl::fromLocalFile("/home/u/a\nb.png")});
    QDragEnterEvent brokenEnter({20, 20}, broken.Offered, &broken.Mime, Qt::LeftButton, {});
    QApplication::sendEvent(FForm, &brokenEnter);
    QDropEvent drop({20, 20}, broken.Offered, &broken.Mime, Qt::LeftButton, {});
    QApplication::sendEvent(FForm, &drop);
    // The only file has a line break, so nothing is published and one notice names the path.
    EXPECT_TRUE(FPublished.isEmpty());
    ASSERT_EQ(FNotices.size(), 1);
    EXPECT_TRUE(FNotices[0].contains("/home/u/a\nb.png"));
}

TEST_F(DropZoneForm, WindowManagerCloseRunsTheExitSequenceOnce) {
    Form();
    // A second close() must not start a second exit: the hook runs once, after the queued events
    // are processed.
    FForm->close();
    FForm->close();
    EXPECT_TRUE(FForm->isVisible()) << "only the exit sequence closes the main form";
    QApplication::processEvents();
    EXPECT_EQ(FExits, 1);
    // CloseForExit is the call that hides the form, and it does not run the exit hook again.
    FForm->CloseForExit();
    QApplication::processEvents();
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FExits, 1);
}

TEST_F(DropZoneForm, ProgressShowsOnlyDuringATransfer) {
    Form();
    auto* label = FForm->findChild<QLabel*>("lblProgress");
    ASSERT_NE(label, nullptr);
    // The label is hidden until SetProgress turns it on, and hidden again when SetProgress turns
    // it off.
    EXPECT_FALSE(label->isVisible());
    FForm->SetProgress(true, "42%");
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "42%");
    FForm->SetProgress(false, QString());
    EXPECT_FALSE(label->isVisible());
}

} // namespace
} // namespace pxh
