// The configuration: every setting through save and load, first start, damaged files, migrations, accessors.
#include "base/localizer.h"
#include "config_fixture.h"
#include "model/password_scrambler.h"
#include "server_compare.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <chrono>

namespace pxh::test {
namespace {

// The language files a localizer finds: those shipped with the program, or English alone.
enum class TLanguageFiles { lfShipped, lfEnglishOnly };

// Installs a localizer with those files for its lifetime, as start-up does before the configuration.
class TInstalledLocalizer {
public:
    // For lfEnglishOnly the shipped English.lng is copied alone into a folder under the temporary
    // root, so the localizer sees exactly one language; for lfShipped it reads the source tree's
    // folder as it is.
    TInstalledLocalizer(TLanguageFiles AFiles, const TempRoot& ARoot) {
        QString folder = SourceDir() + "/resources/Lngs";
        if (AFiles == TLanguageFiles::lfEnglishOnly) {
            const QString only = ARoot.bin() + "/EnglishOnly";
            QDir().mkpath(only);
            QFile::copy(folder + "/English.lng", only + "/English.lng");
            folder = only;
        }
        // The localizer is global, so every configuration loaded while this object lives checks
        // its language against these files.
        SetGlobalLocalizer(std::make_shared<TLocalizer>(QStringList{folder}));
    }
    // Clearing it on destruction leaves later tests with no localizer at all, which the language
    // check in AccessorsWithRulesOfTheirOwn depends on.
    ~TInstalledLocalizer() { SetGlobalLocalizer(nullptr); }
};

// A value of the setting's kind that differs from its default, with text that is hard to store.
TPersistValue ChangedValue(const TPersistProperty& AProp, const TPersistValue& ADefault) {
    // A language is kept only with its file (the test installs the shipped ones).
    if (AProp.Name == "Language")
        return std::int32_t{1049};
    // The stored update time keeps minutes only (see AccessorsWithRulesOfTheirOwn), so a text
    // already in that form reads back unchanged.
    if (AProp.Name == "LastCheckUpdateStr")
        return QStringLiteral("2030-01-02 03:04");
    // Tool states are "tool=width|colour" entries joined by "~", the form ToolStates parses.
    if (AProp.Name == "LastToolStatesStr")
        return QStringLiteral("3=2|-16777216~5=1|255");
    // Each kind gets a value that cannot equal its default: an int32 default of 500 becomes 507,
    // an int64 is 2^40 (1099511627776, past 32 bits), a flag is flipped, a float gains 2.5, and a
    // string mixes XML specials, accented, CJK and four-byte characters, CRLF and a tab, ending in
    // the setting's name so no two strings match.
    switch (AProp.Kind) {
    case TPersistKind::pkInt32:
        return std::get<std::int32_t>(ADefault) + 7;
    case TPersistKind::pkInt64:
        return std::int64_t(1) << 40;
    case TPersistKind::pkBoolean:
        return !std::get<bool>(ADefault);
    case TPersistKind::pkFloat:
        return std::get<double>(ADefault) + 2.5;
    case TPersistKind::pkDateTime:
        return QDateTime(QDate(2031, 4, 5), QTime(6, 7, 8));
    case TPersistKind::pkString:
        return QStringLiteral("<&>\"' \u00e9 \u96ea \U0001F600\r\nline2\t%1").arg(AProp.Name);
    default:
        // A kind added later fails here instead of being skipped; the default then returned also
        // fails the EXPECT_NE in the caller.
        ADD_FAILURE() << "no changed value for " << AProp.Name.toStdString();
        return ADefault;
    }
}

// Only writable, non-object settings are compared after a reload; ReadVersion is left out, and
// first start expects it to be 7.
bool IsRoundTripped(const TPersistProperty& AProp) {
    return AProp.Writable() && AProp.Kind != TPersistKind::pkObject && AProp.Name != "ReadVersion";
}

// The scrambled forms are produced from the plain passwords, which the test sets through the interface.
bool IsSetDirectly(const TPersistProperty& AProp) {
    // The Crypted settings are still compared after the reload, but their values come from the
    // password setters, not from ChangedValue.
    return IsRoundTripped(AProp) && !AProp.Name.endsWith("Crypted");
}

// Every directly settable setting is changed, then saved and reloaded; each is checked three ways:
// it differs from its default, it reads back equal, and the file holds its ValueToText text at its
// own section and XML name.
TEST_F(ConfigTest, EverySettingChangedSurvivesSaveAndLoadInItsPlace) {
    TInstalledLocalizer localizer(TLanguageFiles::lfShipped, FRoot);
    auto config = LoadedConfig();
    {
        // The batch of generic property writes runs under the object's lock, which is released
        // when the block ends, before the accessor calls below.
        TLockGuard guard(*config);
        for (const TPersistProperty& prop : Settings())
            if (IsSetDirectly(prop))
                prop.Set(*config, ChangedValue(prop, DefaultOf(prop)));
    }
    // The plain passwords change the scrambled Crypted settings, so those settings also differ
    // from their defaults.
    config->SetPXHPassword(QStringLiteral("account-pw \u00e9"));
    config->SetProxyPassword(QStringLiteral("proxy-pw"));
    // Two servers of different kinds, the first with a password, so the saved server list holds
    // more than one kind and a secret to look for.
    config->ServerList()->Add(ustFTP, "My FTP", "https://files.example/", "ftp.example", "/up/", "ftpuser",
                              "ftp-secret", true);
    config->ServerList()->Add(ustHTTP, "Mirror", "https://", "mirror.example/upload/", "", "", "", false);
    config->ServerList()->Item(0)->SetChecked(true);
    // Save failing would make every comparison below meaningless, hence the fatal assertion.
    ASSERT_TRUE(config->Save());

    const QByteArray bytes = ReadWholeFile(config->GetFileName());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size(), TPersistObject::ParseFlags));
    auto loaded = LoadedConfig();
    int compared = 0;
    for (const TPersistProperty& prop : Settings()) {
        if (!IsRoundTripped(prop))
            continue;
        SCOPED_TRACE(prop.Name.toStdString());
        const TPersistValue saved = prop.Get(*config);
        // A setter that clamps or ignores the changed value shows up here as a value equal to the
        // default.
        EXPECT_NE(saved, DefaultOf(prop));
        EXPECT_EQ(prop.Get(*loaded), saved);
        EXPECT_EQ(StoredText(doc, prop), TPersistObject::ValueToText(prop, saved));
        ++compared;
    }
    // The lower bound keeps a shrunken settings table or an over-eager filter from passing by
    // comparing almost nothing.
    EXPECT_GT(compared, 70);

