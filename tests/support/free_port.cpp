// A loopback port pair that nothing listens on.
#include "support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pxh::test {

namespace {

// Binds APort (0: any) on 127.0.0.1 and returns the port bound, or 0; the socket is closed again.
int BindLoopback(int APort) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(APort));
    socklen_t length = sizeof(address);
    int bound = 0;
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(descriptor);
    return bound;
}

} // namespace

int FreeServicePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = BindLoopback(0);
        if (port > 0 && port + 21 < 65536 && BindLoopback(port + 21) == port + 21)
            return port;
    }
    return 0;
}

} // namespace pxh::test
