// The recording form's decisions without a window: rates, texts, the even area and where the bar goes.
#pragma once

#include "platform/raw_input_watch.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace pxh {

// The frame-rate slider runs 5..20 in steps of 5.
constexpr int FpsSliderMin = 5, FpsSliderMax = 20, FpsSliderStep = 5;

// Frames a second for a slider position: 5 → 1, 10 → 5, 15 → 10, 20 → 25; 0 for any other position.
int FrameRateForSlider(int APosition);
// The slider position for a stored rate setting: the nearest grid position, so that a hand-edited or older
// value never leaves the slider where the rate would be 0.
int SnapFpsSlider(double AStored);
// "10 fps", and "~25 fps" for the highest rate, which a busy machine may not reach.
QString FrameRateText(int ARate);
// The recorded time shown for ATicks half-second ticks: "%.2d:%.2d".
QString ElapsedText(int ATicks);
// Encoders need an even frame size: with display scaling the size in logical pixels must be even.
QSize EvenRecordSize(QSize ASize, bool ADpiScale, double AZoom);
// What the recording writes a minute: one uncompressed frame record per frame.
qint64 RawBytesPerMinute(QSize ASize, int ARate);

// What a recording registers for a raw input event: the message and the key or button code; none for a
// wheel step, a button release or a key the table does not know.
struct THookEvent {
    std::uint32_t Message = 0;
    std::uint32_t Code = 0;
    bool operator==(const THookEvent&) const = default;
};
std::optional<THookEvent> HookEventFor(const TRawInput& AInput);

// Leaves typing out of a recording: letters, digits, punctuation and the space, unless Ctrl, Alt or Win is
// held (the shortcuts the key caps are shown for). Shift does not count, so a password's capitals stay out.
// An X client cannot tell a password field, so this is the user's switch for all typing.
class TTypingFilter {
public:
    bool HideTyping = true;
    // Whether the event goes to the recording; fed every key event in order.
    bool Pass(const THookEvent& AEvent);

private:
    bool FDown[256] = {};
    bool FDropped[256] = {};
};

enum class TBarPlace { bpAbove, bpBelow, bpInside };

// The form around an area: the window (screen pixels), the frame and the bar in window coordinates.
struct TRecordLayout {
    QRect Window;
    QRect Frame; // the area grown by FrameMargin on every side
    QRect Bar;
    TBarPlace Place = TBarPlace::bpAbove;
};
constexpr int FrameMargin = 4, BarGap = 8;

// The bar goes above the frame when it fits in the work area, else below it, else inside the frame's top.
TRecordLayout PlaceRecordForm(const QRect& AArea, QSize ABar, const QRect& AWorkArea);
// Whether a window at AWindow may move by AOffset: grown by 2 it must stay inside AAllowed.
bool RecordMoveAllowed(const QRect& AWindow, QPoint AOffset, const QRect& AAllowed);

} // namespace pxh
