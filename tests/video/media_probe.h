// What ffprobe reads in a video file, and one decoded frame of it, for the video tests.
#pragma once

#include <QImage>
#include <QString>

namespace pxh::test {

struct TMediaInfo {
    bool Ok = false;
    QString Error;
    QString Codec;  // of the video stream: "h264", "gif" ...
    int Frames = 0; // decoded video frames
    int Width = 0;
    int Height = 0;
    double VideoSeconds = 0;
    bool ContainerSeconds = false; // the file gives only the container's length (FLV), sound included
    bool HasAudio = false;
    double AudioSeconds = 0;
};

// Whether ffmpeg and ffprobe are on PATH.
bool HaveEncoder();
TMediaInfo ProbeMedia(const QString& AFile);
// The video frame shown at ASeconds, decoded as a picture; null on failure.
QImage DecodeFrameAt(const QString& AFile, double ASeconds);
// A WAV of ASeconds of a 440 Hz tone, 16-bit stereo at 44.1 kHz.
void WriteToneWav(const QString& AFile, double ASeconds);

} // namespace pxh::test
