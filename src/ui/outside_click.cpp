// The button-release watch behind the tray menu's hiding on a click elsewhere.
#include "ui/outside_click.h"

#include "ops/ui_bridge.h"
#include "platform/raw_input_watch.h"

#include <atomic>
#include <optional>
#include <utility>

namespace pxh {

struct TOutsideClickWatch::TState {
    // Cleared by the destructor, so a release already queued to the UI thread does nothing.
    std::atomic<bool> Armed{true};
    std::function<void()> OnRelease;
    // Only a click that began after arming counts: the release of the click that opened the window
    // (some trays act on the press) is not a click elsewhere. Read on the watch's thread only.
    bool Pressed[4] = {false, false, false, false};
    std::optional<TRawInputWatch> Watch;
};

TOutsideClickWatch::TOutsideClickWatch(std::function<void()> AOnRelease)
    : FState(std::make_shared<TState>()) {
    FState->OnRelease = std::move(AOnRelease);
    FState->Watch.emplace(
        TRawInputWatch::TSelect{.ButtonPresses = true, .ButtonReleases = true},
        [state = FState.get(), weak = std::weak_ptr<TState>(FState)](const TRawInput& AInput) {
            if (AInput.Detail != 1 && AInput.Detail != 3)
                return;
            if (AInput.Kind == TRawInputKind::rikButtonDown) {
                state->Pressed[AInput.Detail] = true;
                return;
            }
            if (!std::exchange(state->Pressed[AInput.Detail], false))
                return;
            PostToUi([weak] {
                if (const auto alive = weak.lock(); alive && alive->Armed.load() && alive->OnRelease)
                    alive->OnRelease();
            });
        });
}

TOutsideClickWatch::~TOutsideClickWatch() {
    FState->Armed = false;
    // Ends the watch's thread before the state it reads goes.
    FState->Watch.reset();
}

} // namespace pxh
