// Fuzz target: one line handed to the running instance; the first byte picks the origin and the context.
#include "engine/command_channel.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    if (ASize == 0)
        return 0;
    const std::uint8_t flags = AData[0];
    pxh::TCommandContext context;
    context.Origin = static_cast<pxh::THandOverOrigin>(flags % 3);
    context.SignInPending = (flags & 0x04) != 0;
    context.InstantUpload = (flags & 0x08) != 0;
    context.Now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    // Never the disk: a fuzzer must not stat or open what a line names.
    context.PathKind = [flags](const QString&) {
        return (flags & 0x10) != 0 ? pxh::TPathKind::pkFile : pxh::TPathKind::pkMissing;
    };
    const QString line =
        QString::fromUtf8(reinterpret_cast<const char*>(AData + 1), static_cast<qsizetype>(ASize - 1));
    (void)pxh::ParseCommand(line, context);
    return 0;
}
