// A bounded hand-over between the thread that reads an upload and the one that writes it to disk.
#include "service/file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace pxh::service {

namespace {

constexpr size_t KAlignment = 4096;

} // namespace

TFileWriter::TFileWriter(int AFd, TBlockHandler AOnBlock, size_t ABlockSize, size_t ABlocks)
    : FFd(AFd)
    , FOnBlock(std::move(AOnBlock))
    , FBlockSize(std::max(KAlignment, ABlockSize / KAlignment * KAlignment))
    , FFilling(NewBlock())
    , FMaxBlocks(std::max<size_t>(ABlocks, 2)) {}

TFileWriter::~TFileWriter() {
    {
        std::lock_guard guard(FLock);
        FClosing = true;
        FQueue.clear();
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

TFileWriter::TBlock TFileWriter::NewBlock() const {
    TBlock block;
    block.Data.reset(static_cast<char*>(std::aligned_alloc(KAlignment, FBlockSize)));
    if (!block.Data)
        throw std::bad_alloc();
    return block;
}

bool TFileWriter::Append(const char* AData, size_t ALength) {
    while (ALength > 0) {
        {
            std::lock_guard guard(FLock);
            if (FFailed)
                return false;
        }
        const size_t n = std::min(ALength, FBlockSize - FFilling.Size);
        std::memcpy(FFilling.Data.get() + FFilling.Size, AData, n);
        FFilling.Size += n;
        AData += n;
        ALength -= n;
        if (FFilling.Size == FBlockSize)
            Submit();
    }
    return true;
}

void TFileWriter::Submit() {
    if (!FThread.joinable()) {
        // Whole blocks go to the disk directly: copied into the page cache they cost more processor time
        // than the network does, and a large upload would push everything else out of the cache.
        SetDirect(true);
        FThread = std::thread([this] { Run(); });
    }
    TBlock next;
    std::unique_lock guard(FLock);
    if (FSpare.empty() && FBlocks < FMaxBlocks) {
        ++FBlocks;
        guard.unlock();
        next = NewBlock();
        guard.lock();
    } else {
        // Every block is in use: the disk is behind, so the network waits for it.
        FChanged.wait(guard, [&] { return !FSpare.empty() || FFailed; });
        if (FFailed) {
            FFilling.Size = 0;
            return;
        }
        next = std::move(FSpare.back());
        FSpare.pop_back();
    }
    FQueue.push_back(std::move(FFilling));
    FChanged.notify_all();
    guard.unlock();
    next.Size = 0;
    FFilling = std::move(next);
}

void TFileWriter::SetDirect(bool AOn) {
    const int flags = ::fcntl(FFd, F_GETFL);
    // A file system without direct writes keeps the page cache.
    FDirect = flags >= 0 && ::fcntl(FFd, F_SETFL, AOn ? flags | O_DIRECT : flags & ~O_DIRECT) == 0 && AOn;
}

bool TFileWriter::WriteBlock(const TBlock& ABlock) {
    if (FOnBlock)
        FOnBlock(ABlock.Data.get(), ABlock.Size);
    // Only whole blocks at aligned offsets can go directly; the last, short one goes through the cache.
    if (FDirect && ABlock.Size != FBlockSize)
        SetDirect(false);
    for (size_t done = 0; done < ABlock.Size;) {
        const ssize_t n = ::write(FFd, ABlock.Data.get() + done, ABlock.Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && FDirect) {
            // The file system takes no direct writes of this form after all.
            SetDirect(false);
            continue;
        }
        if (n <= 0)
            return false;
        done += size_t(n);
        if (done < ABlock.Size && FDirect)
            SetDirect(false); // a short write leaves the offset unaligned
    }
    return true;
}

void TFileWriter::Run() {
    std::unique_lock guard(FLock);
    for (;;) {
        FChanged.wait(guard, [&] { return !FQueue.empty() || FClosing; });
        if (FQueue.empty())
            return;
        TBlock block = std::move(FQueue.front());
        FQueue.pop_front();
        const bool failed = FFailed;
        guard.unlock();
        const bool written = !failed && WriteBlock(block);
        guard.lock();
        FFailed = FFailed || !written;
        FSpare.push_back(std::move(block));
        FChanged.notify_all();
    }
}

bool TFileWriter::Finish() {
    if (FThread.joinable()) {
        {
            std::lock_guard guard(FLock);
            FClosing = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    // The last, partly filled block is written here, after every earlier one.
    if (!FFailed && FFilling.Size > 0)
        FFailed = !WriteBlock(FFilling);
    FFilling.Size = 0;
    if (FDirect)
        SetDirect(false);
    return !FFailed;
}

} // namespace pxh::service
