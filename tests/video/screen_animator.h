// A window over a screen area that shows a new numbered picture every few milliseconds, and a private
// PulseAudio server with a test tone: what the recording tests record.
#pragma once

#include "support/peer_process.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

namespace pxh::test {

class ScreenAnimator {
public:
    static constexpr int PeriodMs = 20;
    static constexpr int Bits = 10;

    // Shows picture 0 at once, then the next one every PeriodMs, on its own X connection.
    explicit ScreenAnimator(QRect AArea);
    ~ScreenAnimator();
    ScreenAnimator(const ScreenAnimator&) = delete;
    ScreenAnimator& operator=(const ScreenAnimator&) = delete;

    bool Ok() const { return FOk; }
    int Current() const { return FCounter; }

    // Picture number ACounter: its bits as black and white blocks over a colour of its own.
    static QImage Pattern(int ACounter, QSize ASize);
    // The number shown in a recorded picture of the area.
    static int ReadCounter(const QImage& AImage);
    // Mean difference per channel between a recorded picture and the pattern it shows.
    static double Difference(const QImage& AImage, const QImage& APattern);

private:
    void Run();

    QRect FArea;
    bool FOk = false;
    std::atomic<bool> FStop{false};
    std::atomic<int> FCounter{0};
    std::thread FThread;
};

// A noisy picture over an area that moves by a pixel every 8 ms: every grab of it differs from
// the one before and compresses badly, so each frame costs its writer the most.
class NoiseScroller {
public:
    explicit NoiseScroller(QRect AArea);
    ~NoiseScroller();
    NoiseScroller(const NoiseScroller&) = delete;
    NoiseScroller& operator=(const NoiseScroller&) = delete;

private:
    void Run();

    QRect FArea;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// pulseaudio on a socket of its own with a null sink and a 440 Hz source as the default source; points
// PULSE_SERVER of this process at it. Use with PXH_REQUIRE_PEER.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    bool Ready() const { return FServer && FServer->Ready(); }
    bool Missing() const { return FServer && FServer->Missing(); }
    QString Error() const { return FServer ? FServer->Error() : FError; }
    QString ServerAddress() const { return QStringLiteral("unix:") + Socket(); }

private:
    QString Socket() const { return FDir.filePath(QStringLiteral("native")); }

    QTemporaryDir FDir;
    QString FError;
    std::unique_ptr<TPeerProcess> FServer;
};

} // namespace pxh::test
