// The configuration: every user setting and remembered state, behind IConfig, stored in "Pixhoard.cfg".
#pragma once

#include "base/interfaced_object.h"
#include "base/persist_class.h"
#include "base/system_utils.h"
#include "model/upload_server.h"

#include <QDateTime>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace pxh {

// Every setting once, in the order of the file. The attribute is [order,] section, key, default, and
// whether the value is an XML attribute.
//   SETTING(type, name, attribute): a field with locked accessors that only copy, stored as it is;
//   STATE(type, name): the same field and accessors, stored through an OWN row (or kept for the run only);
//   FIELD(type, name, attribute): a field stored as it is, whose accessors have rules of their own;
//   OWN(name, attribute): stored through a conversion of the class's own (HotKeyValues: keys 1 to 10).
#define PXH_CONFIG_SETTINGS(SETTING, STATE, FIELD, OWN)                                                      \
    FIELD(std::int32_t, ReadVersion, "PixhoardConfig", "Version", "", true)                                  \
    FIELD(QString, PathTemp, "General", "TempFolder", "", false)                                             \
    FIELD(std::int32_t, Language, "General", "Language", "$0409", true)                                      \
    SETTING(bool, StartWithWindows, "General", "StartWithWindows", true, true)                               \
    SETTING(bool, ShowDropBox, "General", "ShowDropBox", true, true)                                         \
    SETTING(bool, InstantUpload, "General", "InstantUpload", false, true)                                    \
    SETTING(bool, SilentMode, "General", "SilentMode", false, true)                                          \
    SETTING(bool, ShowLinkWindow, "General", "ShowLinkWindow", false, true)                                  \
    SETTING(bool, AutoCheckUpdates, "General", "AutoCheckUpdates", true, true)                               \
    STATE(QDateTime, LastCheckUpdate)                                                                        \
    OWN(LastCheckUpdateStr, "General", "LastCheckUpdate", "", true)                                          \
    SETTING(bool, ShortLinks, "General", "ShortLinks", true, true)                                           \
    SETTING(bool, ShowHints, "General", "ShowHints", true, true)                                             \
    SETTING(bool, PlaySounds, "General", "PlaySounds", false, true)                                          \
    SETTING(bool, SaveToDisc, "General", "SaveToDisc", false, true)                                          \
    FIELD(QString, SaveFolder, "General", "SaveFolder", "", false)                                           \
    SETTING(std::int32_t, TrayAction, "General", "TrayAction", 1, true)                                      \
    SETTING(bool, DPIAware, "General", "DPIAware", false, true)                                              \
    SETTING(bool, DPIScale, "General", "DPIScale", false, true)                                              \
    SETTING(bool, ShowTutorial, "Tutorial", "ShowTutorial", false, true)                                     \
    SETTING(bool, ShowEditImageTip, "Tutorial", "ShowEditImageTip", false, true)                             \
    FIELD(std::int32_t, PosXDropBox, "Screen", "PosXDropBox", 0, true)                                       \
    FIELD(std::int32_t, PosYDropBox, "Screen", "PosYDropBox", 0, true)                                       \
    SETTING(std::int32_t, MenuHeight, "Screen", "MenuHeight", 500, true)                                     \
    OWN(HotKeyValues, "HotKeys", "Value%1", "", true)                                                        \
    SETTING(bool, ShowZoomTool, "Capture", "ShowZoomTool", true, true)                                       \
    SETTING(bool, ShowSizePane, "Capture", "ShowSizePane", true, true)                                       \
    OWN(UploadServers, "Upload", "UploadServers", "", false)                                                 \
    SETTING(std::int32_t, UploadQuality, "Upload", "ImageQuality", 8, true)                                  \
    SETTING(std::int32_t, UploadFormat, "Upload", "ImageFormat", 0, true)                                    \
    SETTING(QString, UploadFolders, "Upload", "Folders", "", false)                                          \
    SETTING(QString, UploadYandexToken, "UploadDisks", "YandexToken", "", true)                              \
    SETTING(QDateTime, UploadYandexTokenExpire, "UploadDisks", "YandexTokenExpire", "0", true)               \
    SETTING(QString, UploadYandexLogin, "UploadDisks", "YandexLogin", "", true)                              \
    SETTING(std::int64_t, UploadYandexFree, "UploadDisks", "YandexFree", "", true)                           \
    SETTING(std::int64_t, UploadYandexUsed, "UploadDisks", "YandexUsed", "", true)                           \
    SETTING(QString, UploadGoogleToken, "UploadDisks", "GoogleToken", "", true)                              \
    SETTING(QDateTime, UploadGoogleTokenExpire, "UploadDisks", "GoogleTokenExpire", "0", true)               \
    SETTING(bool, ProxyActive, "Proxy", "Active", false, true)                                               \
    SETTING(QString, ProxyHost, "Proxy", "Host", "", true)                                                   \
    SETTING(std::int32_t, ProxyPort, "Proxy", "Port", "", true)                                              \
    SETTING(bool, ProxyAuthorization, "Proxy", "Authorization", false, true)                                 \
    SETTING(QString, ProxyUser, "Proxy", "User", "", true)                                                   \
    STATE(QString, ProxyPassword)                                                                            \
    OWN(ProxyPasswordCrypted, "Proxy", "Password", "", true)                                                 \
    FIELD(bool, PXHUserActive, 1, "PixhoardUser", "Active", false, true)                                     \
    STATE(QString, PXHUser)                                                                                  \
    OWN(PXHUser, 2, "PixhoardUser", "User", "", true)                                                        \
    STATE(QString, PXHPassword)                                                                              \
    OWN(PXHPasswordCrypted, 3, "PixhoardUser", "Password", "", true)                                         \
    FIELD(QString, URLMyFiles, "PixhoardUser", "URLMyFiles", "", false)                                      \
    FIELD(QString, URLAccount, "PixhoardUser", "URLAccount", "", false)                                      \
    SETTING(std::int32_t, LastServerIndex, "LastSelected", "Server", 0, true)                                \
    SETTING(QString, LastFolder, "LastSelected", "Folder", "", true)                                         \
    FIELD(std::int32_t, LastFolderTimeLeft, "LastSelected", "FolderTimeLeft", 10, true)                      \
    SETTING(QString, LastSavePath, "LastSelected", "SavePath", "", false)                                    \
    FIELD(QString, LastAudioInName, "LastSelected", "AudioInName", "", false)                                \
    SETTING(std::int32_t, LastAudioIn, "LastSelected", "AudioIn", 0, true)                                   \
    SETTING(std::int32_t, LastColor, "LastSelected", "Color", "$FFD60808", true)                             \
    FIELD(std::int32_t, LastSize, "LastSelected", "Size", 1, true)                                           \
    SETTING(std::int32_t, LastTool, "LastSelected", "Tool", 1, true)                                         \
    SETTING(std::int32_t, LastExpire, "LastSelected", "Expire", 3, true)                                     \
    SETTING(bool, LastPackFiles, "LastSelected", "PackFiles", true, true)                                    \
    OWN(LastToolStatesStr, "LastSelected", "ToolStates", "", false)                                          \
    SETTING(float, LastFPS, "Video", "FPS", 15, true)                                                        \
    SETTING(std::int32_t, LastVideoQuality, "Video", "Quality", 15, true)                                    \
    SETTING(std::int32_t, LastVideoFormat, "Video", "Format", 0, true)                                       \
    SETTING(bool, LastShowMouse, "Video", "ShowMouse", false, true)                                          \
    SETTING(bool, LastShowCursor, "Video", "ShowCursor", true, true)                                         \
    SETTING(bool, LastShowKeys, "Video", "ShowKeys", false, true)                                            \
    SETTING(float, LastAccelerate, "Video", "Accelerate", 1, true)                                           \
    SETTING(bool, LastWithAudio, "Video", "WithAudio", false, true)                                          \
    STATE(bool, CapturePinned)                                                                               \
    STATE(QRectF, CaptureRect)

