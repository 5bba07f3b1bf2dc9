// Password scrambling: a 16-bit running-key XOR and a 6-bit text form over a shuffled alphabet.
#include "model/password_scrambler.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace pxh {

namespace {

// These three values drive the running key. Changing any of them makes previously scrambled
// passwords unscramble differently.
constexpr std::uint16_t CStartKey = 0x5A3C;
constexpr std::uint16_t CMultiplier = 0x9E37;
constexpr std::uint16_t CAddend = 0x2B6D;
// Each character's index is its 6-bit value, so reordering changes every scrambled text. The
// static_assert counts the terminator.
constexpr char CAlphabet[] = "kQ3xV9bTzLr0MwJ5aFhN8cYd+PsE2gUo/K7iHn1BqWtZ4eRfDlC6vXmSjAyOpGuI";
static_assert(sizeof(CAlphabet) == 65);

// The next key depends on the scrambled byte, not the plain one, so scrambling and unscrambling
// follow the same key sequence.
std::uint16_t NextKey(std::uint16_t AKey, std::uint8_t AScrambled) {
    return static_cast<std::uint16_t>((AKey + AScrambled) * CMultiplier + CAddend);
}

// Every byte that is not in the alphabet maps to -1, which UnscramblePassword treats as the end of
// input.
constexpr std::array<int, 256> MakeDecodeTable() {
    std::array<int, 256> table{};
    for (int& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(CAlphabet[i])] = i;
    return table;
}
constexpr std::array<int, 256> CDecode = MakeDecodeTable();

} // namespace

// Each UTF-8 byte is XORed with the key's high byte, and the bytes are then cut into 6-bit groups,
// most significant first. The last partial group is padded with zero bits and no padding character
// is added, so 1 byte gives 2 characters and 3 bytes give 4.
QString ScramblePassword(const QString& APlain) {
    const QByteArray plain = APlain.toUtf8();
    QString result;
    result.reserve((plain.size() * 8 + 5) / 6);
    std::uint16_t key = CStartKey;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char ch : plain) {
        const auto scrambled = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (key >> 8));
        key = NextKey(key, scrambled);
        // Only the low bitCount bits are still unread; older bits shifted out of the 32-bit value
        // have already been emitted.
        bits = (bits << 8) | scrambled;
        bitCount += 8;
        while (bitCount >= 6) {
            bitCount -= 6;
            result += QLatin1Char(CAlphabet[(bits >> bitCount) & 0x3F]);
        }
    }
    if (bitCount > 0)
        result += QLatin1Char(CAlphabet[(bits << (6 - bitCount)) & 0x3F]);
    return result;
}

// Every 8 collected bits give one byte, and a leftover of fewer than 8 padding bits is dropped.
// Decoding stops silently at the first character not in the alphabet, so anything after it is
// ignored. Empty input gives an empty string.
QString UnscramblePassword(const QString& AScrambled) {
    QByteArray plain;
    std::uint16_t key = CStartKey;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const QChar ch : AScrambled) {
        const int value = ch.unicode() < 256 ? CDecode[ch.unicode()] : -1;
        if (value < 0)
            break;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            const auto scrambled = static_cast<std::uint8_t>((bits >> bitCount) & 0xFF);
            plain += static_cast<char>(scrambled ^ (key >> 8));
            key = NextKey(key, scrambled);
        }
    }
    return QString::fromUtf8(plain);
}

// Upper-case hexadecimal of the UTF-8 bytes, two digits per byte: "é" gives "C3A9".
QString HexEncodeText(const QString& AText) {
    return QString::fromLatin1(AText.toUtf8().toHex().toUpper());
}

// Pairs are read from the start. Reading stops at the first pair that is not hexadecimal, and an
// odd last digit is ignored, so "41Z242" gives "A".
QString HexDecodeText(const QString& AHex) {
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < AHex.size(); i += 2) {
        bool ok = false;
        const uint byte = AHex.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            break;
        bytes += static_cast<char>(byte);
    }
    return QString::fromUtf8(bytes);
}

} // namespace pxh
