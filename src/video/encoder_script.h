// The shell script that drives ffmpeg and the arguments one encoding hands it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pxh {

// What encoding runs with (built under the video's lock, run without it).
struct TEncodeJob {
    QString Format; // the script's format word
    QString Rate;   // frames per second, "." decimals
    QString Frames; // folder + "%010d.bmp"
    QString Output;
    QString Audio;   // empty: no sound
    QString AudioAt; // start of the sound in seconds, "." decimals; empty: from its start
    QString Seconds; // with sound: the pictures' length, which the sound is fitted to (set by MakeVideo)
    QStringList Arguments() const { return {Format, Rate, Frames, Output, Audio, AudioAt, Seconds}; }
};

// The script that drives ffmpeg; written next to the configuration at every start.
QByteArray MakeVideoScript();
// Path of the written script in AFolder, a folder of the user's own; raises EVideo when it cannot be written
// or AFolder is empty.
QString EnsureMakeVideoScript(const QString& AFolder);

} // namespace pxh
