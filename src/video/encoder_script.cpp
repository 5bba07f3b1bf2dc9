// The encoder script's text and its writing, kept unchanged when it is already in place.
#include "video/encoder_script.h"

#include "base/atomic_file.h"
#include "video/video_error.h"

#include <QDir>
#include <QFile>

namespace pxh {

// The exact bytes of the script. EnsureMakeVideoScript compares the file on disk with them, so any
// edit to this text makes the next call rewrite the file. The script takes its arguments in the
// order of TEncodeJob::Arguments.
QByteArray MakeVideoScript() {
    // In the script, a given AUDIO_START puts -ss before the sound's input, so only the sound is
    // offset. A gif ignores the sound, writes its palette beside the frames, removes the palette
    // whether or not encoding worked, and exits with the first failing status.
    return QByteArrayLiteral(R"SH(#!/bin/sh
# Encodes numbered frame pictures with ffmpeg.
# Arguments: FORMAT FPS FRAMES OUTPUT AUDIO AUDIO_START SECONDS (empty AUDIO: no sound; empty AUDIO_START:
# from 0; SECONDS: the pictures' length, which the sound is fitted to)
set -eu
format=$1 fps=$2 frames=$3 out=$4 audio=${5:-} start=${6:-} seconds=${7:-}
ffmpeg=${PIXHOARD_FFMPEG:-ffmpeg}
acodec= afit=
if [ -n "$audio" ] && [ "$format" != gif ]; then
    if [ -n "$start" ]; then
        set -- -ss "$start" -i "$audio" -r "$fps" -i "$frames"
    else
        set -- -r "$fps" -i "$frames" -i "$audio"
    fi
    acodec="-c:a libmp3lame -ar 44100"
    # The sound is padded with silence or cut to the pictures' length. Cutting the output at the shorter
    # stream instead would drop the last frames whenever the sound came out a little short.
    afit="-af apad=whole_dur=$seconds,atrim=end=$seconds"
else
    set -- -r "$fps" -i "$frames"
fi
# Odd sizes cannot be 4:2:0; a pad of one pixel changes nothing for even ones.
even="pad=ceil(iw/2)*2:ceil(ih/2)*2"
# x264's default preset takes minutes for a minute of full-screen video on a small computer; veryfast makes
# files about as small in about half the processor time.
h264="-c:v libx264 -preset veryfast -crf 23 -profile:v high -pix_fmt yuv420p"
case $format in
gif)
    palette="$(dirname -- "$frames")/palette.png"
    status=0
    "$ffmpeg" -nostdin -y -v warning -f image2 -i "$frames" -vf palettegen=stats_mode=diff "$palette" || status=$?
    if [ "$status" -eq 0 ]; then
        "$ffmpeg" -nostdin -y -v warning -f image2 -framerate "$fps" -i "$frames" -i "$palette" \
            -lavfi paletteuse=dither=floyd_steinberg -f gif "$out" || status=$?
    fi
    rm -f -- "$palette"
    exit "$status"
    ;;
mov)
    exec "$ffmpeg" -nostdin -y "$@" -f mov $acodec $h264 -vf "$even" $afit "$out"
    ;;
mkv)
    exec "$ffmpeg" -nostdin -y "$@" -f matroska $acodec -c:v libx264 -preset veryslow -qp 0 $afit "$out"
    ;;
flv)
    exec "$ffmpeg" -nostdin -y "$@" -f flv $acodec -c:v flv -b:v 1800k -g 20 $afit "$out"
    ;;
*)
    exec "$ffmpeg" -nostdin -y "$@" -f mp4 $acodec $h264 -vf "$even" $afit "$out"
    ;;
esac
)SH");
}

// Returns the script's path. The file is written only when it is missing, unreadable or differs;
// EVideo is raised for an empty folder or a failed write.
QString EnsureMakeVideoScript(const QString& AFolder) {
    // Never a shared folder such as /tmp: another user could swap the script before the shell reads it.
    if (AFolder.isEmpty())
        throw EVideo(QStringLiteral("The encoder script has no folder to be written to"));
    const QString folder = AFolder;
    const QString path = QDir(folder).filePath(QStringLiteral("MakeVideo.sh"));
    QFile existing(path);
    // A file that cannot be opened, such as one not yet written, falls through to writing.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == MakeVideoScript())
        return path;
    // Closed before the file is replaced; closing one that never opened does nothing.
    existing.close();
    // A folder that cannot be made surfaces as the write's error below.
    QDir().mkpath(folder);
    QString error;
    if (!WriteFileAtomic(path, MakeVideoScript(), &error))
        throw EVideo(QStringLiteral("The encoder script %1 cannot be written: %2").arg(path, error));
    return path;
}

} // namespace pxh
