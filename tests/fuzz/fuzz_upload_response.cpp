// Fuzz target: the service's XML reply to an upload, and the link codes read from it.
#include "base/persist_object.h"
#include "model/upload_response.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const QByteArray reply(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    try {
        const auto response = pxh::TUploadResponse::FromReply(reply);
        (void)response->LinkCodes();
        (void)pxh::ClipboardText(*response, false, false);
        (void)pxh::ClipboardText(*response, true, true);
    } catch (const pxh::EPixhoard&) {
        // A refused reply is the expected way out.
    }
    return 0;
}
