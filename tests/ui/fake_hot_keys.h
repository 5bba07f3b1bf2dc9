// The desktop's key grabs as a registrar sees them, for the settings window's tests: what each hot key holds,
// and the values another program holds.
#pragma once

#include "ops/platform_services.h"

#include <map>
#include <set>

namespace pxh::test {

class TFakeHotKeys : public IPXHHotKeysService {
public:
    std::set<int> Taken;
    std::map<int, int> Held; // id -> value

    bool RegisterHotKeys(bool, bool) override { return true; }
    bool RegisterHotKeyById(int, bool, bool, bool) override { return true; }
    bool RegisterHotKeyValue(int AId, int AValue) override {
        if (Taken.count(AValue))
            return false;
        for (const auto& [id, value] : Held)
            if (id != AId && value == AValue)
                return false;
        Held[AId] = AValue;
        return true;
    }
    void UnregisterHotKeys() override { Held.clear(); }
    void UnregisterHotKey(int AId) override { Held.erase(AId); }
};

} // namespace pxh::test
