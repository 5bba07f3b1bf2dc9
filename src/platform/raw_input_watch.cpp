// The raw-event thread: its own X connection, the event selection on the root, and the key mapping.
#include "platform/raw_input_watch.h"

#include "base/xcb_reply.h"

#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

namespace pxh {

struct TRawInputWatch::TState {
    xcb_connection_t* Connection = nullptr;
    xcb_key_symbols_t* KeySymbols = nullptr;
    int Wake = -1;
    std::uint8_t Opcode = 0;
    std::function<void(const TRawInput&)> OnInput;
    std::thread Thread;

    ~TState() {
        if (KeySymbols)
            xcb_key_symbols_free(KeySymbols);
        if (Connection)
            xcb_disconnect(Connection);
        if (Wake >= 0)
            ::close(Wake);
    }

    void Dispatch(const xcb_generic_event_t* AEvent) {
        if ((AEvent->response_type & 0x7F) == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(KeySymbols, reinterpret_cast<xcb_mapping_notify_event_t*>(
                                                         const_cast<xcb_generic_event_t*>(AEvent)));
            return;
        }
        if ((AEvent->response_type & 0x7F) != XCB_GE_GENERIC)
            return;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(AEvent);
        if (generic->extension != Opcode)
            return;
        TRawInput input;
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
            input.Kind = TRawInputKind::rikKeyDown;
            break;
        case XCB_INPUT_RAW_KEY_RELEASE:
            input.Kind = TRawInputKind::rikKeyUp;
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            input.Kind = TRawInputKind::rikButtonDown;
            break;
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            input.Kind = TRawInputKind::rikButtonUp;
            break;
        default:
            return;
        }
        // The raw key and button events share their layout.
        input.Detail = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(AEvent)->detail;
        if (input.Kind == TRawInputKind::rikKeyDown || input.Kind == TRawInputKind::rikKeyUp)
            input.Keysym = xcb_key_symbols_get_keysym(KeySymbols, xcb_keycode_t(input.Detail), 0);
        if (OnInput)
            OnInput(input);
    }

    void Run() {
        pollfd fds[2] = {{xcb_get_file_descriptor(Connection), POLLIN, 0}, {Wake, POLLIN, 0}};
        for (;;) {
            while (const auto event = TakeReply(xcb_poll_for_event(Connection)))
                Dispatch(event.get());
            if (xcb_connection_has_error(Connection))
                return;
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
        }
    }
};

TRawInputWatch::TRawInputWatch(TSelect ASelect, std::function<void(const TRawInput&)> AOnInput)
    : FState(std::make_unique<TState>()) {
    auto& s = *FState;
    s.OnInput = std::move(AOnInput);
    s.Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(s.Connection))
        throw std::runtime_error("cannot connect to the X display");
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(s.Connection, &xcb_input_id);
    if (!extension || !extension->present)
        throw std::runtime_error("the X server has no XInput extension");
    s.Opcode = extension->major_opcode;
    // Raw events reach a client on the root without a grab from version 2.1 on.
    auto version = TakeReply(xcb_input_xi_query_version_reply(
        s.Connection, xcb_input_xi_query_version(s.Connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        throw std::runtime_error("the X server lacks XInput 2.1");
    s.KeySymbols = xcb_key_symbols_alloc(s.Connection);
    s.Wake = ::eventfd(0, EFD_CLOEXEC);
    if (s.Wake < 0)
        throw std::runtime_error("eventfd failed");
    struct {
        xcb_input_event_mask_t Head;
        std::uint32_t Bits;
    } mask{};
    mask.Head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.Head.mask_len = 1;
    if (ASelect.Keys)
        mask.Bits |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    if (ASelect.ButtonPresses)
        mask.Bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (ASelect.ButtonReleases)
        mask.Bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(s.Connection)).data->root;
    // Checked, so an event right after the watch is made already counts.
    if (xcb_generic_error_t* error = xcb_request_check(
            s.Connection, xcb_input_xi_select_events_checked(s.Connection, root, 1, &mask.Head))) {
        std::free(error);
        throw std::runtime_error("selecting raw input events failed");
    }
    s.Thread = std::thread([state = FState.get()] { state->Run(); });
}

TRawInputWatch::~TRawInputWatch() {
    if (!FState->Thread.joinable())
        return;
    const std::uint64_t one = 1;
    if (::write(FState->Wake, &one, sizeof one) == sizeof one) {
        FState->Thread.join();
        return;
    }
    // The thread cannot be woken: it keeps its state rather than have it freed under it.
    FState->Thread.detach();
    (void)FState.release();
}

} // namespace pxh
