#include "base/background_removal.h"

#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pxh {

namespace {

// Smaller files are freed on the caller's thread: the hand-over would cost more than it saves.
constexpr off_t BackgroundSize = off_t(8) << 20;

// Closes the last handle of removed files, one after another, on its own thread.
class TReleaser {
public:
    static TReleaser& Instance() {
        static TReleaser releaser;
        return releaser;
    }

    TReleaser(const TReleaser&) = delete;
    TReleaser& operator=(const TReleaser&) = delete;

    ~TReleaser() {
        {
            const std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_one();
        if (FThread.joinable())
            FThread.join();
    }

    void Release(int ADescriptor) {
        {
            const std::lock_guard lock(FMutex);
            FPending.push_back(ADescriptor);
            if (!FThread.joinable())
                FThread = std::thread([this] { Run(); });
        }
        FWake.notify_one();
    }

    void Wait() {
        std::unique_lock lock(FMutex);
        FIdle.wait(lock, [this] { return FPending.empty() && !FClosing; });
    }

private:
    TReleaser() = default;

    // Drains the queue before it stops, so nothing is left open at a normal exit.
    void Run() {
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStopping || !FPending.empty(); });
            if (FPending.empty())
                return;
            const int descriptor = FPending.front();
            FPending.pop_front();
            FClosing = true;
            lock.unlock();
            ::close(descriptor);
            lock.lock();
            FClosing = false;
            if (FPending.empty())
                FIdle.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<int> FPending;
    bool FClosing = false;
    bool FStopping = false;
    std::thread FThread;
};

} // namespace

bool RemoveFileInBackground(const QString& APath) {
    const QByteArray path = QFile::encodeName(APath);
    // A handle kept across the unlink makes the kernel free the blocks at its close, not at the unlink.
    // O_NOFOLLOW: a link is removed, never its target; O_NONBLOCK: a FIFO does not wait for a writer.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (::unlink(path.constData()) != 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        errno = error;
        return false;
    }
    if (descriptor < 0)
        return true;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0 &&
        status.st_size >= BackgroundSize)
        TReleaser::Instance().Release(descriptor);
    else
        ::close(descriptor);
    return true;
}

void WaitForBackgroundRemovals() {
    TReleaser::Instance().Wait();
}

} // namespace pxh
