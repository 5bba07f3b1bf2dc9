// The settings window's model: reading, the hot-key rules, the checks and the write back.
#include "ui/config_form_model.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "model/upload_server.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <qnamespace.h>

namespace pxh {

namespace {

// Modifier bits, stored above the key code in a hot-key value as modifiers << 8 | code.
constexpr int CModAlt = 1;
constexpr int CModCtrl = 2;
constexpr int CModShift = 4;
constexpr int CModWin = 8;
// The only code TryHotKey accepts with no modifier.
constexpr int CPrintScreen = 0x2C;

// The picture editor's own shortcuts: as hot keys they would be taken from the editor.
constexpr int CEditorShortcuts[] = {269, 525, 595, 591, 592, 580, 579, 598, 602, 1626};

// The keys that have a text form, and only those can be hot keys: a key without one would show as a
// bare modifier list in every menu and notice.
bool IsHotKeyCode(int ACode) {
    // Accepts exactly the codes HotKeyValueOfKey produces: letters, digits, the range it maps F1
    // to F24 into, Return, Print Screen and the two punctuation codes.
    return (ACode >= 'A' && ACode <= 'Z') || (ACode >= '0' && ACode <= '9') ||
           (ACode >= 0x70 && ACode <= 0x87) || ACode == 0x0D || ACode == CPrintScreen || ACode == 0xC0 ||
           ACode == 0xDF;
}

// The label of each hot key, for the message that names the key already holding a combination.
TTextId HotKeyLabel(int AId) {
    // Ids without a case of their own, 10 among them, fall to the default label.
    switch (AId) {
    case 1:
        return txtCaptureAScreenArea;
    case 2:
        return txtPublishTheClipboard_085E;
    case 3:
        return txtPublishFilesAndFolders;
    case 4:
        return txtShowOrHideTheDropZone;
    case 6:
        return txtCaptureTheScreenAndPublishAtOnce;
    case 7:
        return txtRecordAVideo_0863;
    case 8:
        return txtPublishAPictureFile;
    case 9:
        return txtPublishTheClipboardAtOnce;
    default:
        return txtOpenAnEmptyPicture;
    }
}

} // namespace

// For example, Ctrl+Shift+A gives code 0x41 and modifiers 2|4 = 6, so the value is 0x641. Alt+F5
// gives 0x70+4 = 0x74 with modifier 1, so the value is 0x174. Any other key returns nullopt.
std::optional<int> HotKeyValueOfKey(int AQtKey, bool ACtrl, bool AAlt, bool AShift, bool AWin) {
    int code = 0;
    if (AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z)
        code = 'A' + (AQtKey - Qt::Key_A);
    else if (AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9)
        code = '0' + (AQtKey - Qt::Key_0);
    else if (AQtKey >= Qt::Key_F1 && AQtKey <= Qt::Key_F24)
        code = 0x70 + (AQtKey - Qt::Key_F1);
    else if (AQtKey == Qt::Key_Return || AQtKey == Qt::Key_Enter)
        code = 0x0D;
    else if (AQtKey == Qt::Key_Print)
        code = CPrintScreen;
    else if (AQtKey == Qt::Key_QuoteLeft || AQtKey == Qt::Key_AsciiTilde)
        code = 0xC0;
    else if (AQtKey == Qt::Key_section)
        code = 0xDF;
    else {
        // With Shift a digit arrives as the sign above it (US layout).
        static const QString shiftedDigits = QStringLiteral(")!@#$%^&*(");
        // Shift+1 arrives as '!', found at index 1, so it gives code '1'. Keys at 0x80 or above
        // are not looked up.
        const int digit = AQtKey < 0x80 ? shiftedDigits.indexOf(QChar(AQtKey)) : -1;
        if (digit < 0)
            return std::nullopt;
        code = '0' + digit;
    }
    const int modifiers =
        (AAlt ? CModAlt : 0) | (ACtrl ? CModCtrl : 0) | (AShift ? CModShift : 0) | (AWin ? CModWin : 0);
    // Codes never exceed 0xDF, so the code stays in the low byte and the modifier bits do not
    // overlap it.
    return (modifiers << 8) | code;
}

// The draft is loaded at construction, so the model is usable as soon as it exists.
TConfigFormModel::TConfigFormModel(IConfigPtr AConfig, IPXHHotKeysService& AHotKeys)
    : FConfig(std::move(AConfig))
    , FHotKeys(AHotKeys) {
    Load();
}

// FDraft and FOriginal start equal. Validate, Apply and ShowAudioInputs then compare them to find
// what the user changed.
void TConfigFormModel::Load() {
    const IConfig& c = *FConfig;
    TConfigDraft d;
    d.ShortLinks = c.GetShortLinks();
    d.ShowLinkWindow = c.GetShowLinkWindow();
    d.ShowHints = c.GetShowHints();
    d.PlaySounds = c.GetPlaySounds();
    d.ShowDropBox = c.GetShowDropBox();
    d.AutoCheckUpdates = c.GetAutoCheckUpdates();
    d.StartWithWindows = c.GetStartWithWindows();
    d.DPIAware = c.GetDPIAware();
    d.DPIScale = c.GetDPIScale();
    d.ShowZoomTool = c.GetShowZoomTool();
    d.ShowSizePane = c.GetShowSizePane();
    d.InstantUpload = c.GetInstantUpload();
    d.SaveToDisc = c.GetSaveToDisc();
    d.SaveFolder = c.GetSaveFolder();
    d.PathTemp = c.GetPathTemp();
    d.TrayAction = c.GetTrayAction();
    d.LastExpire = c.GetLastExpire();
    d.UploadFormat = c.GetUploadFormat();
    d.Language = c.GetLanguage();
    // Which input is stored shows only against the inputs the sound server lists: ShowAudioInputs.
    d.AudioInName.clear();
    // Index 0 is unused; hot keys are kept by id, from 1 to CHotKeyCount.
    for (int id = 1; id <= CHotKeyCount; ++id)
        d.HotKeys[id] = c.GetHotKeyValue(id);
    d.ProxyActive = c.GetProxyActive();
    d.ProxyHost = c.GetProxyHost();
    d.ProxyPort = c.GetProxyPort();
    d.ProxyAuthorization = c.GetProxyAuthorization();
    d.ProxyUser = c.GetProxyUser();
    d.ProxyPassword = c.GetProxyPassword();
    // Only 0 or 1 can be chosen here, and any other stored index reads as 0.
    d.DefaultDestination = c.GetLastServerIndex() == 1 ? 1 : 0;
    FDraft = d;
    FOriginal = d;

    FServers.clear();
    FOriginalServers.clear();
    const IUploadServerListPtr list = c.GetUploadServers();
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const IUploadServerPtr server = list->GetItem(i);
        // Only FTP destinations are editable, and the built-in FTP server is skipped.
        // FOriginalServers lets ApplyServers find the ones the user deleted.
        if (server->GetKind() != ustFTP || server.get() == list->PixhoardFTPServer().get())
            continue;
        FOriginalServers.push_back(server);
        FServers.push_back({server, server->GetName(), server->GetURL(), server->GetUserName(),
                            server->GetPassword(), server->GetPassive(), server->GetPath(),
                            server->GetBaseURL(), server->GetChecked()});
    }
}

