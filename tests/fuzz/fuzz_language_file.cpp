// Fuzz target: a language file's bytes, its entries and the value escapes.
#include "base/language_file.h"

#include <cstdint>

// Parse receives raw, possibly malformed bytes; value_or turns a name that Value cannot find into
// an empty text, so every reported name still goes through both escape helpers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const QByteArray content(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    const pxh::TLanguageTexts texts = pxh::TLanguageTexts::Parse(content);
    for (const QString& name : texts.Names()) {
        const QString value = texts.Value(name).value_or(QString());
        (void)pxh::ExpandLineBreaks(pxh::UnescapeBlanks(value));
        // Only the LOCALEID entry is read as a locale; EConvertError is the expected refusal of a
        // bad one, and any other exception escapes and ends the run as a failure.
        if (name == QLatin1String("LOCALEID")) {
            try {
                (void)pxh::ParseLocaleID(value);
            } catch (const pxh::EConvertError&) {
            }
        }
    }
    return 0;
}