    EXPECT_TRUE(loaded->GetPXHUserActive());
    EXPECT_EQ(loaded->GetPXHUser(), config->GetPXHUser());
    EXPECT_EQ(loaded->GetPXHPassword(), config->GetPXHPassword());
    EXPECT_EQ(loaded->GetProxyPassword(), config->GetProxyPassword());
    // The expiry is the pkDateTime value from ChangedValue, checked again through its own getter
    // after the reload.
    EXPECT_EQ(loaded->GetUploadYandexTokenExpire(), QDateTime(QDate(2031, 4, 5), QTime(6, 7, 8)));
    // The update time is read back as a date-time parsed from the stored text, not just as the
    // text.
    EXPECT_EQ(loaded->GetLastCheckUpdate(), QDateTime(QDate(2030, 1, 2), QTime(3, 4)));
    // None of the plain secrets may appear in the saved bytes; they are stored only in scrambled
    // form.
    for (const QString& secret :
         {config->GetPXHPassword(), config->GetProxyPassword(), QStringLiteral("ftp-secret")})
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();

    // Exactly the two added servers come back, and the XPath requires the Items count of 2 and a
    // Server whose Kind is 1.
    EXPECT_EQ(loaded->ServerList()->GetCount(), 2);
    ExpectSameServers(*loaded->ServerList(), *config->ServerList());
    EXPECT_TRUE(doc.select_node("/PixhoardConfig/Upload/UploadServers/Items[@Count='2']/Server[@Kind='1']"));
}

// Parameters of a first start: the default locale, the language files present, and the language
// code expected afterwards.
struct TFirstStartCase {
    QLocale Locale;
    TLanguageFiles Files;
    std::int32_t Language;
};

class FirstStartTest : public ConfigTest, public ::testing::WithParamInterface<TFirstStartCase> {};

