// The upload routes: the multipart form streamed to disk, reservations, stores, discards and intake claims.
#include "service/crypto.h"
#include "service/file_writer.h"
#include "service/multipart_reader.h"
#include "service/service_impl.h"
#include "service/text_util.h"

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pxh::service {

// A part of the upload form as it arrives: text in memory, files streamed to a temporary file.
struct TPart {
    // The form's field name, used by Find and by the check for repeated names.
    std::string Name;
    std::string FileName;
    std::string ContentType;
    // Set for a part with a filename or a part named "file"; file parts go to TempFile through
    // Writer, and text parts go to Value.
    bool IsFile = false;
    std::string Value;
    fs::path TempFile;
    // Open only while the part is being written; CloseFiles sets it back to -1.
    int Fd = -1;
    // Bytes received for this part, whether text or file.
    int64_t Size = 0;
    std::unique_ptr<TFileWriter> Writer;
    std::shared_ptr<TSha256> Hash; // only for the test log
    // The hex SHA-256 of a file part, filled in by CloseFiles in test mode and empty otherwise.
    std::string Digest;
};

// Removes whatever temporary files a request leaves behind, whatever way it ends.
struct TPartSet {
    std::vector<TPart> Parts;
    // Runs on every exit from Upload, refusals and exceptions included, so no temporary file
    // outlives its request; errors from remove are ignored.
    ~TPartSet() {
        for (auto& part : Parts) {
            part.Writer.reset(); // its thread ends before the file is closed
            if (part.Fd >= 0)
                ::close(part.Fd);
            if (!part.TempFile.empty()) {
                std::error_code error;
                fs::remove(part.TempFile, error);
            }
        }
    }
    // False when the last bytes could not be written.
    bool CloseFiles() {
        // Closes every part still open. Finish is called before the && so it runs even after an
        // earlier failure, and the digest is taken only once no more bytes can arrive.
        bool written = true;
        for (auto& part : Parts)
            if (part.Fd >= 0) {
                written = part.Writer->Finish() && written;
                part.Writer.reset();
                ::close(part.Fd);
                part.Fd = -1;
                if (part.Hash)
                    part.Digest = part.Hash->HexDigest();
            }
        return written;
    }
    // Returns the first part with the name; once ReadForm has refused repeated names, there is at
    // most one.
    const TPart* Find(const std::string& AName) const {
        for (const auto& part : Parts)
            if (part.Name == AName)
                return &part;
        return nullptr;
    }
    // Empty for a missing part and for a file part, so a file sent under a text field's name reads
    // as absent.
    std::string Text(const std::string& AName) const {
        const auto* part = Find(AName);
        return part && !part->IsFile ? part->Value : std::string();
    }
};

namespace {

// A body with a plain Content-Length is read from the connection in pieces of up to 1 MiB; httplib's reader,
// which hands over 4 KiB at a time, is left the chunked and encoded ones.
bool ReadBody(const httplib::Request& ARequest, const httplib::ContentReader& AReader, size_t ACap,
              const std::function<bool(const char*, size_t)>& AReceiver) {
    // The fast path needs the raw connection. Without one, or for a chunked body, a body with no
    // Content-Length or an encoding other than identity, httplib's reader decodes the body
    // instead.
    TConnectionStream* const connection = THttpServer::CurrentConnection();
    const std::string encoding = ToLower(ARequest.get_header_value("Content-Encoding"));
    if (!connection || ARequest.has_header("Transfer-Encoding") || !ARequest.has_header("Content-Length") ||
        (!encoding.empty() && encoding != "identity"))
        return AReader(AReceiver);
    const auto length = ParseNumber(ARequest.get_header_value("Content-Length"));
    // A negative, unparsable or over-cap length ends the read before any byte is taken.
    if (!length || *length < 0 || uint64_t(*length) > ACap)
        return false;
    constexpr size_t kPiece = size_t(1) << 20;
    // The buffer is never larger than the body: a 10-byte body gets 10 bytes, and a 5 MiB body
    // gets 1 MiB used over at least five reads. A zero length reads nothing and succeeds.
    std::vector<char> buffer(std::min(kPiece, size_t(*length)));
    for (auto left = size_t(*length); left > 0;) {
        // Each read asks for at most what is left of the body, so bytes beyond the announced
        // length are never taken from the connection.
        const ssize_t n = connection->read(buffer.data(), std::min(left, buffer.size()));
        // End of stream, a read error or a receiver that returns false stops the read.
        if (n <= 0 || !AReceiver(buffer.data(), size_t(n)))
            return false;
        left -= size_t(n);
    }
    return true;
}

// A socialurl sent back: the upload's id, and after a reservation the secret behind the "#".
struct THandle {
    std::string Id;
    std::string Secret;
};

THandle HandleFromSocialUrl(const std::string& AUrl) {
    // Everything after the first '#' is the secret, and the id is whatever follows the last "/s/"
    // before it: ".../s/AbC#xyz" gives the id "AbC" and the secret "xyz".
    const auto hash = AUrl.find('#');
    const std::string address = AUrl.substr(0, hash);
    const auto mark = address.rfind("/s/");
    if (mark == std::string::npos)
        return {};
    THandle handle{address.substr(mark + 3), hash == std::string::npos ? "" : AUrl.substr(hash + 1)};
    // An id the store does not accept gives an empty handle, which callers answer with
    // unknown_reservation.
    return TUploadStore::ValidId(handle.Id) ? handle : THandle{};
}

} // namespace

void TService::TImpl::RegisterUploadRoutes() {
    // The overload with a ContentReader leaves the body unread, so Upload can decide from the head
    // whether to read it at all.
    Server.Post("/upload/", [this](const httplib::Request& AReq, httplib::Response& ARes,
                                   const httplib::ContentReader& AReader) { Upload(AReq, ARes, AReader); });
}

std::optional<TRefusal> TService::TImpl::ReadForm(const httplib::Request& ARequest,
                                                  const httplib::ContentReader& AReader,
                                                  const TIdentity& AIdentity, TPartSet& AParts,
                                                  int64_t& ABodySize) {
    // The boundary comes from the saved form type header; without a usable boundary, nothing is
    // read.
    const auto boundary = TMultipartReader::BoundaryOf(ARequest.get_header_value(KFormTypeHeader));
    if (!boundary)
        return TRefusal{400, "bad_request"};
    std::optional<TRefusal> refusal;
    // The files of one form together, whatever the number of parts they come in.
    const int64_t fileCap = AIdentity.IsGuest() ? Settings.GuestFileLimit : INT64_MAX;
    // Summed over every file part; text fields count only against their own cap and the body cap.
    int64_t fileBytes = 0;
    const int64_t bodyCap = BodyCapOf(AIdentity);
    TMultipartReader form(
        *boundary,
        [&](const TPartHeader& AHeader) {
            // Each new part first closes the previous part's file, so at most one file is open at
            // a time.
            if (!AParts.CloseFiles() && !refusal)
                refusal = TRefusal{507, "server_error"};
            // After a refusal, new parts are accepted but nothing is stored for them.
            if (refusal)
                return true;
            TPart part;
            part.Name = AHeader.Name;
            part.FileName = AHeader.FileName;
            part.ContentType = AHeader.ContentType;
            part.IsFile = AHeader.HasFileName || AHeader.Name == "file";
            // Names must be 1 to 64 bytes long with no NUL; unlike the size refusals below, this
            // one returns false rather than reading on.
            if (part.Name.empty() || part.Name.size() > 64 || part.Name.find('\0') != std::string::npos) {
                refusal = TRefusal{400, "bad_request"};
                return false;
            }
            if (part.IsFile) {
                part.TempFile = Uploads.NewTempFile();
                part.Fd = ::open(part.TempFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (part.Fd < 0) {
                    // The open failed, so the path may not be ours: clearing it keeps the
                    // destructor from removing it.
                    part.TempFile.clear();
                    refusal = TRefusal{500, "server_error"};
                    AParts.Parts.push_back(std::move(part));
                    return false;
                }
                TFileWriter::TBlockHandler onBlock;
                // The hash is fed each block the writer handles, and only in test mode, where the
                // log reports the digest.
                if (Settings.TestMode) {
                    part.Hash = std::make_shared<TSha256>();
                    onBlock = [hash = part.Hash](const char* AData, size_t ALength) {
                        hash->Update(AData, ALength);
                    };
                }
                part.Writer = std::make_unique<TFileWriter>(part.Fd, std::move(onBlock));
            }
            AParts.Parts.push_back(std::move(part));
            return true;
        },
        [&](const char* AData, size_t ALength) {
            // After a refusal the rest is read and dropped, so the client gets to read the reply.
            if (refusal)
                return true;
            // Bytes always belong to the last part pushed, because the header callback above adds
            // each part before its data arrives.
            auto& part = AParts.Parts.back();
            if (part.IsFile) {
                // The guest cap counts all file parts together: with a 3145728-byte limit, two 2
                // MiB files pass the first part and fail within the second.
                if (fileBytes + int64_t(ALength) > fileCap) {
                    refusal = TRefusal{413, "guest_limit"};
                    return true;
                }
                fileBytes += int64_t(ALength);
                // A failed disk write stops the read, since nothing more can be stored.
                if (!part.Writer->Append(AData, ALength)) {
                    refusal = TRefusal{507, "server_error"};
                    return false;
                }
            } else {
                // A text part is refused once its value would exceed TextFieldCap; the chunk that
                // would cross the cap is not appended.
                if (part.Value.size() + ALength > Settings.TextFieldCap) {
                    refusal = TRefusal{413, "field_too_large"};
                    return true;
                }
                part.Value.append(AData, ALength);
            }
            part.Size += int64_t(ALength);
            return true;
        });
    // The raw body: the service parses the form itself, a delimiter search per read instead of per byte.
    const bool read = ReadBody(ARequest, AReader, size_t(bodyCap), [&](const char* AData, size_t ALength) {
        // Counts bytes as they arrive, which also catches a chunked body that has no
        // Content-Length; an earlier refusal is kept rather than replaced.
        ABodySize += int64_t(ALength);
        if (ABodySize > bodyCap) {
            refusal =
                refusal ? refusal : TRefusal{413, AIdentity.IsGuest() ? "guest_limit" : "body_too_large"};
            return false;
        }
        return form.Feed(AData, ALength);
    });
    // Flushes the last file part; a refusal raised while reading takes precedence over any error
    // about the form's shape.
    if (!AParts.CloseFiles() && !refusal)
        refusal = TRefusal{507, "server_error"};
    if (refusal)
        return refusal;
    // A read that stopped early, or a form without its closing boundary, is a bad request.
    if (!read || !form.Finished())
        return TRefusal{400, "bad_request"};
    // Each field name may appear only once: two "title" parts give repeated_field.
    std::map<std::string, int> seen;
    for (const auto& part : AParts.Parts)
        if (++seen[part.Name] > 1)
            return TRefusal{400, "repeated_field"};
    // The only file part allowed is "file"; "ftp_file" must come as a text field.
    for (const auto& part : AParts.Parts)
        if (part.IsFile && part.Name != "file")
            return TRefusal{400, "unknown_part"};
    return std::nullopt;
}

void TService::TImpl::LogForm(const httplib::Request& ARequest, const TPartSet& AParts, int64_t ABodySize) {
    if (!Settings.TestMode)
        return;
    // Only in test mode; the entry takes the announced Content-Length when there is one, so a body
    // refused before or during reading is still logged with its full announced size.
    auto entry = Describe(ARequest);
    entry.BodySize =
        ARequest.has_header("Content-Length")
            ? int64_t(std::strtoll(ARequest.get_header_value("Content-Length").c_str(), nullptr, 10))
            : ABodySize;
    for (const auto& part : AParts.Parts) {
        TLoggedPart logged{part.Name, part.FileName, part.ContentType, part.Size,
                           {},        part.Digest,   part.IsFile};
        // File parts log their digest, and text parts log their value cut to KValueCap bytes.
        if (!part.IsFile)
            logged.Value = part.Value.substr(0, TTestControl::KValueCap);
        entry.Parts.push_back(std::move(logged));
    }
    Control.Log(std::move(entry));
}

// The record fields the reservation and the upload share, checked.
std::variant<TUploadRecord, TRefusal> TService::TImpl::CommonFields(const TPartSet& AParts,
                                                                    const TIdentity& AIdentity) {
    // Names go into the metadata file and pages as text: checked before anything is written.
    for (const char* name : {"title", "orig_file", "code", "folder"})
        if (!IsUtf8(AParts.Text(name)))
            return TRefusal{400, "bad_request"};
    TUploadRecord record;
    record.Owner = AIdentity.User;
    record.Title = AParts.Text("title");
    // Only the display name: a path sent with it never comes back in a page, a reply or a download.
    record.OrigFile = BaseName(AParts.Text("orig_file"));
    record.Code = AParts.Text("code");
    // A guest's folder field is ignored; only accounts keep folders.
    if (!AIdentity.IsGuest())
        record.Folder = AParts.Text("folder");
    if (const auto expire = AParts.Text("expire"); !expire.empty()) {
        // The value is in days from now: expire=7 gives Now() + 604800. Only 0 to 100000 is
        // accepted, and 0 or an empty field leaves Expires at its default.
        const auto days = ParseNumber(expire);
        if (!days || *days < 0 || *days > 100000)
            return TRefusal{400, "bad_number"};
        if (*days > 0)
            record.Expires = Now() + *days * 86400;
    }
    for (const char* name : {"width", "height"})
        if (const auto text = AParts.Text(name); !text.empty()) {
            // Width and height share the 0..100000 range, which keeps the int cast in range.
            const auto value = ParseNumber(text);
            if (!value || *value < 0 || *value > 100000)
                return TRefusal{400, "bad_number"};
            (std::string(name) == "width" ? record.Width : record.Height) = int(*value);
        }
    if (const auto password = AParts.Text("password"); !password.empty()) {
        // Only the hash is kept; an empty password means the record has none.
        record.PasswordHash = HashPassword(password);
    }
    return record;
}

int64_t TService::TImpl::BodyCapOf(const TIdentity& AIdentity) const {
    // Guests get the guest limit and accounts get their quota, plus FormOverhead for the form's
    // text and framing, all capped by BodyCap. For a guest that is 3145728 + 524288 = 3670016
    // bytes; for an account with a 10 GiB quota it is the 4 GiB BodyCap.
    const int64_t files = AIdentity.IsGuest() ? Settings.GuestFileLimit : Accounts.Quota(AIdentity.User);
    return std::min(int64_t(Settings.BodyCap), files + Settings.FormOverhead);
}

void TService::TImpl::Upload(const httplib::Request& ARequest, httplib::Response& ARes,
                             const httplib::ContentReader& AReader) {
    // The sign-in and the body's announced size are checked from the head: a refused request is not read.
    const TIdentity identity = Identify(ARequest);
    std::optional<TRefusal> headRefusal;
    // Checked before anything is read: a request with no credentials is asked to sign in with the
    // realm, wrong credentials are refused, and an announced length over the cap is refused
    // without taking the body.
    if (identity.Result == TAuthResult::arNone) {
        ARes.set_header("WWW-Authenticate", KRealm);
        headRefusal = TRefusal{401, "no_credentials"};
    } else if (identity.Result == TAuthResult::arWrong) {
        headRefusal = TRefusal{401, "wrong_credentials"};
    } else if (const auto length = ParseNumber(ARequest.get_header_value("Content-Length"));
               length && *length > BodyCapOf(identity)) {
        headRefusal = TRefusal{413, identity.IsGuest() ? "guest_limit" : "body_too_large"};
    }
    if (headRefusal) {
        // A refused head is still logged, with no parts; the language can only come from the
        // query, because the form is never read.
        LogForm(ARequest, {}, 0);
        return Refuse(ARes, LanguageFromName(ARequest.get_param_value("language")), *headRefusal);
    }
    TPartSet parts;
    int64_t bodySize = 0;
    const auto formRefusal = ReadForm(ARequest, AReader, identity, parts, bodySize);
    // Logged before scripts run, so even a scripted reply leaves the request in the log;
    // ApplyScript sees the mode taken from the form.
    LogForm(ARequest, parts, bodySize);
    const std::string mode = parts.Text("mode");
    if (ApplyScript(ARequest, ARes, mode))
        return;
    const TLanguage language = LanguageFromName(parts.Text("language"));
    // A form refusal is answered only after the scripts have had their turn, and in the form's own
    // language.
    if (formRefusal)
        return Refuse(ARes, language, *formRefusal);
    try {
        if (mode == "reserve")
            return Reserve(ARes, language, parts, identity);
        if (mode == "upload")
            return Store(ARes, language, parts, identity);
        if (mode == "discard")
            return Discard(ARes, language, parts, identity);
        return Refuse(ARes, language, {400, mode.empty() ? "missing_field" : "bad_mode"});
    } catch (const EUploadRefused& refusal) {
        return Refuse(ARes, language, {refusal.Status(), refusal.what()});
    }
}

void TService::TImpl::Reserve(httplib::Response& ARes, TLanguage ALanguage, const TPartSet& AParts,
                              const TIdentity& AIdentity) {
    // A reservation carries no file; the file comes later, with the upload that fills the
    // reservation.
    if (AParts.Find("file") || AParts.Find("ftp_file"))
        return Refuse(ARes, ALanguage, {400, "unknown_part"});
    auto fields = CommonFields(AParts, AIdentity);
    if (auto* refusal = std::get_if<TRefusal>(&fields))
        return Refuse(ARes, ALanguage, *refusal);
    const auto sizeText = AParts.Text("size");
    // An absent size counts as 0; here the size is checked only against the guest limit, not
    // against a quota.
    const auto size = sizeText.empty() ? std::optional<int64_t>(0) : ParseNumber(sizeText);
    if (!size)
        return Refuse(ARes, ALanguage, {400, "bad_number"});
    // The size is only announced, but a guest's oversized file could never fill the reservation.
    if (AIdentity.IsGuest() && *size > Settings.GuestFileLimit)
        return Refuse(ARes, ALanguage, {413, "guest_limit"});
    auto record = std::get<TUploadRecord>(std::move(fields));
    // Only the client that made the reservation can fill or discard it; every guest shares one account.
    const std::string secret = RandomToken(32);
    record.SecretHash = TSha256::Hex(secret);
    record = Uploads.Reserve(std::move(record), Settings.ReservationSeconds);
    // Guests have no folders to record.
    if (!AIdentity.IsGuest())
        Accounts.AddFolder(AIdentity.User, record.Folder);
    TUploadReply reply{Root, record, {}, FoldersOf(AIdentity), Message(ALanguage, "reserved"), false, secret};
    Xml(ARes, 200, UploadReplyXml(reply));
}

void TService::TImpl::Store(httplib::Response& ARes, TLanguage ALanguage, const TPartSet& AParts,
                            const TIdentity& AIdentity) {
    const TPart* file = AParts.Find("file");
    const TPart* ftpFile = AParts.Find("ftp_file");
    // There must be exactly one source: an uploaded "file", or the name of an FTP intake file sent
    // as a text field.
    if (file && ftpFile)
        return Refuse(ARes, ALanguage, {400, "both_files"});
    if (!file && !ftpFile)
        return Refuse(ARes, ALanguage, {400, "no_file"});
    if (ftpFile && ftpFile->IsFile)
        return Refuse(ARes, ALanguage, {400, "unknown_part"});
    auto fields = CommonFields(AParts, AIdentity);
    if (auto* refusal = std::get_if<TRefusal>(&fields))
        return Refuse(ARes, ALanguage, *refusal);
    auto record = std::get<TUploadRecord>(std::move(fields));

    std::string reservedId;
    // A socialurl fills an earlier reservation, which is looked up by its id, the user and the
    // secret; the reservation's secret hash carries over, and so does its file name when none was
    // sent.
    if (const auto social = AParts.Text("socialurl"); !social.empty()) {
        const THandle handle = HandleFromSocialUrl(social);
        reservedId = handle.Id;
        if (reservedId.empty())
            return Refuse(ARes, ALanguage, {400, "unknown_reservation"});
        const auto reservation = Uploads.RequireReservation(reservedId, AIdentity.User, handle.Secret);
        record.SecretHash = reservation.SecretHash;
        // The link was handed out with the reservation's settings.
        if (record.OrigFile.empty())
            record.OrigFile = reservation.OrigFile;
    }
    // The intake name is checked before its size is looked up or the file is claimed.
    if (ftpFile && !TUploadStore::IsIntakeName(ftpFile->Value))
        return Refuse(ARes, ALanguage, {400, "bad_ftp_file"});
    const int64_t size = file ? file->Size : [&] {
        std::error_code error;
        // Only the part after the last '/' names the file in the intake folder; with no '/', rfind
        // gives npos and npos + 1 is 0, so the whole value is used. A size that cannot be read
        // counts as 0.
        const auto name = ftpFile->Value.substr(ftpFile->Value.rfind('/') + 1);
        const auto bytes = fs::file_size(Uploads.IntakeReceived() / name, error);
        return error ? int64_t(0) : int64_t(bytes);
    }();
    // What the caller may still store: a guest one upload's worth, an account what its quota leaves.
    const int64_t storable = AIdentity.IsGuest()
                                 ? Settings.GuestFileLimit
                                 : Accounts.Quota(AIdentity.User) - Uploads.UsedBy(AIdentity.User);
    // With a 100 MiB quota and 90 MiB used, 10 MiB remains, so a 12 MiB file is refused with
    // quota.
    if (size > storable)
        return Refuse(ARes, ALanguage, {413, AIdentity.IsGuest() ? "guest_limit" : "quota"});

    // The source is either the form's temporary file or the claimed intake file; the guard below
    // removes it on every way out, after a successful store too, and ignores removal errors.
    fs::path source;
    if (file) {
        source = file->TempFile;
    } else {
        source = Uploads.ClaimIntakeFile(ftpFile->Value);
    }
    // Claimed or not, the source is ours now: gone if storing fails.
    struct TRemove {
        fs::path Path;
        ~TRemove() {
            std::error_code error;
            fs::remove(Path, error);
        }
    } cleanup{source};

    const bool extract = AParts.Text("extract") == "1";
    // A gallery stores what it unpacks, which a small archive can make huge.
    TGalleryLimits gallery = Settings.Gallery;
    // An unpacked gallery may hold no more than the caller may still store.
    gallery.MaxTotal = std::min(gallery.MaxTotal, storable);
    record = extract ? Uploads.StoreGallery(reservedId, std::move(record), source, gallery)
                     : Uploads.Store(reservedId, std::move(record), source);
    if (!AIdentity.IsGuest())
        Accounts.AddFolder(AIdentity.User, record.Folder);
    TUploadReply reply{Root, record, {}, FoldersOf(AIdentity), Message(ALanguage, "uploaded"), true};
    // Members the store cannot find are left out of the reply.
    for (const auto& id : record.Members)
        if (auto member = Uploads.Find(id))
            reply.Members.push_back(*member);
    Xml(ARes, 200, UploadReplyXml(reply));
}

void TService::TImpl::Discard(httplib::Response& ARes, TLanguage ALanguage, const TPartSet& AParts,
                              const TIdentity& AIdentity) {
    const auto social = AParts.Text("socialurl");
    // Without a socialurl there is nothing to discard, and the reply still says the discard was
    // noted.
    if (social.empty())
        return Xml(ARes, 200, MessageXml(ALanguage, "discard_noted"));
    const THandle handle = HandleFromSocialUrl(social);
    if (handle.Id.empty())
        return Refuse(ARes, ALanguage, {400, "unknown_reservation"});
    // The store is given the user and the secret, as when a reservation is filled.
    Uploads.Discard(handle.Id, AIdentity.User, handle.Secret);
    Xml(ARes, 200, MessageXml(ALanguage, "discarded"));
}
} // namespace pxh::service
