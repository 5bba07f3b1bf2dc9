// The settings window's model without a window: hot-key rules, defaults, Cancel, OK, checks, destinations.
#include "base/localizer.h"
#include "config_form_fixture.h"
#include "support/case_name.h"
#include "support/temp_root.h"
#include "ui/config_form_model.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace pxh::test {
namespace {

class ConfigFormModelTest : public ConfigFormFixture {
protected:
    // Each test starts with nothing taken and nothing held; a test sets Taken before building the
    // model when it needs the system to refuse values.
    TFakeHotKeys FKeys;
};

// One hot-key case: the editable key Id is offered Value while Taken holds values another program
// already owns, and Verdict is what TryHotKey must answer.
struct THotKeyRow {
    std::string Name;
    int Id;
    int Value;
    std::set<int> Taken;
    THotKeyVerdict Verdict;
};

// The editor shortcuts are refused for id 1 even with nothing taken, so the model refuses them
// itself. 3137 is refused as hvOwnKey because it is what SetDefaultHotKeys gives id 2 in
// DefaultKeysTest, so it clashes with another editable key's value. 0x274 is accepted when free
// and turns into hvHeldElsewhere once it is in Taken.
const THotKeyRow KHotKeyRows[] = {
    {"alt_enter_editor", 1, 269, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_enter_editor", 1, 525, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_s_editor", 1, 595, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_o_editor", 1, 591, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_p_editor", 1, 592, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_d_editor", 1, 580, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_c_editor", 1, 579, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_v_editor", 1, 598, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_z_editor", 1, 602, {}, THotKeyVerdict::hvEditorShortcut},
    {"ctrl_shift_z_editor", 1, 1626, {}, THotKeyVerdict::hvEditorShortcut},
    {"print_screen_alone", 6, 44, {}, THotKeyVerdict::hvAccepted},
    {"letter_alone", 1, 0x41, {}, THotKeyVerdict::hvNeedsModifier},
    {"arrow_with_ctrl", 1, 0x225, {}, THotKeyVerdict::hvNeedsModifier},
    {"ctrl_f5", 1, 0x274, {}, THotKeyVerdict::hvAccepted},
    {"another_keys_value", 1, 3137, {}, THotKeyVerdict::hvOwnKey},
    {"held_by_another_program", 1, 0x274, {0x274}, THotKeyVerdict::hvHeldElsewhere},
};

class HotKeyRuleTest : public ConfigFormModelTest, public ::testing::WithParamInterface<THotKeyRow> {};

// The key is released first, so a refused value must leave the id out of Held entirely, while an
// accepted one is registered again straight away.
TEST_P(HotKeyRuleTest, RefusedValuesAreNeitherHeldNorKept) {
    const THotKeyRow& row = GetParam();
    FKeys.Taken = row.Taken;
    TConfigFormModel model(FConfig, FKeys);
    // Read before the try, so both branches can compare with the value the draft had.
    const int before = model.Draft().HotKeys[row.Id];
    model.ReleaseHotKeys();
    const THotKeyVerdict verdict = model.TryHotKey(row.Id, row.Value);
    EXPECT_EQ(verdict, row.Verdict);
    if (verdict == THotKeyVerdict::hvAccepted) {
        EXPECT_EQ(model.Draft().HotKeys[row.Id], row.Value);
        // Working at once, before OK.
        EXPECT_EQ(FKeys.Held[row.Id], row.Value);
        EXPECT_TRUE(model.HotKeyMessage(verdict, row.Id, row.Value).isEmpty());
    } else {
        EXPECT_EQ(model.Draft().HotKeys[row.Id], before);
        EXPECT_EQ(FKeys.Held.count(row.Id), 0u);
        // Every refusal must come with a message to show, and an accepted value with none.
        EXPECT_FALSE(model.HotKeyMessage(verdict, row.Id, row.Value).isEmpty());
    }
    // Nothing reaches the configuration before OK.
    EXPECT_EQ(FConfig->GetHotKeyValue(row.Id), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HotKeyRuleTest, ::testing::ValuesIn(KHotKeyRows), CaseName());

TEST(HotKeyValueOfKey, KeysBecomeStoredValues) {
    // The four flags after the key are combined into the stored value; 0x274 for the first flag
    // with F5 is the same value the ctrl_f5 row accepts above.
    EXPECT_EQ(HotKeyValueOfKey(Qt::Key_A, true, false, false, false), 0x241);
    EXPECT_EQ(HotKeyValueOfKey(Qt::Key_A, false, true, true, true), 0xD41);
    // Shift + 1 arrives as "!" but is stored as the digit, as the keyboard's key is.
    EXPECT_EQ(HotKeyValueOfKey(Qt::Key_Exclam, false, false, true, false), 0x431);
    EXPECT_EQ(HotKeyValueOfKey(Qt::Key_F5, true, false, false, false), 0x274);
    EXPECT_EQ(HotKeyValueOfKey(Qt::Key_Print, false, false, false, false), 44);
    // A key that cannot become a hot key, such as an arrow or a bare modifier, gives no value
    // rather than a refused one.
    EXPECT_EQ(HotKeyValueOfKey(Qt::Key_Left, true, false, false, false), std::nullopt);
    EXPECT_EQ(HotKeyValueOfKey(Qt::Key_Control, true, false, false, false), std::nullopt);
}

// Taken lists the values the system refuses; Key1, Key6 and Key10 are what ids 1, 6 and 10 must
// end up with after the fallbacks.
struct TDefaultRow {
    std::string Name;
    std::set<int> Taken;
    int Key1, Key6, Key10;
};

// Fallbacks are tried in order: id 1 goes 2113, then 2135, then 704, then 3162; id 6 goes 44, then
// 305; id 10 goes 2382, then 334. A taken value never stops a later fallback from being tried.
const TDefaultRow KDefaultRows[] = {
    {"all_free", {}, 2113, 44, 2382},
    {"win_a_taken", {2113}, 2135, 44, 2382},
    {"win_a_and_win_w_taken", {2113, 2135}, 704, 44, 2382},
    {"all_three_taken", {2113, 2135, 704}, 3162, 44, 2382},
    {"print_screen_taken", {44}, 2113, 305, 2382},
    {"alt_win_n_taken", {2382}, 2113, 44, 334},
};

class DefaultKeysTest : public ConfigFormModelTest, public ::testing::WithParamInterface<TDefaultRow> {};

TEST_P(DefaultKeysTest, FallBacksReplaceRefusedKeys) {
    const TDefaultRow& row = GetParam();
    FKeys.Taken = row.Taken;
    TConfigFormModel model(FConfig, FKeys);
    // Every editable key is cleared first, so SetDefaultHotKeys starts from an empty draft rather
    // than from stored values.
    for (int id : CEditableHotKeys)
        model.ClearHotKey(id);
    model.SetDefaultHotKeys();
    const auto& keys = model.Draft().HotKeys;
    EXPECT_EQ(keys[1], row.Key1);
    EXPECT_EQ(keys[6], row.Key6);
    EXPECT_EQ(keys[10], row.Key10);
    // The other ids have a single default, and it does not change whichever values are taken.
    EXPECT_EQ(keys[2], 3137);
    EXPECT_EQ(keys[3], 3142);
    EXPECT_EQ(keys[4], 2392);
    EXPECT_EQ(keys[7], 2390);
    EXPECT_EQ(keys[8], 2383);
    EXPECT_EQ(keys[9], 2625);
    // Every key the system accepts is held again.
    for (int id : CEditableHotKeys) {
        // A value that is still taken, such as 44 when id 6 falls back to 305, is skipped; every
        // other resulting value must be held by its id.
        if (!row.Taken.count(keys[id])) {
            EXPECT_EQ(FKeys.Held[id], keys[id]) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultKeysTest, ::testing::ValuesIn(KDefaultRows), CaseName());

TEST_F(ConfigFormModelTest, CancelGivesBackTheKeysAndWritesNothing) {
    // The file is written first, so that a byte-for-byte comparison after Cancel shows nothing was
    // written.
    ASSERT_TRUE(FConfig->Save());
    const QByteArray stored = StoredFile();
    TConfigFormModel model(FConfig, FKeys);
    model.HoldHotKeys();
    model.ReleaseHotKeys();
    // Released before the try; otherwise id 1's own registration of 2113 would still be held under
    // that id.
    ASSERT_EQ(model.TryHotKey(1, 0x274), THotKeyVerdict::hvAccepted);
    model.ClearHotKey(3);
    model.Draft().PlaySounds = !model.Draft().PlaySounds;
    model.Draft().ProxyHost = QStringLiteral("proxy.example.org");
    model.Cancel();

    // Cancel registers the configured values again, including 3142 for id 3 even though the draft
    // had cleared it.
    EXPECT_EQ(FKeys.Held[1], 2113);
    EXPECT_EQ(FKeys.Held[3], 3142);
    EXPECT_EQ(FConfig->GetHotKeyValue(1), 2113);
    EXPECT_EQ(FConfig->GetProxyHost(), QString());
    EXPECT_EQ(StoredFile(), stored);
}

TEST_F(ConfigFormModelTest, OkWritesTheDraftAndSavesItForTheNextStart) {
    TConfigFormModel model(FConfig, FKeys);
    model.ReleaseHotKeys();
    // Two keys trade places: both must be held afterwards.
    model.ClearHotKey(2);
    ASSERT_EQ(model.TryHotKey(1, 3137), THotKeyVerdict::hvAccepted);
    ASSERT_EQ(model.TryHotKey(2, 2113), THotKeyVerdict::hvAccepted);
    model.Draft().PlaySounds = true;
    model.Draft().TrayAction = 4;
    model.Draft().ProxyActive = true;
    // The spaces around the host are trimmed on the way to the file, as the reread value shows.
    model.Draft().ProxyHost = QStringLiteral(" proxy.example.org ");
    model.Draft().ProxyPort = 3128;
    model.Draft().ProxyPassword = QStringLiteral("s3cret");
    ASSERT_EQ(model.Validate(), QString());
    const TConfigEffects effects = model.Apply();
    EXPECT_FALSE(effects.LanguageChanged);
    EXPECT_EQ(FKeys.Held[1], 3137);
    EXPECT_EQ(FKeys.Held[2], 2113);

    // A second configuration loaded from the file shows what the next start would see, not just
    // what is held in memory.
    auto reread = MakeInterfaced<TPixhoardConfig>();
    reread->Load();
    EXPECT_EQ(reread->GetHotKeyValue(1), 3137);
    EXPECT_EQ(reread->GetHotKeyValue(2), 2113);
    EXPECT_TRUE(reread->GetPlaySounds());
    EXPECT_EQ(reread->GetTrayAction(), 4);
    EXPECT_EQ(reread->GetProxyHost(), QStringLiteral("proxy.example.org"));
    EXPECT_EQ(reread->GetProxyPort(), 3128);
    EXPECT_EQ(reread->GetProxyPassword(), QStringLiteral("s3cret"));
    // Scrambled in the file, never in plain text.
    EXPECT_FALSE(StoredFile().contains("s3cret"));
}

TEST_F(ConfigFormModelTest, ValidateRefusesWhatCannotWork) {
    TConfigFormModel model(FConfig, FKeys);
    // A plain file used as a parent directory means that no folder can ever be made below it.
    const QString file = FRoot.path() + "/plain-file";
    QFile(file).open(QIODevice::WriteOnly);
    struct TCase {
        const char* Name;
        std::function<void(TConfigDraft&)> Change;
        bool Refused;
    };
    const TCase cases[] = {
        {"save folder is a file",
         [&](TConfigDraft& ADraft) {
             ADraft.SaveToDisc = true;
             ADraft.SaveFolder = file + "/shots";
         },
         true},
        {"save folder is made",
         [&](TConfigDraft& ADraft) {
             ADraft.SaveToDisc = true;
             ADraft.SaveFolder = FRoot.path() + "/new/shots";
         },
         false},
        {"temporary folder not writable",
         [](TConfigDraft& ADraft) { ADraft.PathTemp = QStringLiteral("/proc/pixhoard"); }, true},
        {"proxy without host",
         [](TConfigDraft& ADraft) {
             ADraft.ProxyActive = true;
             ADraft.ProxyPort = 8080;
         },
         true},
        {"proxy without port",
         [](TConfigDraft& ADraft) {
             ADraft.ProxyActive = true;
             ADraft.ProxyHost = QStringLiteral("proxy");
         },
         true},
        {"proxy off ignores its fields", [](TConfigDraft& ADraft) { ADraft.ProxyHost.clear(); }, false},
    };
    for (const TCase& c : cases) {
        // Load resets the draft before each case, so one case's changes cannot make a later one
        // pass or fail.
        model.Load();
        c.Change(model.Draft());
        // Validate is called a second time only to print its message when the expectation fails.
        EXPECT_EQ(!model.Validate().isEmpty(), c.Refused) << c.Name << " " << model.Validate().toStdString();
    }
    // Validate creates a missing save folder as it checks it, so the accepted case leaves the
    // directory behind.
    EXPECT_TRUE(QFileInfo(FRoot.path() + "/new/shots").isDir());
}

TEST_F(ConfigFormModelTest, DestinationsAddEditDeleteKeepTheChosenOne) {
    auto list = FConfig->ServerList();
    // Both destinations are marked as checked, so that a new one arriving unchecked shows that the
    // mark is not copied from its neighbours.
    const auto first = list->Add(ustFTP, "first", "https://a/", "a.example", "", "u", "p", true);
    const auto second = list->Add(ustFTP, "second", "https://b/", "b.example", "", "u", "p", true);
    first->SetChecked(true);
    second->SetChecked(true);
    FConfig->SetLastServer(second);
    ASSERT_EQ(FConfig->GetLastServer().get(), second.get());
    // The stored index of the chosen destination is kept so the shift caused by deleting an
    // earlier entry can be checked.
    const int before = FConfig->GetLastServerIndex();

    TConfigFormModel model(FConfig, FKeys);
    ASSERT_EQ(model.Servers().size(), 2u);
    // The first goes, a new one comes: the send panel still points at "second".
    model.DeleteServer(0);
    // AddServer returns the new entry's position in the list the model currently holds, after the
    // deletion.
    const int added = model.AddServer(QStringLiteral("third"));
    model.Servers()[added].Address = QStringLiteral("c.example:2121");
    model.Apply();
    EXPECT_EQ(list->FindByName("first"), nullptr);
    ASSERT_NE(list->FindByName("third"), nullptr);
    EXPECT_EQ(list->FindByName("third")->GetURL(), QStringLiteral("c.example:2121"));
    EXPECT_FALSE(list->FindByName("third")->GetChecked());
    EXPECT_EQ(FConfig->GetLastServer().get(), second.get());
    // Deleting the entry before it moves "second" down one place, so its index drops by one while
    // the pointer still matches.
    EXPECT_EQ(FConfig->GetLastServerIndex(), before - 1);

    // The chosen one deleted: back to the service.
    model.DeleteServer(0);
    model.Apply();
    EXPECT_EQ(list->FindByName("second"), nullptr);
    EXPECT_EQ(FConfig->GetLastServerIndex(), 0);
}

// The sound server answers late or not at all: the stored input must survive an OK that never showed it.
TEST_F(ConfigFormModelTest, TheStoredSoundInputSurvivesUntilTheUserPicksAnother) {
    const QString usb = QStringLiteral("alsa_input.usb-mic");
    const TAudioInputs inputs{QStringLiteral("alsa_input.builtin"),
                              {QStringLiteral("alsa_input.builtin"), usb}};
    // The stored input is the USB one, not the default builtin input, so falling back to the
    // default would show up as a change.
    FConfig->SetLastAudioInName(usb);
    {
        // No ShowAudioInputs call here, as when the sound server never answered; Apply must still
        // keep the stored name.
        TConfigFormModel model(FConfig, FKeys);
        model.Apply();
        EXPECT_EQ(FConfig->GetLastAudioInName(inputs), usb);
    }
    TConfigFormModel model(FConfig, FKeys);
    // Given the inputs, the model offers the stored choice rather than the list's default.
    EXPECT_EQ(model.ShowAudioInputs(inputs), usb);
    model.Apply();
    EXPECT_EQ(FConfig->GetLastAudioInName(inputs), usb);
    model.Draft().AudioInName = QStringLiteral("alsa_input.builtin");
    model.Apply();
    // This list has no default, so the builtin name can only come from what Apply stored.
    EXPECT_EQ(FConfig->GetLastAudioInName({QString(), {usb, QStringLiteral("alsa_input.builtin")}}),
              QStringLiteral("alsa_input.builtin"));
}

TEST_F(ConfigFormModelTest, SignOutEmptiesTheAccount) {
    FConfig->SetPXHUser(QStringLiteral("anna"));
    FConfig->SetPXHPassword(QStringLiteral("pw"));
    FConfig->SetPXHUserActive(true);
    FConfig->SetUploadFolders(QStringLiteral("a\rb"));
    FConfig->SetLastExpire(1);
    FConfig->SetShortLinks(true);
    TConfigFormModel model(FConfig, FKeys);
    // SignOut writes to the configuration at once; the checks below come before any Apply.
    model.SignOut();
    EXPECT_FALSE(FConfig->GetPXHUserActive());
    EXPECT_EQ(FConfig->GetPXHUser(), QString());
    EXPECT_EQ(FConfig->GetPXHPassword(), QString());
    EXPECT_EQ(FConfig->GetUploadFolders(), QString());
    // The expiry goes back to 3, not to the 1 set above.
    EXPECT_EQ(FConfig->GetLastExpire(), 3);
    EXPECT_FALSE(FConfig->GetShortLinks());
    // OK afterwards must not bring the old values back.
    model.Apply();
    EXPECT_EQ(FConfig->GetLastExpire(), 3);
    EXPECT_FALSE(FConfig->GetShortLinks());
}

} // namespace
} // namespace pxh::test

namespace pxh::test {
namespace {

// One row per change to the draft; Effects holds the flags Apply must report, and any flag left
// out is expected to be false.
struct TEffectRow {
    std::string Name;
    std::function<void(TConfigDraft&)> Change;
    TConfigEffects Effects;
};

// The designated initializers set only the flag each row expects, so every other field keeps its
// default of false.
const TEffectRow KEffectRows[] = {
    {"nothing", [](TConfigDraft&) {}, {}},
    {"start_at_log_on",
     [](TConfigDraft& ADraft) { ADraft.StartWithWindows = !ADraft.StartWithWindows; },
     {.AutorunChanged = true}},
    {"drop_zone",
     [](TConfigDraft& ADraft) { ADraft.ShowDropBox = !ADraft.ShowDropBox; },
     {.DropZoneChanged = true}},
    {"screen_resolution",
     [](TConfigDraft& ADraft) { ADraft.DPIAware = !ADraft.DPIAware; },
     {.RestartOffered = true}},
    {"language", [](TConfigDraft& ADraft) { ADraft.Language = 1036; }, {.LanguageChanged = true}},
};

class ApplyEffectsTest : public ConfigFormFixture, public ::testing::WithParamInterface<TEffectRow> {
protected:
    TFakeHotKeys FKeys;
};

// What OK changed outside the configuration is what the program then carries out: a missed one leaves the
// autostart entry, the drop zone or the texts as they were.
TEST_P(ApplyEffectsTest, OkReportsWhatItChangedOutsideTheConfiguration) {
    const TEffectRow& row = GetParam();
    TConfigFormModel model(FConfig, FKeys);
    row.Change(model.Draft());
    // Each row changes exactly one field, so any extra flag reported points at the wrong
    // comparison.
    const TConfigEffects effects = model.Apply();
    EXPECT_EQ(effects.AutorunChanged, row.Effects.AutorunChanged);
    EXPECT_EQ(effects.DropZoneChanged, row.Effects.DropZoneChanged);
    EXPECT_EQ(effects.RestartOffered, row.Effects.RestartOffered);
    EXPECT_EQ(effects.LanguageChanged, row.Effects.LanguageChanged);
    if (row.Effects.LanguageChanged) {
        // The new language must also reach the configuration, not only be reported.
        EXPECT_EQ(FConfig->GetLanguage(), 1036);
    }
    // A second OK with nothing new changes nothing more.
    const TConfigEffects again = model.Apply();
    EXPECT_FALSE(again.AutorunChanged || again.DropZoneChanged || again.RestartOffered ||
                 again.LanguageChanged);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyEffectsTest, ::testing::ValuesIn(KEffectRows), CaseName());

} // namespace
} // namespace pxh::test
