// The settings an older installation left in the key store under "Software\Pixhoard", read once at the
// first show. Only the configuration in memory changes; the next Save writes it.
#pragma once

#include "model/pixhoard_config.h"

#include <QMap>
#include <QString>
#include <optional>

namespace pxh {

inline constexpr char OldSettingsKey[] = "Software\\Pixhoard";

// The values of one key of the key store file, names in lower case; nothing when the key is missing.
std::optional<QMap<QString, QString>> ReadKeyStoreKey(const QString& AFileName, const QString& AKey);

// The drop zone's old place, when the older installation kept one.
struct TOldDropZonePlace {
    std::optional<int> Left;
    std::optional<int> Top;
};

// With AConfigExists only a signed-in old account is taken (when none is active); on a first run every
// value is. A bad value ends the import, logged, keeping what was taken before it.
TOldDropZonePlace ImportOldSettings(IConfig& AConfig, const QString& AKeyStoreFile, bool AConfigExists);

// "svcPassword": the markers "::pixhoard" and "::enc64" (any case) removed, then unscrambled.
QString DecodeOldPassword(const QString& AStored);

} // namespace pxh
