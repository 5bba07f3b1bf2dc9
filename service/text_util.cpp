// Small text, random and file helpers shared by the service's parts.
#include "service/text_util.h"

#include "service/crypto.h"

#include <cctype>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace pxh::service {

namespace {

// The standard alphabet with + and /; Base64Value uses each character's position in it as its
// 6-bit value.
constexpr std::string_view KBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char AChar) {
    const auto pos = KBase64.find(AChar);
    // -1 for any character outside the alphabet, '=' included.
    return pos == std::string_view::npos ? -1 : int(pos);
}

} // namespace

// Strict decoding: the length must be a multiple of four, and the empty text decodes to the empty
// string.
std::optional<std::string> Base64Decode(std::string_view AText) {
    if (AText.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < AText.size(); i += 4) {
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = AText[i + k];
            // '=' is accepted only in the last group, and only in its third or fourth place; after
            // a '=', anything but '=' fails, so "AB=C" is refused.
            if (c == '=' && i + 4 == AText.size() && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt;
            values[k] = Base64Value(c);
            if (values[k] < 0)
                return std::nullopt;
        }
        // Four 6-bit values make 24 bits; each '=' drops one trailing byte, so a last group with
        // one '=' gives two bytes and one with two gives one byte.
        const uint32_t triple = uint32_t(values[0]) << 18 | uint32_t(values[1]) << 12 |
                                uint32_t(values[2]) << 6 | uint32_t(values[3]);
        out += char(triple >> 16);
        if (padding < 2)
            out += char((triple >> 8) & 0xFF);
        if (padding < 1)
            out += char(triple & 0xFF);
    }
    return out;
}

