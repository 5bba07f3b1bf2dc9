// TSoundCapture: records a PulseAudio source into a WAV file on a thread of its own.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct pa_simple;

namespace pxh {

// 16-bit stereo PCM at 44.1 kHz. The RIFF and data sizes are rewritten every second and at stop, so a
// file left by a crash plays up to its last second. While paused the samples are read and dropped, so the
// file holds only the time the pictures hold.
class TSoundCapture {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;

    TSoundCapture() = default;
    ~TSoundCapture();
    TSoundCapture(const TSoundCapture&) = delete;
    TSoundCapture& operator=(const TSoundCapture&) = delete;

    // ASource: a PulseAudio source name, or empty for the default. False with Error() when the server
    // or the file cannot be opened.
    bool Open(const QString& ASource, const QString& AWavFile);
    void Start();
    bool IsCapturing() const { return FCapturing; }
    void Pause();
    void Resume();
    // Ends the capture and completes the file; safe to call twice.
    void Stop();
    QString Error() const;
    // Bytes of sound written so far.
    std::uint64_t DataBytes() const { return FDataBytes; }

private:
    void Run();
    void WriteSizes();
    // Sources deliver in bursts ahead of or behind the clock: at the stop the file is cut or padded with
    // silence to the time actually recorded, so the sound ends with the last frame.
    void MatchRecordedTime();
    void SetError(const QString& AError);

    struct TPulseFree {
        void operator()(pa_simple* AStream) const noexcept;
    };
    std::unique_ptr<pa_simple, TPulseFree> FPulse;
    int FFile = -1;
    std::thread FThread;
    std::atomic<bool> FCapturing{false};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FPaused{false};
    std::atomic<std::uint64_t> FDataBytes{0};
    std::mutex FTimeLock;
    std::chrono::steady_clock::time_point FActiveSince;
    std::chrono::steady_clock::duration FActive{};
    bool FTiming = false; // between Start and Stop
    mutable std::mutex FErrorLock;
    QString FError;
};

} // namespace pxh