// The temporary root starts empty, so Load finds no file and writes one; that file must not be
// readable by group or others.
TEST_P(FirstStartTest, WritesEveryDefaultAtOnce) {
    QLocale::setDefault(GetParam().Locale);
    TInstalledLocalizer localizer(GetParam().Files, FRoot);
    auto config = LoadedConfig();
    ASSERT_TRUE(QFileInfo::exists(config->GetFileName()));
    EXPECT_EQ(QFileInfo(config->GetFileName()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              0);

    const QByteArray bytes = ReadWholeFile(config->GetFileName());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size(), TPersistObject::ParseFlags));
    auto loaded = LoadedConfig();
    for (const TPersistProperty& prop : Settings()) {
        // Language is skipped because its stored value depends on the locale and files; the test
        // checks it separately below.
        if (!IsRoundTripped(prop) || prop.Name == "Language")
            continue;
        SCOPED_TRACE(prop.Name.toStdString());
        // Every setting has stored text, so the first start writes all the defaults in one file
        // instead of leaving some to be filled later.
        EXPECT_TRUE(StoredText(doc, prop).has_value());
        EXPECT_EQ(prop.Get(*loaded), DefaultOf(prop));
    }
    EXPECT_EQ(loaded->GetLanguage(), GetParam().Language);
    EXPECT_EQ(loaded->GetReadVersion(), 7);
    // 0xFFD60808 as a signed 32-bit value is -2750456.
    EXPECT_EQ(loaded->GetLastColor(), static_cast<std::int32_t>(0xFFD60808));
    // The default texts of hot keys 1 to 10 in order; key numbers start at 1, hence texts[key -
    // 1], and key 5 has no default.
    const char* texts[] = {
        "Win + A", "Shift + Win + A", "Shift + Win + F", "Alt + Win + X",  "",
        "PrtScr",  "Alt + Win + V",   "Alt + Win + O",   "Ctrl + Win + A", "Alt + Win + N"};
    for (int key = 1; key <= CHotKeyCount; ++key)
        EXPECT_EQ(HotKeyToText(loaded->GetHotKeyValue(key)), QString::fromUtf8(texts[key - 1])) << key;
}

// French still starts in 1033 although a 1036 file is shipped, as the stored-language test shows,
// so the locale alone does not pick every shipped language.
INSTANTIATE_TEST_SUITE_P(
    Locales, FirstStartTest,
    ::testing::Values(
        TFirstStartCase{QLocale(QLocale::Russian, QLocale::Russia), TLanguageFiles::lfShipped, 1049},
        TFirstStartCase{QLocale(QLocale::English, QLocale::UnitedStates), TLanguageFiles::lfShipped, 1033},
        TFirstStartCase{QLocale(QLocale::French, QLocale::France), TLanguageFiles::lfShipped, 1033},
        // No Russian file: English is shown, so English is what is stored.
        TFirstStartCase{QLocale(QLocale::Russian, QLocale::Russia), TLanguageFiles::lfEnglishOnly, 1033}));

// Each case saves 1049, rewrites the attribute in the file to the case's code, then loads with the
// case's files; a code is kept only when a matching file exists, otherwise 1033 is read.
TEST_F(ConfigTest, AStoredLanguageWithoutItsFileReadsBackAsEnglish) {
    const struct {
        const char* Name;
        std::int32_t Stored;
        TLanguageFiles Files;
        std::int32_t Read;
    } cases[] = {
        {"Russian with its file", 1049, TLanguageFiles::lfShipped, 1049},
        {"French with its file", 1036, TLanguageFiles::lfShipped, 1036},
        {"Russian without its file", 1049, TLanguageFiles::lfEnglishOnly, 1033},
        {"German, never shipped", 1031, TLanguageFiles::lfShipped, 1033},
        {"a locale that is no locale", -5, TLanguageFiles::lfShipped, 1033},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // The shipped files are installed so 1049 is accepted for the save; this localizer is
            // uninstalled at the block's end, before the case's own localizer is installed.
            TInstalledLocalizer localizer(TLanguageFiles::lfShipped, FRoot);
            auto config = LoadedConfig();
            config->SetLanguage(1049);
            ASSERT_EQ(config->GetLanguage(), 1049);
            ASSERT_TRUE(config->Save());
            // Written as another program version or a hand edit would leave it.
            QByteArray bytes = ReadWholeFile(config->GetFileName());
            // The replacement depends on the saved text having exactly the form Language="1049".
            bytes.replace("Language=\"1049\"", "Language=\"" + QByteArray::number(c.Stored) + "\"");
            WriteWholeFile(config->GetFileName(), bytes);
        }
        TInstalledLocalizer localizer(c.Files, FRoot);
        EXPECT_EQ(LoadedConfig()->GetLanguage(), c.Read);
    }
}

