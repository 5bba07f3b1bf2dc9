// The do-nothing desktop of the program's script mode, under the name the tests use.
#pragma once

#include "net/quiet_desktop.h"

namespace pxh::test {

using TQuietDesktop = pxh::TQuietDesktop;

} // namespace pxh::test
