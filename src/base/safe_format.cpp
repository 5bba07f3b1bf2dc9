// The checked printf-style formatter: a pattern parser and one renderer per conversion.
#include "base/safe_format.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace pxh {

namespace {

// Widths and precisions above this are refused: a language file must not make us allocate gigabytes.
constexpr int MaxWidth = 512;

// Bit flags, so ArgumentClasses can OR together every class one index is used with; "%0:s %0:d"
// gives acText | acInteger, which is 3.
enum TArgClass : std::uint8_t { acText = 1, acInteger = 2, acFloat = 4 };

// Index is zero-based; a Width or Precision of -1 means the pattern gave none.
struct TSpec {
    std::size_t Index = 0;
    bool LeftAlign = false;
    bool ZeroPad = false;
    int Width = -1;
    int Precision = -1;
    char16_t Conversion = 0;
};

// A literal run of the pattern, or a conversion.
struct TPiece {
    // A view into the pattern, so the pattern must outlive the pieces.
    QStringView Literal;
    std::optional<TSpec> Spec;
};

// Only letters that IsConversion accepts reach this point, so d, i, u, x and X all count as
// integer.
TArgClass ClassOf(char16_t AConversion) {
    switch (AConversion) {
    case u's':
        return acText;
    case u'f':
    case u'g':
    case u'e':
        return acFloat;
    default:
        return acInteger;
    }
}

bool IsConversion(QChar AC) {
    return QStringView(u"sdiuxXfge").contains(AC);
}

bool IsDigit(QChar AC) {
    return AC >= u'0' && AC <= u'9';
}

// Reads a run of digits; false when the value is out of range.
bool ReadNumber(QStringView AP, qsizetype& APos, int& AValue) {
    // The check runs after each digit, so the value never overflows; "513" fails at its third
    // digit. With no digits it yields 0 and succeeds, so "%.s" has precision 0.
    AValue = 0;
    while (APos < AP.size() && IsDigit(AP[APos])) {
        AValue = AValue * 10 + (AP[APos].unicode() - u'0');
        if (AValue > MaxWidth)
            return false;
        ++APos;
    }
    return true;
}

// Splits a pattern into literals and conversions, with each conversion's argument index resolved;
// an indexed conversion "%n:" moves the implicit index to n + 1.
std::optional<std::vector<TPiece>> Parse(QStringView AP) {
    std::vector<TPiece> pieces;
    std::size_t nextIndex = 0;
    qsizetype literalStart = 0;
    qsizetype pos = 0;
    while (pos < AP.size()) {
        if (AP[pos] != u'%') {
            ++pos;
            continue;
        }
        if (pos > literalStart)
            pieces.push_back({AP.mid(literalStart, pos - literalStart), std::nullopt});
        ++pos;
        // "%%" becomes a one-character literal viewed from the pattern.
        if (pos < AP.size() && AP[pos] == u'%') {
            pieces.push_back({AP.mid(pos, 1), std::nullopt});
            literalStart = ++pos;
            continue;
        }
        TSpec spec;
        // The digits are only looked ahead here. Followed by ':' they are an index, so "%2:d" uses
        // argument 2; otherwise they are left to be read as a width, so "%2d" is width 2.
        qsizetype digitsEnd = pos;
        while (digitsEnd < AP.size() && IsDigit(AP[digitsEnd]))
            ++digitsEnd;
        if (digitsEnd > pos && digitsEnd < AP.size() && AP[digitsEnd] == u':') {
            int index = 0;
            if (!ReadNumber(AP, pos, index))
                return std::nullopt;
            // The index is taken as written: "%s %0:s %s" resolves to indices 0, 0 and 1.
            nextIndex = static_cast<std::size_t>(index);
            ++pos;
        }
        spec.Index = nextIndex++;
        // A '0' here is read as a flag before any width, so "%05d" means zero padding with width
        // 5.
        for (; pos < AP.size() && (AP[pos] == u'-' || AP[pos] == u'0'); ++pos)
            (AP[pos] == u'-' ? spec.LeftAlign : spec.ZeroPad) = true;
        if (pos < AP.size() && IsDigit(AP[pos]) && !ReadNumber(AP, pos, spec.Width))
            return std::nullopt;
        if (pos < AP.size() && AP[pos] == u'.') {
            ++pos;
            if (!ReadNumber(AP, pos, spec.Precision))
                return std::nullopt;
        }
        // A pattern that ends after '%', or a letter outside the accepted set, makes the whole
        // pattern fail.
        if (pos >= AP.size() || !IsConversion(AP[pos]))
            return std::nullopt;
        spec.Conversion = AP[pos].unicode();
        pieces.push_back({{}, spec});
        literalStart = ++pos;
    }
    if (pos > literalStart)
        pieces.push_back({AP.mid(literalStart, pos - literalStart), std::nullopt});
    return pieces;
}

// 24 characters hold the 20 decimal digits of the largest 64-bit value; 'X' gets upper case by
// converting the text after it is built.
QString Digits(std::uint64_t AValue, int ABase, bool AUpper) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, ABase);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    return AUpper ? text.toUpper() : text;
}