TEST_F(ConfigTest, DamagedFileLoadsDefaultsAndIsKeptAsBad) {
    auto config = LoadedConfig();
    config->SetStartWithWindows(false);
    config->SetMenuHeight(777);
    config->SetLastFolder("kept folder");
    ASSERT_TRUE(config->Save());
    const QString file = config->GetFileName();
    const QByteArray good = ReadWholeFile(file);
    // Offsets run from an empty file through cuts inside the body to end + 5, which falls inside
    // the 17-character closing tag, so the root never closes.
    const qsizetype end = good.lastIndexOf("</PixhoardConfig>");

    std::vector<std::pair<std::string, QByteArray>> damaged;
    for (const qsizetype offset :
         {qsizetype(0), qsizetype(1), qsizetype(40), end / 3, end / 2, end - 200, end + 5})
        damaged.emplace_back("truncated at " + std::to_string(offset), good.left(offset));
    damaged.emplace_back("wrong root", QByteArray("<?xml version=\"1.0\"?><Settings Version=\"7\"/>"));
    // The explicit length of 16 keeps the embedded NUL bytes, which the text-only constructor
    // would stop at.
    damaged.emplace_back("binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    QByteArray withNul = good;
    withNul[end / 2] = '\0';
    damaged.emplace_back("NUL inside", withNul);

    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        WriteWholeFile(file, bytes);
        auto fresh = LoadedConfig();
        // The three values changed before saving come back as defaults, showing that nothing from
        // the damaged file was taken.
        EXPECT_TRUE(fresh->GetStartWithWindows());
        EXPECT_EQ(fresh->GetMenuHeight(), 500);
        EXPECT_EQ(fresh->GetLastFolder(), QString());
        EXPECT_EQ(fresh->GetLanguage(), 1033);
        // 2113 is (8 << 8) | 0x41, Win plus A, the first default shown in
        // WritesEveryDefaultAtOnce.
        EXPECT_EQ(fresh->GetHotKeyValue(1), 2113);
        EXPECT_EQ(fresh->GetLastColor(), static_cast<std::int32_t>(0xFFD60808));
        // The damaged bytes are kept unchanged beside the file, with .bad appended to its name.
        EXPECT_EQ(ReadWholeFile(file + ".bad"), bytes);
        // The next save writes a good file and leaves the damaged copy alone.
        ASSERT_TRUE(fresh->Save());
        EXPECT_EQ(ReadWholeFile(file + ".bad"), bytes);
        EXPECT_TRUE(LoadedConfig()->GetStartWithWindows());
    }
}

// Parameters of a migration: the stored Version text, then the expected values of hot keys 5, 6
// and 10 and the user name read back.
struct TMigrationCase {
    const char* Version; // nullptr: no "Version" attribute
    std::int32_t HotKey5, HotKey6, HotKey10;
    const char* User;
};

class MigrationTest : public ConfigTest, public ::testing::WithParamInterface<TMigrationCase> {};

// The file holds hot keys 77, 88 and 99 and the user as hex "414243"; versions below 6 reset key 5
// to 0 and key 10 to 2382 ((9 << 8) | 0x4E, "Alt + Win + N"), and from version 2 the user is
// hex-decoded to "ABC".
TEST_P(MigrationTest, ByStoredVersion) {
    const TMigrationCase& testCase = GetParam();
    const QString version =
        testCase.Version ? QStringLiteral(" Version=\"%1\"").arg(testCase.Version) : QString();
    const QString text = QStringLiteral("<?xml version=\"1.0\"?><PixhoardConfig%1>"
                                        "<HotKeys Value5=\"77\" Value6=\"88\" Value10=\"99\"/>"
                                        "<PixhoardUser Active=\"True\" User=\"414243\" Password=\"%2\"/>"
                                        "</PixhoardConfig>")
                             .arg(version, ScramblePassword(HexEncodeText("pw")));
    WriteWholeFile(NewConfig()->GetFileName(), text.toUtf8());
    auto config = LoadedConfig();
    EXPECT_EQ(config->GetHotKeyValue(5), testCase.HotKey5);
    EXPECT_EQ(config->GetHotKeyValue(6), testCase.HotKey6);
    EXPECT_EQ(config->GetHotKeyValue(10), testCase.HotKey10);
    EXPECT_EQ(config->GetPXHUser(), QString::fromUtf8(testCase.User));
    // A migration is not damage, so no .bad copy is written.
    EXPECT_FALSE(QFileInfo::exists(config->GetFileName() + ".bad"));
}

