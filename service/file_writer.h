// TFileWriter: a file written from a thread of its own while the caller goes on reading the network.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pxh::service {

class TFileWriter {
public:
    // Called on the writing thread with each block before it is written.
    using TBlockHandler = std::function<void(const char*, size_t)>;

    // AFd stays the caller's. Blocks of ABlockSize (a multiple of 4096), at most ABlocks of them in memory
    // whatever the file's size.
    explicit TFileWriter(int AFd, TBlockHandler AOnBlock = {}, size_t ABlockSize = size_t(1) << 20,
                         size_t ABlocks = 3);
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // False once a write has failed; the bytes are then dropped.
    bool Append(const char* AData, size_t ALength);
    // Writes what is left and waits for the thread; false when any write failed.
    bool Finish();

private:
    struct TFree {
        void operator()(char* AData) const { std::free(AData); }
    };
    // Page-aligned, so the disk can take it directly.
    struct TBlock {
        std::unique_ptr<char, TFree> Data;
        size_t Size = 0;
    };

    TBlock NewBlock() const;
    // Hands the filled block to the thread (started with the first full block: a small file needs none).
    void Submit();
    void Run();
    bool WriteBlock(const TBlock& ABlock);
    void SetDirect(bool AOn);

    int FFd;
    TBlockHandler FOnBlock;
    size_t FBlockSize;
    TBlock FFilling;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TBlock> FQueue;  // full blocks, oldest first
    std::vector<TBlock> FSpare; // written blocks, for reuse
    size_t FBlocks = 1;         // blocks that exist, the filling one included
    size_t FMaxBlocks;
    bool FFailed = false;
    bool FClosing = false;
    bool FDirect = false;
    std::thread FThread;
};

} // namespace pxh::service
