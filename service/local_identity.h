// The key the service proves itself with to the program of the same user, and the answers made from it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pxh::service {

// The key file in the data folder: readable by the service's user only. A file others could read, or
// one of another user, proves nothing and is replaced.
std::filesystem::path ServiceKeyFile(const std::filesystem::path& ADataDir);
std::string LoadOrMakeServiceKey(const std::filesystem::path& ADataDir);

// What the service answers to a client's nonce: only a holder of the key can compute it.
std::string IdentityAnswer(std::string_view AKey, std::string_view ANonce);
// The proof that a local account request comes from a holder of the key.
std::string AccountProof(std::string_view AKey, std::string_view AName, std::string_view APassword);

} // namespace pxh::service