// Returns the first other id holding the value, or 0 when none does; ids start at 1.
int TConfigFormModel::OwnerOf(int AValue, int AExceptId) const {
    for (int id = 1; id <= CHotKeyCount; ++id)
        if (id != AExceptId && FDraft.HotKeys[id] == AValue)
            return id;
    return 0;
}

// The checks run in this order: shape, editor shortcuts, the window's own keys, then the system.
// Bare Print Screen passes the first test because AValue equals CPrintScreen. Shift+A (0x441)
// passes with modifiers 4.
THotKeyVerdict TConfigFormModel::TryHotKey(int AId, int AValue) {
    const int code = AValue & 0xFF;
    const int modifiers = AValue >> 8;
    if (!IsHotKeyCode(code) || (modifiers == 0 && AValue != CPrintScreen))
        return THotKeyVerdict::hvNeedsModifier;
    if (std::find(std::begin(CEditorShortcuts), std::end(CEditorShortcuts), AValue) !=
        std::end(CEditorShortcuts))
        return THotKeyVerdict::hvEditorShortcut;
    if (OwnerOf(AValue, AId) != 0)
        return THotKeyVerdict::hvOwnKey;
    // The key is held from here on: the user sees it work before the window closes.
    if (!FHotKeys.RegisterHotKeyValue(AId, AValue))
        return THotKeyVerdict::hvHeldElsewhere;
    FDraft.HotKeys[AId] = AValue;
    return THotKeyVerdict::hvAccepted;
}

