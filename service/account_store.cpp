// Accounts of the service, kept as one JSON file in the data folder.
#include "service/account_store.h"

#include "service/crypto.h"
#include "service/text_util.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

namespace pxh::service {

namespace {

// Marks app-password hashes so Matches can tell them apart from slow password hashes and legacy
// digests; the prefix is part of both the stored and the compared string.
constexpr std::string_view KAppPrefix = "sha256$";

// Account passwords as an earlier version stored them: an iterated, salted SHA-256.
std::string LegacyHash(const std::string& ASalt, const std::string& APassword) {
    std::string digest = TSha256::Hex(ASalt + ":" + APassword);
    // One digest over salt, colon and password, then 999 more, each over the salt followed by the
    // previous hex digest: 1000 SHA-256 rounds in all, recomputed by Matches for stored legacy
    // secrets.
    for (int i = 1; i < 1000; ++i)
        digest = TSha256::Hex(ASalt + digest);
    return digest;
}

// Failures in a row after which a name is held back, and the longest it is held.
constexpr int KFreeFailures = 5;
constexpr int64_t KLongestHoldMs = 60000;
// Names whose failures are counted at once; beyond, the oldest counts are forgotten.
constexpr size_t KCountedNames = 4096;

// The steady clock keeps holds unaffected by wall-clock changes and by FClockOffset.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A hash of no account's password: an unknown name costs what a known one does, so the time of a refusal
// does not tell which names exist.
const std::string& DecoyHash() {
    // Built once, on first use, from a random token, so it matches no password anyone could send;
    // a function-local static is initialised once even under concurrent first calls.
    static const std::string hash = HashPassword(RandomToken(24));
    return hash;
}

} // namespace

std::optional<TCredentials> DecodeHexBasic(const std::string& AHeader) {
    // The scheme word is matched without regard to case, so "BASIC " passes as well.
    if (AHeader.size() < 6 || ToLower(AHeader.substr(0, 6)) != "basic ")
        return std::nullopt;
    // Any run of spaces after the scheme is skipped; a header of the scheme and spaces alone
    // yields nullopt.
    auto start = AHeader.find_first_not_of(' ', 6);
    if (start == std::string::npos)
        return std::nullopt;
    const auto decoded = Base64Decode(std::string_view(AHeader).substr(start));
    if (!decoded)
        return std::nullopt;
    // Split at the first colon, so the user part holds no colon and the password part keeps any
    // later ones.
    const auto colon = decoded->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    auto user = HexDecodeUpper(std::string_view(*decoded).substr(0, colon));
    auto password = HexDecodeUpper(std::string_view(*decoded).substr(colon + 1));
    // An empty user is refused, but an empty password passes through to Check.
    if (!user || !password || user->empty())
        return std::nullopt;
    return TCredentials{std::move(*user), std::move(*password)};
}

TAccountStore::TAccountStore(std::filesystem::path AFile, std::string AGuestUser, std::string AGuestPassword)
    : FFile(std::move(AFile))
    , FGuestUser(std::move(AGuestUser))
    , FGuestPassword(std::move(AGuestPassword)) {
    // A fresh random key per store keys the digests kept in FVerified, so the remembered digests
    // are worthless outside this instance.
    std::string key(32, '\0');
    RandomBytes(key.data(), key.size());
    FCacheKey = std::move(key);
    // A missing file leaves the store with no accounts; an unreadable one makes the constructor
    // throw.
    Load();
}

int64_t TAccountStore::Now() const {
    // Wall-clock seconds shifted by FClockOffset; Check uses it only for app-password expiry, so
    // tests can expire passwords without waiting.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           FClockOffset;
}

TAccountStore::TSecret TAccountStore::MakeSecret(const std::string& APassword, int64_t AExpires) {
    // Salt stays empty because the HashPassword result carries its own, and Matches recognises it
    // through IsPasswordHash.
    return TSecret{{}, HashPassword(APassword), AExpires};
}

TAccountStore::TSecret TAccountStore::MakeAppSecret(const std::string& APassword, int64_t AExpires) {
    // App passwords are long random tokens: a plain salted digest cannot be searched, a slow hash adds
    // nothing.
    TSecret secret{RandomToken(16), {}, AExpires};
    // Example: salt s and password p store "sha256$" followed by the hex SHA-256 of "s:p"; Matches
    // rebuilds exactly this string to compare.
    secret.Hash = std::string(KAppPrefix) + TSha256::Hex(secret.Salt + ":" + APassword);
    return secret;
}

TAccountStore::TMatch TAccountStore::Matches(const TSecret& ASecret, const std::string& APassword,
                                             bool AHashAllowed) const {
    // The forms are tried in order: slow password hash, then app-password digest, then legacy;
    // only the legacy form can give mStale.
    if (IsPasswordHash(ASecret.Hash)) {
        // A password checked once is remembered by a keyed digest, so each request costs no full hash.
        const std::string remembered = TSha256::Hex(FCacheKey + APassword);
        {
            std::lock_guard guard(FCacheLock);
            const auto it = FVerified.find(ASecret.Hash);
            // A hit needs the same stored hash and the same password as the last successful
            // verification; a different password misses and falls through to the slow check.
            if (it != FVerified.end() && ConstantTimeEquals(it->second, remembered))
                return TMatch::mYes;
        }
        // While the name is held back, a cache miss is a refusal with no hashing at all.
        if (!AHashAllowed || !VerifyPassword(ASecret.Hash, APassword))
            return TMatch::mNo;
        std::lock_guard guard(FCacheLock);
        // Only a successful verification is stored, so each stored hash keeps the latest right
        // password.
        FVerified[ASecret.Hash] = remembered;
        return TMatch::mYes;
    }
    if (ASecret.Hash.rfind(KAppPrefix, 0) == 0)
        return ConstantTimeEquals(ASecret.Hash,
                                  std::string(KAppPrefix) + TSha256::Hex(ASecret.Salt + ":" + APassword))
                   ? TMatch::mYes
                   : TMatch::mNo;
    // A legacy secret needs both salt and hash; without either, no password matches.
    if (ASecret.Salt.empty() || ASecret.Hash.empty())
        return TMatch::mNo;
    return ConstantTimeEquals(ASecret.Hash, LegacyHash(ASecret.Salt, APassword)) ? TMatch::mStale
                                                                                 : TMatch::mNo;
}

void TAccountStore::Load() {
    const auto text = ReadWholeFile(FFile);
    if (!text)
        return;
    // With exceptions off, bad text parses to a discarded value, which fails is_object and becomes
    // the runtime_error below.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("accounts"))
        throw std::runtime_error("unreadable accounts file " + FFile.string());
    auto secret = [](const nlohmann::json& AItem) {
        return TSecret{AItem.value("salt", ""), AItem.value("hash", ""), AItem.value("expires", int64_t(0))};
    };
    // A later entry with the same name replaces an earlier one; an entry without a name is kept
    // under the empty name.
    for (const auto& item : json["accounts"]) {
        TAccount account;
        account.Password = secret(item);
        for (const auto& app : item.value("app_passwords", nlohmann::json::array()))
            account.AppPasswords.push_back(secret(app));
        account.Folders = item.value("folders", std::vector<std::string>{});
        account.Quota = item.value("quota", KDefaultQuota);
        FAccounts[item.value("name", "")] = std::move(account);
    }
}

// Every caller holds FLock; the whole map is rewritten on each change, and the account password's
// expiry is not written, only app passwords keep one.
void TAccountStore::SaveLocked() const {
    auto json = nlohmann::json::object();
    json["accounts"] = nlohmann::json::array();
    for (const auto& [name, account] : FAccounts) {
        nlohmann::json item = {{"name", name},
                               {"salt", account.Password.Salt},
                               {"hash", account.Password.Hash},
                               {"folders", account.Folders},
                               {"quota", account.Quota}};
        item["app_passwords"] = nlohmann::json::array();
        for (const auto& app : account.AppPasswords)
            item["app_passwords"].push_back(
                {{"salt", app.Salt}, {"hash", app.Hash}, {"expires", app.Expires}});
        json["accounts"].push_back(std::move(item));
    }
    WriteFileAtomic(FFile, json.dump(1));
}

void TAccountStore::AddOrUpdate(const std::string& AName, const std::string& APassword) {
    // Refusing the guest's name keeps Check's guest branch from hiding an account; the check runs
    // before the lock, so a bad name changes nothing.
    if (AName.empty() || AName == FGuestUser)
        throw std::invalid_argument("account name must be neither empty nor the guest's");
    std::lock_guard guard(FLock);
    // operator[] creates a new account with the default quota and no folders; for an existing one
    // only the password changes while folders, quota and app passwords stay.
    FAccounts[AName].Password = MakeSecret(APassword, 0);
    SaveLocked();
}

void TAccountStore::SetFolders(const std::string& AName, const std::vector<std::string>& AFolders) {
    std::lock_guard guard(FLock);
    // Unknown names are ignored and nothing is saved.
    if (auto it = FAccounts.find(AName); it != FAccounts.end()) {
        it->second.Folders = AFolders;
        SaveLocked();
    }
}

void TAccountStore::SetQuota(const std::string& AName, int64_t AQuota) {
    std::lock_guard guard(FLock);
    if (auto it = FAccounts.find(AName); it != FAccounts.end()) {
        it->second.Quota = AQuota;
        SaveLocked();
    }
}

bool TAccountStore::Exists(const std::string& AName) const {
    std::lock_guard guard(FLock);
    return FAccounts.count(AName) != 0;
}

TIdentity TAccountStore::Authenticate(const std::string& AAuthorization) const {
    const auto credentials = DecodeHexBasic(AAuthorization);
    if (!credentials)
        return {};
    return Check(*credentials);
}

TIdentity TAccountStore::Check(const TCredentials& ACredentials) const {
    // The guest is compared in constant time and is never counted as a failure or held back.
    if (ACredentials.User == FGuestUser) {
        return {ConstantTimeEquals(ACredentials.Password, FGuestPassword) ? TAuthResult::arGuest
                                                                          : TAuthResult::arWrong,
                {}};
    }
    // The hashes are checked outside the lock: a full password hash takes a while and other requests go on.
    TAccount account;
    // The account is copied under FLock so the slow hashing below works on a snapshot while other
    // requests keep using the map.
    bool known = true;
    {
        std::lock_guard guard(FLock);
        const auto it = FAccounts.find(ACredentials.User);
        if (it == FAccounts.end())
            known = false;
        else
            account = it->second;
    }
    // After repeated failures a name gets no slow hash for a while: only a password already remembered
    // as right passes, so the account's own client goes on while guessing stalls.
    const bool hashAllowed = !HeldBack(ACredentials.User);
    // An unknown name still pays a full hash against DecoyHash, unless held back, and counts a
    // failure just as a wrong password does.
    if (!known) {
        if (hashAllowed)
            VerifyPassword(DecoyHash(), ACredentials.Password);
        CountFailure(ACredentials.User);
        return {TAuthResult::arWrong, {}};
    }
    TMatch match = Matches(account.Password, ACredentials.Password, hashAllowed);
    const int64_t now = Now();
    // App passwords are tried only while nothing has matched, skipping those whose Expires is set
    // and not after Now(); an mStale app secret counts as mYes, so only the account password is
    // ever rehashed.
    for (size_t i = 0; i < account.AppPasswords.size() && match == TMatch::mNo; ++i) {
        const auto& app = account.AppPasswords[i];
        if (app.Expires == 0 || app.Expires > now)
            match =
                Matches(app, ACredentials.Password, hashAllowed) == TMatch::mNo ? TMatch::mNo : TMatch::mYes;
    }
    if (match == TMatch::mNo) {
        CountFailure(ACredentials.User);
        return {TAuthResult::arWrong, {}};
    }
    {
        // A success clears the name's count and any hold.
        std::lock_guard guard(FFailLock);
        FFailures.erase(ACredentials.User);
    }
    if (match == TMatch::mStale) {
        // Stored the old way: hashed anew now that the password is known.
        TSecret fresh = MakeSecret(ACredentials.Password, 0);
        std::lock_guard guard(FLock);
        const auto it = FAccounts.find(ACredentials.User);
        // Comparing with the snapshot's hash keeps a password changed meanwhile by AddOrUpdate
        // from being overwritten.
        if (it != FAccounts.end() && it->second.Password.Hash == account.Password.Hash) {
            it->second.Password = std::move(fresh);
            SaveLocked();
        }
    }
    return {TAuthResult::arAccount, ACredentials.User};
}

bool TAccountStore::HeldBack(const std::string& AName) const {
    std::lock_guard guard(FFailLock);
    const auto it = FFailures.find(AName);
    // A hold applies only while its end lies ahead; an ended hold keeps its count until a success
    // clears it.
    return it != FFailures.end() && it->second.UntilMs > SteadyMs();
}

void TAccountStore::CountFailure(const std::string& AName) const {
    const int64_t now = SteadyMs();
    std::lock_guard guard(FFailLock);
    // With the table full and the name new, ended holds are dropped first; if still full, the
    // entry first in map order, the smallest name, is removed.
    if (FFailures.size() >= KCountedNames && !FFailures.count(AName))
        std::erase_if(FFailures, [now](const auto& AEntry) { return AEntry.second.UntilMs <= now; });
    if (FFailures.size() >= KCountedNames && !FFailures.count(AName))
        FFailures.erase(FFailures.begin());
    auto& failures = FFailures[AName];
    // Example: failure 5 holds 1000 ms, 6 holds 2000, 10 holds 32000, and 11 would give 64000,
    // capped at 60000; the inner min keeps the shift at most 16.
    ++failures.Count;
    // The hold doubles with each further failure: one second, two, four, up to a minute.
    if (failures.Count >= KFreeFailures)
        failures.UntilMs =
            now + std::min(KLongestHoldMs, int64_t(1000) << std::min(failures.Count - KFreeFailures, 16));
}

std::vector<std::string> TAccountStore::Folders(const std::string& AName) const {
    std::lock_guard guard(FLock);
    const auto it = FAccounts.find(AName);
    // Unknown names get an empty list here, as Quota gives them 0, rather than an error.
    return it == FAccounts.end() ? std::vector<std::string>{} : it->second.Folders;
}

void TAccountStore::AddFolder(const std::string& AName, const std::string& AFolder) {
    std::lock_guard guard(FLock);
    const auto it = FAccounts.find(AName);
    if (it == FAccounts.end() || AFolder.empty())
        return;
    auto& folders = it->second.Folders;
    // Duplicates and empty names are skipped, and the file is written only when the list changed.
    if (std::find(folders.begin(), folders.end(), AFolder) == folders.end()) {
        folders.push_back(AFolder);
        SaveLocked();
    }
}

int64_t TAccountStore::Quota(const std::string& AName) const {
    std::lock_guard guard(FLock);
    const auto it = FAccounts.find(AName);
    return it == FAccounts.end() ? 0 : it->second.Quota;
}

std::string TAccountStore::IssueAppPassword(const std::string& AName, int64_t ANow,
                                            int64_t ALifetimeSeconds) {
    std::lock_guard guard(FLock);
    const auto it = FAccounts.find(AName);
    if (it == FAccounts.end())
        throw std::invalid_argument("no such account");
    const std::string password = RandomToken(20);
    auto& apps = it->second.AppPasswords;
    // Expired app passwords are pruned against the caller's ANow, not Now(), before the new one is
    // added.
    std::erase_if(apps, [&](const TSecret& AS) { return AS.Expires != 0 && AS.Expires <= ANow; });
    // A lifetime of zero or less never expires; ANow 1000 with 3600 seconds gives Expires 4600.
    // Only the digest is kept, so the returned text cannot be recovered later.
    apps.push_back(MakeAppSecret(password, ALifetimeSeconds > 0 ? ANow + ALifetimeSeconds : 0));
    SaveLocked();
    return password;
}

} // namespace pxh::service
