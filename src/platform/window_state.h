// Window-manager states Qt has no flag for.
#pragma once

class QWidget;

namespace pxh {

// Asks the window manager to keep AWindow out of the taskbar and the pager. Call it before the window is
// first mapped; elsewhere than on X11 it does nothing.
void SetSkipTaskbar(QWidget& AWindow);

} // namespace pxh
