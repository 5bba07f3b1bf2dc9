// Finding a frame's hook by time.
#include "video/input_hooks.h"

namespace pxh {

TIntrusivePtr<THook> THookList::ForTime(std::uint32_t ATime) const {
    TLockGuard guard(*this);
    const auto all = Items();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->FFireTime < ATime)
            return *it;
    return {};
}

} // namespace pxh
