// Uploaded files and reservations kept under the data folder; every metadata write is atomic.
#include "service/upload_store.h"

#include "service/crypto.h"
#include "service/text_util.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace pxh::service {

namespace {

// Keeps each upload in its own folder under uploads/, named by a random ten-character id and
// holding meta.json plus a "content" file, and moves records from reserved to stored to discarded.
// Reserve makes the folder and metadata, RequireReservation checks the caller, and Store renames a
// finished temp file into place and writes its metadata. StoreGallery unpacks a zip into a staging
// folder, stores each entry as an upload of its own, then stores the archive with the member ids.
// Files dropped by the intake are claimed by renaming them into tmp/, and Sweep clears old intake
// files and voids expired records. Every method named Locked expects the caller to hold FLock.
constexpr size_t KIdLength = 10;
constexpr size_t KSniffBytes = 4096;

// A value outside the three cases also reads as "discarded", and StateFromName maps any unknown or
// missing name back to discarded, so a damaged state is treated as gone.
const char* StateName(TUploadState AState) {
    switch (AState) {
    case TUploadState::usReserved:
        return "reserved";
    case TUploadState::usStored:
        return "stored";
    case TUploadState::usDiscarded:
        return "discarded";
    }
    return "discarded";
}

TUploadState StateFromName(const std::string& AName) {
    if (AName == "reserved")
        return TUploadState::usReserved;
    if (AName == "stored")
        return TUploadState::usStored;
    return TUploadState::usDiscarded;
}

nlohmann::json ToJson(const TUploadRecord& A_) {
    return {{"id", A_.Id},
            {"owner", A_.Owner},
            {"state", StateName(A_.State)},
            {"title", A_.Title},
            {"orig_file", A_.OrigFile},
            {"folder", A_.Folder},
            {"code", A_.Code},
            {"mime", A_.Mime},
            {"kind", int(A_.Kind)},
            {"size", A_.Size},
            {"created", A_.Created},
            {"expires", A_.Expires},
            {"reserved_until", A_.ReservedUntil},
            {"password_salt", A_.PasswordSalt},
            {"password_hash", A_.PasswordHash},
            {"secret_hash", A_.SecretHash},
            {"width", A_.Width},
            {"height", A_.Height},
            {"members", A_.Members}};
}

// Mirrors ToJson key by key; a missing key gets an empty or zero default, and a missing kind
// becomes ckOther.
TUploadRecord FromJson(const nlohmann::json& AJ) {
    TUploadRecord r;
    r.Id = AJ.value("id", "");
    r.Owner = AJ.value("owner", "");
    r.State = StateFromName(AJ.value("state", ""));
    r.Title = AJ.value("title", "");
    r.OrigFile = AJ.value("orig_file", "");
    r.Folder = AJ.value("folder", "");
    r.Code = AJ.value("code", "");
    r.Mime = AJ.value("mime", "");
    r.Kind = TContentKind(AJ.value("kind", int(TContentKind::ckOther)));
    r.Size = AJ.value("size", int64_t(0));
    r.Created = AJ.value("created", int64_t(0));
    r.Expires = AJ.value("expires", int64_t(0));
    r.ReservedUntil = AJ.value("reserved_until", int64_t(0));
    r.PasswordSalt = AJ.value("password_salt", "");
    r.PasswordHash = AJ.value("password_hash", "");
    r.SecretHash = AJ.value("secret_hash", "");
    r.Width = AJ.value("width", 0);
    r.Height = AJ.value("height", 0);
    r.Members = AJ.value("members", std::vector<std::string>{});
    return r;
}

// Returns at most KSniffBytes from the start of the file; a shorter file gives a shorter string,
// and a file that cannot be opened gives an empty one because gcount is then zero.
std::string ReadHead(const fs::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    std::string head(KSniffBytes, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    return head;
}

// An archive entry name that stays inside the gallery: relative, no "..", no NUL, no backslash tricks.
bool SafeEntryName(const std::string& AName) {
    if (AName.empty() || AName.front() == '/' || AName.find('\\') != std::string::npos ||
        AName.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // Walks the name one slash-separated segment at a time, and only a segment that is exactly
    // ".." is refused: "a/../b" fails on its second segment, "a/..b" passes. The <= bound also
    // visits the empty segment after a trailing slash.
    while (start <= AName.size()) {
        const auto end = std::min(AName.find('/', start), AName.size());
        if (AName.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Whether the sender of ASecret, signed in as AOwner, may fill or discard ARecord. Every guest shares one
// account, so the account alone tells nothing: the reservation's secret does. A reservation kept from before
// secrets existed goes by its account alone, which leaves a guest's untouchable.
bool HoldsReservation(const TUploadRecord& ARecord, const std::string& AOwner, const std::string& ASecret) {
    if (ARecord.Owner != AOwner)
        return false;
    if (!ARecord.SecretHash.empty())
        return !ASecret.empty() && ConstantTimeEquals(TSha256::Hex(ASecret), ARecord.SecretHash);
    // Without a secret hash, only a record still reserved and tied to a non-empty account passes.
    return ARecord.State == TUploadState::usReserved && !AOwner.empty();
}

} // namespace

// The order matters: folders are made before their permissions are set, and tmp/ is emptied before
// anything new can be written there. Records whose folder lacks meta.json are removed, so only
// complete records remain at start.
TUploadStore::TUploadStore(fs::path ADataDir)
    : FUploadsDir(ADataDir / "uploads")
    , FTempDir(ADataDir / "tmp")
    , FIntakeRoot(ADataDir / "intake") {
    fs::create_directories(FUploadsDir);
    fs::create_directories(FIntakeRoot / "incoming");
    fs::create_directories(IntakeReceived());
    // Folders an earlier version made readable to every user: the names waiting there are claims.
    for (const auto& folder : {FIntakeRoot, FIntakeRoot / "incoming", IntakeReceived(), FUploadsDir})
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    // Leftovers of an earlier run that ended mid-transfer are never complete.
    fs::remove_all(FTempDir);
    fs::create_directories(FTempDir);
    for (const auto& entry : fs::directory_iterator(FIntakeRoot / "incoming"))
        fs::remove_all(entry.path());
    // An upload folder without its metadata is what a store cut short leaves: never served nor counted.
    for (const auto& entry : fs::directory_iterator(FUploadsDir))
        if (entry.is_directory() && !fs::exists(entry.path() / "meta.json"))
            fs::remove_all(entry.path());
}

// FClockOffset shifts the store's clock by whole seconds; Sweep applies the same offset to file
// times so both clocks agree.
int64_t TUploadStore::Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           FClockOffset.load();
}

// Exactly ten ASCII letters or digits, so an id can never be "..", hold a slash or name anything
// outside uploads/.
bool TUploadStore::ValidId(const std::string& AId) {
    return AId.size() == KIdLength && std::all_of(AId.begin(), AId.end(), [](char AC) {
               return std::isalnum(static_cast<unsigned char>(AC));
           });
}

fs::path TUploadStore::ContentPath(const std::string& AId) const {
    return RecordDir(AId) / "content";
}

// The name is unique only as far as the random sixteen-character token is.
fs::path TUploadStore::NewTempFile() {
    return FTempDir / (RandomToken(16) + ".part");
}

std::string TUploadStore::CreateRecordDir() {
    for (;;) {
        std::string id = RandomToken(KIdLength);
        // mkdir claims the id atomically: if the folder exists it fails with EEXIST and a new
        // token is tried; any other error throws. The folder is made with mode 0700.
        if (::mkdir(RecordDir(id).c_str(), 0700) == 0)
            return id;
        if (errno != EEXIST)
            throw std::runtime_error("cannot create an upload folder");
    }
}

void TUploadStore::SaveLocked(const TUploadRecord& ARecord) const {
    // Written atomically, so a reader never sees half a meta.json.
    WriteFileAtomic(RecordDir(ARecord.Id) / "meta.json", ToJson(ARecord).dump());
}

// An invalid id, a missing meta.json or text that is not a JSON object all give nullopt; parsing
// with exceptions off returns a discarded value, which fails is_object.
std::optional<TUploadRecord> TUploadStore::LoadLocked(const std::string& AId) const {
    if (!ValidId(AId))
        return std::nullopt;
    const auto text = ReadWholeFile(RecordDir(AId) / "meta.json");
    if (!text)
        return std::nullopt;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return FromJson(json);
}

std::optional<TUploadRecord> TUploadStore::Find(const std::string& AId) const {
    std::lock_guard guard(FLock);
    return LoadLocked(AId);
}

// A zero ReservedUntil or Expires means no limit. A limit equal to now already counts as gone:
// Expires 100 at now 100 is gone.
bool TUploadStore::IsGone(const TUploadRecord& ARecord) const {
    const int64_t now = Now();
    if (ARecord.State == TUploadState::usDiscarded)
        return true;
    if (ARecord.State == TUploadState::usReserved)
        return ARecord.ReservedUntil != 0 && ARecord.ReservedUntil <= now;
    return ARecord.Expires != 0 && ARecord.Expires <= now;
}

TUploadRecord TUploadStore::Reserve(TUploadRecord AFields, int64_t AReservationSeconds) {
    std::lock_guard guard(FLock);
    AFields.Id = CreateRecordDir();
    AFields.State = TUploadState::usReserved;
    AFields.Created = Now();
    // With Created 1000 and 600 seconds, the reservation lasts until 1600.
    AFields.ReservedUntil = AFields.Created + AReservationSeconds;
    SaveLocked(AFields);
    return AFields;
}

TUploadRecord TUploadStore::RequireReservation(const std::string& AId, const std::string& AOwner,
                                               const std::string& ASecret) const {
    // Refuses in a fixed order: unknown id 404, another holder 403, then a record no longer
    // reserved or past its time 410. The lock is released on return, so Store checks the state
    // again.
    std::lock_guard guard(FLock);
    const auto record = LoadLocked(AId);
    if (!record)
        throw EUploadRefused(404, "unknown_reservation");
    if (!HoldsReservation(*record, AOwner, ASecret))
        throw EUploadRefused(403, "foreign_reservation");
    if (record->State != TUploadState::usReserved || IsGone(*record))
        throw EUploadRefused(410, "void_reservation");
    return *record;
}

// Reads the file head and size from disk; Store calls it before taking FLock so the sniffing does
// not hold up other callers.
void TUploadStore::FillContentType(TUploadRecord& ARecord, const fs::path& AFile) const {
    const auto type = DetectContentType(ReadHead(AFile), ARecord.OrigFile);
    ARecord.Kind = type.Kind;
    ARecord.Mime = type.Mime;
    ARecord.Size = int64_t(fs::file_size(AFile));
}

// Store checks only the reservation's state, not who holds it; that is left to RequireReservation.
// ASource is moved by rename, so afterwards it no longer exists at its old path.
TUploadRecord TUploadStore::Store(const std::string& AReservedId, TUploadRecord AFields,
                                  const fs::path& ASource) {
    FillContentType(AFields, ASource);
    std::lock_guard guard(FLock);
    if (!AReservedId.empty()) {
        const auto reservation = LoadLocked(AReservedId);
        // Checked again under the lock: a discard may have come in while the file was arriving.
        if (!reservation || reservation->State != TUploadState::usReserved || IsGone(*reservation))
            throw EUploadRefused(410, "void_reservation");
        AFields.Id = AReservedId;
        // A filled reservation keeps the time it was reserved, not the time it was filled.
        AFields.Created = reservation->Created;
    } else {
        AFields.Id = CreateRecordDir();
        AFields.Created = Now();
    }
    AFields.State = TUploadState::usStored;
    AFields.ReservedUntil = 0;
    // The content is moved in before the metadata says stored, so a record is never marked stored
    // without its file.
    fs::rename(ASource, ContentPath(AFields.Id));
    try {
        SaveLocked(AFields);
    } catch (...) {
        // Content without metadata is never served nor counted: it goes, and a new folder with it.
        std::error_code error;
        fs::remove(ContentPath(AFields.Id), error);
        // Only a folder made by this call is removed; a reserved folder keeps its reserved
        // meta.json.
        if (AReservedId.empty())
            fs::remove_all(RecordDir(AFields.Id), error);
        throw;
    }
    return AFields;
}

TUploadRecord TUploadStore::StoreGallery(const std::string& AReservedId, TUploadRecord AFields,
                                         const fs::path& ASource, const TGalleryLimits& ALimits) {
    int error = 0;
    // zip_discard closes the archive without writing anything back to the source.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(ASource.c_str(), ZIP_RDONLY, &error),
                                                           &zip_discard);
    if (!archive)
        return Store(AReservedId, std::move(AFields), ASource); // not a zip after all: one upload

    // Everything is checked and unpacked into a private folder first, so a refused archive stores nothing.
    const fs::path staging = NewTempFile().replace_extension(".gallery");
    fs::create_directories(staging);
    struct TStaged {
        fs::path File;
        std::string Name;
    };
    std::vector<TStaged> staged;
    try {
        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        int64_t total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 ||
                !(stat.valid & ZIP_STAT_NAME))
                throw EUploadRefused(400, "bad_archive");
            const std::string name(stat.name);
            if (!SafeEntryName(name) || !IsUtf8(name))
                throw EUploadRefused(400, "bad_archive_entry");
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            // For archives made on Unix, the file mode sits in the high sixteen bits of the
            // external attributes; a symbolic link is refused.
            if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) ==
                    0 &&
                system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
                throw EUploadRefused(400, "bad_archive_entry");
            // Directory entries are skipped and do not count toward MaxEntries.
            if (name.back() == '/')
                continue;
            // Checked before staging, so exactly MaxEntries files are allowed and one more is
            // refused.
            if (staged.size() >= ALimits.MaxEntries)
                throw EUploadRefused(413, "archive_too_large");
            std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
                zip_fopen_index(archive.get(), zip_uint64_t(i), 0), &zip_fclose);
            if (!entry)
                throw EUploadRefused(400, "bad_archive");
            // Staged files are named by their index, so no entry name ever becomes a path on disk.
            const fs::path file = staging / std::to_string(staged.size());
            std::ofstream out(file, std::ios::binary);
            char buffer[65536];
            zip_int64_t n;
            // Counted while unpacking: the sizes in the directory may lie.
            while ((n = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
                // The total runs over all entries: with MaxTotal 100, entries of 60 and 50 bytes
                // are refused once the second reaches 110.
                total += n;
                if (total > ALimits.MaxTotal)
                    throw EUploadRefused(413, "archive_too_large");
                out.write(buffer, std::streamsize(n));
            }
            if (n < 0 || !out)
                throw EUploadRefused(400, "bad_archive");
            // Only the last segment of the entry name is kept: "pics/a.jpg" becomes "a.jpg".
            staged.push_back({file, name.substr(name.rfind('/') + 1)});
        }
        if (staged.empty())
            throw EUploadRefused(400, "bad_archive");
    } catch (...) {
        fs::remove_all(staging);
        throw;
    }

