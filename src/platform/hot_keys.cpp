// Hot-key registration: taken keys, fall-back keys and the configured values.
#include "platform/hot_keys.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "base/text_ids.h"

#include <algorithm>
#include <vector>

namespace pxh {

namespace {

// Replacements tried, in order, for the keys most often taken by other programs.
std::vector<int> Alternatives(int AId) {
    // An id with no entry gets no replacement, so a failed grab for it goes straight to clearing
    // or leaving the value.
    switch (AId) {
    case 1:
        return {0x0857, 0x02C0, 0x0C5A}; // Win + W, Ctrl + ~, Win + Shift + Z
    case 6:
        return {0x0131}; // Alt + 1
    case 10:
        return {0x014E}; // Alt + N
    default:
        return {};
    }
}

} // namespace

TPXHHotKeys::TPXHHotKeys(IHotKeyGrabber& AGrabber, TConfigSource AConfig, TErrorDialog ADialog)
    : FGrabber(AGrabber)
    , FConfig(std::move(AConfig))
    , FDialog(std::move(ADialog)) {}

bool TPXHHotKeys::RegisterHotKeys(bool ATryAlternatives, bool AClearOnFailure) {
    bool result = false;
    // Every id is tried even after a failure. result is overwritten each pass, so it holds the
    // outcome of the last id, 10.
    for (int id : CRegisteredHotKeys)
        result = RegisterHotKeyById(id, false, ATryAlternatives, AClearOnFailure);
    return result;
}

bool TPXHHotKeys::RegisterHotKeyById(int AId, bool AShowDialog, bool ATryAlternatives, bool AClearOnFailure) {
    // With no config source, or a null configuration, nothing is grabbed or changed.
    const IConfigPtr config = FConfig ? FConfig() : IConfigPtr();
    if (!config)
        return false;
    const int value = config->GetHotKeyValue(AId);
    // Zero or less means unassigned: nothing is grabbed, and the configuration is left as it is.
    if (value <= 0)
        return false;
    if (RegisterHotKeyValue(AId, value))
        return true;

    // The message names the configured key. It goes to the dialog only when one was asked for and
    // given; otherwise it is logged.
    const QString text = LocalizedFormat(txtUnableToRegisterAsHotKey, {HotKeyToText(value)});
    if (AShowDialog && FDialog)
        FDialog(text);
    else
        ZRLog(text);

    // Each replacement is stored in the configuration before the recursive call, which reads it
    // back and grabs it. Alternatives are switched off for that call, so it recurses no deeper. On
    // success the stored replacement stays.
    const std::vector<int> alternatives = ATryAlternatives ? Alternatives(AId) : std::vector<int>{};
    if (!alternatives.empty()) {
        bool result = false;
        for (int alternative : alternatives) {
            config->SetHotKeyValue(AId, alternative);
            result = RegisterHotKeyById(AId, AShowDialog, false, AClearOnFailure);
            if (result) {
                NoteFallBack(AId, value, alternative);
                break;
            }
        }
        // When every replacement fails, the recursive call for the last one has already handled
        // AClearOnFailure, setting the value to 0 if asked.
        return result;
    }
    if (AClearOnFailure)
        config->SetHotKeyValue(AId, 0);
    return false;
}

// An exception from the grabber is logged and counted as a failure, so the fall-back path still
// runs.
bool TPXHHotKeys::RegisterHotKeyValue(int AId, int AValue) {
    try {
        return FGrabber.Grab(AId, AValue);
    } catch (...) {
        ZRLogException(std::current_exception(), " TPXHPlatformLinux.RegisterHotKeyValue ");
        return false;
    }
}

void TPXHHotKeys::NoteFallBack(int AId, int AWanted, int ATaken) {
    // The first key the user expected is what the notice names, however many replacements were tried.
    const auto same = std::find_if(FFallBacks.begin(), FFallBacks.end(),
                                   [AId](const THotKeyFallBack& AFallBack) { return AFallBack.Id == AId; });
    // A later fall-back for the same id replaces its earlier entry, which moves that id to the end
    // of the list.
    if (same != FFallBacks.end())
        FFallBacks.erase(same);
    FFallBacks.push_back({AId, AWanted, ATaken});
    ZRLog(LocalizedFormat(txtIsHeldByAnotherProgramIsUsedInstead,
                          {HotKeyToText(AWanted), HotKeyToText(ATaken)}));
}

QString StartNoticeText(const IConfig& AConfig, const std::vector<THotKeyFallBack>& AFallBacks,
                        bool AWithVideo) {
    // The keys are read from the configuration, so a key that fell back is shown as its
    // replacement.
    const QString area = HotKeyToText(AConfig.GetHotKey1Value()),
                  clipboard = HotKeyToText(AConfig.GetHotKey2Value()),
                  files = HotKeyToText(AConfig.GetHotKey3Value());
    // A key that would only say "not available" is not advertised.
    QString text = AWithVideo
                       ? LocalizedFormat(txtDesktopAreaClipboardFilesAndFoldersRecordVideo,
                                         {area, clipboard, files, HotKeyToText(AConfig.GetHotKey7Value())})
                       : LocalizedFormat(txtDesktopAreaClipboardFilesAndFolders, {area, clipboard, files});
    const QString lineBreak = QStringLiteral("\r\n");
    // The instant-capture line appears only when hot key 6 has a value above zero.
    if (AConfig.GetHotKey6Value() > 0)
        text += lineBreak +
                LocalizedFormat(txtCaptureAnAreaAndUploadItAtOnce, {HotKeyToText(AConfig.GetHotKey6Value())});
    // One line per fall-back, in the same words NoteFallBack logs.
    for (const THotKeyFallBack& fallBack : AFallBacks)
        text += lineBreak + LocalizedFormat(txtIsHeldByAnotherProgramIsUsedInstead,
                                            {HotKeyToText(fallBack.Wanted), HotKeyToText(fallBack.Taken)});
    return text;
}

void TPXHHotKeys::UnregisterHotKeys() {
    // Every listed id is ungrabbed, whether or not its registration succeeded.
    for (int id : CRegisteredHotKeys)
        UnregisterHotKey(id);
}

void TPXHHotKeys::UnregisterHotKey(int AId) {
    FGrabber.Ungrab(AId);
}

} // namespace pxh