QString TConfigFormModel::HotKeyMessage(THotKeyVerdict AVerdict, int AId, int AValue) const {
    switch (AVerdict) {
    case THotKeyVerdict::hvAccepted:
        return {};
    case THotKeyVerdict::hvNeedsModifier:
        return LocalizedText(txtAHotKeyNeedsCtrlAltShiftOr);
    case THotKeyVerdict::hvEditorShortcut:
        return LocalizedFormat(txtIsAShortcutOfThePictureEditor, {HotKeyToText(AValue)});
    case THotKeyVerdict::hvOwnKey:
        return LocalizedFormat(txtIsAlreadyTheHotKeyFor,
                               {HotKeyToText(AValue), LocalizedText(HotKeyLabel(OwnerOf(AValue, AId)))});
    case THotKeyVerdict::hvHeldElsewhere:
        return LocalizedFormat(txtUnableToRegisterAsHotKey, {HotKeyToText(AValue)});
    }
    return {};
}

// Out-of-range ids are ignored. Zero means no key, and HoldKeys skips it.
void TConfigFormModel::ClearHotKey(int AId) {
    if (AId < 1 || AId > CHotKeyCount)
        return;
    FHotKeys.UnregisterHotKey(AId);
    FDraft.HotKeys[AId] = 0;
}

void TConfigFormModel::SetDefaultHotKeys() {
    // Everything is released first, so this program's own registrations do not make a candidate
    // fail.
    ReleaseHotKeys();
    // The first the system accepts wins; the last of each list is taken without asking.
    const auto firstAccepted = [this](int AId, std::initializer_list<int> AValues) {
        // Each trial registration is undone at once. If every candidate in a list fails, the last
        // one is returned anyway. HoldHotKeys registers the whole set at the end; the ids given a
        // single value are set without a trial.
        int last = 0;
        for (int value : AValues) {
            last = value;
            if (FHotKeys.RegisterHotKeyValue(AId, value)) {
                FHotKeys.UnregisterHotKey(AId);
                return value;
            }
        }
        return last;
    };
    auto& keys = FDraft.HotKeys;
    keys[1] = firstAccepted(1, {2113, 2135, 704, 3162});
    keys[2] = 3137;
    keys[3] = 3142;
    keys[4] = 2392;
    keys[6] = firstAccepted(6, {44, 305});
    keys[7] = 2390;
    keys[8] = 2383;
    keys[9] = 2625;
    keys[10] = firstAccepted(10, {2382, 334});
    HoldHotKeys();
}

void TConfigFormModel::ReleaseHotKeys() {
    FHotKeys.UnregisterHotKeys();
}

void TConfigFormModel::HoldKeys(const std::array<std::int32_t, CHotKeyCount + 1>& AKeys) {
    // All given up first: two keys that swapped values would otherwise refuse each other.
    FHotKeys.UnregisterHotKeys();
    // Only editable ids with a positive value are registered. A refusal is only logged, so the
    // draft keeps a key the system refused.
    for (int id : CEditableHotKeys)
        if (AKeys[id] > 0 && !FHotKeys.RegisterHotKeyValue(id, AKeys[id]))
            ZRLog(LocalizedFormat(txtUnableToRegisterAsHotKey, {HotKeyToText(AKeys[id])}));
}

void TConfigFormModel::HoldHotKeys() {
    HoldKeys(FDraft.HotKeys);
}

// A stored name missing from the listed inputs shows as empty. The draft takes the shown name only
// if the user has not already changed it. FOriginal is updated too, so Apply writes only a real
// choice; for example, a stored name absent from the list stays stored.
QString TConfigFormModel::ShowAudioInputs(const TAudioInputs& AInputs) {
    QString shown = FConfig->GetLastAudioInName(AInputs);
    if (!AInputs.Names.contains(shown))
        shown.clear();
    if (FDraft.AudioInName == FOriginal.AudioInName)
        FDraft.AudioInName = shown;
    FOriginal.AudioInName = shown;
    return FDraft.AudioInName;
}

// The new draft has no Source until ApplyServers adds it to the list. The base URL is pre-filled,
// and the new index is returned.
int TConfigFormModel::AddServer(const QString& AName) {
    TFtpDraft server;
    server.Name = AName;
    server.BaseURL = QStringLiteral("https://");
    FServers.push_back(server);
    return int(FServers.size()) - 1;
}

