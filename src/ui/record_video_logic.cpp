// The recording form's decisions: rates, texts, the even area and the placement of the bar.
#include "ui/record_video_logic.h"

#include "platform/x11_hot_keys.h"
#include "video/input_hooks.h"

#include <QSize>
#include <algorithm>
#include <cmath>

namespace pxh {

// Only the four grid positions map to a rate; an in-between value such as 7 gives 0, which is why
// stored values pass through SnapFpsSlider first.
int FrameRateForSlider(int APosition) {
    switch (APosition) {
    case 5:
        return 1;
    case 10:
        return 5;
    case 15:
        return 10;
    case 20:
        return 25;
    default:
        return 0;
    }
}

int SnapFpsSlider(double AStored) {
    // A NaN or infinite stored value falls back to position 15, that is 10 fps.
    if (!std::isfinite(AStored))
        return 15;
    const double clamped = std::clamp(AStored, double(FpsSliderMin), double(FpsSliderMax));
    // Clamps to 5..20, then rounds to the nearest multiple of 5. For example, 12.4 gives
    // lround(2.48) = 2, so position 10, and 13 gives lround(2.6) = 3, so 15. A half rounds away
    // from zero, so 12.5 gives 15.
    return int(std::lround(clamped / FpsSliderStep)) * FpsSliderStep;
}

QString FrameRateText(int ARate) {
    return (ARate == 25 ? QStringLiteral("~") : QString()) + QStringLiteral("%1 fps").arg(ARate);
}

QString ElapsedText(int ATicks) {
    // Two ticks make a second, so an odd last tick is dropped, and negative ticks count as 0. For
    // example, 125 ticks give 62 s, which shows as "01:02".
    const int seconds = std::max(ATicks, 0) / 2;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QSize EvenRecordSize(QSize ASize, bool ADpiScale, double AZoom) {
    // Width and height are made even separately. With scaling at zoom 1.5, a width of 301 tries
    // 301 (logical 201, odd), then 302 (201, odd), then 303 (202, even), so 303 is returned.
    const auto even = [&](int AValue) {
        // Without scaling, or with a zoom of zero or less, an odd size simply gains one pixel: 7
        // becomes 8.
        if (!ADpiScale || AZoom <= 0) {
            return AValue + (AValue % 2);
        }
        // A few pixels always reach an even logical size; the bound only guards a strange zoom.
        for (int grown = AValue; grown < AValue + 64; ++grown)
            if (std::lround(grown / AZoom) % 2 == 0)
                return grown;
        // Reached only when 64 candidates give no even logical size; it falls back to the plain
        // one-pixel growth.
        return AValue + (AValue % 2);
    };
    return QSize(even(ASize.width()), even(ASize.height()));
}

qint64 RawBytesPerMinute(QSize ASize, int ARate) {
    // Each frame costs 4 bytes a pixel plus 54. For example, 640×480 at 10 fps gives (54 +
    // 1,228,800) × 10 × 60 = 737,312,400 bytes. The qint64 cast keeps large areas from overflowing
    // int.
    return (54 + 4 * qint64(ASize.width()) * ASize.height()) * ARate * 60;
}

std::optional<THookEvent> HookEventFor(const TRawInput& AInput) {
    switch (AInput.Kind) {
    case TRawInputKind::rikButtonDown:
        // X numbers the middle button 2 and the right one 3; 4 to 9 are wheel steps and side buttons.
        switch (AInput.Detail) {
        case 1:
            return THookEvent{hmLButtonDown, VkLButton};
        case 2:
            return THookEvent{hmMButtonDown, VkMButton};
        case 3:
            return THookEvent{hmRButtonDown, VkRButton};
        default:
            return std::nullopt;
        }
    case TRawInputKind::rikButtonUp:
        // Releases register nothing, so only presses of buttons 1 to 3 reach the recording.
        return std::nullopt;
    case TRawInputKind::rikKeyDown:
    case TRawInputKind::rikKeyUp: {
        const int code = KeysymToVirtualKey(AInput.Keysym, AInput.Detail);
        // Codes outside 1..255 are dropped, so each event that passes fits the 256-entry tables of
        // TTypingFilter.
        if (code <= 0 || code > 0xFF)
            return std::nullopt;
        return THookEvent{AInput.Kind == TRawInputKind::rikKeyDown ? hmKeyDown : hmKeyUp,
                          std::uint32_t(code)};
    }
    }
    // Reached only for a Kind outside the listed values.
    return std::nullopt;
}

bool TTypingFilter::Pass(const THookEvent& AEvent) {
    // Mouse events always pass; the filter only tracks keys.
    if (AEvent.Message != hmKeyDown && AEvent.Message != hmKeyUp)
        return true;
    const std::uint32_t code = AEvent.Code & 0xFF;
    const bool down = AEvent.Message == hmKeyDown;
    // This test runs before the HideTyping check, so a release is still dropped when the switch is
    // turned off between press and release.
    if (!down && FDropped[code]) {
        // Its press was left out, so its release is too: a lone release would show the key.
        FDropped[code] = false;
        FDown[code] = false;
        return false;
    }
    // Every key's state is kept, modifiers included, so a held modifier is known when a later
    // letter arrives. This is why every key event must be fed in order.
    FDown[code] = down;
    const bool typing = code == 0x20 || (code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A) ||
                        (code >= 0x60 && code <= 0x69) || (code >= 0xBA && code <= 0xDF);
    // Releases, keys outside the typing ranges, and everything while HideTyping is off pass
    // unchanged.
    if (!down || !HideTyping || !typing)
        return true;
    static constexpr int shortcuts[] = {17, 18, 91, 92, 162, 163, 164, 165};
    // If any of the listed modifier codes is currently down, the key is part of a shortcut and
    // goes to the recording.
    if (std::any_of(std::begin(shortcuts), std::end(shortcuts), [this](int AKey) { return FDown[AKey]; }))
        return true;
    // The drop is remembered so that the matching release is dropped as well.
    FDropped[code] = true;
    return false;
}

TRecordLayout PlaceRecordForm(const QRect& AArea, QSize ABar, const QRect& AWorkArea) {
    TRecordLayout layout;
    // For example, an area at top 100 gives a frame top of 96.
    const QRect frame = AArea.adjusted(-FrameMargin, -FrameMargin, FrameMargin, FrameMargin);
    const int width = std::max(frame.width(), ABar.width());
    // With a bar 40 high, above = 96 − 40 − 8 = 48, so the bar goes above only when the work
    // area's top is at most 48.
    const int above = frame.top() - ABar.height() - BarGap;
    // QRect::bottom() is top + height − 1, hence the +1 to start just past the frame.
    const int below = frame.bottom() + 1 + BarGap;
    if (above >= AWorkArea.top()) {
        layout.Place = TBarPlace::bpAbove;
        // The window runs from the bar's top to the frame's last row and is as wide as the wider
        // of frame and bar.
        layout.Window = QRect(frame.left(), above, width, frame.bottom() + 1 - above);
    } else if (below + ABar.height() - 1 <= AWorkArea.bottom()) {
        layout.Place = TBarPlace::bpBelow;
        layout.Window = QRect(frame.left(), frame.top(), width, below + ABar.height() - frame.top());
    } else {
        layout.Place = TBarPlace::bpInside;
        // The window is at least as tall as the bar plus BarGap, so a bar inside a thin frame
        // still fits.
        layout.Window =
            QRect(frame.left(), frame.top(), width, std::max(frame.height(), ABar.height() + BarGap));
    }
    const QPoint origin = layout.Window.topLeft();
    // The frame is moved into window coordinates, so its offset in the window depends on where the
    // bar went.
    layout.Frame = frame.translated(-origin);
    switch (layout.Place) {
    case TBarPlace::bpAbove:
        layout.Bar = QRect(QPoint(0, 0), ABar);
        break;
    case TBarPlace::bpBelow:
        layout.Bar = QRect(QPoint(0, below - origin.y()), ABar);
        break;
    case TBarPlace::bpInside:
        // Inside, the bar sits BarGap below the window top and overlaps the top of the frame.
        layout.Bar = QRect(QPoint(0, BarGap), ABar);
        break;
    }
    return layout;
}

bool RecordMoveAllowed(const QRect& AWindow, QPoint AOffset, const QRect& AAllowed) {
    // The moved window, grown by 2 px on every side, must lie wholly inside AAllowed. For example,
    // moving a window whose left is 2 by −1 puts the grown left at −1, outside an area starting at
    // 0, so the move is refused.
    return AAllowed.contains(AWindow.translated(AOffset).adjusted(-2, -2, 2, 2));
}

} // namespace pxh
