// The service's cryptography: the system's random source, SHA-256 digests and password hashes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace pxh::service {

// Bytes from the system's cryptographic source; throws when it fails.
void RandomBytes(void* ABuffer, size_t ALength);

// SHA-256 over data given in pieces.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;
    TSha256(TSha256&&) noexcept;
    TSha256& operator=(TSha256&&) noexcept;

    void Update(const void* AData, size_t ALength);
    // Lower-case hex of the digest; the object is spent afterwards.
    std::string HexDigest();

    static std::string Hex(std::string_view AText);

private:
    struct TFree {
        void operator()(evp_md_ctx_st* AContext) const;
    };
    std::unique_ptr<evp_md_ctx_st, TFree> FContext;
};

// Lower-case hex of HMAC-SHA-256 over AData with AKey.
std::string HmacSha256Hex(std::string_view AKey, std::string_view AData);

// A self-describing Argon2id hash ("$argon2id$..."), salted, with interactive limits.
std::string HashPassword(std::string_view APassword);
bool IsPasswordHash(std::string_view AHash);
// False for a wrong password and for anything that is not such a hash.
bool VerifyPassword(const std::string& AHash, std::string_view APassword);

} // namespace pxh::service
