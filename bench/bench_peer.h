// A peer program for the benchmarks: the tests' peer helper, and the benchmark ends when it does not come up.
#pragma once

#include "support/peer_process.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace pxh::bench {

inline std::unique_ptr<test::TPeerProcess> StartPeer(const QString& AProgram, const QStringList& AArgs,
                                                     const QString& APattern) {
    auto peer = std::make_unique<test::TPeerProcess>(AProgram, AArgs, APattern);
    if (!peer->Ready()) {
        std::fprintf(stderr, "%s\n", qPrintable(peer->Error()));
        std::exit(1);
    }
    return peer;
}

} // namespace pxh::bench
