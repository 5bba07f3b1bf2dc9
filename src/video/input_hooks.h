// The input events a recording registers per frame, and the display states the overlays are drawn from.
#pragma once

#include "base/interfaced_object_list.h"

#include <QPointF>
#include <cstdint>

namespace pxh {

// Input event messages as the recording form reports them.
enum THookMessage : std::uint32_t {
    hmKeyDown = 256,
    hmKeyUp = 257,
    hmSysKeyDown = 260,
    hmSysKeyUp = 261,
    hmLButtonDown = 513,
    hmRButtonDown = 516,
    hmMButtonDown = 519,
};

// Display states of FKeyStates.
enum TKeyState : std::uint8_t { ksNone = 0, ksDown = 1, ksHeld = 2, ksClick = 4, ksUp = 255 };
// Mouse buttons among the key codes.
constexpr int VkLButton = 1, VkRButton = 2, VkMButton = 4;

class THook : public TInterfacedObjectKVB {
public:
    THook(std::uint32_t AFireTime, QPointF AMousePos)
        : FFireTime(AFireTime)
        , FMousePos(AMousePos) {}
    std::uint32_t FFireTime;
    QPointF FMousePos;
};

class THookList : public TInterfacedObjectList<THook> {
public:
    // From the last hook back, the first one fired before ATime; none when there is none.
    TIntrusivePtr<THook> ForTime(std::uint32_t ATime) const;
};

} // namespace pxh