// What is not needed from a row of the table.
#define PXH_CONFIG_SKIP(...)
// The rows with plain accessors: (type, name, ...).
#define PXH_CONFIG_PLAIN_SETTINGS(X) PXH_CONFIG_SETTINGS(X, X, PXH_CONFIG_SKIP, PXH_CONFIG_SKIP)

// Hot keys 1 to 10.
#define PXH_CONFIG_HOT_KEYS(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10)

constexpr int CHotKeyCount = 10;
constexpr std::int32_t CConfigVersion = 7;

// The sound inputs the system offers now; the caller asks the sound server, never the configuration.
struct TAudioInputs {
    QString DefaultName;
    QStringList Names;
};

class IConfig : public virtual IInterface {
public:
    virtual void Load() = 0;
    // False (and logged) when the file could not be written; the previous file then stays.
    virtual bool Save() = 0;
    virtual QString GetFileName() const = 0;
    virtual QString GetPathAppData() const = 0;
    virtual QString GetPathTemp() const = 0;
    virtual void SetPathTemp(const QString& AValue) = 0;
    virtual void SetLanguage(std::int32_t AValue) = 0;
    virtual std::int32_t GetLanguage() const = 0;

#define PXH_DECLARE_ABSTRACT(Type, Name, ...)                                                                \
    virtual Type Get##Name() const = 0;                                                                      \
    virtual void Set##Name(const Type& AValue) = 0;
    PXH_CONFIG_PLAIN_SETTINGS(PXH_DECLARE_ABSTRACT)
#undef PXH_DECLARE_ABSTRACT