    std::vector<std::string> members;
    for (const auto& item : staged) {
        // Each member copies the owner, password and expiry from the gallery fields but gets its
        // own id and no members.
        TUploadRecord member = AFields;
        member.OrigFile = item.Name;
        member.Title = item.Name;
        member.Members.clear();
        members.push_back(Store({}, std::move(member), item.File).Id);
    }
    fs::remove_all(staging);
    AFields.Members = members;
    // The archive itself is stored last, under the reservation, carrying the ids of its members.
    return Store(AReservedId, std::move(AFields), ASource);
}

// Members go first, then the record itself; a member whose record cannot be loaded is skipped.
// Discarding removes the content but keeps the metadata, and a stored upload can be discarded as
// well as a reserved one.
void TUploadStore::Discard(const std::string& AId, const std::string& AOwner, const std::string& ASecret) {
    std::lock_guard guard(FLock);
    auto record = LoadLocked(AId);
    if (!record)
        throw EUploadRefused(404, "unknown_reservation");
    if (!HoldsReservation(*record, AOwner, ASecret))
        throw EUploadRefused(403, "foreign_reservation");
    for (const auto& member : record->Members)
        if (auto item = LoadLocked(member)) {
            item->State = TUploadState::usDiscarded;
            fs::remove(ContentPath(member));
            SaveLocked(*item);
        }
    record->State = TUploadState::usDiscarded;
    fs::remove(ContentPath(AId));
    SaveLocked(*record);
}

