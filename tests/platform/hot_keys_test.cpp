// The hot-key registration rules over a grab back end whose taken keys each case chooses.
#include "base/localizer.h"
#include "base/system_utils.h"
#include "model/desktop_actions.h"
#include "platform/hot_keys.h"
#include "support/temp_root.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace pxh;
using namespace pxh::test;

namespace {

// Holds every combination asked for unless it is "taken"; remembers the order of the attempts.
class TFakeGrabber : public IHotKeyGrabber {
public:
    // Taken holds values another program has grabbed, Held maps each id to the value it currently
    // holds, and Attempts records every grab in call order.
    std::set<int> Taken;
    std::map<int, int> Held;
    std::vector<std::pair<int, int>> Attempts;

    // Grab first releases this id's own earlier grab, so re-grabbing replaces it. It then fails on
    // a taken value or on a value another id holds.
    bool Grab(int AId, int AValue) override {
        Attempts.emplace_back(AId, AValue);
        Ungrab(AId);
        if (Taken.count(AValue))
            return false;
        for (const auto& [id, value] : Held)
            if (value == AValue)
                return false;
        Held[AId] = AValue;
        return true;
    }
    void Ungrab(int AId) override { Held.erase(AId); }
};

class HotKeyRules : public ::testing::Test {
protected:
    void SetUp() override {
        FRoot.applyToThisProcess();
        // English (0x0409) from the project's language files, so the dialog text compared below is
        // English.
        auto localizer = std::make_shared<TLocalizer>(QStringList{SourceDir() + "/resources/Lngs"});
        localizer->SetLocaleID(0x0409);
        SetGlobalLocalizer(localizer);
        FConfig = MakeInterfaced<TPixhoardConfig>();
        FConfig->Load();
        // The hot keys get the grabber by reference, a getter for the configuration, and a sink
        // that collects each dialog text in FDialogs.
        FHotKeys = std::make_unique<TPXHHotKeys>(
            FGrabber, [this]() -> IConfigPtr { return FConfig; },
            [this](const QString& AText) { FDialogs.push_back(AText); });
    }
    // Detaches the localizer so that it does not outlive the fixture's test.
    void TearDown() override { SetGlobalLocalizer(nullptr); }
    int Value(int AId) const { return FConfig->GetHotKeyValue(AId); }

    TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> FConfig;
    TFakeGrabber FGrabber;
    std::vector<QString> FDialogs;
    std::unique_ptr<TPXHHotKeys> FHotKeys;
};

} // namespace

// Each case gives the configured value and then its replacements in order, e.g. for id 1: 2113,
// 0x0857, 0x02C0, 0x0C5A. The first free value is stored. When all are taken the result is false
// and 0 is stored. Id 2 has no replacements, so only 3137 is tried.
TEST_F(HotKeyRules, TakenKeysFallBackInOrderAndAreClearedWhenNothingIsLeft) {
    const struct {
        const char* name;
        int id;
        std::set<int> taken;
        bool result;
        int stored;
        std::vector<int> tried;
    } cases[] = {
        {"free key", 1, {}, true, 2113, {2113}},
        {"Win+A taken", 1, {2113}, true, 0x0857, {2113, 0x0857}},
        {"Win+A and Win+W taken", 1, {2113, 0x0857}, true, 0x02C0, {2113, 0x0857, 0x02C0}},
        {"three taken", 1, {2113, 0x0857, 0x02C0}, true, 0x0C5A, {2113, 0x0857, 0x02C0, 0x0C5A}},
        {"all taken", 1, {2113, 0x0857, 0x02C0, 0x0C5A}, false, 0, {2113, 0x0857, 0x02C0, 0x0C5A}},
        {"PrtScr taken", 6, {44}, true, 0x0131, {44, 0x0131}},
        {"PrtScr and Alt+1 taken", 6, {44, 0x0131}, false, 0, {44, 0x0131}},
        {"Alt+Win+N taken", 10, {2382}, true, 0x014E, {2382, 0x014E}},
        {"a key without replacements", 2, {3137}, false, 0, {3137}},
    };
    // Each case restores the four configured values. Assigning {} empties FGrabber in place, so
    // FHotKeys, which holds it by reference, sees the reset grabber.
    for (const auto& c : cases) {
        FConfig->SetHotKeyValue(1, 2113);
        FConfig->SetHotKeyValue(2, 3137);
        FConfig->SetHotKeyValue(6, 44);
        FConfig->SetHotKeyValue(10, 2382);
        FGrabber = {};
        FGrabber.Taken = c.taken;
        // The switches are dialog false, alternatives true, clear true, in the order the next test
        // names them.
        EXPECT_EQ(FHotKeys->RegisterHotKeyById(c.id, false, true, true), c.result) << c.name;
        EXPECT_EQ(Value(c.id), c.stored) << c.name;
        std::vector<int> tried;
        for (const auto& [id, value] : FGrabber.Attempts) {
            EXPECT_EQ(id, c.id) << c.name;
            tried.push_back(value);
        }
        EXPECT_EQ(tried, c.tried) << c.name;
        // Only a successful registration leaves a held grab for the id.
        EXPECT_EQ(FGrabber.Held.count(c.id), c.result ? 1u : 0u) << c.name;
    }
}

