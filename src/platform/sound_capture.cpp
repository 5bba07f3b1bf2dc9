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
    QByteArray Header(44, '\0');
    char* D = Header.data();
    std::memcpy(D, "RIFF", 4);
    qToLittleEndian<std::uint32_t>(36 + ADataBytes, D + 4);
    std::memcpy(D + 8, "WAVEfmt ", 8);
    qToLittleEndian<std::uint32_t>(16, D + 16);
    qToLittleEndian<std::uint16_t>(1, D + 20); // PCM
    qToLittleEndian<std::uint16_t>(TSoundCapture::Channels, D + 22);
    qToLittleEndian<std::uint32_t>(TSoundCapture::SampleRate, D + 24);
    qToLittleEndian<std::uint32_t>(TSoundCapture::SampleRate * BytesPerFrame, D + 28);
    qToLittleEndian<std::uint16_t>(BytesPerFrame, D + 32);
    qToLittleEndian<std::uint16_t>(16, D + 34);
    std::memcpy(D + 36, "data", 4);
    qToLittleEndian<std::uint32_t>(ADataBytes, D + 40);
    return Header;
}

bool WriteAll(int AFile, const char* AData, std::size_t ASize) {
    while (ASize > 0) {
        const ssize_t Written = ::write(AFile, AData, ASize);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        AData += Written;
        ASize -= std::size_t(Written);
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
    pa_sample_spec Spec{};
    Spec.format = PA_SAMPLE_S16LE;
    Spec.rate = SampleRate;
    Spec.channels = Channels;
    pa_buffer_attr Buffer{};
    Buffer.maxlength = std::uint32_t(-1);
    Buffer.fragsize = std::uint32_t(ChunkBytes);
    int Error = 0;
    const QByteArray Source = ASource.toUtf8();
    FPulse.reset(pa_simple_new(nullptr, "Pixhoard", PA_STREAM_RECORD,
                               Source.isEmpty() ? nullptr : Source.constData(), "screen recording", &Spec,
                               nullptr, &Buffer, &Error));
    if (!FPulse) {
        SetError(QStringLiteral("the sound source cannot be opened: %1")
                     .arg(QString::fromUtf8(pa_strerror(Error))));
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
    const QByteArray Header = WavHeader(0);
    if (!WriteAll(FFile, Header.constData(), std::size_t(Header.size()))) {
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
        std::lock_guard Guard(FTimeLock);
        FActive = {};
        FTiming = true;
        FActiveSince = std::chrono::steady_clock::now();
    }
    FStop = false;
    FCapturing = true;
    FThread = std::thread([this] { Run(); });
}

void TSoundCapture::Pause() {
    std::lock_guard Guard(FTimeLock);
    if (FPaused.exchange(true) || !FTiming)
        return;
    FActive += std::chrono::steady_clock::now() - FActiveSince;
}

void TSoundCapture::Resume() {
    std::lock_guard Guard(FTimeLock);
    if (!FPaused.exchange(false))
        return;
    FActiveSince = std::chrono::steady_clock::now();
}

void TSoundCapture::MatchRecordedTime() {
    std::chrono::steady_clock::duration Active;
    {
        std::lock_guard Guard(FTimeLock);
        Active = FActive;
        FTiming = false;
    }
    const auto Frames = std::uint64_t(std::chrono::duration<double>(Active).count() * SampleRate);
    const std::uint64_t Wanted = Frames * BytesPerFrame;
    const std::uint64_t Have = FDataBytes;
    if (Have > Wanted) {
        if (::ftruncate(FFile, off_t(44 + Wanted)) != 0) {
            SetError(QStringLiteral("the sound file cannot be cut to the recorded time"));
            return;
        }
    } else if (Have < Wanted) {
        const std::vector<char> Silence(std::min<std::uint64_t>(Wanted - Have, 1 << 20), 0);
        ::lseek(FFile, 0, SEEK_END);
        for (std::uint64_t Left = Wanted - Have; Left > 0;) {
            const std::size_t Chunk = std::size_t(std::min<std::uint64_t>(Left, Silence.size()));
            if (!WriteAll(FFile, Silence.data(), Chunk)) {
                SetError(QStringLiteral("the sound file cannot be completed"));
                return;
            }
            Left -= Chunk;
        }
    }
    FDataBytes = Wanted;
    WriteSizes();
}

void TSoundCapture::Run() {
    std::vector<char> Chunk(ChunkBytes);
    int SinceSizes = 0;
    while (!FStop) {
        int Error = 0;
        if (pa_simple_read(FPulse.get(), Chunk.data(), Chunk.size(), &Error) < 0) {
            SetError(
                QStringLiteral("the sound source failed: %1").arg(QString::fromUtf8(pa_strerror(Error))));
            break;
        }
        if (FPaused)
            continue;
        if (!WriteAll(FFile, Chunk.data(), Chunk.size())) {
            SetError(QStringLiteral("the sound file cannot be written: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        FDataBytes += Chunk.size();
        if (++SinceSizes >= SizesEveryChunks) {
            SinceSizes = 0;
            WriteSizes();
        }
    }
    WriteSizes();
    FCapturing = false;
}

void TSoundCapture::WriteSizes() {
    // RIFF sizes are 32-bit: past 4 GiB the header stays at its largest value.
    const std::uint64_t Bytes = std::min<std::uint64_t>(FDataBytes, 0xFFFFFFFFull - 36);
    const QByteArray Header = WavHeader(std::uint32_t(Bytes));
    if (::pwrite(FFile, Header.constData() + 4, 4, 4) != 4 ||
        ::pwrite(FFile, Header.constData() + 40, 4, 40) != 4)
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
    std::lock_guard Guard(FErrorLock);
    return FError;
}

void TSoundCapture::SetError(const QString& AError) {
    std::lock_guard Guard(FErrorLock);
    FError = AError;
}

} // namespace pxh