std::string Base64Encode(std::string_view AData) {
    std::string out;
    for (size_t i = 0; i < AData.size(); i += 3) {
        // n is 3 except in the last group, where the missing bytes are shifted in as zeros.
        const size_t n = std::min<size_t>(3, AData.size() - i);
        uint32_t triple = 0;
        for (size_t k = 0; k < 3; ++k)
            triple = triple << 8 | (k < n ? uint8_t(AData[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? KBase64[(triple >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// An odd length fails, and lower-case digits count as invalid, so "1f" fails while "1F" gives the
// byte 31.
std::optional<std::string> HexDecodeUpper(std::string_view AText) {
    if (AText.size() % 2 != 0)
        return std::nullopt;
    auto digit = [](char AC) -> int {
        if (AC >= '0' && AC <= '9')
            return AC - '0';
        if (AC >= 'A' && AC <= 'F')
            return AC - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < AText.size(); i += 2) {
        const int high = digit(AText[i]);
        const int low = digit(AText[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += char(high << 4 | low);
    }
    return out;
}

// Escapes both kinds of quote as well as &, < and >, so the result can stand in element text and
// in attributes quoted either way.
std::string HtmlEscape(std::string_view AText) {
    std::string out;
    for (char c : AText) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool IsUtf8(std::string_view AText) {
    for (size_t i = 0; i < AText.size();) {
        const auto lead = static_cast<unsigned char>(AText[i]);
        // The length comes from the lead byte's high bits: 110xxxxx means two bytes, 1110xxxx
        // three and 11110xxx four; a continuation byte, or 0xF8 and above, in lead position fails.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > AText.size())
            return false;
        // Keeps only the payload bits of the lead byte; for length 2 the mask is 0x1F.
        uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(AText[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms fail against the smallest value each length may carry: C0 80 decodes to
        // 0, which is below 0x80. Surrogates and values above U+10FFFF fail as well.
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// ASCII only: bytes from 0x80 up are left as they are, whatever the locale.
std::string ToLower(std::string_view AText) {
    std::string out(AText);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool ConstantTimeEquals(std::string_view A_, std::string_view AB) {
    // The length difference is folded into diff, and missing bytes of AB compare against 0, so
    // "ab" and "ab\0" differ. The loop runs over A_'s length, so the time taken depends on that
    // length and not on where the bytes differ.
    unsigned diff = unsigned(A_.size() ^ AB.size());
    for (size_t i = 0; i < A_.size(); ++i)
        diff |= unsigned(uint8_t(A_[i]) ^ uint8_t(i < AB.size() ? AB[i] : 0));
    return diff == 0;
}

std::string RandomToken(size_t ALength) {
    static constexpr std::string_view kAlphabet =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Bytes at or above the largest multiple of the alphabet's size are dropped, so every letter is as
    // likely.
    constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
    std::string out;
    unsigned char bytes[64];
    // With 62 letters, kLimit is 256 - 256 % 62 = 248, and the bytes 0..247 map to each letter
    // four times. Bytes are drawn 64 at a time until ALength letters are kept; an ALength of 0
    // returns at once.
    while (out.size() < ALength) {
        RandomBytes(bytes, sizeof bytes);
        for (unsigned char byte : bytes)
            if (byte < kLimit && out.size() < ALength)
                out += kAlphabet[byte % kAlphabet.size()];
    }
    return out;
}

std::string BaseName(std::string_view AName) {
    // Both kinds of slash split the name, whichever system the client uses.
    const auto slash = AName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        AName.remove_prefix(slash + 1);
    std::string out;
    for (char c : AName)
        if (uint8_t(c) >= 0x20 && c != 0x7F)
            out += c;
    // Control bytes and DEL are dropped; "." and ".." come back empty, as does a name that ends in
    // a slash.
    return out == "." || out == ".." ? std::string() : out;
}

std::string ContentDisposition(std::string_view AType, std::string_view AName) {
    std::string plain;
    bool ascii = true;
    for (char c : AName) {
        const auto byte = uint8_t(c);
        if (byte >= 0x80) {
            ascii = false;
            // One stand-in per character: continuation bytes add none.
            if (byte >= 0xC0)
                plain += '_';
        } else {
            // Printable ASCII is kept except the quote, the backslash and the semicolon, which
            // would end or break the quoted value; each of these becomes '_'.
            plain += (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != ';') ? c : '_';
        }
    }
    std::string value = std::string(AType) + "; filename=\"" + plain + "\"";
    if (!ascii) {
        static constexpr std::string_view kAttrChars = "!#$&+-.^_`|~";
        static constexpr char kHex[] = "0123456789ABCDEF";
        // filename* carries every byte of the original name, percent-encoded unless it is an ASCII
        // letter, an ASCII digit or one of the attribute characters: a space becomes %20, and a
        // two-byte character becomes two %XX groups.
        value += "; filename*=UTF-8''";
        for (char c : AName) {
            const auto byte = uint8_t(c);
            if ((byte < 0x80 && std::isalnum(byte)) || kAttrChars.find(c) != std::string_view::npos) {
                value += c;
            } else {
                value += '%';
                value += kHex[byte >> 4];
                value += kHex[byte & 0xF];
            }
        }
    }
    return value;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& APath) {
    // Binary mode, with the whole file read into one string; nullopt only when the file cannot be
    // opened.
    std::ifstream in(APath, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFileAtomic(const std::filesystem::path& APath, std::string_view AData) {
    // The temporary name starts with a dot and carries eight random letters; O_EXCL makes a clash
    // fail instead of writing into a file that already exists.
    const auto temp = APath.parent_path() / ("." + APath.filename().string() + "." + RandomToken(8) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + temp.string());
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a zero or
    // failed write removes the temporary file.
    while (written < AData.size()) {
        const ssize_t n = ::write(fd, AData.data() + written, AData.size() - written);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error("cannot write " + temp.string());
        }
        written += size_t(n);
    }
    // fsync comes before rename, so the data is on disk before the name points at it; a rename
    // within one directory replaces the target whole.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot finish " + temp.string());
    }
    std::filesystem::rename(temp, APath);
}

} // namespace pxh::service
