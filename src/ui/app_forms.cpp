// Creates, hides and closes the drop zone for the start-up, capture and exit sequences, and hands it
// the command channel.
#include "ui/app_forms.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "model/ini_file.h"
#include "model/old_settings.h"
#include "ops/platform_services.h"
#include "ui/custom_edit_form.h"
#include "widgets/dialog_forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace pxh {

TAppForms::TAppForms(THandOverQueue& AHandOvers, IPXHNotificationService& ANotifications)
    : FHandOverQueue(AHandOvers)
    , FNotifications(ANotifications) {}

TAppForms::~TAppForms() {
    // A hand-over that arrives after the forms are gone waits in the queue instead of reaching them.
    FHandOverQueue.SetDispatcher({});
    FMenuView->SetMenu(nullptr);
    // Its callbacks reach the menu and these forms.
    delete FSettings.data();
    FMenu.reset();
    delete FDropZone.data();
}

void TAppForms::CreateForms() {
    const IConfigPtr config = FSetup.Config ? FSetup.Config() : nullptr;
    if (!config)
        return;
    TDropZoneHooks hooks;
    hooks.Run = [this](TTrayCall ACall) { RunTrayCall(ACall); };
    hooks.PublishFiles = [this](const QStringList& APaths) {
        if (const IPixhoardPtr engine = FSetup.Engine ? FSetup.Engine() : nullptr)
            engine->PublishFiles(JoinFilePaths(APaths));
    };
    hooks.Notice = [this](const QString& AText) { FNotifications.NotifyWarning(AText); };
    hooks.Exit = FSetup.Exit;
    hooks.TrayHost = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    FDropZone = new TDropZoneForm(config, std::move(hooks));
    if (FMenuEnvironment) {
        TMenuForm::TEnvironment env = FMenuEnvironment();
        env.PendingSignIn = &FPendingSignIn;
        FMenu = std::make_unique<TMenuForm>(std::move(env));
        FMenuView->SetMenu(FMenu.get());
    }
    const bool configExisted = !FSetup.ConfigExisted || FSetup.ConfigExisted();
    if (const IPixhoardPtr engine = FSetup.Engine ? FSetup.Engine() : nullptr)
        engine->CheckUpdates(false, true);
    FDropZone->ShowAsConfigured();

    const TFirstShowPlan plan =
        PlanFirstShow(configExisted, config->GetPXHUserActive(), config->GetShowTutorial());
    if (plan.FirstRun) {
        config->SetShowTutorial(true);
        config->SetShowEditImageTip(true);
    }
    if (plan.ImportOldSettings)
        QTimer::singleShot(0, FDropZone, [this, config, configExisted] {
            ZRLog(QStringLiteral("TPXHDropBoxForm.WMReadOldConfig"));
            const TOldDropZonePlace place = ImportOldSettings(*config, UserKeyStoreFile(), configExisted);
            if (!place.Left && !place.Top)
                return;
            QList<QRect> screens;
            for (const QScreen* screen : QGuiApplication::screens())
                screens << screen->availableGeometry();
            // Stored by the next deactivation, as a move by the user is.
            FDropZone->move(
                PlaceOnScreens({place.Left.value_or(FDropZone->x()), place.Top.value_or(FDropZone->y())},
                               FDropZone->size(), screens));
        });
    if (config->GetShowTutorial() && FSetup.Forms)
        FSetup.Forms->ShowTutorial();

    // The queue drains once the forms exist: this instance's own arguments first, then arrivals in order.
    FHandOverQueue.SetDispatcher([this](const THandOver& AHandOver) {
        FHandOvers.push_back(AHandOver);
        QTimer::singleShot(0, FDropZone, [this] { RunHandOvers(); });
    });
}

void TAppForms::RunHandOvers() {
    if (FRunningHandOvers)
        return;
    FRunningHandOvers = true;
    while (!FHandOvers.empty()) {
        const THandOver next = std::move(FHandOvers.front());
        FHandOvers.pop_front();
        try {
            RunHandOver(next);
        } catch (...) {
            ZRLogException(std::current_exception(), " TPXHDropBoxForm.WMSendToProcess ");
        }
    }
    FRunningHandOvers = false;
}

