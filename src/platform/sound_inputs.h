// The sound inputs (PulseAudio sources) the system offers, and which of them is the default.
#pragma once

#include "model/pixhoard_config.h"

#include <QString>

namespace pxh {

// Asks the sound server once, blocking for at most ATimeoutMs. No server, or one that does not answer in
// time, gives no names and no default; nothing is started for the asking.
TAudioInputs QuerySoundInputs(int ATimeoutMs = 2000);

} // namespace pxh
