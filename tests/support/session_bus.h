// A D-Bus session bus of a test's own, so no other test's program reaches what it registers.
#pragma once

#include "support/peer_process.h"

namespace pxh::test {

// dbus-daemon with its socket in ARuntimeFolder; capture 1 of the ready pattern is the bus address.
inline TPeerProcess::TOptions SessionBusOptions(const QString& ARuntimeFolder) {
    return {
        .Program = "dbus-daemon",
        .Arguments = {"--session", "--nofork", "--print-address=1",
                      "--address=unix:tmpdir=" + ARuntimeFolder},
        .ReadyPattern = "^(unix:\\S+)$",
        .Package = "dbus-daemon",
    };
}

} // namespace pxh::test