void TAppForms::RunHandOver(const THandOver& AHandOver) {
    const IConfigPtr config = FSetup.Config ? FSetup.Config() : nullptr;
    const IPixhoardPtr engine = FSetup.Engine ? FSetup.Engine() : nullptr;
    if (!config || !engine)
        return;
    TCommandChannel::TSetup setup;
    setup.Engine = engine.get();
    setup.Config = config;
    setup.PendingSignIn = &FPendingSignIn;
    setup.PendingDiskConnect = &FPendingDiskConnect;
    // A web page asks: centred on the screen the user works on, not beside the drop zone in its corner,
    // and No unless the user picks Yes.
    setup.AskUpload = [] {
        return ShowConfirmDialog(LocalizedText(txtAWebPageAsksPixhoardToUploadThe_0960),
                                 LocalizedText(txtYes), LocalizedText(txtNo), nullptr, TConfirmDefault::cdNo);
    };
    // The menu keeps the sign-in, also one the settings window started, and shows how it goes.
    setup.SignIn = [this](const QString& AKey) {
        if (FMenu)
            FMenu->SocialKeyArrived(AKey);
    };
    setup.TokenStored = [this] {
        if (FSettings)
            FSettings->DiskConnected();
    };
    TCommandChannel(std::move(setup)).Run(AHandOver);
}

void TAppForms::RunTrayCall(TTrayCall ACall) {
    const IPixhoardPtr engine = FSetup.Engine ? FSetup.Engine() : nullptr;
    if (!engine)
        return;
    try {
        switch (ACall) {
        case TTrayCall::tcNone:
            break;
        case TTrayCall::tcMenu:
            if (FSetup.Forms)
                FSetup.Forms->ShowTrayMenu();
            break;
        case TTrayCall::tcScreen:
            engine->PublishScreen();
            break;
        case TTrayCall::tcWindow:
            engine->PublishWindow();
            break;
        case TTrayCall::tcFiles:
            engine->PublishFiles();
            break;
        case TTrayCall::tcClipboard:
            engine->PublishClipboard();
            break;
        case TTrayCall::tcVideo:
            engine->PublishVideo();
            break;
        }
    } catch (...) {
        ZRLogException(std::current_exception(), " TPXHDropBoxForm.ExecTrayAction ");
    }
}

void TAppForms::StoreFormPositions() {
    if (FDropZone && !FDropZone->IsFirstShow())
        FDropZone->StorePosition();
}

void TAppForms::FreeSecondaryForms() {
    try {
        FMenuView->SetMenu(nullptr);
        FMenu.reset();
    } catch (...) {
        ZRLogException(std::current_exception(), " TAppForms.FreeSecondaryForms ");
    }
    // Every other form goes before the engine's teardown, so no completion reaches a form that outlived
    // its engine. A form that frees itself on close is freed; one owned elsewhere is hidden. Windows
    // that are not the program's forms (the toolkit's own) are left to the toolkit.
    QList<QPointer<TCustomPXHForm>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TCustomPXHForm*>(window); form && form != FDropZone)
            windows << form;
    // A form waiting in a modal box's loop would go on in freed memory once the box returns: while one is
    // open, every form is only hidden.
    const bool modalOpen = QApplication::activeModalWidget() != nullptr;
    for (const QPointer<TCustomPXHForm>& window : windows) {
        if (!window)
            continue;
        try {
            if (window->testAttribute(Qt::WA_DeleteOnClose) && !modalOpen)
                delete window.data();
            else
                window->hide();
        } catch (...) {
            ZRLogException(std::current_exception(), " TAppForms.FreeSecondaryForms ");
        }
    }
}

void TAppForms::RefreshSendPanels() {
    const IConfigPtr config = FSetup.Config ? FSetup.Config() : nullptr;
    if (!config)
        return;
    // The account's folders and the destinations may have changed under an open send panel.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TCustomEditForm*>(window)) {
            form->RefillDestinations();
            form->SetFolders(config->GetPXHUserActive() ? config->GetUploadFolders() : QString());
        }
}

