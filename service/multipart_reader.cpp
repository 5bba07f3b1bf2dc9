// A streaming multipart/form-data parser: delimiters found in the fed bytes themselves, with only a cut-off
// delimiter or header block carried over to the next piece.
#include "service/multipart_reader.h"

#include "service/text_util.h"

#include <algorithm>
#include <cstring>

namespace pxh::service {

namespace {

// A part's header block may take at most 16 KiB. This also bounds how much FBuffer grows while a
// header block is still incomplete.
constexpr size_t KHeaderCap = 16 * 1024;
// Also reused as the limit on transport padding after a delimiter.
constexpr size_t KBoundaryCap = 70; // RFC 2046

// Offsets are relative to the start of AText; a start at or past the end gives npos without
// calling memmem.
size_t Find(std::string_view AText, std::string_view ANeedle, size_t AFrom) {
    if (AFrom >= AText.size())
        return std::string_view::npos;
    const void* hit = ::memmem(AText.data() + AFrom, AText.size() - AFrom, ANeedle.data(), ANeedle.size());
    return hit ? size_t(static_cast<const char*>(hit) - AText.data()) : std::string_view::npos;
}

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view AText) {
    while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t'))
        AText.remove_prefix(1);
    while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t'))
        AText.remove_suffix(1);
    return AText;
}

// Parameters of a header value ("form-data; name=\"a\"; filename=\"b\""), names lower-cased.
std::optional<std::string> Parameter(std::string_view AValue, std::string_view AName) {
    // The text before the first ';' is the header's main value; each pass reads one key=value pair
    // after a ';'.
    size_t pos = AValue.find(';');
    while (pos != std::string_view::npos) {
        ++pos;
        while (pos < AValue.size() && (AValue[pos] == ' ' || AValue[pos] == '\t'))
            ++pos;
        const size_t equals = AValue.find('=', pos);
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string key = ToLower(Trim(AValue.substr(pos, equals - pos)));
        std::string value;
        pos = equals + 1;
        // A quoted value ends at the next unescaped quote, and a backslash takes the following
        // character as it is: "a\"b" gives a"b.
        if (pos < AValue.size() && AValue[pos] == '"') {
            for (++pos; pos < AValue.size() && AValue[pos] != '"'; ++pos) {
                if (AValue[pos] == '\\' && pos + 1 < AValue.size())
                    ++pos;
                value += AValue[pos];
            }
            if (pos >= AValue.size())
                return std::nullopt; // unterminated
            // Anything between the closing quote and the next ';' is ignored.
            pos = AValue.find(';', pos + 1);
        } else {
            const size_t end = AValue.find(';', pos);
            // An unquoted value runs to the next ';' or to the end, trimmed.
            value = std::string(Trim(AValue.substr(pos, end == std::string_view::npos ? end : end - pos)));
            pos = end;
        }
        // The first matching key wins. AName is compared as given, so callers pass it in lower
        // case.
        if (key == AName)
            return value;
    }
    return std::nullopt;
}

} // namespace

TMultipartReader::TMultipartReader(std::string ABoundary, THeaderHandler AOnPart, TDataHandler AOnData)
    : FDelimiter("\r\n--" + ABoundary)
    , FOnPart(std::move(AOnPart))
    , FOnData(std::move(AOnData)) {
    // The body may open with the delimiter itself: a CRLF in front lets one search find both.
    FBuffer = "\r\n";
}

// The media type before ';' is compared case-insensitively, and the boundary must be 1 to 70
// characters. "Multipart/Form-Data; boundary=\"ab c\"" gives "ab c".
std::optional<std::string> TMultipartReader::BoundaryOf(std::string_view AContentType) {
    const auto semicolon = AContentType.find(';');
    if (ToLower(Trim(AContentType.substr(0, semicolon))) != "multipart/form-data")
        return std::nullopt;
    auto boundary = Parameter(AContentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > KBoundaryCap)
        return std::nullopt;
    return boundary;
}

