// Runs a hot key's or a tray click's action on the engine or the form it opens.
#include "engine/action_dispatch.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"

namespace pxh {

// Each action maps to a single engine or form call; returning that void call leaves the function
// straight from the switch.
void RunDesktopAction(IPixhoard& AEngine, IFormLauncher& AForms, IPXHNotificationService& ANotifications,
                      TDesktopAction AAction) {
    // Any std::exception thrown by the called method is caught here, logged and shown to the user,
    // so it never reaches the caller.
    try {
        // An action value without a case matches nothing and the function does nothing.
        switch (AAction) {
        case TDesktopAction::daPublishScreen:
            return AEngine.PublishScreen();
        case TDesktopAction::daPublishWindow:
            return AEngine.PublishWindow();
        case TDesktopAction::daPublishClipboard:
            return AEngine.PublishClipboard();
        case TDesktopAction::daPublishFiles:
            return AEngine.PublishFiles();
        case TDesktopAction::daPublishScreenImmediately:
            return AEngine.PublishScreenImmediately();
        case TDesktopAction::daPublishVideo:
            return AEngine.PublishVideo();
        case TDesktopAction::daPublishImageFile:
            return AEngine.PublishImageFile();
        case TDesktopAction::daPublishClipboardImmediately:
            return AEngine.PublishClipboardImmediately();
        case TDesktopAction::daPublishEmptyScreen:
            return AEngine.PublishEmptyScreen();
        case TDesktopAction::daShowTutorial:
            return AForms.ShowTutorial();
        case TDesktopAction::daShowMenu:
            return AForms.ShowTrayMenu();
        // This action only writes a log line and does nothing else.
        case TDesktopAction::daToggleDropZone:
            // The start-up's wiring switches the drop zone itself.
            ZRLog(DesktopActionName(AAction) + QStringLiteral(": not available yet"));
            return;
        }
    } catch (const std::exception& e) {
        // The log context names the action between spaces, as " TPixhoardEngine." followed by the
        // action's name.
        ZRLogException(e, QStringLiteral(" TPixhoardEngine.") + DesktopActionName(AAction) + ' ');
        // The notification holds the localized error title, a blank line made of two CRLFs, then
        // the exception message decoded as UTF-8.
        ANotifications.NotifyError(LocalizedText(txtError) + QStringLiteral("\r\n\r\n") +
                                   QString::fromUtf8(e.what()));
    }
}

} // namespace pxh
