// Hot keys, tray clicks and browser links name an action; this runs it on the engine
// or opens its form.
#pragma once

#include "engine/form_launcher.h"
#include "engine/pixhoard.h"
#include "model/desktop_actions.h"
#include "ops/platform_services.h"

namespace pxh {

// Runs AAction on the UI thread; what it raises is logged and shown through ANotifications, never thrown
// into the event handler.
void RunDesktopAction(IPixhoard& AEngine, IFormLauncher& AForms, IPXHNotificationService& ANotifications,
                      TDesktopAction AAction);

} // namespace pxh
