// The forms layer that the start-up, exit and restart sequences drive; ui/ implements it, so the
// sequences never include a widget.
#pragma once

namespace pxh {

class IAppForms {
public:
    virtual ~IAppForms() = default;
    // The drop zone (the main form), then the tray menu; run right before the event loop.
    virtual void CreateForms() = 0;
    // Keeps the tray menu's height and the drop zone's position for the next start.
    virtual void StoreFormPositions() = 0;
    // Frees the settings form and the tray menu form (restart), exceptions swallowed.
    virtual void FreeSecondaryForms() = 0;
    // Closes the drop zone; the event loop then ends.
    virtual void CloseMainForm() = 0;
};

} // namespace pxh
