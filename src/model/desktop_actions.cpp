// The names of the desktop actions and the hot-key and tray-click tables that map to them.
#include "model/desktop_actions.h"

namespace pxh {

// Every enumerator has a case, so the empty string after the switch is reached only for a value
// outside the enumeration.
QString DesktopActionName(TDesktopAction AAction) {
    switch (AAction) {
    case TDesktopAction::daShowTutorial:
        return QStringLiteral("ShowTutorial");
    case TDesktopAction::daPublishScreen:
        return QStringLiteral("PublishScreen");
    case TDesktopAction::daPublishWindow:
        return QStringLiteral("PublishWindow");
    case TDesktopAction::daPublishClipboard:
        return QStringLiteral("PublishClipboard");
    case TDesktopAction::daPublishFiles:
        return QStringLiteral("PublishFiles");
    case TDesktopAction::daToggleDropZone:
        return QStringLiteral("ToggleDropZone");
    case TDesktopAction::daPublishScreenImmediately:
        return QStringLiteral("PublishScreenImmediately");
    case TDesktopAction::daPublishVideo:
        return QStringLiteral("PublishVideo");
    case TDesktopAction::daPublishImageFile:
        return QStringLiteral("PublishImageFile");
    case TDesktopAction::daPublishClipboardImmediately:
        return QStringLiteral("PublishClipboardImmediately");
    case TDesktopAction::daPublishEmptyScreen:
        return QStringLiteral("PublishEmptyScreen");
    case TDesktopAction::daShowMenu:
        return QStringLiteral("ShowMenu");
    }
    return {};
}

// The index is the hot-key number, and the order differs from the enumeration: id 2 is
// daPublishClipboard, not daPublishWindow. Slot 5 holds no action, so hot key 5 answers nothing,
// as an out-of-range number does. daPublishWindow and daShowMenu have no hot key at all.
std::optional<TDesktopAction> HotKeyAction(int AId) {
    using A = TDesktopAction;
    static constexpr std::optional<A> actions[] = {
        A::daShowTutorial,
        A::daPublishScreen,
        A::daPublishClipboard,
        A::daPublishFiles,
        A::daToggleDropZone,
        std::nullopt,
        A::daPublishScreenImmediately,
        A::daPublishVideo,
        A::daPublishImageFile,
        A::daPublishClipboardImmediately,
        A::daPublishEmptyScreen,
    };
    // Both ends are checked before indexing, so negative and large ids never read outside the
    // table.
    if (AId < 0 || AId >= int(std::size(actions)))
        return std::nullopt;
    return actions[AId];
}

// Configured values 0 to 5 map in this order: 0 opens the menu, 1 publishes the screen, 2 a
// window, 3 files, 4 the clipboard and 5 video. Any other value gives none.
std::optional<TDesktopAction> TrayClickAction(int ATrayAction) {
    using A = TDesktopAction;
    static constexpr A actions[] = {A::daShowMenu,     A::daPublishScreen,    A::daPublishWindow,
                                    A::daPublishFiles, A::daPublishClipboard, A::daPublishVideo};
    if (ATrayAction < 0 || ATrayAction >= int(std::size(actions)))
        return std::nullopt;
    return actions[ATrayAction];
}

} // namespace pxh
