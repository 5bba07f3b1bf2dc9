// What the settings window edits, kept apart from its widgets: a copy of the settings taken from the
// configuration, the hot-key rules, the checks before writing back, and the write itself.
#pragma once

#include "model/pixhoard_config.h"
#include "ops/platform_services.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pxh {

// Ids of the hot keys that have a box, in the order of the page (5 has none).
inline constexpr int CEditableHotKeys[] = {1, 2, 3, 4, 6, 7, 8, 9, 10};

// A key pressed in a hot-key box, as a hot-key value (modifiers << 8 | virtual-key code): the modifiers
// are Qt's, the key a Qt key code. Nullopt for a key that can never be a hot key (a lone modifier, an
// arrow); the value may still be refused by the rules below.
std::optional<int> HotKeyValueOfKey(int AQtKey, bool ACtrl, bool AAlt, bool AShift, bool AWin);

// Why a value cannot be a hot key.
enum class THotKeyVerdict {
    hvAccepted,
    hvNeedsModifier,  // a key other than Print Screen alone, or a key that is never a hot key
    hvEditorShortcut, // a shortcut of the picture editor
    hvOwnKey,         // another of the program's hot keys has it
    hvHeldElsewhere,  // the system refused it: another program holds it
};

// The settings the window shows, as plain values.
struct TConfigDraft {
    bool ShortLinks = false;
    bool ShowLinkWindow = false;
    bool ShowHints = false;
    bool PlaySounds = false;
    bool ShowDropBox = false;
    bool AutoCheckUpdates = false;
    bool StartWithWindows = false;
    bool DPIAware = false;
    bool DPIScale = false;
    bool ShowZoomTool = false;
    bool ShowSizePane = false;
    bool InstantUpload = false;
    bool SaveToDisc = false;
    QString SaveFolder;
    QString PathTemp;
    std::int32_t TrayAction = 0;
    std::int32_t LastExpire = 0;
    std::int32_t UploadFormat = 0;
    std::int32_t Language = 0;
    QString AudioInName; // empty: the system's default input
    // Index = hot-key id; 0 unused.
    std::array<std::int32_t, CHotKeyCount + 1> HotKeys{};
    bool ProxyActive = false;
    QString ProxyHost;
    std::int32_t ProxyPort = 0;
    bool ProxyAuthorization = false;
    QString ProxyUser;
    QString ProxyPassword;
    // 0 the service, 1 the cloud disk: the default destination the page offers.
    std::int32_t DefaultDestination = 0;
    bool operator==(const TConfigDraft&) const = default;
};

// One of the user's FTP destinations as the window edits it. Source is the list's destination it was
// read from (null for one added here).
struct TFtpDraft {
    IUploadServerPtr Source;
    QString Name;
    QString Address;
    QString UserName;
    QString Password;
    bool Passive = true;
    QString Folder;
    QString BaseURL;
    bool Checked = false;
};

// What writing the settings back changed outside the configuration, for the caller to carry out.
struct TConfigEffects {
    bool LanguageChanged = false;
    bool DropZoneChanged = false;
    bool AutorunChanged = false;
    bool RestartOffered = false; // the screen-resolution switch takes effect after a restart
    bool AccountChanged = false;
};

class TConfigFormModel {
public:
    // The hot keys are registered through AHotKeys while they are edited, so a new key works at once;
    // both outlive the model.
    TConfigFormModel(IConfigPtr AConfig, IPXHHotKeysService& AHotKeys);

    TConfigDraft& Draft() { return FDraft; }
    const TConfigDraft& Draft() const { return FDraft; }
    const TConfigDraft& Original() const { return FOriginal; }
    std::vector<TFtpDraft>& Servers() { return FServers; }
    const IConfigPtr& Config() const { return FConfig; }

    // Reads every value from the configuration again; edits not yet applied are dropped.
    void Load();

    // The rules for value AValue of hot key AId: the value is tried on the system (and then held for that
    // key) only when the other rules let it through.
    THotKeyVerdict TryHotKey(int AId, int AValue);
    // The text that tells the user why AValue was refused; empty for an accepted one.
    QString HotKeyMessage(THotKeyVerdict AVerdict, int AId, int AValue) const;
    // The id of the other hot key that has AValue, else 0.
    int OwnerOf(int AValue, int AExceptId) const;
    void ClearHotKey(int AId);
    // The program's default keys, each replaced by its fall-back when the system refuses it.
    void SetDefaultHotKeys();
    // While a box takes a key, no hot key may catch it.
    void ReleaseHotKeys();
    // The keys of the draft held again (idempotent).
    void HoldHotKeys();

    // The inputs the sound server listed: the stored one (or the system's default) becomes the one shown;
    // answers it, empty for "Default".
    QString ShowAudioInputs(const TAudioInputs& AInputs);

    // Adds a new FTP destination and answers its index.
    int AddServer(const QString& AName);
    void DeleteServer(int AIndex);

    // Empty when the draft can be written; else the reason, for the user.
    QString Validate() const;
    // Writes the draft into the configuration and saves it once. Raises nothing; Validate first.
    TConfigEffects Apply();
    // Gives the hot keys back as they were before the window opened; the configuration is untouched.
    void Cancel();

    // Signs the account out in the draft's configuration at once: an account is not a draft value.
    void SignOut();

private:
    void HoldKeys(const std::array<std::int32_t, CHotKeyCount + 1>& AKeys);
    void ApplyServers();

    IConfigPtr FConfig;
    IPXHHotKeysService& FHotKeys;
    TConfigDraft FDraft;
    TConfigDraft FOriginal;
    std::vector<TFtpDraft> FServers;
    std::vector<IUploadServerPtr> FOriginalServers;
};

// Reasons a folder cannot be used, for the user; empty when it exists (or can be made) and is writable.
QString FolderProblem(const QString& AFolder);

} // namespace pxh