QString FloatText(double AValue, std::chars_format AFormat, int APrecision) {
    // 309 integer digits of the largest double, the sign, the point and the precision fit.
    char buffer[400 + MaxWidth];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, AFormat, APrecision);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Without a format, to_chars gives the shortest text that reads back to the same double; this is
// used when a double fills %s.
QString ShortestFloatText(double AValue) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Pads to the width; zeros go between the sign and the digits.
QString Pad(QString AText, const TSpec& ASpec, bool AZeroAllowed) {
    // A Width of -1 makes this negative, so no padding is added.
    const qsizetype missing = ASpec.Width - AText.size();
    if (missing <= 0)
        return AText;
    if (ASpec.LeftAlign)
        return AText + QString(missing, u' ');
    if (ASpec.ZeroPad && AZeroAllowed) {
        // "-42" with zero padding to width 6 becomes "-00042".
        const qsizetype signLength = AText.startsWith(u'-') ? 1 : 0;
        return AText.insert(signLength, QString(missing, u'0'));
    }
    return QString(missing, u' ') + AText;
}

// The sign and the magnitude arrive separately, so the lowest signed value still has a
// representable magnitude.
std::optional<QString> Integer(const TSpec& ASpec, bool ANegative, std::uint64_t AMagnitude) {
    const bool isSigned = ASpec.Conversion == u'd' || ASpec.Conversion == u'i';
    // A negative value has no unsigned or hexadecimal form that would not be a lie.
    if (ANegative && !isSigned)
        return std::nullopt;
    const bool hex = ASpec.Conversion == u'x' || ASpec.Conversion == u'X';
    QString digits = Digits(AMagnitude, hex ? 16 : 10, ASpec.Conversion == u'X');
    if (ASpec.Precision > digits.size())
        digits.prepend(QString(ASpec.Precision - digits.size(), u'0'));
    if (ANegative)
        digits.prepend(u'-');
    // As in printf, a precision turns zero padding off: "%08.3d" with 5 gives five spaces followed
    // by "005".
    return Pad(digits, ASpec, ASpec.Precision < 0);
}

std::optional<QString> Float(const TSpec& ASpec, double AValue) {
    const int precision = ASpec.Precision < 0 ? 6 : ASpec.Precision;
    const std::chars_format format = ASpec.Conversion == u'f'   ? std::chars_format::fixed
                                     : ASpec.Conversion == u'e' ? std::chars_format::scientific
                                                                : std::chars_format::general;
    QString text = FloatText(AValue, format, precision);
    if (text.isEmpty())
        return std::nullopt;
    // Zero padding is allowed only for finite values, so infinities and NaN are padded with
    // spaces.
    return Pad(text, ASpec, std::isfinite(AValue));
}

