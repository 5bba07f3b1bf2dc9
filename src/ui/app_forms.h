// The forms that start-up creates and the exit and restart sequences close.
#pragma once

#include "core/engine/app_forms.h"
#include "core/ops/handover_queue.h"
#include "platform/drop_zone_form.h"
#include "ui/menu_form.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace pxh {

class TAppForms : public IAppForms {
public:
    ~TAppForms() override;
    void CreateForms() override;
    void StoreFormPositions() override;
    void FreeSecondaryForms() override;
    void CloseMainForm() override;
    // Without a tray host the drop zone is the only way in, so it stays even when switched off.
    void SetDropZoneVisible(bool AVisible);
    // Out of the picture while a capture is chosen.
    void HideDropZoneForCapture();

    // The tray menu is made with what this answers when the forms are created.
    void SetMenuEnvironment(std::function<TMenuForm::TEnvironment()> ASource) {
        FMenuEnvironment = std::move(ASource);
    }
    // The engine's operation events go through it to the menu, once the menu exists.
    std::shared_ptr<TMenuOperationView> MenuOperationView() const { return FMenuView; }
    // Opens the tray menu at the pointer.
    void ShowTrayMenu();

private:
    QPointer<TDropZoneForm> FDropZone;
    std::unique_ptr<TMenuForm> FMenu;
    std::function<TMenuForm::TEnvironment()> FMenuEnvironment;
    std::shared_ptr<TMenuOperationView> FMenuView = std::make_shared<TMenuOperationView>();
};

} // namespace pxh
