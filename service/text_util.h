// Small text, random and file helpers shared by the service's parts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pxh::service {

std::optional<std::string> Base64Decode(std::string_view AText);
std::string Base64Encode(std::string_view AData);
// Upper-case hex only: the program writes its credentials so, anything else is not ours.
std::optional<std::string> HexDecodeUpper(std::string_view AText);
std::string HtmlEscape(std::string_view AText);
std::string ToLower(std::string_view AText);
// Well-formed UTF-8: no stray or overlong sequences, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view AText);
bool ConstantTimeEquals(std::string_view A_, std::string_view AB);
// Letters and digits from the system's random source.
std::string RandomToken(size_t ALength);

// The last part of a name a client sent with a path ("../../x.bin" is "x.bin", "C:\\d\\x" is "x"), without
// control characters; empty when nothing usable is left.
std::string BaseName(std::string_view AName);
// A Content-Disposition value: the name's ASCII form in filename, and the UTF-8 name in filename* (RFC 6266)
// when it is not plain ASCII.
std::string ContentDisposition(std::string_view AType, std::string_view AName);

std::optional<std::string> ReadWholeFile(const std::filesystem::path& APath);
// Temporary file beside the target, then rename: readers never see half a file.
void WriteFileAtomic(const std::filesystem::path& APath, std::string_view AData);

} // namespace pxh::service