// All four candidates for id 1 are taken, so every case fails; only what is stored and how many
// dialogs appear differ.
TEST_F(HotKeyRules, SwitchesDecideBetweenKeepingClearingAndReporting) {
    const struct {
        const char* name;
        bool dialog, alternatives, clear;
        int stored;
        std::size_t dialogs;
    } cases[] = {
        // Without replacements and without clearing the configured value stays for a later try.
        {"keep", false, false, false, 2113, 0},
        {"clear", false, false, true, 0, 0},
        {"dialog for each failed try", true, true, true, 0, 4},
        {"dialog, last replacement kept", true, true, false, 0x0C5A, 4},
    };
    for (const auto& c : cases) {
        FConfig->SetHotKeyValue(1, 2113);
        FGrabber = {};
        FGrabber.Taken = {2113, 0x0857, 0x02C0, 0x0C5A};
        FDialogs.clear();
        EXPECT_FALSE(FHotKeys->RegisterHotKeyById(1, c.dialog, c.alternatives, c.clear)) << c.name;
        EXPECT_EQ(Value(1), c.stored) << c.name;
        EXPECT_EQ(FDialogs.size(), c.dialogs) << c.name;
    }
    // The first dialog names the configured key, not a replacement.
    EXPECT_EQ(FDialogs.front(), "Unable to register \"Win + A\" as hot-key");
}

// Ids 1 to 10 are registered except 5. Ids 8 (0) and 9 (-1) are skipped without a grab, as their
// attempts list shows.
TEST_F(HotKeyRules, RegistersEveryKeyButFiveAndSkipsEmptyOnes) {
    FConfig->SetHotKeyValue(5, 2113 + 1); // stored by an old version; never registered
    FConfig->SetHotKeyValue(8, 0);
    FConfig->SetHotKeyValue(9, -1);
    EXPECT_TRUE(FHotKeys->RegisterHotKeys(true, true)); // the result is that of key 10
    std::vector<int> ids;
    for (const auto& [id, value] : FGrabber.Attempts)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 6, 7, 10}));
    EXPECT_EQ(Value(8), 0);
    EXPECT_EQ(Value(9), -1); // an empty key is left alone, not "cleared"

    // Unregistering releases every grab the registration made.
    FHotKeys->UnregisterHotKeys();
    EXPECT_TRUE(FGrabber.Held.empty());
}

// With alternatives off, key 2's 2113 collides with the grab key 1 already holds. Key 2 fails and
// is cleared, while key 1 keeps its value.
TEST_F(HotKeyRules, OneCombinationOnTwoKeysGoesToTheFirstOnly) {
    FConfig->SetHotKeyValue(2, 2113);
    EXPECT_TRUE(FHotKeys->RegisterHotKeyById(1, false, false, true));
    EXPECT_FALSE(FHotKeys->RegisterHotKeyById(2, false, false, true));
    EXPECT_EQ(Value(1), 2113);
    EXPECT_EQ(Value(2), 0);
}

