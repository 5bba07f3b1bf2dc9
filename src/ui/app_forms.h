// The forms that start-up creates and the exit and restart sequences close.
#pragma once

#include "engine/app_forms.h"
#include "engine/command_channel.h"
#include "engine/form_launcher.h"
#include "engine/pixhoard.h"
#include "ops/platform_services.h"
#include "ui/config_form.h"
#include "ui/drop_zone_form.h"
#include "ui/menu_form.h"

#include <QElapsedTimer>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>

namespace pxh {

class TAppForms : public IAppForms {
public:
    struct TSetup {
        std::function<IConfigPtr()> Config;
        std::function<IPixhoardPtr()> Engine;
        std::shared_ptr<IFormLauncher> Forms;
        std::function<void()> Exit;
        // Whether the configuration file existed before this start (false on the first run).
        std::function<bool()> ConfigExisted;
    };

    // The forms drain AHandOvers once they exist and warn through ANotifications; both outlive them.
    TAppForms(THandOverQueue& AHandOvers, IPXHNotificationService& ANotifications);
    ~TAppForms() override;
    void SetSetup(TSetup ASetup) { FSetup = std::move(ASetup); }
    void CreateForms() override;
    void StoreFormPositions() override;
    void FreeSecondaryForms() override;
    void CloseMainForm() override;
    // Without a tray host the drop zone is the only way in, so it stays even when switched off.
    void SetDropZoneVisible(bool AVisible);
    // Out of the picture while a capture is chosen: the drop zone, the tray menu and the notices.
    void HideOwnWindowsForCapture();
    // After the capture: the notices back, the drop zone as AShowDropZone says.
    void EndCapture(bool AShowDropZone);
    // The menu hides whenever the user acts, a hot key included.
    void HideTrayMenu();
    // The drop zone's hot key.
    void ToggleDropZone();
    void ShowTransferProgress(bool AVisible, const QString& AText);
    TDropZoneForm* DropZone() const { return FDropZone; }
    // The drop zone's frame while it shows, for the notices placed beside it; empty otherwise.
    QRect NoticeAnchor() const;

    // The tray menu is made with what this answers when the forms are created.
    void SetMenuEnvironment(std::function<TMenuForm::TEnvironment()> ASource) {
        FMenuEnvironment = std::move(ASource);
    }
    // The engine's operation events go through it to the menu, once the menu exists.
    std::shared_ptr<TMenuOperationView> MenuOperationView() const { return FMenuView; }
    // Opens the tray menu at the pointer.
    void ShowTrayMenu();

    // The settings window is made with what ASource answers and edits the keys held through AHotKeys,
    // which outlives the forms.
    void SetSettingsEnvironment(std::function<TConfigForm::TEnvironment()> ASource,
                                IPXHHotKeysService& AHotKeys) {
        FSettingsEnvironment = std::move(ASource);
        FHotKeys = &AHotKeys;
    }
    // Opens the settings window, or brings the open one to the front.
    void ShowSettings();
    TConfigForm* SettingsForm() const { return FSettings; }

private:
    void RunTrayCall(TTrayCall ACall);
    // The open edit forms' destinations and folders, after a sign-in, a sign-out or new settings.
    void RefreshSendPanels();
    void RunHandOvers();
    void RunHandOver(const THandOver& AHandOver);

    THandOverQueue& FHandOverQueue;
    IPXHNotificationService& FNotifications;
    TSetup FSetup;
    QPointer<TDropZoneForm> FDropZone;
    // Hand-overs run after the sender has its acknowledgement (a question may wait for the user),
    // one after the other, also when one arrives while a question is open.
    std::deque<THandOver> FHandOvers;
    bool FRunningHandOvers = false;
    // The browser sign-in the menu starts and the hand-overs' key lines answer.
    TPendingSignIn FPendingSignIn;
    // The cloud-disk connect the hand-overs' token lines answer; only the user's own connect arms it.
    TPendingSignIn FPendingDiskConnect;
    std::unique_ptr<TMenuForm> FMenu;
    // Windows hidden for the capture that come back after it.
    QList<QPointer<QWidget>> FHiddenForCapture;
    // Since the menu was hidden by an action.
    QElapsedTimer FMenuHidden;
    std::function<TMenuForm::TEnvironment()> FMenuEnvironment;
    std::shared_ptr<TMenuOperationView> FMenuView = std::make_shared<TMenuOperationView>();
    std::function<TConfigForm::TEnvironment()> FSettingsEnvironment;
    IPXHHotKeysService* FHotKeys = nullptr;
    QPointer<TConfigForm> FSettings;
};

} // namespace pxh
