// The button-release watch behind the tray menu's hiding on a click elsewhere.
#include "ui/outside_click.h"

#include "base/xcb_reply.h"
#include "ops/ui_bridge.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace pxh {

struct TOutsideClickWatch::TState {
    xcb_connection_t* Connection = nullptr;
    int Wake = -1;
    std::uint8_t Opcode = 0;
    std::thread Thread;
    // Cleared by the destructor, so a release already queued to the UI thread does nothing.
    std::atomic<bool> Armed{true};
    std::function<void()> OnRelease;

    ~TState() {
        if (Connection)
            xcb_disconnect(Connection);
        if (Wake >= 0)
            ::close(Wake);
    }
};

TOutsideClickWatch::TOutsideClickWatch(std::function<void()> AOnRelease)
    : FState(std::make_shared<TState>()) {
    auto& s = *FState;
    s.OnRelease = std::move(AOnRelease);
    s.Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(s.Connection))
        throw std::runtime_error("cannot connect to the X display");
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(s.Connection, &xcb_input_id);
    if (!extension || !extension->present)
        throw std::runtime_error("the X server has no XInput extension");
    s.Opcode = extension->major_opcode;
    auto version = TakeReply(xcb_input_xi_query_version_reply(
        s.Connection, xcb_input_xi_query_version(s.Connection, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        throw std::runtime_error("the X server lacks XInput 2");
    s.Wake = ::eventfd(0, EFD_CLOEXEC);
    if (s.Wake < 0)
        throw std::runtime_error("eventfd failed");
    struct {
        xcb_input_event_mask_t Head;
        std::uint32_t Bits;
    } mask{};
    mask.Head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.Head.mask_len = 1;
    mask.Bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(s.Connection)).data->root;
    // Checked, so a click right after the menu shows already counts.
    if (xcb_generic_error_t* error = xcb_request_check(
            s.Connection, xcb_input_xi_select_events_checked(s.Connection, root, 1, &mask.Head))) {
        std::free(error);
        throw std::runtime_error("selecting raw button events failed");
    }
    s.Thread = std::thread([state = FState.get(), weak = std::weak_ptr<TState>(FState)] {
        pollfd fds[2] = {{xcb_get_file_descriptor(state->Connection), POLLIN, 0}, {state->Wake, POLLIN, 0}};
        // Only a click that began after arming counts: the release of the click that opened the window
        // (some trays act on the press) is not a click elsewhere.
        bool pressed[4] = {false, false, false, false};
        for (;;) {
            while (auto event = TakeReply(xcb_poll_for_event(state->Connection))) {
                if ((event->response_type & 0x7F) != XCB_GE_GENERIC)
                    continue;
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
                if (generic->extension != state->Opcode)
                    continue;
                const bool press = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
                if (!press && generic->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
                    continue;
                // Press and release events share their layout.
                const auto* raw = reinterpret_cast<const xcb_input_raw_button_release_event_t*>(event.get());
                if (raw->detail != 1 && raw->detail != 3)
                    continue;
                if (press) {
                    pressed[raw->detail] = true;
                    continue;
                }
                if (!std::exchange(pressed[raw->detail], false))
                    continue;
                PostToUi([weak] {
                    if (const auto alive = weak.lock(); alive && alive->Armed.load() && alive->OnRelease)
                        alive->OnRelease();
                });
            }
            if (xcb_connection_has_error(state->Connection))
                return;
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
        }
    });
}

TOutsideClickWatch::~TOutsideClickWatch() {
    FState->Armed = false;
    const std::uint64_t one = 1;
    if (::write(FState->Wake, &one, sizeof one) == sizeof one)
        FState->Thread.join();
    else
        FState->Thread.detach();
}

} // namespace pxh
