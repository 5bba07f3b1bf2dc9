// The capture settings the form reads and the pinned area it writes, until the configuration holds them.
#pragma once

#include <QRect>

namespace pxh {

struct TCaptureSettings {
    // Capture only the display under the pointer.
    bool PerMonitor = false;
    bool ShowZoomTool = true;
    bool ShowSizePane = true;
    bool CapturePinned = false;
    // The pinned area in physical root pixels, both edge pixels included (the unit of ResultRect).
    QRect CaptureRect;
    // A web page asked for this capture: the form says so, so that the user knows whose drag it is.
    bool ForWebPage = false;
};

} // namespace pxh
