// The Linux desktop services: hot keys, notifications, tray, links, desktop files and the instance.
#include "platform/platform_linux.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/secret_mask.h"
#include "base/system_utils.h"
#include "platform/hot_keys.h"
#include "platform/notice_window.h"
#include "platform/notifications.h"
#include "platform/shell_registration.h"
#include "platform/tray_icon.h"
#include "platform/x11_hot_keys.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace pxh {

TPXHPlatformLinux::TPXHPlatformLinux(std::shared_ptr<TSingleInstance> AInstance, THandOverQueue& AHandOvers,
                                     TNoticeAnchor ANoticeAnchor)
    : FInstance(std::move(AInstance))
    , FHandOvers(AHandOvers)
    , FNoticeAnchor(std::move(ANoticeAnchor)) {}

TPXHPlatformLinux::~TPXHPlatformLinux() = default;

bool TPXHPlatformLinux::IsFirstInstance() {
    // Without an instance object this process never counts as the first.
    return FInstance && FInstance->IsFirst();
}

void TPXHPlatformLinux::ExitApplication() {
    if (FLifecycle.Exit)
        FLifecycle.Exit();
}

void TPXHPlatformLinux::RestartApplication() {
    if (FLifecycle.Restart)
        FLifecycle.Restart();
}

bool IsOpenableUrl(const QString& AUrl) {
    const QUrl url(AUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

void TPXHPlatformLinux::OpenURL(const QString& AUrl) {
    if (!IsOpenableUrl(AUrl)) {
        // The refused link is masked before logging, since it may carry secrets.
        ZRLog("TPXHPlatformLinux.OpenURL refused: " + MaskSecrets(AUrl));
        return;
    }
    // The link is parsed again in the same strict mode, so the opener gets exactly what was
    // checked.
    const QUrl url(AUrl, QUrl::StrictMode);
    if (FUrlOpener)
        FUrlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void TPXHPlatformLinux::ShowMenu() {
    // The tray menu window takes this over once it exists.
    if (FActions)
        FActions(TDesktopAction::daShowMenu);
}

void TPXHPlatformLinux::ReleaseInstance() {
    if (FInstance)
        FInstance->Release();
}

void TPXHPlatformLinux::RunAction(TDesktopAction AAction) {
    // Every action is logged, even when no sink is set yet and nothing runs.
    ZRLog("Desktop action " + DesktopActionName(AAction));
    if (FActions)
        FActions(AAction);
}

// ---- Hot keys

TPXHHotKeys* TPXHPlatformLinux::HotKeys() {
    // Only one attempt is made: without an X11 connection FHotKeys stays null for the life of the
    // object, and every hot key call returns false or does nothing.
    if (!FHotKeysTried) {
        FHotKeysTried = true;
        xcb_connection_t* connection = TX11HotKeyGrabber::ApplicationConnection();
        if (!connection) {
            ZRLog(QStringLiteral("No X11 display: global hot keys are unavailable"));
            return nullptr;
        }
        // Hot key ids without an action are ignored. FGrabber must be built first because FHotKeys
        // holds a reference to it; being declared later, FHotKeys is also destroyed first.
        FGrabber = std::make_unique<TX11HotKeyGrabber>(connection, [this](int AId) {
            if (const auto action = HotKeyAction(AId))
                RunAction(*action);
        });
        FHotKeys = std::make_unique<TPXHHotKeys>(*FGrabber, FConfig, [](const QString& AText) {
            QMessageBox::critical(nullptr, QStringLiteral("Pixhoard"), AText);
        });
    }
    return FHotKeys.get();
}

bool TPXHPlatformLinux::RegisterHotKeys(bool ATryAlternatives, bool AClearOnFailure) {
    auto* hotKeys = HotKeys();
    return hotKeys && hotKeys->RegisterHotKeys(ATryAlternatives, AClearOnFailure);
}

bool TPXHPlatformLinux::RegisterHotKeyById(int AId, bool AShowDialog, bool ATryAlternatives,
                                           bool AClearOnFailure) {
    auto* hotKeys = HotKeys();
    return hotKeys && hotKeys->RegisterHotKeyById(AId, AShowDialog, ATryAlternatives, AClearOnFailure);
}

bool TPXHPlatformLinux::RegisterHotKeyValue(int AId, int AValue) {
    auto* hotKeys = HotKeys();
    return hotKeys && hotKeys->RegisterHotKeyValue(AId, AValue);
}

void TPXHPlatformLinux::UnregisterHotKeys() {
    if (auto* hotKeys = HotKeys())
        hotKeys->UnregisterHotKeys();
}

void TPXHPlatformLinux::UnregisterHotKey(int AId) {
    if (auto* hotKeys = HotKeys())
        hotKeys->UnregisterHotKey(AId);
}

// ---- Notifications

TFreedesktopNotifier& TPXHPlatformLinux::Notifier() {
    if (!FNotifier) {
        // The settings are read again at each send, so changed options take effect without
        // rebuilding the notifier.
        auto settings = [this] {
            TNotificationSettings result;
            if (const IConfigPtr config = FConfig ? FConfig() : IConfigPtr()) {
                result.ShowHints = config->GetShowHints();
                result.PlaySounds = config->GetPlaySounds();
            }
            return result;
        };
        const IConfigPtr config = FConfig ? FConfig() : IConfigPtr();
        // The logo path is fixed at creation; if the configuration is not loaded yet, or the file
        // is missing, the themed icon name is used instead.
        const QString logo = config ? config->GetPathAppData() + QStringLiteral("ToastLogo.png") : QString();
        auto openLink = [this](const QString& ALink) { OpenURL(ALink); };
        // The local notices are built before the notifier because its fallback calls them. The
        // tray is looked up at show time, so a tray created later still counts.
        FLocalNotices = std::make_unique<TLocalNotices>(
            [this]() -> QSystemTrayIcon* { return FTray ? &FTray->Icon() : nullptr; }, openLink,
            FNoticeAnchor);
        FNotifier = std::make_unique<TFreedesktopNotifier>(
            QDBusConnection::sessionBus(), openLink, settings,
            QFileInfo::exists(logo) ? logo : QStringLiteral("pixhoard"),
            [this](const TNotice& ANotice) { FLocalNotices->Show(ANotice); });
    }
    return *FNotifier;
}

void TPXHPlatformLinux::NotificationInit() {
    Notifier().Init();
}

void TPXHPlatformLinux::Notify(const QString& AText, const QString& ALink, const QString& ATitle,
                               const QString& AMessage) {
    Notifier().Notify(AText, ALink, ATitle, AMessage);
}

void TPXHPlatformLinux::NotifyError(const QString& AText) {
    Notifier().NotifyError(AText);
}

void TPXHPlatformLinux::NotifyWarning(const QString& AText) {
    Notifier().NotifyWarning(AText);
}

// ---- Tray

void TPXHPlatformLinux::CreateTrayIcon() {
    if (!FTray)
        FTray = std::make_unique<TTrayIcon>(
            [this] {
                const IConfigPtr config = FConfig ? FConfig() : IConfigPtr();
                // Without configuration the value 1 is passed to TrayClickAction; no action means
                // the click does nothing.
                if (const auto action = TrayClickAction(config ? config->GetTrayAction() : 1))
                    RunAction(*action);
            },
            [this] { RunAction(TDesktopAction::daShowMenu); });
    if (!FTray->Show())
        ZRLog(QStringLiteral("No tray host: the drop zone stays visible"));
    const IConfigPtr config = FConfig ? FConfig() : IConfigPtr();
    if (!config)
        return;
    // A static empty list gives StartNoticeText a valid reference when the hot keys were never
    // built.
    static const std::vector<THotKeyFallBack> none;
    Notify(StartNoticeText(*config, FHotKeys ? FHotKeys->FallBacks() : none, DesktopRecordingAvailable), {},
           QStringLiteral("Pixhoard"), {});
}

void TPXHPlatformLinux::RemoveTrayIcon() {
    if (FTray)
        FTray->Hide();
}

void TPXHPlatformLinux::StartTrayAnimation() {
    if (FTray)
        FTray->StartAnimation();
}

void TPXHPlatformLinux::StopTrayAnimation() {
    if (FTray)
        FTray->StopAnimation();
}

// ---- Shell registration

void TPXHPlatformLinux::RegisterOpenWith() {
    // The two calls differ only in which of ShellFiles' two flags they set.
    WriteShellFiles(ShellFiles(QCoreApplication::applicationFilePath(), true, false));
}

void TPXHPlatformLinux::RegisterSendTo() {
    WriteShellFiles(ShellFiles(QCoreApplication::applicationFilePath(), false, true));
}

void TPXHPlatformLinux::CreateSendTo(const QStringList& AArguments) {
    // In the first instance the own arguments join the queue the second instances feed.
    if (AArguments.isEmpty())
        return;
    // The current directory and startup id travel with the arguments, taken at the time of the
    // call.
    FHandOvers.Push(
        {FOwnOrigin, QDir::currentPath(), qEnvironmentVariable("DESKTOP_STARTUP_ID"), AArguments});
}

} // namespace pxh
