// A private Xvfb for the benchmarks that draw on a real X server; stopped with the object.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pxh::bench {

class TXvfb {
public:
    // Starts a server of AWidth x AHeight and waits until it tells its display; throws when it cannot.
    TXvfb(int AWidth, int AHeight) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        // Only the write end goes to the server; -displayfd names it.
        const int writeEnd = dup(fds[1]);
        close(fds[1]);
        const std::string fd = std::to_string(writeEnd);
        const std::string screen = std::to_string(AWidth) + "x" + std::to_string(AHeight) + "x24";
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,          "-screen",
                                         "0",    screen,       "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const bool spawned =
            writeEnd >= 0 && posix_spawnp(&FPid, "Xvfb", nullptr, nullptr, argv.data(), environ) == 0;
        if (writeEnd >= 0)
            close(writeEnd);
        std::string number;
        char c = 0;
        while (spawned && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!spawned)
            throw std::runtime_error("Xvfb cannot be started");
        if (number.empty()) {
            Stop();
            throw std::runtime_error("Xvfb did not come up");
        }
        FDisplay = ":" + number;
    }
    ~TXvfb() { Stop(); }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    // ":N"
    const std::string& Display() const { return FDisplay; }

private:
    void Stop() {
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    pid_t FPid = -1;
    std::string FDisplay;
};

} // namespace pxh::bench
