// What the configuration learns from the desktop: the screens and their scale.
#pragma once

#include "model/pixhoard_config.h"

#include <QObject>
#include <QRect>
#include <functional>
#include <vector>

class QScreen;

namespace pxh {

struct TScreenFacts {
    QRect Geometry; // device-independent pixels
    qreal DevicePixelRatio = 1;
    qreal LogicalDpi = 96;
};

struct TDesktopInfo {
    QRect VirtualDesktop; // the union of the screens
    bool PerMonitor = false;
    bool operator==(const TDesktopInfo&) const = default;
};

// Per-monitor only with more than one screen whose scales differ (device-pixel ratio or logical DPI).
TDesktopInfo DesktopInfoOf(const std::vector<TScreenFacts>& AScreens);
// The screens Qt knows now; UI thread only.
std::vector<TScreenFacts> CurrentScreens();

// Keeps a configuration told, for as long as this object lives, the desktop's screens: at once and
// whenever a screen comes, goes or changes. Made on the UI thread before the configuration is loaded.
class TConfigDesktopLink : public QObject {
    Q_OBJECT
public:
    using TScreenSource = std::function<std::vector<TScreenFacts>()>;
    explicit TConfigDesktopLink(TIntrusivePtr<TPixhoardConfig> AConfig,
                                TScreenSource AScreens = CurrentScreens);
    ~TConfigDesktopLink() override;

    // Tells the configuration the screens as they are now.
    void Refresh();

private:
    void Watch(QScreen* AScreen);

    TIntrusivePtr<TPixhoardConfig> FConfig;
    TScreenSource FScreens;
};

} // namespace pxh
