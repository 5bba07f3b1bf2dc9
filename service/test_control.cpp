// Test mode state: request log as JSON and the matching of scripted replies.
#include "service/test_control.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>

namespace pxh::service {

// Appends under the same lock that guards the scripts; entries stay in arrival order, with no cap
// on their number, until Reset clears them.
void TTestControl::Log(TLoggedRequest ARequest) {
    std::lock_guard guard(FLock);
    FRequests.push_back(std::move(ARequest));
}

nlohmann::json TTestControl::RequestsJson() const {
    std::lock_guard guard(FLock);
    auto out = nlohmann::json::array();
    for (const auto& r : FRequests) {
        // Each request becomes one object of its head fields; headers go out as an array of [name,
        // value] pairs, so every copy of a repeated header name is kept.
        nlohmann::json entry = {{"listener", r.Listener}, {"connection", r.Connection},
                                {"time_ms", r.TimeMs},    {"method", r.Method},
                                {"path", r.Path},         {"query", r.Query},
                                {"body_size", r.BodySize}};
        entry["headers"] = nlohmann::json::array();
        for (const auto& [name, value] : r.Headers)
            entry["headers"].push_back({name, value});
        entry["parts"] = nlohmann::json::array();
        for (const auto& p : r.Parts) {
            nlohmann::json part = {{"name", p.Name},
                                   {"filename", p.FileName},
                                   {"content_type", p.ContentType},
                                   {"size", p.Size}};
            // A file part is logged by its digest and a text part by its value, never both.
            if (p.IsFile)
                part["sha256"] = p.Sha256;
            else
                part["value"] = p.Value;
            entry["parts"].push_back(std::move(part));
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void TTestControl::AddScript(const nlohmann::json& AScript) {
    // Maps the JSON action names to the enum; an absent "action" means "reply".
    static const std::map<std::string, TScriptAction> kActions = {{"pass", TScriptAction::saPass},
                                                                  {"reply", TScriptAction::saReply},
                                                                  {"stall", TScriptAction::saStall},
                                                                  {"drop", TScriptAction::saDrop},
                                                                  {"stall_body", TScriptAction::saStallBody},
                                                                  {"drop_body", TScriptAction::saDropBody}};
    if (!AScript.is_object())
        throw std::invalid_argument("a script is a JSON object");
    TScript script;
    script.Method = AScript.value("method", "");
    script.Path = AScript.value("path", "");
    script.Mode = AScript.value("mode", "");
    script.QueryKey = AScript.value("query_key", "");
    // Every criterion is optional: an empty method, path, mode or query_key matches anything, and
    // nth 0 means every matching request.
    script.Nth = AScript.value("nth", 0);
    script.UntilReset = AScript.value("until_reset", false);
    const auto action = kActions.find(AScript.value("action", "reply"));
    if (action == kActions.end())
        throw std::invalid_argument("unknown action");
    script.Action = action->second;
    script.DelayMs = AScript.value("delay_ms", 0);
    script.Status = AScript.value("status", 200);
    script.Body = AScript.value("body", "");
    // An absent content_type keeps the default that TScript starts with.
    script.ContentType = AScript.value("content_type", script.ContentType);
    script.Bytes = AScript.value("bytes", size_t(0));
    const auto headers = AScript.value("headers", nlohmann::json::object());
    // Header values must be JSON strings; get throws on anything else, and then the script is not
    // added.
    for (const auto& [name, value] : headers.items())
        script.Headers.emplace_back(name, value.get<std::string>());
    // Checked before the lock is taken, so a rejected script leaves the list as it was.
    if (script.Status < 100 || script.Status > 599 || script.DelayMs < 0 || script.Nth < 0)
        throw std::invalid_argument("status, delay or nth out of range");
    std::lock_guard guard(FLock);
    FScripts.push_back(std::move(script));
}

std::optional<TScript> TTestControl::Match(const std::string& AMethod, const std::string& APath,
                                           const std::string& AMode,
                                           const std::vector<std::string>& AQueryKeys) {
    std::lock_guard guard(FLock);
    for (auto it = FScripts.begin(); it != FScripts.end(); ++it) {
        // Scripts are tried in the order they were added, and the first one that fits wins; an
        // empty criterion never rejects a request.
        if ((!it->Method.empty() && it->Method != AMethod) || (!it->Path.empty() && it->Path != APath) ||
            (!it->Mode.empty() && it->Mode != AMode) ||
            (!it->QueryKey.empty() &&
             std::find(AQueryKeys.begin(), AQueryKeys.end(), it->QueryKey) == AQueryKeys.end()))
            continue;
        // Seen counts every fitting request, including the ones nth skips. With nth 3, the first
        // two fitting requests pass through and the third fires; a kept script's count then runs
        // past 3, so it never fires again.
        ++it->Seen;
        if (it->Nth != 0 && it->Seen != it->Nth)
            continue;
        // Copied before erase, which invalidates the iterator; a script without until_reset fires
        // once and is then gone.
        TScript fired = *it;
        if (!it->UntilReset)
            FScripts.erase(it);
        return fired;
    }
    return std::nullopt;
}

void TTestControl::Reset() {
    std::lock_guard guard(FLock);
    FRequests.clear();
    FScripts.clear();
    // Bumping the generation ends every Stall that is waiting now, so stalled requests are
    // released together with the scripts that stalled them.
    ++FGeneration;
    FWake.notify_all();
}

void TTestControl::Stall() {
    std::unique_lock guard(FLock);
    // Only a Reset made after this point releases the wait; the predicate also covers spurious
    // wakeups, and ten minutes is the longest a stall lasts.
    const uint64_t generation = FGeneration;
    FWake.wait_for(guard, std::chrono::minutes(10), [&] { return FShutdown || FGeneration != generation; });
}

void TTestControl::Shutdown() {
    std::lock_guard guard(FLock);
    // The flag stays set, so a Stall that begins after Shutdown returns at once.
    FShutdown = true;
    FWake.notify_all();
}

} // namespace pxh::service
