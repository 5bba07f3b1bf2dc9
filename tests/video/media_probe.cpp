// ffprobe and ffmpeg as the video tests' judges.
#include "media_probe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

namespace pxh::test {

namespace {

// Matroska keeps durations in a tag ("00:00:03.012000000") instead of the stream's field.
double Seconds(const QJsonObject& AStream) {
    bool ok = false;
    const double value = AStream.value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (ok)
        return value;
    const QString tag =
        AStream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("DURATION")).toString();
    // Example: "00:00:03.012000000" splits into 3 parts and gives 0 * 3600 + 0 * 60 + 3.012 =
    // 3.012 seconds.
    const QStringList parts = tag.split(QLatin1Char(':'));
    // With no tag, or a malformed one, the result is 0, which the callers read as "no duration
    // given".
    if (parts.size() != 3)
        return 0;
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

} // namespace

// Both tools must be found, since ProbeMedia and DecodeFrameAt start them by bare name through the
// PATH lookup.
bool HaveEncoder() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

TMediaInfo ProbeMedia(const QString& AFile) {
    TMediaInfo info;
    QProcess probe;
    // -count_frames makes ffprobe decode the whole stream so nb_read_frames is the true number of
    // frames, which is slow on long files, hence the two-minute wait below.
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_type,codec_name,nb_read_frames,width,height,duration:stream_"
                                "tags=DURATION:format=duration"),
                 QStringLiteral("-of"), QStringLiteral("json"), AFile});
    // A timeout, a nonzero exit or a program that could not start all return with Ok false and
    // ffprobe's error output in Error.
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
        info.Error = QString::fromLocal8Bit(probe.readAllStandardError());
        return info;
    }
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
    // FLV gives no stream durations; the container's stands in for both.
    const double container = Seconds(root.value(QStringLiteral("format")).toObject());
    // When a file has several streams of one kind, the last one read fills the fields.
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            info.Ok = true;
            info.Codec = stream.value(QStringLiteral("codec_name")).toString();
            // ffprobe writes the frame count as a JSON string, not a number, so it goes through
            // toString first.
            info.Frames = stream.value(QStringLiteral("nb_read_frames")).toString().toInt();
            info.Width = stream.value(QStringLiteral("width")).toInt();
            info.Height = stream.value(QStringLiteral("height")).toInt();
            info.VideoSeconds = Seconds(stream) > 0 ? Seconds(stream) : container;
            // Set when the video stream gave no duration of its own and the format's was used
            // instead.
            info.ContainerSeconds = Seconds(stream) <= 0;
        } else if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio")) {
            // Only a video stream sets Ok, so a sound-only file such as a WAV gives Ok false with
            // HasAudio true.
            info.HasAudio = true;
            info.AudioSeconds = Seconds(stream) > 0 ? Seconds(stream) : container;
        }
    }
    return info;
}

QImage DecodeFrameAt(const QString& AFile, double ASeconds) {
    // The folder and the PNG in it are removed when this function returns, after the picture has
    // been read into memory.
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("frame.png"));
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-i"), AFile, QStringLiteral("-ss"), QString::number(ASeconds, 'f', 3),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), png});
    if (!decode.waitForFinished(60000) || decode.exitCode() != 0)
        return {};
    // A missing PNG gives a null image; RGB32 gives the tests' pixel comparisons one format.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

void WriteToneWav(const QString& AFile, double ASeconds) {
    const int rate = 44100;
    const int samples = int(ASeconds * rate);
    // A 44-byte header, then 4 bytes per sample frame (two 16-bit channels): one second gives
    // 44100 frames and 176400 data bytes.
    QByteArray data(44 + samples * 4, '\0');
    char* d = data.data();
    memcpy(d, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 + data, 176436 for one second.
    qToLittleEndian<quint32>(quint32(36 + samples * 4), d + 4);
    memcpy(d + 8, "WAVEfmt ", 8);
    // fmt chunk of 16 bytes: PCM (1), 2 channels, the rate, a byte rate of rate * 4, a block of 4
    // bytes and 16 bits a sample.
    qToLittleEndian<quint32>(16, d + 16);
    qToLittleEndian<quint16>(1, d + 20);
    qToLittleEndian<quint16>(2, d + 22);
    qToLittleEndian<quint32>(rate, d + 24);
    qToLittleEndian<quint32>(rate * 4, d + 28);
    qToLittleEndian<quint16>(4, d + 32);
    qToLittleEndian<quint16>(16, d + 34);
    memcpy(d + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(samples * 4), d + 40);
    for (int i = 0; i < samples; ++i) {
        // Amplitude 8000 of the 32767 range, the same sample written to the left and right
        // channel.
        const auto value = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        qToLittleEndian<qint16>(value, d + 44 + i * 4);
        qToLittleEndian<qint16>(value, d + 46 + i * 4);
    }
    QFile file(AFile);
    // When the file cannot be opened nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

} // namespace pxh::test
