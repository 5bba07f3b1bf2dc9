// The service's cryptography on OpenSSL (random bytes, SHA-256, HMAC) and libsodium (Argon2id password
// hashes).
#include "service/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <semaphore>
#include <sodium.h>
#include <stdexcept>

namespace pxh::service {

namespace {

// Every string libsodium's Argon2id hashing returns starts with this prefix, so IsPasswordHash can
// tell such a hash from any other stored value by its first characters alone.
constexpr std::string_view KArgon2Prefix = "$argon2id$";

// Each byte becomes two lower-case digits, high half first: 0x3A gives "3a", so a 32-byte SHA-256
// digest gives 64 characters.
std::string HexOf(const unsigned char* ABytes, unsigned ALength) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < ALength; ++i) {
        out += kHex[ABytes[i] >> 4];
        out += kHex[ABytes[i] & 0xF];
    }
    return out;
}

void InitSodium() {
    // The static is set once, on the first call, in a thread-safe way. sodium_init returns 0 the
    // first time and 1 when already started, so only a negative result counts as failure, and that
    // failure then throws on every later call too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot start");
}

// Each hash takes 64 MiB for its time: at most two at once, whatever the number of sign-ins that arrive.
constexpr std::ptrdiff_t KHashesAtOnce = 2;

// Holds one of the semaphore's slots from construction to destruction, so a third hash at the same
// time blocks in the constructor until an earlier slot's holder goes out of scope.
class THashSlot {
public:
    THashSlot() { Slots().acquire(); }
    ~THashSlot() { Slots().release(); }
    THashSlot(const THashSlot&) = delete;
    THashSlot& operator=(const THashSlot&) = delete;

private:
    static std::counting_semaphore<KHashesAtOnce>& Slots() {
        // A function-local static, so the semaphore is built on first use, with all KHashesAtOnce
        // slots free.
        static std::counting_semaphore<KHashesAtOnce> slots(KHashesAtOnce);
        return slots;
    }
};

} // namespace

void RandomBytes(void* ABuffer, size_t ALength) {
    // A zero length skips the call altogether; otherwise any result but 1 throws.
    if (ALength > 0 && RAND_bytes(static_cast<unsigned char*>(ABuffer), int(ALength)) != 1)
        throw std::runtime_error("the system's random source failed");
}

std::string HmacSha256Hex(std::string_view AKey, std::string_view AData) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // HMAC returns null on failure; on success it writes the digest's length, 32 bytes for
    // SHA-256, into length.
    if (!HMAC(EVP_sha256(), AKey.data(), int(AKey.size()),
              reinterpret_cast<const unsigned char*>(AData.data()), AData.size(), digest, &length))
        throw std::runtime_error("HMAC-SHA-256 failed");
    return HexOf(digest, length);
}

void TSha256::TFree::operator()(evp_md_ctx_st* AContext) const {
    EVP_MD_CTX_free(AContext);
}

TSha256::TSha256()
    : FContext(EVP_MD_CTX_new()) {
    // The context is set up for SHA-256 here, so Update can be called right after construction.
    if (!FContext || EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

TSha256::~TSha256() = default;
TSha256::TSha256(TSha256&&) noexcept = default;
TSha256& TSha256::operator=(TSha256&&) noexcept = default;

void TSha256::Update(const void* AData, size_t ALength) {
    if (EVP_DigestUpdate(FContext.get(), AData, ALength) != 1)
        throw std::runtime_error("SHA-256 update failed");
}

std::string TSha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(FContext.get(), digest, &length) != 1)
        throw std::runtime_error("SHA-256 final failed");
    return HexOf(digest, length);
}

std::string TSha256::Hex(std::string_view AText) {
    TSha256 hash;
    hash.Update(AText.data(), AText.size());
    return hash.HexDigest();
}

std::string HashPassword(std::string_view APassword) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    // Taken after InitSodium and before the hash, and given back when the function returns or
    // throws.
    const THashSlot slot;
    if (crypto_pwhash_str(out, APassword.data(), APassword.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory for the password hash");
    return out;
}

bool IsPasswordHash(std::string_view AHash) {
    return AHash.substr(0, KArgon2Prefix.size()) == KArgon2Prefix;
}

bool VerifyPassword(const std::string& AHash, std::string_view APassword) {
    InitSodium();
    // A value that is not an Argon2id string returns false before a slot is taken, so it never
    // waits behind real hashes.
    if (!IsPasswordHash(AHash))
        return false;
    const THashSlot slot;
    return crypto_pwhash_str_verify(AHash.c_str(), APassword.data(), APassword.size()) == 0;
}

} // namespace pxh::service