void TAppForms::ShowSettings() {
    if (!FSettings) {
        if (!FSettingsEnvironment || !FHotKeys)
            return;
        TConfigForm::TEnvironment env = FSettingsEnvironment();
        if (!env.Config)
            return;
        const auto accountChanged = env.AccountChanged;
        env.AccountChanged = [this, accountChanged] {
            if (FMenu)
                FMenu->RefreshAccount();
            RefreshSendPanels();
            if (accountChanged)
                accountChanged();
        };
        env.SocialSignIn = [this](const QString& AType) {
            if (FMenu)
                FMenu->BeginSocialSignIn(AType);
        };
        const auto connectDisk = env.ConnectDisk;
        env.ConnectDisk = [this, connectDisk] {
            // Only now may a browser link hand a token to this program, and only for a while; a sign-in
            // the user waits for is left as it is.
            FPendingDiskConnect.Arm(QDateTime::currentDateTime());
            if (connectDisk)
                connectDisk();
        };
        const auto applied = env.Applied;
        env.Applied = [this, applied](const TConfigEffects& AEffects) {
            if (applied)
                applied(AEffects);
            if (AEffects.DropZoneChanged && FSetup.Config)
                if (const IConfigPtr config = FSetup.Config())
                    SetDropZoneVisible(config->GetShowDropBox());
            if (AEffects.LanguageChanged)
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* form = qobject_cast<TCustomPXHForm*>(window))
                        form->Localize();
            if (FMenu)
                FMenu->RefreshAccount();
            RefreshSendPanels();
        };
        FSettings = new TConfigForm(std::move(env), *FHotKeys);
    }
    FSettings->show();
    FSettings->raise();
    FSettings->activateWindow();
}

void TAppForms::ShowTrayMenu() {
    if (FMenu)
        FMenu->ShowAtPointer();
}

void TAppForms::SetDropZoneVisible(bool AVisible) {
    if (!FDropZone)
        return;
    if (AVisible || !QSystemTrayIcon::isSystemTrayAvailable())
        FDropZone->show();
    else
        FDropZone->hide();
}

QRect TAppForms::NoticeAnchor() const {
    return FDropZone && FDropZone->isVisible() ? FDropZone->frameGeometry() : QRect();
}

void TAppForms::ToggleDropZone() {
    if (FDropZone)
        FDropZone->ToggleByHotKey();
}

void TAppForms::ShowTransferProgress(bool AVisible, const QString& AText) {
    if (FDropZone)
        FDropZone->SetProgress(AVisible, AText);
}

void TAppForms::HideTrayMenu() {
    if (!FMenu || !FMenu->isVisible())
        return;
    FMenu->hide();
    FMenuHidden.start();
}

void TAppForms::HideOwnWindowsForCapture() {
    // What stays above every window: the drop zone, the tray menu and the program's own notices. None of
    // them may show in the picture; the window manager keeps every other window of the program where the
    // user put it.
    // A menu the hot key just hid may still be on the screen.
    bool hidden = FMenuHidden.isValid() && FMenuHidden.elapsed() < 500;
    FMenuHidden.invalidate();
    if (FDropZone && FDropZone->isVisible()) {
        FDropZone->hide();
        hidden = true;
    }
    if (FMenu && FMenu->isVisible()) {
        FMenu->hide();
        hidden = true;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowFlags flags = window->windowFlags();
        if (!window->isVisible() || window == FDropZone || window->isModal() ||
            !flags.testFlag(Qt::WindowStaysOnTopHint) || (flags & Qt::WindowType_Mask) != Qt::Tool)
            continue;
        window->hide();
        FHiddenForCapture << window;
        hidden = true;
    }
    if (!hidden)
        return;
    // The window manager takes the frames away on its own time; the snapshot must not catch them.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 80)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

void TAppForms::EndCapture(bool AShowDropZone) {
    // The notices come back for the rest of their time; the menu stays hidden, as after any action.
    for (const QPointer<QWidget>& window : std::exchange(FHiddenForCapture, {}))
        if (window)
            window->show();
    SetDropZoneVisible(AShowDropZone);
}

void TAppForms::CloseMainForm() {
    if (FDropZone)
        FDropZone->CloseForExit();
}

} // namespace pxh
