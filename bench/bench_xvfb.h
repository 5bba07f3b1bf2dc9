// A private Xvfb for the benchmarks that draw on a real X server: the tests' starter, raising when it fails.
#pragma once

#include "support/xvfb.h"

#include <stdexcept>
#include <string>

namespace pxh::bench {

class TXvfb {
public:
    // Starts a server of AWidth x AHeight and waits until it tells its display; throws when it cannot.
    TXvfb(int AWidth, int AHeight)
        : FServer(test::TXvfb::TOptions{QSize(AWidth, AHeight)}) {
        if (!FServer.Ok())
            throw std::runtime_error(FServer.Error().toStdString());
        FDisplay = FServer.Display().toStdString();
    }

    // ":N"
    const std::string& Display() const { return FDisplay; }

private:
    test::TXvfb FServer;
    std::string FDisplay;
};

} // namespace pxh::bench