// Only stored records of AOwner count. A record for which IsGallery() holds is left out, while
// gallery members, stored as records of their own, are counted. Folders whose names are not valid
// ids give no record and are skipped.
int64_t TUploadStore::UsedBy(const std::string& AOwner) const {
    std::lock_guard guard(FLock);
    int64_t used = 0;
    for (const auto& entry : fs::directory_iterator(FUploadsDir)) {
        const auto record = LoadLocked(entry.path().filename().string());
        if (record && record->Owner == AOwner && record->State == TUploadState::usStored &&
            !record->IsGallery())
            used += record->Size;
    }
    return used;
}

bool TUploadStore::IsIntakeName(const std::string& AName) {
    // The whole name must match: "/incoming/clip42.uploaded2" matches, while a longer suffix or
    // eight digits do not.
    static const std::regex kPattern("/incoming/clip[0-9]{1,7}\\.uploaded2");
    return std::regex_match(AName, kPattern);
}

fs::path TUploadStore::ClaimIntakeFile(const std::string& AName) {
    if (!IsIntakeName(AName))
        throw EUploadRefused(400, "bad_ftp_file");
    // The pattern guarantees the part after the last slash is a plain file name.
    const std::string name = AName.substr(AName.rfind('/') + 1);
    const fs::path received = IntakeReceived() / name;
    const fs::path claimed = NewTempFile();
    // The rename is the claim: of two requests naming one file, only one can win it.
    std::error_code error;
    fs::rename(received, claimed, error);
    // The intake confirms a transfer to its client before it hands the file over, so a claim sent at once
    // may come first: wait while the file still sits in incoming/.
    const fs::path incoming = FIntakeRoot / "incoming" / name;
    // Retries up to 100 times, 50 ms apart, about five seconds in all, and only while the file is
    // still in incoming/.
    for (int attempt = 0; error && attempt < 100 && fs::exists(incoming); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        error.clear();
        fs::rename(received, claimed, error);
    }
    if (error)
        throw EUploadRefused(404, "missing_ftp_file");
    return claimed;
}

