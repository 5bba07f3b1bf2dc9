// The registry of the desktop services, shared by every thread.
#include "ops/platform_services.h"

namespace pxh {

std::mutex& TPlatformServices::Mutex() {
    // Function-local statics are built on first use with thread-safe initialisation, so Register
    // works from any thread and at any time.
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<IPXHService>>& TPlatformServices::Services() {
    static std::vector<std::shared_ptr<IPXHService>> services;
    return services;
}

void TPlatformServices::Register(std::shared_ptr<IPXHService> AService) {
    std::lock_guard lock(Mutex());
    Services().push_back(std::move(AService));
}

void TPlatformServices::Clear() {
    std::vector<std::shared_ptr<IPXHService>> released;
    {
        std::lock_guard lock(Mutex());
        // The list is swapped out under the lock. The services are released when the local vector
        // leaves scope, after the lock is freed, so a service destructor that calls Register
        // cannot deadlock.
        released.swap(Services());
    }
}

} // namespace pxh
