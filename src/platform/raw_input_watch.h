// System-wide key strokes and button presses as XInput 2 raw events, read on a thread of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace pxh {

enum class TRawInputKind { rikKeyDown, rikKeyUp, rikButtonDown, rikButtonUp };

struct TRawInput {
    TRawInputKind Kind = TRawInputKind::rikKeyDown;
    std::uint32_t Detail = 0; // the keycode or the button number
    std::uint32_t Keysym = 0; // keys only: the keysym of the keycode's first group and level
};

// Raw events on a connection of the watch's own, for the master devices, so each press arrives once and
// nothing is grabbed. AOnInput runs on the watch's thread. Destroying the watch ends the thread.
class TRawInputWatch {
public:
    struct TSelect {
        bool Keys = false;
        bool ButtonPresses = false;
        bool ButtonReleases = false;
    };
    // Throws std::runtime_error when the display or its XInput 2 cannot be reached.
    TRawInputWatch(TSelect ASelect, std::function<void(const TRawInput&)> AOnInput);
    ~TRawInputWatch();
    TRawInputWatch(const TRawInputWatch&) = delete;
    TRawInputWatch& operator=(const TRawInputWatch&) = delete;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace pxh