    virtual QString GetSaveFolder() const = 0;
    virtual void SetSaveFolder(const QString& AValue) = 0;
    virtual bool GetPerMonitor() const = 0;
    virtual std::int32_t GetPosXDropBox() const = 0;
    virtual void SetPosXDropBox(std::int32_t AValue) = 0;
    virtual std::int32_t GetPosYDropBox() const = 0;
    virtual void SetPosYDropBox(std::int32_t AValue) = 0;
    // Keys 1 to 10; any other number reads -1 and is ignored on writing.
    virtual std::int32_t GetHotKeyValue(int AKey) const = 0;
    virtual void SetHotKeyValue(int AKey, std::int32_t AValue) = 0;
#define PXH_DECLARE_HOT_KEY(N)                                                                               \
    std::int32_t GetHotKey##N##Value() const {                                                               \
        return GetHotKeyValue(N);                                                                            \
    }                                                                                                        \
    void SetHotKey##N##Value(std::int32_t AValue) {                                                          \
        SetHotKeyValue(N, AValue);                                                                           \
    }
    PXH_CONFIG_HOT_KEYS(PXH_DECLARE_HOT_KEY)
#undef PXH_DECLARE_HOT_KEY
    virtual IUploadServerListPtr GetUploadServers() const = 0;
    virtual bool GetPXHUserActive() const = 0;
    virtual void SetPXHUserActive(bool AValue) = 0;
    virtual void SetLastServer(const IUploadServerPtr& AServer) = 0;
    virtual IUploadServerPtr GetLastServer() const = 0;
    virtual std::int32_t GetLastFolderTimeLeft() const = 0;
    virtual void SetLastFolderTimeLeft(std::int32_t AValue) = 0;
    virtual std::int32_t GetLastSize() const = 0;
    virtual void SetLastSize(std::int32_t AValue) = 0;
    virtual int GetLastExpireDays() const = 0;
    virtual void GetToolState(std::int32_t ATool, std::int32_t& AWidth, std::int32_t& AColor) const = 0;
    virtual void SetToolState(std::int32_t ATool, std::int32_t AWidth, std::int32_t AColor) = 0;
    virtual QString GetLastAudioInName(const TAudioInputs& AInputs) const = 0;
    virtual void SetLastAudioInName(const QString& AValue) = 0;
    virtual QString GetURLMyFiles() const = 0;
    virtual void SetURLMyFiles(const QString& AValue) = 0;
    virtual QString GetURLAccount() const = 0;
    virtual void SetURLAccount(const QString& AValue) = 0;
    virtual QString GetPartnerCode() const = 0;
    virtual QString GetPartnerCodeParam() const = 0;
};
using IConfigPtr = TIntrusivePtr<IConfig>;

// Runs a call on the UI thread (the countdown's tick); direct when unset.
using TMainThreadDispatcher = std::function<void(std::function<void()>)>;

class TPixhoardConfig : public TInterfacedObjectKVB, public IConfig {
public:
    PXH_PERSISTENT();

    // Fixes the file name in the data folder and creates that folder; nothing is read until Load.
    // ADispatcher carries the remembered folder's countdown ticks to the UI thread; without one they
    // run on the countdown's own thread.
    explicit TPixhoardConfig(TMainThreadDispatcher ADispatcher = {});
    ~TPixhoardConfig() override;

    // Applies the defaults, then reads the file. A first start saves the defaults at once; a file that
    // cannot be read is kept as "Pixhoard.cfg.bad" and the defaults stay.
    void Load() override;
    bool Save() override;
    QString GetFileName() const override { return FFileName; }
    QString GetPathAppData() const override;
    QString GetPathTemp() const override;
    void SetPathTemp(const QString& AValue) override;
    // Stored only when a language file exists for that locale; switches the localizer too.
    void SetLanguage(std::int32_t AValue) override;
    std::int32_t GetLanguage() const override;

#define PXH_DECLARE_OVERRIDE(Type, Name, ...)                                                                \
    Type Get##Name() const override;                                                                         \
    void Set##Name(const Type& AValue) override;
    PXH_CONFIG_PLAIN_SETTINGS(PXH_DECLARE_OVERRIDE)
#undef PXH_DECLARE_OVERRIDE

