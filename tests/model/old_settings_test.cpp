// The import of an older installation's settings from a fixture key store.
#include "config_fixture.h"
#include "model/ini_file.h"
#include "model/old_settings.h"
#include "model/password_scrambler.h"

#include <QDir>
#include <QFileInfo>

namespace pxh::test {
namespace {

// Each test starts from a loaded configuration whose upload format is 2, so it shows whether the
// import changed the format.
class OldSettings : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        FConfig = LoadedConfig();
        FConfig->SetUploadFormat(2);
    }
    // The key store with the old key holding ALines ("name=value"), beside an unrelated key.
    QString Store(const QStringList& ALines) {
        // The old key [Software\Pixhoard] sits between [Other] and [Next], and both of those hold
        // names the import also reads (InstantMode, Left), so reading the wrong section would
        // change the results.
        const QString file = UserKeyStoreFile();
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(
            ("[Other]\nInstantMode=on\n[Software\\Pixhoard]\n" + ALines.join('\n') + "\n[Next]\nLeft=1\n")
                .toUtf8());
        return file;
    }

    TIntrusivePtr<TPixhoardConfig> FConfig;
};

TEST_F(OldSettings, FirstRunTakesEveryValue) {
    // Case is mixed ("On", "ON", "off") on purpose; the password is wrapped as "::PIXHOARD" +
    // scrambled text + "::enc64" and must come back as "pa ss", and the empty ProxyPort must give
    // 8080.
    const QString file = Store({"InstantMode=On", "SilentMode=off", "HideGlass=1", "Left=120", "Top=-30",
                                "DefaultExpire=soon", "Registered=ON", "svcUserName=ann",
                                "svcPassword=::PIXHOARD" + ScramblePassword("pa ss") + "::enc64", "Proxy=on",
                                "ProxyAuthorize=ON", "ProxyHost=proxy.lan", "ProxyPort=", "ProxyUsername=pu",
                                "ProxyPassword=pp"});
    // Starts false so that HideGlass=1 switching the zoom tool on is visible.
    FConfig->SetShowZoomTool(false);
    const auto fileText = [this] {
        QFile in(FConfig->GetFileName());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray before = fileText();
    // With false as the last argument, every value found in the old key is applied.
    const TOldDropZonePlace place = ImportOldSettings(*FConfig, file, false);
    EXPECT_TRUE(FConfig->GetInstantUpload());
    EXPECT_FALSE(FConfig->GetSilentMode());
    EXPECT_TRUE(FConfig->GetShowZoomTool());
    EXPECT_EQ(place.Left, 120);
    EXPECT_EQ(place.Top, -30);
    EXPECT_EQ(FConfig->GetLastExpire(), 3);
    // Registered=ON changes the upload format from 2 to 0 and marks the account active.
    EXPECT_EQ(FConfig->GetUploadFormat(), 0);
    EXPECT_TRUE(FConfig->GetPXHUserActive());
    EXPECT_EQ(FConfig->GetPXHUser(), "ann");
    EXPECT_EQ(FConfig->GetPXHPassword(), "pa ss");
    EXPECT_TRUE(FConfig->GetProxyActive());
    EXPECT_TRUE(FConfig->GetProxyAuthorization());
    EXPECT_EQ(FConfig->GetProxyHost(), "proxy.lan");
    EXPECT_EQ(FConfig->GetProxyPort(), 8080);
    EXPECT_EQ(FConfig->GetProxyUser(), "pu");
    EXPECT_EQ(FConfig->GetProxyPassword(), "pp");
    // The import changes only the configuration in memory; the file on disk stays as it was until
    // a save.
    EXPECT_EQ(fileText(), before) << "nothing is written before the next save";
}

// Without ProxyAuthorize the stored proxy user name and password are dropped and authorisation
// stays off, while the port 3128 is still taken.
TEST_F(OldSettings, ProxyWithoutAuthorisationKeepsNoCredentials) {
    ImportOldSettings(
        *FConfig,
        Store({"Proxy=ON", "ProxyHost=p", "ProxyPort=3128", "ProxyUsername=pu", "ProxyPassword=pp"}), false);
    EXPECT_TRUE(FConfig->GetProxyActive());
    EXPECT_FALSE(FConfig->GetProxyAuthorization());
    EXPECT_EQ(FConfig->GetProxyPort(), 3128);
    EXPECT_EQ(FConfig->GetProxyUser(), "");
    EXPECT_EQ(FConfig->GetProxyPassword(), "");
}

// HideGlass=lots is not a boolean, so the import stops there: InstantMode before it is applied,
// while Left and Registered after it are not, leaving Left at 0, the format at 2 and the account
// inactive.
TEST_F(OldSettings, ABadValueEndsTheImportKeepingWhatCameBefore) {
    const TOldDropZonePlace place = ImportOldSettings(
        *FConfig, Store({"InstantMode=on", "HideGlass=lots", "Left=5", "Registered=on"}), false);
    EXPECT_TRUE(FConfig->GetInstantUpload());
    EXPECT_FALSE(place.Left);
    EXPECT_EQ(FConfig->GetUploadFormat(), 2);
    EXPECT_FALSE(FConfig->GetPXHUserActive());
}

// With true as the last argument, instant mode and the drop zone place are skipped, and
// svcUserName replaces the current user only when the current account is signed out and the old
// one was registered ("oN" shows that case is ignored).
TEST_F(OldSettings, WithAConfigurationOnlyTheOldAccountOfASignedOutUserIsTaken) {
    struct TCase {
        const char* Name;
        bool Active;
        QString Registered;
        bool TakesAccount;
    };
    const TCase cases[] = {
        {"signed out, registered", false, "Registered=oN", true},
        {"signed out, not registered", false, "Registered=off", false},
        {"signed in already", true, "Registered=on", false},
    };
    for (const TCase& c : cases) {
        // Each case gets a new configuration so that one case's import does not carry over into
        // the next.
        FConfig = LoadedConfig();
        FConfig->SetPXHUserActive(c.Active);
        FConfig->SetPXHUser("current");
        const TOldDropZonePlace place = ImportOldSettings(
            *FConfig, Store({c.Registered, "svcUserName=old", "InstantMode=on", "Left=9"}), true);
        EXPECT_EQ(FConfig->GetPXHUser(), c.TakesAccount ? "old" : "current") << c.Name;
        EXPECT_FALSE(FConfig->GetInstantUpload()) << c.Name;
        EXPECT_FALSE(place.Left) << c.Name;
    }
}

TEST_F(OldSettings, NoOldKeyChangesNothing) {
    // Nothing is written to this path, so the import finds no key store, leaves the format at 2
    // and creates no file.
    const QString file = UserKeyStoreFile();
    ImportOldSettings(*FConfig, file, false);
    EXPECT_EQ(FConfig->GetUploadFormat(), 2);
    EXPECT_FALSE(QFile::exists(file)) << "the key store is never created";
}

} // namespace
} // namespace pxh::test
