// TMultipartReader: a streaming multipart/form-data parser that hands each part's bytes on as they arrive.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pxh::service {

struct TPartHeader {
    std::string Name;
    std::string FileName;
    std::string ContentType;
    bool HasFileName = false;
};

class TMultipartReader {
public:
    using THeaderHandler = std::function<bool(const TPartHeader&)>;
    using TDataHandler = std::function<bool(const char*, size_t)>;

    // A handler that returns false stops the reading.
    TMultipartReader(std::string ABoundary, THeaderHandler AOnPart, TDataHandler AOnData);

    // The next bytes of the body, in any cut; false when the form is malformed or a handler said stop.
    bool Feed(const char* AData, size_t ALength);
    // True once the closing delimiter has been read.
    bool Finished() const { return FState == TState::sDone; }

    // The boundary parameter of a multipart/form-data Content-Type, unquoted.
    static std::optional<std::string> BoundaryOf(std::string_view AContentType);

private:
    enum class TState { sPreamble, sAfterDelimiter, sHeaders, sData, sDone, sFailed };

    bool Step();
    bool ParseHeaders(std::string_view ABlock);

    // The delimiter's place in FView at or after AFrom, or npos.
    size_t FindDelimiter(size_t AFrom) const;
    // Where a delimiter cut off by the end of FView may begin (at or after AFrom), or FView's size.
    size_t CutDelimiter(size_t AFrom) const;

    std::string FDelimiter; // "\r\n--" + boundary
    THeaderHandler FOnPart;
    TDataHandler FOnData;
    TState FState = TState::sPreamble;
    // Bytes a former Feed could not decide on yet: a header block or a delimiter's beginning.
    std::string FBuffer;
    // What the state machine reads: the fed bytes themselves, or FBuffer with them appended.
    std::string_view FView;
    size_t FOffset = 0;
};

} // namespace pxh::service