    // Trimmed with a trailing "/"; empty stays empty.
    QString GetSaveFolder() const override;
    void SetSaveFolder(const QString& AValue) override;
    bool GetPerMonitor() const override;
    std::int32_t GetPosXDropBox() const override;
    void SetPosXDropBox(std::int32_t AValue) override;
    std::int32_t GetPosYDropBox() const override;
    void SetPosYDropBox(std::int32_t AValue) override;
    std::int32_t GetHotKeyValue(int AKey) const override;
    void SetHotKeyValue(int AKey, std::int32_t AValue) override;
    IUploadServerListPtr GetUploadServers() const override;
    TIntrusivePtr<TUploadServerList> ServerList() const {
        return FUploadServers;
    }
    bool GetPXHUserActive() const override;
    // Switching the account off makes the service destination the guest again.
    void SetPXHUserActive(bool AValue) override;
    // The send panel's destination index: 0 the service, 1 the cloud disk, k >= 2 the (k-1)-th checked
    // user destination; anything else gives the service.
    void SetLastServer(const IUploadServerPtr& AServer) override;
    IUploadServerPtr GetLastServer() const override;
    std::int32_t GetLastFolderTimeLeft() const override;
    // Restarts the countdown of the remembered folder; at 0 the folder is forgotten.
    void SetLastFolderTimeLeft(std::int32_t AValue) override;
    std::int32_t GetLastSize() const override;
    void SetLastSize(std::int32_t AValue) override;
    int GetLastExpireDays() const override;
    void GetToolState(std::int32_t ATool, std::int32_t& AWidth, std::int32_t& AColor) const override;
    void SetToolState(std::int32_t ATool, std::int32_t AWidth, std::int32_t AColor) override;
    QString GetLastToolStatesStr() const;
    void SetLastToolStatesStr(const QString& AValue);
    QString GetLastCheckUpdateStr() const;
    void SetLastCheckUpdateStr(const QString& AValue);
    // The stored name when AInputs hold such an input, else their default input, else text 25.
    QString GetLastAudioInName(const TAudioInputs& AInputs) const override;
    void SetLastAudioInName(const QString& AValue) override;
    // The stored page (or the service's fixed page) with the partner code as a query parameter.
    QString GetURLMyFiles() const override;
    void SetURLMyFiles(const QString& AValue) override;
    QString GetURLAccount() const override;
    void SetURLAccount(const QString& AValue) override;
    QString GetPartnerCode() const override;
    QString GetPartnerCodeParam() const override;
    std::int32_t GetReadVersion() const;

    // Kept by the UI thread, which alone may ask the screens.
    void SetDesktopInfo(const QRect& AVirtualDesktop, bool APerMonitor);
    // The countdown's step, one "minute" (60000 ms; tests shorten it).
    void SetCountdownInterval(std::uint32_t AMilliseconds);

private:
    struct TCountdown;

    // The descriptor from the settings table; StaticPersistClass keeps the one built.
    static TPersistClass BuildPersistClass();

    QString PageWithPartnerCode(const QString& AStored, const QString& AFixedPage) const;
    std::int32_t ClampX(std::int32_t AValue) const;
    std::int32_t ClampY(std::int32_t AValue) const;
    void ApplyCountdownTick(std::uint64_t AGeneration, std::int64_t ARemaining);
    void StartCountdownLocked(std::int32_t AMinutes);
    void ReadPartnerCode();
    void ChooseFirstStartLanguage();

    const QString FFileName;
    QString FPartnerCode;

#define PXH_DECLARE_FIELD(Type, Name, ...) Type F##Name{};
    PXH_CONFIG_SETTINGS(PXH_DECLARE_FIELD, PXH_DECLARE_FIELD, PXH_DECLARE_FIELD, PXH_CONFIG_SKIP)
#undef PXH_DECLARE_FIELD

    std::int32_t FHotKeys[CHotKeyCount] = {};
    TIntrusivePtr<TUploadServerList> FUploadServers;
    QStringList FToolStates;

    QRect FVirtualDesktop;
    bool FPerMonitor = false;
    const TMainThreadDispatcher FDispatcher;
    std::uint32_t FCountdownInterval = 60000;
    std::uint64_t FCountdownGeneration = 0;
    std::shared_ptr<TCountdown> FCountdown;
};

} // namespace pxh