INSTANTIATE_TEST_SUITE_P(Versions, MigrationTest,
                         ::testing::Values(TMigrationCase{nullptr, 0, 88, 2382, "414243"},
                                           TMigrationCase{"1", 0, 88, 2382, "414243"},
                                           TMigrationCase{"2", 0, 44, 2382, "ABC"},
                                           TMigrationCase{"5", 0, 88, 2382, "ABC"},
                                           TMigrationCase{"6", 77, 88, 99, "ABC"},
                                           TMigrationCase{"7", 77, 88, 99, "ABC"}));

// The first save keeps the live user and password and stores the user hex-encoded: "алиса" is D0B0
// D0BB D0B8 D181 D0B0 in UTF-8.
TEST_F(ConfigTest, SaveWithoutAccountClearsItAndNeverSwapsLiveFields) {
    auto config = LoadedConfig();
    config->SetPXHUserActive(true);
    config->SetPXHUser(QStringLiteral("алиса"));
    config->SetPXHPassword(QStringLiteral("s3cret"));
    ASSERT_TRUE(config->Save());
    EXPECT_EQ(config->GetPXHUser(), QStringLiteral("алиса"));
    EXPECT_EQ(config->GetPXHPassword(), QStringLiteral("s3cret"));
    pugi::xml_document doc;
    const QByteArray bytes = ReadWholeFile(config->GetFileName());
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size()));
    EXPECT_STREQ(doc.select_node("/PixhoardConfig/PixhoardUser").node().attribute("User").value(),
                 "D0B0D0BBD0B8D181D0B0");

    config->SetPXHUserActive(false);
    // Turning the account off switches the service's HTTP server to the guest login at once,
    // before any save.
    EXPECT_EQ(config->GetUploadServers()->PixhoardHTTPServer()->GetUserName(), QStringLiteral("guest"));
    EXPECT_EQ(config->GetUploadServers()->PixhoardHTTPServer()->GetPassword(), QStringLiteral("plumb"));
    ASSERT_TRUE(config->Save());
    // A save without an active account clears the user and password in memory as well as in the
    // file.
    EXPECT_EQ(config->GetPXHUser(), QString());
    EXPECT_EQ(config->GetPXHPassword(), QString());
    const QByteArray after = ReadWholeFile(config->GetFileName());
    ASSERT_TRUE(doc.load_buffer(after.constData(), after.size()));
    const pugi::xml_node user = doc.select_node("/PixhoardConfig/PixhoardUser").node();
    EXPECT_STREQ(user.attribute("User").value(), "");
    EXPECT_STREQ(user.attribute("Password").value(), "");
}

// Each case checks the length rule, the round trip, the scrambled alphabet and, for texts longer
// than one character, that the plain text is hidden.
TEST(PasswordScrambler, RoundTripsAndHidesTheText) {
    // 1, 2 and 3 bytes leave 2, 4 and 0 bits over the last whole character.
    for (const QString& plain :
         {QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"),
          QStringLiteral("pebbleton"), QStringLiteral("пароль"), QStringLiteral("x\U0001F600")}) {
        SCOPED_TRACE(plain.toStdString());
        const QString scrambled = ScramblePassword(plain);
        // The length is the bit count divided by 6 rounded up, with no padding: "ab" is 16 bits,
        // (16 + 5) / 6 = 3; "x😀" is 5 bytes, 40 bits, 7 characters.
        EXPECT_EQ(scrambled.size(), (plain.toUtf8().size() * 8 + 5) / 6);
        EXPECT_EQ(UnscramblePassword(scrambled), plain);
        if (plain.size() > 1) {
            // A single character may appear in the scrambled text by chance, so only longer texts
            // are checked.
            EXPECT_FALSE(scrambled.contains(plain));
        }
        for (const QChar ch : scrambled)
            EXPECT_TRUE(ch.isLetterOrNumber() || ch == '+' || ch == '/');
    }
    // "secret" fills exactly eight characters, so what follows a foreign character is ignored.
    EXPECT_EQ(UnscramblePassword(ScramblePassword("secret") + "*" + ScramblePassword("tail")),
              QStringLiteral("secret"));
    EXPECT_EQ(HexEncodeText(QStringLiteral("é1")), QStringLiteral("C3A931"));
    EXPECT_EQ(HexDecodeText(QStringLiteral("C3A931")), QStringLiteral("é1"));
    // Decoding stops at the first pair that is not hex, so "4142ZZ43" yields only "AB".
    EXPECT_EQ(HexDecodeText(QStringLiteral("4142ZZ43")), QStringLiteral("AB"));
}

