// Fuzz target: the service's multipart reader, fed whole and in small cuts; both must read the same.
#include "service/multipart_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct TOutcome {
    bool Ok = true;
    bool Finished = false;
    std::string Parts;

    // The data handed on before a malformed form is refused depends on the cut, so only a form read to
    // its end is compared part by part.
    bool Same(const TOutcome& AOther) const {
        return Ok == AOther.Ok && Finished == AOther.Finished && (!Ok || Parts == AOther.Parts);
    }
};

TOutcome Read(const std::string& ABoundary, const std::string& ABody, size_t ACut) {
    TOutcome outcome;
    pxh::service::TMultipartReader reader(
        ABoundary,
        [&](const pxh::service::TPartHeader& AHeader) {
            outcome.Parts += "\n[" + AHeader.Name + "|" + AHeader.FileName + "|" + AHeader.ContentType + "|" +
                             (AHeader.HasFileName ? "f" : "-") + "]";
            return true;
        },
        [&](const char* AData, size_t ALength) {
            outcome.Parts.append(AData, ALength);
            return true;
        });
    for (size_t at = 0; at < ABody.size() && outcome.Ok; at += ACut)
        outcome.Ok = reader.Feed(ABody.data() + at, std::min(ACut, ABody.size() - at));
    outcome.Finished = reader.Finished();
    return outcome;
}

} // namespace

// Input: a Content-Type line, a newline, then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const std::string input(reinterpret_cast<const char*>(AData), ASize);
    const size_t newline = input.find('\n');
    if (newline == std::string::npos)
        return 0;
    const auto boundary =
        pxh::service::TMultipartReader::BoundaryOf(std::string_view(input).substr(0, newline));
    if (!boundary)
        return 0;
    const std::string body = input.substr(newline + 1);
    const TOutcome whole = Read(*boundary, body, body.size() + 1);
    for (const size_t cut : {size_t{1}, size_t{7}}) {
        if (!Read(*boundary, body, cut).Same(whole))
            std::abort(); // the cut of the bytes changed what was read
    }
    return 0;
}
