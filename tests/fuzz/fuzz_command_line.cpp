// Fuzz target: the program's command line (one argument per line) and the paths it hands over.
#include "engine/command_line.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    // An argument of a real command line cannot hold a NUL byte.
    if (text.contains(QChar(0)))
        return 0;
    const QStringList arguments = text.split(QLatin1Char('\n'));
    pxh::TCommandLine commandLine = pxh::ParseCommandLine(arguments);
    // A folder that holds nothing: every relative path is looked up and missing.
    (void)pxh::ResolveHandOverPaths(commandLine, QStringLiteral("/nonexistent-fuzz-folder"));
    return 0;
}
