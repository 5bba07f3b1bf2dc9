// Reading the service's reply and choosing the clipboard text.
#include "model/upload_response.h"

#include "base/persist_object.h"

namespace pxh {

const TPersistClass& TUploadResponse::StaticPersistClass() {
    using C = TUploadResponse;
    // Reply elements are matched by their lower-case names; for example, "messageurl" fills
    // FMessageURL.
    static const TPersistClass persistClass =
        TPersistClassBuilder<C>("xml", 1)
            .Prop("URL", &C::FURL, {"", "url", "", false})
            .Prop("Code", &C::FCode, {"", "code", "", false})
            .Prop("CodeTemplates", &C::FCodeTemplates, {"", "codeTemplates", "", false})
            .Prop("Folders", &C::FFolders, {"", "folders", "", false})
            .Prop("History", &C::FHistory, {"", "history", "", false})
            .Prop("MessageStr", &C::FMessageStr, {"", "message", "", false})
            .Prop("MessageURL", &C::FMessageURL, {"", "messageurl", "", false})
            .Prop("QRCode", &C::FQRCode, {"", "qrcode", "", false})
            .Prop("SocialURL", &C::FSocialURL, {"", "socialurl", "", false});
    return persistClass;
}

TIntrusivePtr<TUploadResponse> TUploadResponse::FromReply(const QByteArray& AReply) {
    // NUL is not allowed anywhere in XML; the parser would stop at it and read a truncated reply.
    if (AReply.contains('\0'))
        throw EPersistError(QStringLiteral("The reply holds NUL bytes"));
    auto response = MakeInterfaced<TUploadResponse>();
    TPersistObject::FromXMLBytes(*response, AReply);
    return response;
}

QString TUploadResponse::ResultURL() const {
    // The message URL is the fallback when the reply has no url element or an empty one.
    return FURL.isEmpty() ? FMessageURL : FURL;
}

std::optional<QString> ClipboardText(const TUploadResponse& AResponse, bool AShortLinks, bool AVideoUpload) {
    QString text;
    // The IM link is tried first unless short links are on for a non-video upload. With
    // AShortLinks true and AVideoUpload false, the IM link is skipped and ResultURL is used
    // directly.
    if (!AShortLinks || AVideoUpload)
        text = AResponse.GetURLIM();
    if (text.isEmpty())
        text = AResponse.ResultURL();
    // No text at all gives nullopt, so the caller can tell "nothing to copy" apart from an empty
    // string.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace pxh