void TConfigFormModel::DeleteServer(int AIndex) {
    if (AIndex >= 0 && AIndex < int(FServers.size()))
        FServers.erase(FServers.begin() + AIndex);
}

QString FolderProblem(const QString& AFolder) {
    // An empty path fails. mkpath creates a missing folder as a side effect of the check.
    const QString path = QDir::cleanPath(AFolder.trimmed());
    if (path.isEmpty() || !QDir().mkpath(path))
        return LocalizedFormat(txtTheFolderCannotBeWrittenTo, {AFolder});
    // Permissions alone do not tell (a read-only mount, an ACL): a file is really made there.
    QTemporaryFile probe(path + QStringLiteral("/.pixhoard-XXXXXX"));
    if (!probe.open())
        return LocalizedFormat(txtTheFolderCannotBeWrittenTo, {AFolder});
    return {};
}

QString TConfigFormModel::Validate() const {
    // The save folder is tested when saving to disk is on, or when it was changed to a non-empty
    // path. The temp path is tested only when changed and non-empty. The first problem found is
    // returned.
    if (FDraft.SaveToDisc || FDraft.SaveFolder != FOriginal.SaveFolder) {
        if (FDraft.SaveToDisc || !FDraft.SaveFolder.trimmed().isEmpty())
            if (QString problem = FolderProblem(FDraft.SaveFolder); !problem.isEmpty())
                return problem;
    }
    if (FDraft.PathTemp != FOriginal.PathTemp && !FDraft.PathTemp.trimmed().isEmpty())
        if (QString problem = FolderProblem(FDraft.PathTemp); !problem.isEmpty())
            return problem;
    // The port range is checked only while the proxy is on.
    if (FDraft.ProxyActive &&
        (FDraft.ProxyHost.trimmed().isEmpty() || FDraft.ProxyPort < 1 || FDraft.ProxyPort > 65535))
        return LocalizedText(txtEnterTheProxyServersHostAndAPort);
    return {};
}

void TConfigFormModel::ApplyServers() {
    const IUploadServerListPtr list = FConfig->GetUploadServers();
    if (!list)
        return;
    // The send panel's choice names a checked destination by its place among them: keep it on the same
    // destination when others are removed or lose their check.
    const IUploadServerPtr lastServer = FConfig->GetLastServer();
    // An original that no draft points to any more was deleted in the window, so it is removed
    // from the list.
    for (const IUploadServerPtr& original : FOriginalServers) {
        const bool kept = std::any_of(FServers.begin(), FServers.end(),
                                      [&](const TFtpDraft& AServer) { return AServer.Source == original; });
        if (kept)
            continue;
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItem(i).get() == original.get()) {
                list->Delete(i);
                break;
            }
    }
    for (TFtpDraft& server : FServers) {
        if (!server.Source) {
            // The list merges a destination into one of the same name: a new one gets a name of its own.
            const QString base =
                server.Name.trimmed().isEmpty() ? QStringLiteral("FTP") : server.Name.trimmed();
            server.Name = base;
            // If "Backup" is taken, the name becomes "Backup (2)", then "Backup (3)", and so on; a
            // blank name starts from "FTP".
            for (int n = 2; list->FindByName(server.Name); ++n)
                server.Name = QStringLiteral("%1 (%2)").arg(base).arg(n);
            server.Source = list->Add(ustFTP, server.Name, server.BaseURL, server.Address, server.Folder,
                                      server.UserName, server.Password, server.Passive);
        }
        // New entries are written again too, because Add received untrimmed values.
        IUploadServer& target = *server.Source;
        target.SetName(server.Name);
        target.SetURL(server.Address.trimmed());
        target.SetUserName(server.UserName);
        target.SetPassword(server.Password);
        target.SetPassive(server.Passive);
        target.SetPath(server.Folder.trimmed());
        target.SetBaseURL(server.BaseURL.trimmed());
        target.SetChecked(server.Checked);
    }
    // The user's own choice wins. Otherwise the last server is kept if it is built-in, or if it is
    // still listed and checked; if not, the index falls back to 0.
    if (FDraft.DefaultDestination != FOriginal.DefaultDestination) {
        FConfig->SetLastServerIndex(FDraft.DefaultDestination);
    } else if (lastServer) {
        const bool gone = std::none_of(FServers.begin(), FServers.end(), [&](const TFtpDraft& AServer) {
            return AServer.Source.get() == lastServer.get() && AServer.Checked;
        });
        const bool builtIn = lastServer.get() == list->PixhoardHTTPServer().get() ||
                             lastServer.get() == list->YaDiskRESTServer().get();
        if (builtIn || !gone)
            FConfig->SetLastServer(lastServer);
        else
            FConfig->SetLastServerIndex(0);
    }
    // FOriginalServers now matches the list, so a later Apply removes only what is deleted after
    // this one.
    FOriginalServers.clear();
    for (const TFtpDraft& server : FServers)
        FOriginalServers.push_back(server.Source);
}

