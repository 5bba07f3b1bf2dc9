// The link routes: served files behind their checks, gallery and share pages, QR pictures and static pages.
#include "service/crypto.h"
#include "service/png_writer.h"
#include "service/service_impl.h"
#include "service/text_util.h"

#include <fstream>

namespace fs = std::filesystem;

namespace pxh::service {

void TService::TImpl::RegisterFileRoutes() {
    const auto serve =
        Route([this](const httplib::Request& AReq, httplib::Response& ARes) { ServeFile(AReq, ARes); });
    // Ids are exactly 10 letters or digits, so any other length does not match the route.
    for (const char* pattern : {R"(/f/([A-Za-z0-9]{10}))", R"(/g/([A-Za-z0-9]{10}))"}) {
        Server.Get(pattern, serve);
        // The password form posts back to the link.
        Server.Post(pattern, serve);
    }
    Server.Get(R"(/s/([A-Za-z0-9]{10}))", Route([this](const httplib::Request& AReq,
                                                       httplib::Response& ARes) { SharePage(AReq, ARes); }));
    Server.Get(
        R"(/qr/([A-Za-z0-9]{10})\.png)",
        Route([this](const httplib::Request& AReq, httplib::Response& ARes) { QrPicture(AReq, ARes); }));
    Server.Get("/banner.png", Route([](const httplib::Request&, httplib::Response& ARes) {
                   // The picture is generated afresh for each request.
                   ARes.set_content(BannerPng(300, 60), "image/png");
               }));
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"/", "<p>Pixhoard service. Uploaded files are served at the links handed back.</p>"},
        {"/account.html", "<p>Accounts are managed with the service's command line on this computer.</p>"},
        {"/members.html", "<p>Your uploads are listed in Pixhoard's history.</p>"},
        {"/signup.html", "<p>Sign-up is not enabled on this service.</p>"},
        {"/restore.html", "<p>Ask the administrator of this service to reset your password.</p>"},
        {"/contact.html", "<p>This service is run by its own administrator.</p>"},
        {"/en/whatsnew.html", "<p>What is new in this version of Pixhoard.</p>"},
        {"/ru/whatsnew.html", "<p>Что нового в этой версии Pixhoard.</p>"},
    };
    for (const auto& [path, body] : pages)
        Server.Get(path, Route([body](const httplib::Request&, httplib::Response& ARes) {
                       Html(ARes, 200, "Pixhoard", body);
                   }));
    Server.Get(R"(/u/([^/]{1,64}))", Route([](const httplib::Request& AReq, httplib::Response& ARes) {
                   Html(ARes, 200, AReq.matches[1], "<p>Public uploads are not listed on this service.</p>");
               }));
    Server.Get("/share/", Route([](const httplib::Request& AReq, httplib::Response& ARes) {
                   Html(ARes, 200, "Share",
                        "<p>Copy this link to share it:</p><p><code>" +
                            HtmlEscape(AReq.get_param_value("url")) + "</code></p>");
               }));
}

// The checks run in order: an unknown id gives 404, a removed or expired upload gives 410, and a
// reserved one gives a 200 page. That page carries "Refresh: 5" and no-store, so the browser
// reloads it, uncached, until the upload is done. Whenever nullopt is returned, the reply is
// already written; only a record in any other state comes back.
std::optional<TUploadRecord> TService::TImpl::Live(const std::string& AId, httplib::Response& ARes) {
    const auto record = Uploads.Find(AId);
    if (!record) {
        Html(ARes, 404, "Not found", "<p>There is no upload at this address.</p>");
        return std::nullopt;
    }
    if (Uploads.IsGone(*record)) {
        Html(ARes, 410, "Gone", "<p>This upload was removed or has expired.</p>");
        return std::nullopt;
    }
    if (record->State == TUploadState::usReserved) {
        ARes.set_header("Cache-Control", "no-store");
        ARes.set_header("Refresh", "5");
        Html(ARes, 200, "Still being uploaded",
             "<p>The file is still being uploaded. This page reloads itself.</p>");
        return std::nullopt;
    }
    return record;
}

bool TService::TImpl::PasswordAccepted(const TUploadRecord& ARecord, const httplib::Request& ARequest,
                                       httplib::Response& ARes) {
    if (!ARecord.HasPassword())
        return true;
    // Only a POST carrying a password counts as an attempt. A plain GET shows the form without
    // "Wrong password".
    const bool tried = ARequest.method == "POST" && ARequest.has_param("password");
    if (tried) {
        const auto password = ARequest.get_param_value("password");
        // Links stored by an earlier version keep their salted digest.
        const bool right = IsPasswordHash(ARecord.PasswordHash)
                               ? VerifyPassword(ARecord.PasswordHash, password)
                               : !ARecord.PasswordSalt.empty() &&
                                     ConstantTimeEquals(TSha256::Hex(ARecord.PasswordSalt + ":" + password),
                                                        ARecord.PasswordHash);
        if (right)
            return true;
    }
    // Any refusal writes a 403 form that posts back to the same link, uncached.
    Html(ARes, 403, "Password required",
         std::string(tried ? "<p>Wrong password.</p>" : "") +
             "<form method=\"post\"><input type=\"password\" name=\"password\" autofocus> "
             "<button type=\"submit\">Open</button></form>");
    ARes.set_header("Cache-Control", "no-store");
    return false;
}

void TService::TImpl::GalleryPage(const TUploadRecord& ARecord, httplib::Response& ARes) {
    std::string body = "<ul>\n";
    // Members that Find no longer returns are left out of the list.
    for (const auto& id : ARecord.Members)
        if (const auto member = Uploads.Find(id))
            body += "<li><a href=\"" + HtmlEscape(FileLink(Root, id)) + "\">" +
                    HtmlEscape(BaseName(member->OrigFile)) + "</a></li>\n";
    Html(ARes, 200, ARecord.Title.empty() ? "Gallery" : ARecord.Title, body + "</ul>");
}

