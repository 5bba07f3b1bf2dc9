// Sound recording through the PulseAudio simple API into a WAV file that stays playable.
#include "platform/sound_capture.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>
#include <vector>

namespace pxh {

namespace {

constexpr int BytesPerFrame = TSoundCapture::Channels * 2;
// 20 ms a read: short enough that a stop or a pause loses little, long enough to cost nothing.
constexpr std::size_t ChunkBytes = std::size_t(TSoundCapture::SampleRate / 50) * BytesPerFrame;
constexpr int SizesEveryChunks = 50;

QByteArray WavHeader(std::uint32_t ADataBytes) {
    QByteArray header(44, '\0');
    char* d = header.data();
    std::memcpy(d, "RIFF", 4);
    qToLittleEndian<std::uint32_t>(36 + ADataBytes, d + 4);
    std::memcpy(d + 8, "WAVEfmt ", 8);
    qToLittleEndian<std::uint32_t>(16, d + 16);
    qToLittleEndian<std::uint16_t>(1, d + 20); // PCM
    qToLittleEndian<std::uint16_t>(TSoundCapture::Channels, d + 22);
    qToLittleEndian<std::uint32_t>(TSoundCapture::SampleRate, d + 24);
    qToLittleEndian<std::uint32_t>(TSoundCapture::SampleRate * BytesPerFrame, d + 28);
    qToLittleEndian<std::uint16_t>(BytesPerFrame, d + 32);
    qToLittleEndian<std::uint16_t>(16, d + 34);
    std::memcpy(d + 36, "data", 4);
    qToLittleEndian<std::uint32_t>(ADataBytes, d + 40);
    return header;
}

bool WriteAll(int AFile, const char* AData, std::size_t ASize) {
    while (ASize > 0) {
        const ssize_t written = ::write(AFile, AData, ASize);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        AData += written;
        ASize -= std::size_t(written);
    }
    return true;
}

} // namespace

void TSoundCapture::TPulseFree::operator()(pa_simple* AStream) const noexcept {
    pa_simple_free(AStream);
}

TSoundCapture::~TSoundCapture() {
    Stop();
}

bool TSoundCapture::Open(const QString& ASource, const QString& AWavFile) {
    Stop();
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = SampleRate;
    spec.channels = Channels;
    pa_buffer_attr buffer{};
    buffer.maxlength = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(ChunkBytes);
    int error = 0;
    const QByteArray source = ASource.toUtf8();
    FPulse.reset(pa_simple_new(nullptr, "Pixhoard", PA_STREAM_RECORD,
                               source.isEmpty() ? nullptr : source.constData(), "screen recording", &spec,
                               nullptr, &buffer, &error));
    if (!FPulse) {
        SetError(QStringLiteral("the sound source cannot be opened: %1")
                     .arg(QString::fromUtf8(pa_strerror(error))));
        return false;
    }
    FFile = ::open(QFile::encodeName(AWavFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (FFile < 0) {
        SetError(QStringLiteral("%1 cannot be written: %2")
                     .arg(AWavFile, QString::fromLocal8Bit(std::strerror(errno))));
        FPulse.reset();
        return false;
    }
    FDataBytes = 0;
    const QByteArray header = WavHeader(0);
    if (!WriteAll(FFile, header.constData(), std::size_t(header.size()))) {
        SetError(QStringLiteral("%1 cannot be written").arg(AWavFile));
        ::close(FFile);
        FFile = -1;
        FPulse.reset();
        return false;
    }
    return true;
}

void TSoundCapture::Start() {
    if (!FPulse || FThread.joinable())
        return;
    {
        std::lock_guard guard(FTimeLock);
        FActive = {};
        FTiming = true;
        FActiveSince = std::chrono::steady_clock::now();
    }
    FStop = false;
    FCapturing = true;
    FThread = std::thread([this] { Run(); });
}

void TSoundCapture::Pause() {
    std::lock_guard guard(FTimeLock);
    if (FPaused.exchange(true) || !FTiming)
        return;
    FActive += std::chrono::steady_clock::now() - FActiveSince;
}

void TSoundCapture::Resume() {
    std::lock_guard guard(FTimeLock);
    if (!FPaused.exchange(false))
        return;
    FActiveSince = std::chrono::steady_clock::now();
}

void TSoundCapture::MatchRecordedTime() {
    std::chrono::steady_clock::duration active;
    {
        std::lock_guard guard(FTimeLock);
        active = FActive;
        FTiming = false;
    }
    const auto frames = std::uint64_t(std::chrono::duration<double>(active).count() * SampleRate);
    const std::uint64_t wanted = frames * BytesPerFrame;
    const std::uint64_t have = FDataBytes;
    if (have > wanted) {
        if (::ftruncate(FFile, off_t(44 + wanted)) != 0) {
            SetError(QStringLiteral("the sound file cannot be cut to the recorded time"));
            return;
        }
    } else if (have < wanted) {
        const std::vector<char> silence(std::min<std::uint64_t>(wanted - have, 1 << 20), 0);
        ::lseek(FFile, 0, SEEK_END);
        for (std::uint64_t left = wanted - have; left > 0;) {
            const std::size_t chunk = std::size_t(std::min<std::uint64_t>(left, silence.size()));
            if (!WriteAll(FFile, silence.data(), chunk)) {
                SetError(QStringLiteral("the sound file cannot be completed"));
                return;
            }
            left -= chunk;
        }
    }
    FDataBytes = wanted;
    WriteSizes();
}

void TSoundCapture::Run() {
    std::vector<char> chunk(ChunkBytes);
    int sinceSizes = 0;
    while (!FStop) {
        int error = 0;
        if (pa_simple_read(FPulse.get(), chunk.data(), chunk.size(), &error) < 0) {
            SetError(
                QStringLiteral("the sound source failed: %1").arg(QString::fromUtf8(pa_strerror(error))));
            break;
        }
        if (FPaused)
            continue;
        if (!WriteAll(FFile, chunk.data(), chunk.size())) {
            SetError(QStringLiteral("the sound file cannot be written: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        FDataBytes += chunk.size();
        if (++sinceSizes >= SizesEveryChunks) {
            sinceSizes = 0;
            WriteSizes();
        }
    }
    WriteSizes();
    FCapturing = false;
}

void TSoundCapture::WriteSizes() {
    // RIFF sizes are 32-bit: past 4 GiB the header stays at its largest value.
    const std::uint64_t bytes = std::min<std::uint64_t>(FDataBytes, 0xFFFFFFFFull - 36);
    const QByteArray header = WavHeader(std::uint32_t(bytes));
    if (::pwrite(FFile, header.constData() + 4, 4, 4) != 4 ||
        ::pwrite(FFile, header.constData() + 40, 4, 40) != 4)
        SetError(QStringLiteral("the sound file's sizes cannot be written"));
}

void TSoundCapture::Stop() {
    // The recorded time ends now, not when the last burst of the source has been read.
    if (FThread.joinable())
        Pause();
    FStop = true;
    if (FThread.joinable()) {
        FThread.join();
        if (FFile >= 0)
            MatchRecordedTime();
    }
    FCapturing = false;
    FPulse.reset();
    if (FFile >= 0) {
        ::close(FFile);
        FFile = -1;
    }
}

QString TSoundCapture::Error() const {
    std::lock_guard guard(FErrorLock);
    return FError;
}

void TSoundCapture::SetError(const QString& AError) {
    std::lock_guard guard(FErrorLock);
    FError = AError;
}

} // namespace pxh
