// The recording form offscreen: its rates and texts, the even area, where the bar goes, the elapsed time,
// the area following a drag, and a close that cancels the recording.
#include "form_gallery.h"
#include "model/pixhoard_config.h"
#include "support/case_name.h"
#include "support/temp_root.h"
#include "ui/record_video_form.h"
#include "ui/record_video_logic.h"
#include "video/record_operation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <X11/keysym.h>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace pxh {
namespace {

using test::CaseName;

// One case for EvenRecordSize: the size asked for, whether DPI scaling applies, and the zoom,
// which is used only when DpiScale is true.
struct TEvenRow {
    std::string Name;
    QSize Size;
    bool DpiScale;
    double Zoom;
};
// Worked case for "scaled 1_25": width 101 gives lround(101/1.25) = 81, which is odd, so it grows
// to 102 (lround 81.6 = 82). Height 75 gives exactly 60, already even, so it stays 75.
const TEvenRow KEvenRows[] = {
    {"odd sides grow by one", {101, 75}, false, 1},
    {"even sides stay", {100, 76}, false, 1},
    {"scaled 1_25", {101, 75}, true, 1.25},
    {"scaled 1_5", {333, 211}, true, 1.5},
    {"scaled 2", {101, 75}, true, 2},
};
class EvenRecordSizeCases : public testing::TestWithParam<TEvenRow> {};

// The smallest growth that makes each side even in the pixels the encoder sees.
TEST_P(EvenRecordSizeCases, GrowsEachSideToTheNextEvenSize) {
    // The checks hold for any row. The result is never smaller, each side is even once divided by
    // the zoom, and no size between the asked and the returned one would also be even, so the
    // growth is the smallest possible.
    const TEvenRow& row = GetParam();
    const QSize even = EvenRecordSize(row.Size, row.DpiScale, row.Zoom);
    // Without DPI scaling the row's Zoom is ignored and sides are checked as they are.
    const double zoom = row.DpiScale ? row.Zoom : 1;
    for (const auto& [asked, got] :
         {std::pair{row.Size.width(), even.width()}, {row.Size.height(), even.height()}}) {
        EXPECT_GE(got, asked);
        EXPECT_EQ(std::lround(got / zoom) % 2, 0) << got;
        for (int smaller = asked; smaller < got; ++smaller)
            EXPECT_NE(std::lround(smaller / zoom) % 2, 0) << smaller;
    }
    // Unscaled, the rule reduces to adding one to each odd side, e.g. 101x75 becomes 102x76.
    if (!row.DpiScale) {
        EXPECT_EQ(even,
                  QSize(row.Size.width() + row.Size.width() % 2, row.Size.height() + row.Size.height() % 2));
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, EvenRecordSizeCases, testing::ValuesIn(KEvenRows), CaseName());

// One case for PlaceRecordForm: an area in screen coordinates and the place the bar is expected to
// get.
struct TPlaceRow {
    std::string Name;
    QRect Area;
    TBarPlace Place;
};
// The work area the bar must fit in, shared by every row.
const QRect KWork(0, 0, 1920, 1040);
// The 67/68 boundary follows from the bar height 56, the 8-pixel gap and the 4-pixel frame margin.
// At top 68 the frame starts at 64 and the bar at 64 - 8 - 56 = 0, just inside the work area. At
// 67 it would start at -1, so it goes below. An area filling the work area leaves room neither
// above nor below.
const TPlaceRow KPlaceRows[] = {
    {"middle", {600, 400, 400, 300}, TBarPlace::bpAbove},
    {"top of the work area", {600, 0, 400, 300}, TBarPlace::bpBelow},
    {"just too high for the bar above", {600, 67, 400, 300}, TBarPlace::bpBelow},
    {"just high enough", {600, 68, 400, 300}, TBarPlace::bpAbove},
    {"filling the work area", KWork, TBarPlace::bpInside},
};
class RecordPlacementCases : public testing::TestWithParam<TPlaceRow> {};

TEST_P(RecordPlacementCases, TheBarGoesAboveElseBelowElseInside) {
    const TPlaceRow& row = GetParam();
    const QSize bar(361, 56);
    // The layout gives Window in screen coordinates and Frame and Bar relative to that window, so
    // each is translated by Window.topLeft() before it is compared with screen rectangles.
    const TRecordLayout layout = PlaceRecordForm(row.Area, bar, KWork);
    EXPECT_EQ(layout.Place, row.Place);
    // The frame lies 4 pixels outside the area, wherever the bar goes.
    EXPECT_EQ(layout.Frame.translated(layout.Window.topLeft()), row.Area.adjusted(-4, -4, 4, 4));
    EXPECT_TRUE(layout.Window.contains(layout.Bar.translated(layout.Window.topLeft())));
    const QRect barOnScreen = layout.Bar.translated(layout.Window.topLeft());
    const QRect frameOnScreen = layout.Frame.translated(layout.Window.topLeft());
    // Whatever the place, the bar keeps an 8-pixel gap from the frame edge it faces; inside, it
    // sits 8 below the frame's top.
    switch (row.Place) {
    case TBarPlace::bpAbove:
        EXPECT_EQ(barOnScreen.bottom() + 1 + 8, frameOnScreen.top());
        EXPECT_GE(barOnScreen.top(), KWork.top());
        break;
    case TBarPlace::bpBelow:
        EXPECT_EQ(frameOnScreen.bottom() + 1 + 8, barOnScreen.top());
        break;
    case TBarPlace::bpInside:
        EXPECT_EQ(barOnScreen.top(), frameOnScreen.top() + 8);
        break;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, RecordPlacementCases, testing::ValuesIn(KPlaceRows), CaseName());

// One case for HookEventFor: a raw input event and the message it should become, or nullopt when
// it is not recorded at all.
struct THookRow {
    std::string Name;
    TRawInput Input;
    std::optional<THookEvent> Expected;
};
// Buttons 1 to 3 map to messages while wheel steps and releases give none. Keys are mapped from
// their keysym, except that a keysym of another layout on key code 38 gives the same result as the
// Latin 'a'. An unrecognised keysym gives nothing.
const THookRow KHookRows[] = {
    {"left button", {TRawInputKind::rikButtonDown, 1, 0}, THookEvent{513, 1}},
    {"right button is X button 3", {TRawInputKind::rikButtonDown, 3, 0}, THookEvent{516, 2}},
    {"middle button is X button 2", {TRawInputKind::rikButtonDown, 2, 0}, THookEvent{519, 4}},
    {"wheel step", {TRawInputKind::rikButtonDown, 4, 0}, std::nullopt},
    {"button release", {TRawInputKind::rikButtonUp, 1, 0}, std::nullopt},
    {"right control", {TRawInputKind::rikKeyDown, 105, XK_Control_R}, THookEvent{256, 163}},
    {"AltGr", {TRawInputKind::rikKeyDown, 108, XK_ISO_Level3_Shift}, THookEvent{256, 165}},
    {"left Super", {TRawInputKind::rikKeyDown, 133, XK_Super_L}, THookEvent{256, 91}},
    {"keypad plus", {TRawInputKind::rikKeyDown, 86, XK_KP_Add}, THookEvent{256, 107}},
    {"F12 released", {TRawInputKind::rikKeyUp, 96, XK_F12}, THookEvent{257, 123}},
    {"a", {TRawInputKind::rikKeyDown, 38, XK_a}, THookEvent{256, 65}},
    {"Cyrillic letter on the A key", {TRawInputKind::rikKeyDown, 38, XK_Cyrillic_ef}, THookEvent{256, 65}},
    {"Print Screen", {TRawInputKind::rikKeyDown, 107, XK_Print}, THookEvent{256, 44}},
    {"unknown key", {TRawInputKind::rikKeyDown, 200, 0x1008FF2F}, std::nullopt},
};
class HookEventCases : public testing::TestWithParam<THookRow> {};

TEST_P(HookEventCases, RawInputBecomesTheRecordedMessage) {
    EXPECT_EQ(HookEventFor(GetParam().Input), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, HookEventCases, testing::ValuesIn(KHookRows), CaseName());

// One case for TTypingFilter: whether typing is hidden, a sequence of events, and the expected
// Pass result for each in order.
struct TTypingRow {
    std::string Name;
    bool Hide;
    std::vector<THookEvent> Events;
    std::vector<bool> Passed;
};
// The key-down and key-up message kinds that HookEventFor returns for keys in the table above.
constexpr std::uint32_t Down = 256, Up = 257;
// Holding Shift does not let letters through, but Ctrl does. A letter pressed under Ctrl keeps its
// release passing even after Ctrl goes up, while a later letter ('B') is held back again. Keys
// such as F12 and mouse events pass regardless.
const TTypingRow KTypingRows[] = {
    {"plain letters are left out with their releases",
     true,
     {{Down, 'P'}, {Up, 'P'}, {Down, '1'}, {Up, '1'}},
     {false, false, false, false}},
    {"shift does not let capitals through",
     true,
     {{Down, 160}, {Down, 'A'}, {Up, 'A'}, {Up, 160}},
     {true, false, false, true}},
    {"ctrl lets the shortcut through",
     true,
     {{Down, 162}, {Down, 'A'}, {Up, 'A'}, {Up, 162}, {Down, 'B'}},
     {true, true, true, true, false}},
    {"a letter held over ctrl's release keeps its pair",
     true,
     {{Down, 163}, {Down, 'C'}, {Up, 163}, {Up, 'C'}},
     {true, true, true, true}},
    {"keys that are not typing always pass",
     true,
     {{Down, 123}, {Up, 123}, {Down, 13}, {513, 1}},
     {true, true, true, true}},
    {"switched off, all typing passes", false, {{Down, 'P'}, {Up, 'P'}, {Down, 0x20}}, {true, true, true}},
};
class TypingFilterCases : public testing::TestWithParam<TTypingRow> {};

TEST_P(TypingFilterCases, TypingStaysOutUnlessAShortcutModifierIsHeld) {
    // A fresh filter per case, because Pass keeps state across calls: the modifiers held and the
    // letters let through.
    TTypingFilter filter;
    filter.HideTyping = GetParam().Hide;
    std::vector<bool> passed;
    for (const THookEvent& event : GetParam().Events)
        passed.push_back(filter.Pass(event));
    EXPECT_EQ(passed, GetParam().Passed);
}
INSTANTIATE_TEST_SUITE_P(Cases, TypingFilterCases, testing::ValuesIn(KTypingRows), CaseName());

// Opens the real form offscreen. The form writes to the config and sends its recording operation
// through the environment, whose callbacks this fixture captures.
class RecordVideoForm : public testing::Test {
protected:
    void SetUp() override {
        // Applied before the config is made and loaded below.
        FRoot.applyToThisProcess();
        // Fixes the interface language so label texts and the outside-screen message compare as
        // written.
        test::UseLanguage(1033);
        FConfig = MakeInterfaced<TPixhoardConfig>();
        FConfig->Load();
    }
    void TearDown() override {
        // The QPointer is null if the form has already freed itself, and deleting null does
        // nothing. The form goes before the operations it sent are released.
        delete FForm.data();
        FSent.clear();
    }
    // SetRect runs after construction and is where an odd area is made even, as the first form
    // test shows.
    TRecordVideoForm& Open(const QRect& ARect) {
        TRecordVideoForm::TEnvironment env;
        env.Config = FConfig;
        // Held, never run: the form's side of the recording is what these tests look at.
        env.SendRecord = [this](std::unique_ptr<TOperation> AOperation) {
            FSent.push_back(std::move(AOperation));
        };
        env.ShowMessage = [this](const QString& AText) { FMessages << AText; };
        FForm = new TRecordVideoForm(std::move(env));
        FForm->SetRect(ARect);
        return *FForm;
    }
    TRecordVideoOperation* Recording() const {
        // Null both when nothing was sent and when the first operation sent is not a recording.
        return FSent.empty() ? nullptr : dynamic_cast<TRecordVideoOperation*>(FSent.front().get());
    }
    // Looks the label up by its object name.
    QString LabelText(const char* AName) const { return FForm->findChild<QLabel*>(AName)->text(); }

    test::TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> FConfig;
    // Becomes null on its own when the form is deleted, by the fixture or by the form's own
    // deferred delete.
    QPointer<TRecordVideoForm> FForm;
    // Owns every operation the form sent, so they outlive the form and can be inspected after it
    // closes.
    std::vector<std::unique_ptr<TOperation>> FSent;
    QStringList FMessages;
};

TEST_F(RecordVideoForm, AnOddAreaBecomesEvenAndTheEstimateIsTheRawData) {
    Open(QRect(10, 20, 101, 75));
    EXPECT_EQ(FForm->Rect(), QRect(10, 20, 102, 76));
    EXPECT_EQ(LabelText("lblSize"), "102x76");
    // 10 frames a second of (54 + 4·102·76) bytes, a minute long: about 17.7 MiB.
    EXPECT_TRUE(LabelText("lblSizePerMin").endsWith("/min")) << LabelText("lblSizePerMin").toStdString();
    // One frame is 54 + 4·102·76 = 31062 bytes, times 10 frames a second for 60 seconds.
    EXPECT_EQ(RawBytesPerMinute(QSize(102, 76), 10), (54 + 4 * 102 * 76) * 10 * 60);
}

TEST_F(RecordVideoForm, EachSliderStopShowsItsRateAndMarksItsLabel) {
    // Slider positions 5, 10, 15 and 20 give 1, 5, 10 and 25 frames a second, and only scale label
    // i, whose position is 5 + 5i, is marked.
    const struct {
        int Position, Rate;
        const char* Text;
    } stops[] = {{5, 1, "1 fps"}, {10, 5, "5 fps"}, {15, 10, "10 fps"}, {20, 25, "~25 fps"}};
    Open(QRect(0, 0, 200, 100));
    for (const auto& stop : stops) {
        FForm->SetSliderPosition(stop.Position);
        EXPECT_EQ(FForm->FrameRate(), stop.Rate);
        EXPECT_EQ(LabelText("lblFPS"), stop.Text);
        for (int i = 0; i < 4; ++i) {
            const bool marked = FForm->findChild<QLabel*>(QStringLiteral("lblScale%1").arg(i))
                                    ->styleSheet()
                                    .contains("#333333");
            EXPECT_EQ(marked, 5 + 5 * i == stop.Position) << stop.Position << " label " << i;
        }
    }
}

// A stored rate off the slider's grid (a hand-edited or older file) would leave the rate at 0.
TEST_F(RecordVideoForm, AStoredRateOffTheGridNeverGivesARateOfZero) {
    // Each stored value gets its own form, deleted before the next one opens.
    for (const float stored : {7.3f, 0.f, 99.f, -4.f, std::numeric_limits<float>::quiet_NaN()}) {
        FConfig->SetLastFPS(stored);
        Open(QRect(0, 0, 200, 100));
        EXPECT_GT(FForm->FrameRate(), 0) << stored;
        delete FForm.data();
    }
    // The operation itself refuses a rate of zero by throwing.
    TRecordSettings settings;
    settings.Rect = QRect(0, 0, 10, 10);
    settings.TempFolder = FRoot.path();
    settings.FPS = 0;
    EXPECT_ANY_THROW(TRecordVideoOperation{settings});
}

// In this test each Tick adds half a second while recording and nothing while paused: 60 ticks
// show 00:30, the 30 paused ticks leave it there, and 62 more make 122 ticks, or 01:01.
TEST_F(RecordVideoForm, TheTimeShowsRecordedSecondsOnlyAndStartingStoresTheRate) {
    FConfig->SetLastFPS(10);
    Open(QRect(0, 0, 200, 100)).RecordOrPause();
    ASSERT_TRUE(Recording());
    EXPECT_EQ(Recording()->Rect(), QRect(0, 0, 200, 100));
    EXPECT_EQ(FConfig->GetLastFPS(), 10);
    EXPECT_EQ(LabelText("lblTime"), "00:00");
    for (int i = 0; i < 60; ++i)
        FForm->Tick();
    FForm->RecordOrPause();
    EXPECT_TRUE(FForm->Paused());
    EXPECT_TRUE(Recording()->Paused());
    for (int i = 0; i < 30; ++i)
        FForm->Tick();
    EXPECT_EQ(LabelText("lblTime"), "00:30");
    FForm->RecordOrPause();
    EXPECT_FALSE(Recording()->Paused());
    for (int i = 0; i < 62; ++i)
        FForm->Tick();
    EXPECT_EQ(LabelText("lblTime"), "01:01");
}

// A move changes both the form's area and the running recording's area. A move that would leave
// the desktop is refused and changes neither.
TEST_F(RecordVideoForm, ADragMovesTheRecordedAreaAndStopsAtTheDesktopEdge) {
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QRect area(desktop.center(), QSize(100, 60));
    Open(area).RecordOrPause();
    FForm->show();
    ASSERT_TRUE(Recording());
    EXPECT_TRUE(FForm->CanMove(QPoint(-30, 20)));
    EXPECT_EQ(FForm->Rect(), area.translated(-30, 20));
    EXPECT_EQ(Recording()->Rect(), area.translated(-30, 20));
    EXPECT_FALSE(FForm->CanMove(QPoint(desktop.width(), 0)));
    EXPECT_EQ(FForm->Rect(), area.translated(-30, 20));
    EXPECT_EQ(Recording()->Rect(), area.translated(-30, 20));
}

// An area starting 50 pixels right of the desktop: no operation is sent and the user gets one
// message.
TEST_F(RecordVideoForm, AnAreaOutsideEveryScreenIsNotRecordedAndTheUserIsTold) {
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    Open(QRect(desktop.right() + 50, 0, 100, 100)).RecordOrPause();
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(FForm->Recording());
    EXPECT_EQ(FMessages, QStringList{"The area lies outside every screen."});
}

// Closing marks the sent recording cancelled without any message. FSent still owns the operation,
// so it can be checked after the form is gone.
TEST_F(RecordVideoForm, ClosingDuringARecordingCancelsIt) {
    Open(QRect(0, 0, 200, 100)).RecordOrPause();
    ASSERT_TRUE(Recording());
    FForm->close();
    // The form frees itself on close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FForm.isNull());
    EXPECT_TRUE(Recording()->WasCancelled());
    EXPECT_TRUE(FMessages.isEmpty());
}

} // namespace
} // namespace pxh