std::optional<QString> Text(const TSpec& ASpec, QString AText) {
    // If a cut would split a surrogate pair, the cut moves one unit earlier; precision 1 on text
    // that starts with a pair gives an empty result.
    if (ASpec.Precision >= 0 && ASpec.Precision < AText.size()) {
        qsizetype cut = ASpec.Precision;
        if (cut > 0 && AText[cut - 1].isHighSurrogate())
            --cut;
        AText.truncate(cut);
    }
    return Pad(AText, ASpec, false);
}

// Renders one conversion; nullopt when the argument's kind does not fit it.
std::optional<QString> Render(const TSpec& ASpec, const TFormatArg& AArg) {
    // Text fits only %s. A double fits %s in its shortest form and the float conversions. An
    // integer fits every conversion.
    const TArgClass wanted = ClassOf(ASpec.Conversion);
    return std::visit(
        [&](const auto& AValue) -> std::optional<QString> {
            using T = std::decay_t<decltype(AValue)>;
            if constexpr (std::is_same_v<T, QString>) {
                if (wanted != acText)
                    return std::nullopt;
                return Text(ASpec, AValue);
            } else if constexpr (std::is_same_v<T, double>) {
                if (wanted == acInteger)
                    return std::nullopt;
                return wanted == acText ? Text(ASpec, ShortestFloatText(AValue)) : Float(ASpec, AValue);
            } else {
                // The magnitude is computed in unsigned arithmetic, so the lowest signed value
                // does not overflow.
                const bool negative = AValue < 0;
                const std::uint64_t magnitude =
                    negative ? std::uint64_t{0} - static_cast<std::uint64_t>(AValue) : std::uint64_t(AValue);
                // An integer under a float conversion is converted first; 3 with %f gives
                // "3.000000".
                if (wanted == acFloat)
                    return Float(ASpec, static_cast<double>(AValue));
                if (wanted == acText)
                    return Text(ASpec,
                                (negative ? QStringLiteral("-") : QString()) + Digits(magnitude, 10, false));
                return Integer(ASpec, negative, magnitude);
            }
        },
        AArg.value());
}

// The classes each argument index is used with; nullopt for a malformed pattern.
std::optional<std::vector<std::uint8_t>> ArgumentClasses(QStringView APattern) {
    const auto pieces = Parse(APattern);
    if (!pieces)
        return std::nullopt;
    std::vector<std::uint8_t> classes;
    for (const TPiece& piece : *pieces) {
        if (!piece.Spec)
            continue;
        if (piece.Spec->Index >= classes.size())
            classes.resize(piece.Spec->Index + 1, 0);
        classes[piece.Spec->Index] |= ClassOf(piece.Spec->Conversion);
    }
    return classes;
}

} // namespace

// The pattern fails when a conversion names a missing argument, when an argument's kind does not
// fit its conversion, or when any argument is never used.
std::optional<QString> SafeFormat(QStringView APattern, std::span<const TFormatArg> AArgs) {
    const auto pieces = Parse(APattern);
    if (!pieces)
        return std::nullopt;
    // "%1:s" with two arguments fails, because index 0 stays unused.
    std::vector<bool> used(AArgs.size(), false);
    QString result;
    result.reserve(APattern.size());
    for (const TPiece& piece : *pieces) {
        if (!piece.Spec) {
            result += piece.Literal;
            continue;
        }
        if (piece.Spec->Index >= AArgs.size())
            return std::nullopt;
        const auto text = Render(*piece.Spec, AArgs[piece.Spec->Index]);
        if (!text)
            return std::nullopt;
        used[piece.Spec->Index] = true;
        result += *text;
    }
    for (bool wasUsed : used)
        if (!wasUsed)
            return std::nullopt;
    return result;
}

// Vector equality also compares lengths, so an extra trailing index makes two patterns differ.
// Indices that neither pattern uses hold 0 in both vectors and compare equal.
bool SameFormatArguments(QStringView AA, QStringView AB) {
    const auto classesA = ArgumentClasses(AA);
    const auto classesB = ArgumentClasses(AB);
    return classesA && classesB && *classesA == *classesB;
}

} // namespace pxh
