// Sets _NET_WM_STATE atoms on a window before Qt maps it; Qt keeps the states it finds there.
#include "platform/window_state.h"

#include "base/xcb_reply.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace pxh {

namespace {

// Interns the name and creates the atom if the server lacks it, since only_if_exists is 0. A
// failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* AConnection, const char* AName) {
    auto reply = TakeReply(xcb_intern_atom_reply(
        AConnection, xcb_intern_atom(AConnection, 0, std::uint16_t(std::strlen(AName)), AName), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void SetSkipTaskbar(QWidget& AWindow) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto window = xcb_window_t(AWindow.winId());
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    // Reads up to 64 32-bit units of the current state, so states already set are kept and merged
    // rather than overwritten.
    auto current = TakeReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (current && current->format == 32) {
        const auto* existing = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        // The value length is in bytes, and each atom takes four.
        atoms.assign(existing, existing + xcb_get_property_value_length(current.get()) / 4);
    }
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = Atom(connection, name);
        // An atom that is already present, or one that could not be interned, is not added.
        if (atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    // Replaces the property with the merged list: the earlier states plus the two skip states.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    // Flushed so the property reaches the server before Qt maps the window.
    xcb_flush(connection);
}

} // namespace pxh
