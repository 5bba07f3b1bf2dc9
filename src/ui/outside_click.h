// Reports left and right button releases anywhere on the X display, for windows that must close when the
// user clicks elsewhere: a click on the bare desktop moves no focus, so no window hears of it otherwise.
#pragma once

#include <functional>
#include <memory>

namespace pxh {

// Raw XInput 2 events on a connection and thread of the watch's own; nothing is grabbed. A release is
// reported only when its press came after the watch was made. The callback runs on the UI thread.
// Construct and destroy on the UI thread; the destructor disarms it.
class TOutsideClickWatch {
public:
    // Throws std::runtime_error when the display or its XInput 2 cannot be reached.
    explicit TOutsideClickWatch(std::function<void()> AOnRelease);
    ~TOutsideClickWatch();
    TOutsideClickWatch(const TOutsideClickWatch&) = delete;
    TOutsideClickWatch& operator=(const TOutsideClickWatch&) = delete;

private:
    struct TState;
    std::shared_ptr<TState> FState;
};

} // namespace pxh