TConfigEffects TConfigFormModel::Apply() {
    IConfig& c = *FConfig;
    const TConfigDraft& d = FDraft;
    TConfigEffects effects;
    // The effects compare the draft with the config before anything is written.
    effects.LanguageChanged = d.Language != c.GetLanguage();
    effects.DropZoneChanged = d.ShowDropBox != c.GetShowDropBox();
    effects.AutorunChanged = d.StartWithWindows != c.GetStartWithWindows();
    effects.RestartOffered = d.DPIAware != c.GetDPIAware();
    c.SetShortLinks(d.ShortLinks);
    c.SetShowLinkWindow(d.ShowLinkWindow);
    c.SetShowHints(d.ShowHints);
    c.SetPlaySounds(d.PlaySounds);
    c.SetShowDropBox(d.ShowDropBox);
    c.SetAutoCheckUpdates(d.AutoCheckUpdates);
    c.SetStartWithWindows(d.StartWithWindows);
    c.SetDPIAware(d.DPIAware);
    c.SetDPIScale(d.DPIScale);
    c.SetShowZoomTool(d.ShowZoomTool);
    c.SetShowSizePane(d.ShowSizePane);
    c.SetInstantUpload(d.InstantUpload);
    c.SetSaveToDisc(d.SaveToDisc);
    c.SetSaveFolder(d.SaveFolder);
    // The temp path and the language are written only when they changed.
    if (d.PathTemp != FOriginal.PathTemp)
        c.SetPathTemp(d.PathTemp);
    c.SetTrayAction(d.TrayAction);
    c.SetLastExpire(d.LastExpire);
    c.SetUploadFormat(d.UploadFormat);
    if (effects.LanguageChanged)
        c.SetLanguage(d.Language);
    // An input the window never showed is not written over.
    if (d.AudioInName != FOriginal.AudioInName)
        c.SetLastAudioInName(d.AudioInName);
    for (int id : CEditableHotKeys)
        c.SetHotKeyValue(id, d.HotKeys[id]);
    c.SetProxyActive(d.ProxyActive);
    c.SetProxyHost(d.ProxyHost.trimmed());
    c.SetProxyPort(d.ProxyPort);
    c.SetProxyAuthorization(d.ProxyAuthorization);
    c.SetProxyUser(d.ProxyUser);
    c.SetProxyPassword(d.ProxyPassword);
    ApplyServers();
    // A failed save is only logged; the effects are still returned and the keys held.
    if (!c.Save())
        ZRLog(QStringLiteral("TConfigForm: the settings could not be saved to ") + c.GetFileName());
    HoldHotKeys();
    // Once FOriginal equals FDraft, a later Cancel restores these values instead of the loaded
    // ones.
    FOriginal = FDraft;
    return effects;
}

// Both the draft's keys and the system registrations go back to the last loaded or applied set.
void TConfigFormModel::Cancel() {
    FDraft.HotKeys = FOriginal.HotKeys;
    HoldKeys(FOriginal.HotKeys);
}

// Written straight to the config and to both the draft and FOriginal, so a later Apply neither
// reverts these fields nor sees them as changes. The expiry of 3 matches the default SignIn falls
// back to.
void TConfigFormModel::SignOut() {
    IConfig& c = *FConfig;
    c.SetPXHUserActive(false);
    c.SetPXHUser(QString());
    c.SetPXHPassword(QString());
    c.SetUploadFolders(QString());
    c.SetLastExpire(3);
    c.SetShortLinks(false);
    FDraft.LastExpire = 3;
    FOriginal.LastExpire = 3;
    FDraft.ShortLinks = false;
    FOriginal.ShortLinks = false;
}

} // namespace pxh