// A getter returning a null configuration makes registration answer false before any grab.
TEST_F(HotKeyRules, WithoutAConfigurationNothingIsGrabbed) {
    TPXHHotKeys hotKeys(FGrabber, [] { return IConfigPtr(); });
    EXPECT_FALSE(hotKeys.RegisterHotKeys(true, true));
    EXPECT_TRUE(FGrabber.Attempts.empty());
}

// Hot-key ids 0 to 10 map to actions, except 5. Tray values 0 to 5 map to actions. Any other
// value, including -1, maps to none.
TEST(DesktopActions, HotKeysAndTrayClicksMapToTheirActions) {
    using A = TDesktopAction;
    const std::pair<int, std::optional<A>> hotKeys[] = {
        {0, A::daShowTutorial},
        {1, A::daPublishScreen},
        {2, A::daPublishClipboard},
        {3, A::daPublishFiles},
        {4, A::daToggleDropZone},
        {5, std::nullopt},
        {6, A::daPublishScreenImmediately},
        {7, A::daPublishVideo},
        {8, A::daPublishImageFile},
        {9, A::daPublishClipboardImmediately},
        {10, A::daPublishEmptyScreen},
        {11, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [id, action] : hotKeys)
        EXPECT_EQ(HotKeyAction(id), action) << "hot key " << id;
    const std::pair<int, std::optional<A>> tray[] = {
        {0, A::daShowMenu},         {1, A::daPublishScreen}, {2, A::daPublishWindow}, {3, A::daPublishFiles},
        {4, A::daPublishClipboard}, {5, A::daPublishVideo},  {6, std::nullopt},       {-1, std::nullopt},
    };
    for (const auto& [value, action] : tray)
        EXPECT_EQ(TrayClickAction(value), action) << "tray action " << value;
}

// A key another program holds gives way to its replacement, and the user is told which key works now.
TEST_F(HotKeyRules, TheStartNoticeNamesTheKeysAsRegisteredAndEachReplacement) {
    FConfig->SetHotKeyValue(6, 44);
    FGrabber.Taken = {44};
    FHotKeys->RegisterHotKeys(true, true);
    // A fallback records the id, the configured value and the value used instead.
    ASSERT_EQ(FHotKeys->FallBacks(), (std::vector<THotKeyFallBack>{{6, 44, 0x0131}}));
    // The third argument says whether video recording works: with false, the video key is left
    // out, as checked below.
    const QString notice = StartNoticeText(*FConfig, FHotKeys->FallBacks(), false);
    const QString prtScr = HotKeyToText(44), alt1 = HotKeyToText(0x0131);
    EXPECT_TRUE(notice.contains(HotKeyToText(FConfig->GetHotKey1Value()))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(alt1 + " — capture an area and upload it at once")) << notice.toStdString();
    EXPECT_TRUE(notice.contains(prtScr + " is held by another program: " + alt1 + " is used instead"))
        << notice.toStdString();
    // Nothing taken: no replacement line.
    TFakeGrabber free;
    // A second registration over a grabber with nothing taken, and with no dialog sink.
    TPXHHotKeys again(free, [this]() -> IConfigPtr { return FConfig; });
    FConfig->SetHotKeyValue(6, 44);
    again.RegisterHotKeys(true, true);
    EXPECT_TRUE(again.FallBacks().empty());
    EXPECT_FALSE(StartNoticeText(*FConfig, again.FallBacks(), false).contains("another program"));
    // The video key is named only where recording works: a key that only says "not available" is not offered.
    EXPECT_FALSE(notice.contains("record video")) << notice.toStdString();
    const QString video = HotKeyToText(FConfig->GetHotKey7Value());
    // With recording available and no fallbacks, the notice names the video key and its action.
    EXPECT_TRUE(StartNoticeText(*FConfig, {}, true).contains(video + " — record video"));
}