// The high byte holds modifier bits (1 Alt, 2 Ctrl, 4 Shift, 8 Win), printed as Ctrl, Alt, Shift,
// Win; the low byte is the key, and 0x20 has an empty name, leaving "Ctrl + ".
TEST(HotKeyText, ModifiersInOrderAndKeyNames) {
    const std::vector<std::pair<std::int32_t, const char*>> cases = {
        {0, ""},
        {(15 << 8) | 0x70, "Ctrl + Alt + Shift + Win + F1"},
        {(2 << 8) | 0x87, "Ctrl + F24"},
        {(1 << 8) | 0x0D, "Alt + ENTER"},
        {0x2C, "PrtScr"},
        {(4 << 8) | 0xC0, "Shift + ~"},
        {0xDF, "\u00a7"},
        {(8 << 8) | '7', "Win + 7"},
        {(2 << 8) | 0x20, "Ctrl + "},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(HotKeyToText(value), QString::fromUtf8(text)) << value;
}

TEST_F(ConfigTest, AccessorsWithRulesOfTheirOwn) {
    auto config = LoadedConfig();
    // Hot-key numbers outside 1 to 10.
    config->SetHotKeyValue(0, 5);
    // Numbers outside 1 to 10 are ignored when set and read as -1.
    config->SetHotKeyValue(11, 5);
    EXPECT_EQ(config->GetHotKeyValue(0), -1);
    EXPECT_EQ(config->GetHotKeyValue(11), -1);
    config->SetHotKey10Value(123);
    EXPECT_EQ(config->GetHotKeyValue(10), 123);

    // The drop zone stays on a desktop whose left edge is negative.
    config->SetDesktopInfo(QRect(-1280, 0, 3200, 1080), true);
    const std::vector<std::tuple<int, int, int, int>> positions = {{5000, 10, 1919, 10},
                                                                   {-5000, 10, -1280, 10},
                                                                   {10, -3, 10, 0},
                                                                   {10, 2000, 10, 1079},
                                                                   {-100, 500, -100, 500}};
    for (const auto& [x, y, wantX, wantY] : positions) {
        config->SetPosXDropBox(x);
        config->SetPosYDropBox(y);
        EXPECT_EQ(config->GetPosXDropBox(), wantX) << x;
        EXPECT_EQ(config->GetPosYDropBox(), wantY) << y;
    }
    EXPECT_TRUE(config->GetPerMonitor());

    // The last size is clamped to 0 to 3.
    for (const auto& [stored, read] : {std::pair{-1, 0}, {0, 0}, {3, 3}, {4, 3}}) {
        config->SetLastSize(stored);
        EXPECT_EQ(config->GetLastSize(), read);
    }
    // Codes 1 to 4 map to 1, 7, 30 and 90 days; any other code means 0.
    for (const auto& [code, days] : {std::pair{0, 0}, {1, 1}, {2, 7}, {3, 30}, {4, 90}, {5, 0}, {-1, 0}}) {
        config->SetLastExpire(code);
        EXPECT_EQ(config->GetLastExpireDays(), days) << code;
    }

    // The save folder is trimmed and given a trailing slash, and an empty folder stays empty.
    config->SetSaveFolder(QStringLiteral("  /tmp/shots  "));
    EXPECT_EQ(config->GetSaveFolder(), QStringLiteral("/tmp/shots/"));
    config->SetSaveFolder(QString());
    EXPECT_EQ(config->GetSaveFolder(), QString());
    // A blank temp path falls back to the Temp folder in the application data, which is then
    // created.
    config->SetPathTemp(QStringLiteral(" "));
    EXPECT_EQ(config->GetPathTemp(), config->GetPathAppData() + "Temp/");
    EXPECT_TRUE(QFileInfo(config->GetPathTemp()).isDir());

    // The first date and time in the text is taken and cut to minutes; month 13 leaves an invalid
    // date.
    config->SetLastCheckUpdateStr(QStringLiteral("checked 2024-01-02 03:04:05"));
    EXPECT_EQ(config->GetLastCheckUpdateStr(), QStringLiteral("2024-01-02 03:04"));
    config->SetLastCheckUpdateStr(QStringLiteral("2024-13-02 03:04"));
    EXPECT_FALSE(config->GetLastCheckUpdate().isValid());

    // No localizer has a language file for 1049 here.
    config->SetLanguage(1049);
    // The destructors of earlier tests' localizers leave none installed, so 1049 has no file and
    // 1033 is read.
    EXPECT_EQ(config->GetLanguage(), 1033);
}

TEST_F(ConfigTest, ToolStates) {
    auto config = LoadedConfig();
    config->SetLastSize(2);
    config->SetLastColor(255);
    // Width and colour are taken from the matching tool entry; a missing tool or an unreadable
    // part falls back to LastSize 2 and LastColor 255, part by part, as "3=1|zz" shows.
    const std::vector<std::tuple<const char*, int, int, int>> cases = {
        {"3=2|-16777216", 3, 2, -16777216},
        {"1=1|5~3=0|7", 3, 0, 7},
        {"4=1|5", 3, 2, 255},
        {"3=x|y", 3, 2, 255},
        {"3=", 3, 2, 255},
        {"3=1|zz", 3, 1, 255},
    };
    for (const auto& [text, tool, width, color] : cases) {
        config->SetLastToolStatesStr(text);
        std::int32_t w = -9, c = -9;
        config->GetToolState(tool, w, c);
        EXPECT_EQ(w, width) << text;
        EXPECT_EQ(c, color) << text;
    }
    config->SetLastToolStatesStr("1=1|5");
    // Tool 3 is added after the existing entry, and tool 1 is replaced where it stands.
    config->SetToolState(3, 2, -16777216);
    config->SetToolState(1, 3, 9);
    EXPECT_EQ(config->GetLastToolStatesStr(), QStringLiteral("1=3|9~3=2|-16777216"));
}

TEST_F(ConfigTest, PagesCarryThePartnerCode) {
    QDir().mkpath(FRoot.config() + "/Pixhoard");
    // The partner code is read from registry.ini in the user's configuration folder.
    WriteWholeFile(FRoot.config() + "/Pixhoard/registry.ini", "[Software\\Pixhoard]\nPartnerCode=p&1 x\n");
    auto config = LoadedConfig();
    EXPECT_EQ(config->GetPartnerCode(), QStringLiteral("p&1 x"));
    // The code is percent-encoded ("&" becomes %26, a space %20) and appended with "&" to a URL
    // that already has a query, with "?" otherwise.
    EXPECT_EQ(config->GetPartnerCodeParam(), QStringLiteral("code=p%261%20x"));
    config->SetURLAccount(QStringLiteral("https://svc.example/account?id=5"));
    EXPECT_EQ(config->GetURLAccount(), QStringLiteral("https://svc.example/account?id=5&code=p%261%20x"));
    EXPECT_EQ(config->GetURLMyFiles(), QStringLiteral("http://127.0.0.1:47800/members.html?code=p%261%20x"));
    // The stored page is saved as received, so repeated saves do not pile up codes.
    ASSERT_TRUE(config->Save());
    ASSERT_TRUE(LoadedConfig()->Save());
    EXPECT_EQ(LoadedConfig()->GetURLAccount(),
              QStringLiteral("https://svc.example/account?id=5&code=p%261%20x"));

    // The machine-wide store comes first.
    QDir().mkpath(FRoot.path() + "/xdg/Pixhoard");
    // The machine-wide file wins over the user's, and its lower-case section and key still match.
    WriteWholeFile(FRoot.path() + "/xdg/Pixhoard/registry.ini",
                   "[software\\pixhoard]\npartnercode=machine\n");
    EXPECT_EQ(LoadedConfig()->GetPartnerCode(), QStringLiteral("machine"));

    QFile::remove(FRoot.path() + "/xdg/Pixhoard/registry.ini");
    QFile::remove(FRoot.config() + "/Pixhoard/registry.ini");
    auto plain = LoadedConfig();
    EXPECT_EQ(plain->GetPartnerCodeParam(), QString());
    // With neither file present, no code is appended to the stored page.
    EXPECT_EQ(plain->GetURLAccount(), QStringLiteral("https://svc.example/account?id=5"));
}

TEST_F(ConfigTest, LastServerIsTheSendPanelIndex) {
    auto config = LoadedConfig();
    auto servers = config->ServerList();
    auto a = servers->Add(ustFTP, "A", "", "a", "", "", "", true);
    auto b = servers->Add(ustFTP, "B", "", "b", "", "", "", true);
    auto c = servers->Add(ustFTP, "C", "", "c", "", "", "", true);
    struct TCase {
        bool ACheck, BCheck, CCheck;
        IUploadServerPtr Chosen;
        std::int32_t Index;
    };
    // The index is the position in the send panel: 0 the service's HTTP server, 1 the disk
    // service, then only checked servers in order, so b is 3 with all three checked and 2 when a
    // is unchecked; an unchecked choice, the FTP server and null all give 0.
    const std::vector<TCase> cases = {
        {true, true, true, b, 3},
        {false, true, true, b, 2},
        {false, false, true, c, 2},
        {true, false, true, b, 0},
        {true, true, true, servers->PixhoardHTTPServer(), 0},
        {true, true, true, servers->YaDiskRESTServer(), 1},
        {true, true, true, servers->PixhoardFTPServer(), 0},
        {true, true, true, IUploadServerPtr(), 0},
    };
    for (const TCase& testCase : cases) {
        a->SetChecked(testCase.ACheck);
        b->SetChecked(testCase.BCheck);
        c->SetChecked(testCase.CCheck);
        config->SetLastServer(testCase.Chosen);
        EXPECT_EQ(config->GetLastServerIndex(), testCase.Index);
        const IUploadServerPtr back = config->GetLastServer();
        // Index 0 always reads back as the HTTP server, whatever was chosen.
        if (testCase.Index == 0)
            EXPECT_EQ(back, servers->PixhoardHTTPServer());
        else
            EXPECT_EQ(back, testCase.Chosen);
    }
    // An index past the panel also reads back as the HTTP server.
    config->SetLastServerIndex(9);
    EXPECT_EQ(config->GetLastServer(), servers->PixhoardHTTPServer());
}

TEST_F(ConfigTest, RememberedFolderCountsDownAndIsForgottenAtZero) {
    auto config = LoadedConfig();
    config->SetCountdownInterval(40);
    config->SetLastFolder(QStringLiteral("holiday"));
    config->SetLastFolderTimeLeft(3);
    EXPECT_EQ(config->GetLastFolderTimeLeft(), 3);
    std::vector<std::int32_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each unit lasts 40 ms, so 3 units run out in about 120 ms; the deadline only bounds a
    // countdown that never ends.
    while (config->GetLastFolderTimeLeft() > 0 && std::chrono::steady_clock::now() < deadline) {
        const std::int32_t left = config->GetLastFolderTimeLeft();
        if (seen.empty() || seen.back() != left)
            seen.push_back(left);
        QThread::msleep(5);
    }
    EXPECT_EQ(config->GetLastFolderTimeLeft(), 0);
    EXPECT_EQ(config->GetLastFolder(), QString());
    // Reversed, the values seen must be sorted, so the count never went up.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));

    // A new value replaces the running countdown: no stale tick of the old one lands later.
    config->SetLastFolder(QStringLiteral("work"));
    config->SetCountdownInterval(200);
    // The 200 ms countdown of 1 is replaced at once by a 10 s countdown of 5, so after 500 ms no
    // tick from either may have landed.
    config->SetLastFolderTimeLeft(1);
    config->SetCountdownInterval(10000);
    config->SetLastFolderTimeLeft(5);
    QThread::msleep(500);
    EXPECT_EQ(config->GetLastFolderTimeLeft(), 5);
    EXPECT_EQ(config->GetLastFolder(), QStringLiteral("work"));
}

TEST_F(ConfigTest, ARememberedFolderReadBackStillExpires) {
    {
        auto config = LoadedConfig();
        config->SetLastFolder(QStringLiteral("trip"));
        config->SetLastFolderTimeLeft(3);
        ASSERT_TRUE(config->Save());
    }
    // Minutes of 30 ms: the countdown of the loaded value runs out within a fraction of a second.
    auto config = NewConfig();
    // The interval is set before Load so the countdown started by the loaded value uses 30 ms
    // units.
    config->SetCountdownInterval(30);
    config->Load();
    EXPECT_EQ(config->GetLastFolder(), QStringLiteral("trip"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!config->GetLastFolder().isEmpty() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(5);
    EXPECT_EQ(config->GetLastFolder(), QString()) << "the folder of the last run expires in this one";
    EXPECT_EQ(config->GetLastFolderTimeLeft(), 0);
    // Once expired, the folder is saved empty and no longer comes back on the next load.
    ASSERT_TRUE(config->Save());
    EXPECT_EQ(LoadedConfig()->GetLastFolder(), QString());
}

} // namespace
} // namespace pxh::test