void TService::TImpl::ServeFile(const httplib::Request& ARequest, httplib::Response& ARes) {
    const auto record = Live(ARequest.matches[1], ARes);
    if (!record || !PasswordAccepted(*record, ARequest, ARes))
        return;
    if (record->IsGallery())
        return GalleryPage(*record, ARes);
    // The stream is shared because the content provider keeps using it after this function
    // returns.
    const auto file = std::make_shared<std::ifstream>(Uploads.ContentPath(record->Id), std::ios::binary);
    std::error_code error;
    const auto size = fs::file_size(Uploads.ContentPath(record->Id), error);
    // A record whose file cannot be opened or measured is answered as gone.
    if (!*file || error)
        return Html(ARes, 410, "Gone", "<p>This upload was removed.</p>");
    const TContentType type{record->Kind, record->Mime.empty() ? "application/octet-stream" : record->Mime};
    // Records stored before names were reduced may still hold a path.
    const std::string name = BaseName(record->OrigFile);
    // One range is served as asked (video seeking, resumed downloads); several get the whole file, which
    // a client must accept. httplib's own range handling is kept out: it answers 200 and mislabels parts.
    uint64_t first = 0;
    // With no single range, the whole file is sent, from offset 0.
    uint64_t length = size;
    // The const_cast lets the ranges be cleared below, which keeps httplib from applying its own
    // range handling to the reply.
    auto& ranges = const_cast<httplib::Request&>(ARequest).ranges;
    ARes.status = 200;
    if (ranges.size() == 1) {
        const auto [from, to] = ranges.front();
        // A negative start marks a suffix range whose length is in to. For example, with a
        // 1000-byte file, "last 200" gives first = 1000 - 200 = 800, and a suffix longer than the
        // file starts at 0.
        if (from < 0) {
            first = size - std::min<uint64_t>(size, uint64_t(std::max<ssize_t>(to, 0)));
        } else {
            first = uint64_t(from);
        }
        // An open or too-large end is clamped to the last byte. For example, 100-5000 on a
        // 1000-byte file gives last = 999.
        const uint64_t last = from >= 0 && to >= 0 ? std::min<uint64_t>(uint64_t(to), size - 1) : size - 1;
        // A start past the end, a reversed range or an empty suffix gives 416. A 0-byte file
        // always lands here, because first >= 0 holds.
        if (first >= size || (from >= 0 && to >= 0 && to < from) || (from < 0 && to <= 0)) {
            ranges.clear();
            ARes.set_header("Content-Range", "bytes */" + std::to_string(size));
            return Html(ARes, 416, "Range not satisfiable",
                        "<p>The file is " + std::to_string(size) + " bytes.</p>");
        }
        // For example, 100-5000 on a 1000-byte file gives length 900 and "bytes 100-999/1000".
        length = last - first + 1;
        ARes.status = 206;
        ARes.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                             std::to_string(size));
    }
    // Cleared on every path, so httplib sends exactly the status and length set here.
    ranges.clear();
    ARes.set_header("Accept-Ranges", "bytes");
    ARes.set_header("X-Content-Type-Options", "nosniff");
    // The policy loads nothing and sandboxes the page, so a served HTML file cannot run scripts
    // under the service's origin.
    ARes.set_header("Content-Security-Policy",
                    "default-src 'none'; img-src 'self'; media-src 'self'; sandbox");
    // Types that may be shown inline are shown so; all others are offered as a download. With no
    // stored name, the id is used as the file name.
    ARes.set_header("Content-Disposition", ContentDisposition(type.Inline() ? "inline" : "attachment",
                                                              name.empty() ? record->Id : name));
    // Any type that is not shown inline is labelled as plain bytes.
    ARes.set_content_provider(length, type.Inline() ? type.Mime : "application/octet-stream",
                              [file, first](size_t AOffset, size_t ALength, httplib::DataSink& ASink) {
                                  char buffer[65536];
                                  // AOffset counts from the start of the range, so each call seeks
                                  // to first plus it and reads at most 64 KiB. A read of nothing
                                  // returns false, which ends the reply.
                                  file->seekg(std::streamoff(first + AOffset));
                                  file->read(buffer, std::streamsize(std::min(ALength, sizeof buffer)));
                                  const auto n = file->gcount();
                                  return n > 0 && ASink.write(buffer, size_t(n));
                              });
}
void TService::TImpl::SharePage(const httplib::Request& ARequest, httplib::Response& ARes) {
    const auto record = Live(ARequest.matches[1], ARes);
    if (!record)
        return;
    // The share page shows the link without asking for the password.
    const auto link = record->IsGallery() ? GalleryLink(Root, record->Id) : FileLink(Root, record->Id);
    // A password-protected upload shows nothing of itself before the password, its title included.
    Html(ARes, 200, record->Title.empty() || record->HasPassword() ? "Shared file" : record->Title,
         "<p><a href=\"" + HtmlEscape(link) + "\">" + HtmlEscape(link) + "</a></p>");
}

void TService::TImpl::QrPicture(const httplib::Request& ARequest, httplib::Response& ARes) {
    // Unlike Live, this does not check for a reserved upload, and a gone one gets 404 rather than
    // 410.
    const auto record = Uploads.Find(ARequest.matches[1]);
    if (!record || Uploads.IsGone(*record))
        return Html(ARes, 404, "Not found", "");
    const auto link = record->IsGallery() ? GalleryLink(Root, record->Id) : FileLink(Root, record->Id);
    ARes.set_content(QrCodePng(link), "image/png");
}

} // namespace pxh::service