// Only a CR can start the delimiter: memchr skips everything else at vector speed, and each candidate costs
// one short compare, so no content (a file of the boundary's own letters included) makes the search slow.
size_t TMultipartReader::FindDelimiter(size_t AFrom) const {
    const char* const begin = FView.data();
    const char* const end = begin + FView.size();
    for (const char* at = begin + std::min(AFrom, FView.size()); at < end;) {
        const auto* cr = static_cast<const char*>(std::memchr(at, '\r', size_t(end - at)));
        // Fewer bytes left after the CR than the delimiter holds means no whole delimiter can
        // follow; CutDelimiter deals with such a tail.
        if (!cr || size_t(end - cr) < FDelimiter.size())
            return std::string::npos;
        if (std::memcmp(cr, FDelimiter.data(), FDelimiter.size()) == 0)
            return size_t(cr - begin);
        at = cr + 1;
    }
    return std::string::npos;
}

size_t TMultipartReader::CutDelimiter(size_t AFrom) const {
    const size_t size = FView.size();
    const char* const begin = FView.data();
    // A tail as long as the delimiter would have held a whole one, which FindDelimiter would have
    // found, so the search starts at most delimiter size minus 1 bytes before the end. With the
    // delimiter "\r\n--xyz" (7 bytes) and a 100-byte view ending in "\r\n--x", the search starts
    // at 94, finds the CR at 95 and returns 95.
    size_t at = std::max(AFrom, size - std::min(size, FDelimiter.size() - 1));
    while (at < size) {
        const auto* cr = static_cast<const char*>(std::memchr(begin + at, '\r', size - at));
        if (!cr)
            break;
        at = size_t(cr - begin);
        // Compares only the bytes left before the end, that is, a prefix of the delimiter.
        if (std::memcmp(cr, FDelimiter.data(), size - at) == 0)
            return at;
        ++at;
    }
    return size;
}

bool TMultipartReader::Feed(const char* AData, size_t ALength) {
    if (FState == TState::sFailed)
        return false;
    // Once the closing delimiter is read, later bytes are accepted without being looked at.
    if (FState == TState::sDone)
        return true; // the epilogue is ignored
    // Usually nothing waits from the last piece and the bytes are read where they are; a file's bytes are
    // then handed on without a copy.
    const bool carried = !FBuffer.empty();
    // With carried bytes the new piece is appended so that a delimiter or header block split
    // across pieces is seen whole.
    if (carried) {
        FBuffer.append(AData, ALength);
        FView = FBuffer;
    } else {
        FView = std::string_view(AData, ALength);
    }
    FOffset = 0;
    // Steps run until one needs more bytes, ends the form or fails.
    while (Step()) {
    }
    if (FState == TState::sFailed)
        return false;
    // Only the undecided bytes are kept: consumed bytes are erased from FBuffer, or the unread
    // tail of the caller's bytes is copied, since those bytes are not held after the call.
    if (carried)
        FBuffer.erase(0, FOffset);
    else
        FBuffer.assign(FView.substr(FOffset));
    // The view may point into the caller's bytes, so it is cleared before returning.
    FView = {};
    FOffset = 0;
    return true;
}

