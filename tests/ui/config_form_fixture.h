// What the settings window's tests share: a registrar that records the key grabs, and a fresh
// configuration in English.
#pragma once

#include "form_gallery.h"
#include "model/pixhoard_config.h"
#include "ops/platform_services.h"
#include "support/temp_root.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace pxh::test {

// The desktop's key grabs as a registrar sees them: what each hot key holds; values in Taken belong to
// another program.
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

// A fresh folder tree with a loaded configuration; the messages are texts of the shipped language files.
class ConfigFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FRoot.applyToThisProcess();
        UseLanguage(1033);
        FConfig = MakeInterfaced<TPixhoardConfig>();
        FConfig->Load();
    }
    QByteArray StoredFile() const {
        QFile file(FConfig->GetFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> FConfig;
};

} // namespace pxh::test
