// The desktop facts the configuration keeps: the screens and their scale.
#include "platform/desktop_facts.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace pxh {

namespace {

// Two screens count as one scale when their device-pixel ratios differ by less than 0.01 and their
// logical DPIs by less than 0.5. For example, 1.0 against 1.005 is the same scale, and 1.0 against
// 1.25 is not.
bool SameScale(const TScreenFacts& A_, const TScreenFacts& AB) {
    return std::abs(A_.DevicePixelRatio - AB.DevicePixelRatio) < 0.01 &&
           std::abs(A_.LogicalDpi - AB.LogicalDpi) < 0.5;
}

} // namespace

// Each screen is compared with the first one, not with its neighbour, so one differing screen
// anywhere sets PerMonitor. One screen, or none, leaves it false. An empty list also leaves
// VirtualDesktop empty, because front() is only reached inside the loop.
TDesktopInfo DesktopInfoOf(const std::vector<TScreenFacts>& AScreens) {
    TDesktopInfo info;
    for (const TScreenFacts& screen : AScreens) {
        // united grows the box to cover both rectangles; 0,0 1920x1080 and 1920,0 1280x1024 give
        // 0,0 3200x1080.
        info.VirtualDesktop = info.VirtualDesktop.united(screen.Geometry);
        if (!SameScale(screen, AScreens.front()))
            info.PerMonitor = true;
    }
    return info;
}

std::vector<TScreenFacts> CurrentScreens() {
    std::vector<TScreenFacts> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back({screen->geometry(), screen->devicePixelRatio(), screen->logicalDotsPerInch()});
    return result;
}

TConfigDesktopLink::TConfigDesktopLink(TIntrusivePtr<TPixhoardConfig> AConfig, TScreenSource AScreens)
    : FConfig(std::move(AConfig))
    , FScreens(std::move(AScreens)) {
    // Without a QGuiApplication no signal is connected, so the configuration hears about the
    // screens only once, from the Refresh below.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The new screen is watched before the refresh, so its later changes refresh too.
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* AScreen) {
            Watch(AScreen);
            Refresh();
        });
        // Queued, so the refresh runs from the event loop after the removal signal has returned.
        connect(app, &QGuiApplication::screenRemoved, this, &TConfigDesktopLink::Refresh,
                Qt::QueuedConnection);
        for (QScreen* screen : QGuiApplication::screens())
            Watch(screen);
    }
    Refresh();
}

TConfigDesktopLink::~TConfigDesktopLink() = default;

void TConfigDesktopLink::Watch(QScreen* AScreen) {
    connect(AScreen, &QScreen::geometryChanged, this, &TConfigDesktopLink::Refresh);
    connect(AScreen, &QScreen::logicalDotsPerInchChanged, this, &TConfigDesktopLink::Refresh);
    connect(AScreen, &QScreen::physicalDotsPerInchChanged, this, &TConfigDesktopLink::Refresh);
}

void TConfigDesktopLink::Refresh() {
    // With no screen source the configuration is told an empty desktop that is not per-monitor.
    const TDesktopInfo info = DesktopInfoOf(FScreens ? FScreens() : std::vector<TScreenFacts>{});
    FConfig->SetDesktopInfo(info.VirtualDesktop, info.PerMonitor);
}

} // namespace pxh
