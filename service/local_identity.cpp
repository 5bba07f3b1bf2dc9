// The service key: made once, kept to its user, and the keyed answers the program checks.
#include "service/local_identity.h"

#include "service/crypto.h"
#include "service/text_util.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pxh::service {

namespace {

// Letters and digits: about 380 bits.
constexpr size_t KKeyLength = 64;

} // namespace

fs::path ServiceKeyFile(const fs::path& ADataDir) {
    return ADataDir / "service.key";
}

std::string LoadOrMakeServiceKey(const fs::path& ADataDir) {
    const fs::path file = ServiceKeyFile(ADataDir);
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        const auto kept = ReadWholeFile(file);
        if (kept && kept->size() == KKeyLength &&
            kept->find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
                std::string::npos)
            return *kept;
    }
    const std::string key = RandomToken(KKeyLength);
    fs::create_directories(ADataDir);
    // Written as 0600 from the start and renamed over whatever was there.
    WriteFileAtomic(file, key);
    return key;
}

std::string IdentityAnswer(std::string_view AKey, std::string_view ANonce) {
    return HmacSha256Hex(AKey, "pixhoard-service identity\n" + std::string(ANonce));
}

std::string AccountProof(std::string_view AKey, std::string_view AName, std::string_view APassword) {
    return HmacSha256Hex(AKey,
                         "pixhoard-service account\n" + std::string(AName) + "\n" + std::string(APassword));
}

} // namespace pxh::service