// One step of the state machine; false when it needs more bytes (or has ended).
bool TMultipartReader::Step() {
    const std::string_view buffer = FView;
    switch (FState) {
    case TState::sPreamble: {
        const size_t hit = FindDelimiter(FOffset);
        if (hit == std::string_view::npos) {
            // Keep only what could still be the start of the delimiter.
            FOffset = CutDelimiter(FOffset);
            return false;
        }
        // Everything before the first delimiter is preamble and is dropped.
        FOffset = hit + FDelimiter.size();
        FState = TState::sAfterDelimiter;
        return true;
    }
    case TState::sAfterDelimiter: {
        // Two bytes are needed to tell the closing "--" from padding and the line end.
        if (buffer.size() - FOffset < 2)
            return false;
        // After the closing delimiter the rest is epilogue: the offset jumps to the end so nothing
        // of it is kept.
        if (buffer.substr(FOffset, 2) == "--") {
            FState = TState::sDone;
            FOffset = buffer.size();
            return false;
        }
        // Transport padding, then the line's end.
        size_t pos = FOffset;
        while (pos < buffer.size() && (buffer[pos] == ' ' || buffer[pos] == '\t'))
            ++pos;
        // Padding longer than the boundary cap fails the form, which also stops a run of spaces
        // from being buffered without end.
        if (pos - FOffset > KBoundaryCap) {
            FState = TState::sFailed;
            return false;
        }
        if (buffer.size() - pos < 2)
            return false;
        // Anything but CRLF after the padding is malformed.
        if (buffer.substr(pos, 2) != "\r\n") {
            FState = TState::sFailed;
            return false;
        }
        FOffset = pos + 2;
        FState = TState::sHeaders;
        return true;
    }
    case TState::sHeaders: {
        const size_t start = FOffset;
        // A part without headers has its empty line at once.
        if (buffer.substr(FOffset, 2) == "\r\n") {
            FOffset += 2;
            FState = ParseHeaders({}) ? TState::sData : TState::sFailed;
            return FState == TState::sData;
        }
        const size_t end = Find(buffer, "\r\n\r\n", FOffset);
        if (end == std::string_view::npos) {
            // An incomplete header block stays buffered for the next piece until it passes the
            // cap.
            if (buffer.size() - FOffset > KHeaderCap)
                FState = TState::sFailed;
            return false;
        }
        if (end - start > KHeaderCap) {
            FState = TState::sFailed;
            return false;
        }
        // Skips the blank line, so the part's data starts right after it.
        FOffset = end + 4;
        FState = ParseHeaders(buffer.substr(start, end - start)) ? TState::sData : TState::sFailed;
        return FState == TState::sData;
    }
    case TState::sData: {
        const size_t hit = FindDelimiter(FOffset);
        // Without a delimiter, the data runs up to where a cut-off delimiter might begin; those
        // last bytes wait for the next piece.
        const size_t end = hit != std::string_view::npos ? hit : CutDelimiter(FOffset);
        // Empty pieces are not passed on. The bytes go to FOnData straight from the view, without
        // a copy unless they were carried, and a false answer fails the form.
        if (end > FOffset && !FOnData(buffer.data() + FOffset, end - FOffset)) {
            FState = TState::sFailed;
            return false;
        }
        // Moving the offset past the bytes already handed on keeps Feed from buffering them again.
        FOffset = end;
        if (hit == std::string_view::npos)
            return false;
        FOffset = hit + FDelimiter.size();
        FState = TState::sAfterDelimiter;
        return true;
    }
    case TState::sDone:
    case TState::sFailed:
        return false;
    }
    return false;
}

// Reads the block line by line; a line without a colon fails. Only Content-Disposition and
// Content-Type are used, and a repeated header keeps its last value. The disposition must be
// form-data with a name, while a filename, even an empty one, sets HasFileName. Then FOnPart has
// the last word.
bool TMultipartReader::ParseHeaders(std::string_view ABlock) {
    TPartHeader header;
    bool disposition = false;
    while (!ABlock.empty()) {
        const size_t end = ABlock.find("\r\n");
        const std::string_view line = ABlock.substr(0, end);
        ABlock = end == std::string_view::npos ? std::string_view() : ABlock.substr(end + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        const std::string name = ToLower(Trim(line.substr(0, colon)));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (name == "content-disposition") {
            if (ToLower(Trim(value.substr(0, value.find(';')))) != "form-data")
                return false;
            const auto partName = Parameter(value, "name");
            if (!partName)
                return false;
            header.Name = *partName;
            if (const auto fileName = Parameter(value, "filename")) {
                header.FileName = *fileName;
                header.HasFileName = true;
            }
            disposition = true;
        } else if (name == "content-type") {
            header.ContentType = std::string(value);
        }
    }
    return disposition && FOnPart(header);
}

} // namespace pxh::service