// The intake pass runs before FLock is taken, and every filesystem error is ignored through the
// error code, so a sweep never throws on a vanished file.
void TUploadStore::Sweep(int64_t AReservationSeconds, int64_t AClaimSeconds) {
    const int64_t now = Now();
    std::error_code error;
    // Works on the file clock, shifted by the same offset as Now, so intake files older than
    // AClaimSeconds are dropped.
    const auto claimLimit = fs::file_time_type::clock::now() + std::chrono::seconds(FClockOffset.load()) -
                            std::chrono::seconds(AClaimSeconds);
    for (const auto& entry : fs::directory_iterator(IntakeReceived(), error))
        if (entry.last_write_time(error) < claimLimit)
            fs::remove(entry.path(), error);
    std::lock_guard guard(FLock);
    for (const auto& entry : fs::directory_iterator(FUploadsDir, error)) {
        auto record = LoadLocked(entry.path().filename().string());
        if (!record || record->State == TUploadState::usDiscarded)
            continue;
        const bool voidReservation =
            record->State == TUploadState::usReserved && record->Created + AReservationSeconds <= now;
        if (voidReservation || IsGone(*record)) {
            record->State = TUploadState::usDiscarded;
            fs::remove(ContentPath(record->Id), error);
            SaveLocked(*record);
        }
    }
}

} // namespace pxh::service
