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
    bool Ok = false;
    const double Value = AStream.value(QStringLiteral("duration")).toString().toDouble(&Ok);
    if (Ok)
        return Value;
    const QString Tag =
        AStream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("DURATION")).toString();
    const QStringList Parts = Tag.split(QLatin1Char(':'));
    if (Parts.size() != 3)
        return 0;
    return Parts[0].toDouble() * 3600 + Parts[1].toDouble() * 60 + Parts[2].toDouble();
}

} // namespace

bool HaveEncoder() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

TMediaInfo ProbeMedia(const QString& AFile) {
    TMediaInfo Info;
    QProcess Probe;
    Probe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-show_entries"),
         QStringLiteral(
             "stream=codec_type,nb_read_frames,width,height,duration:stream_tags=DURATION:format=duration"),
         QStringLiteral("-of"), QStringLiteral("json"), AFile});
    if (!Probe.waitForFinished(120000) || Probe.exitCode() != 0) {
        Info.Error = QString::fromLocal8Bit(Probe.readAllStandardError());
        return Info;
    }
    const QJsonObject Root = QJsonDocument::fromJson(Probe.readAllStandardOutput()).object();
    const QJsonArray Streams = Root.value(QStringLiteral("streams")).toArray();
    // FLV gives no stream durations; the container's stands in for both.
    const double Container = Seconds(Root.value(QStringLiteral("format")).toObject());
    for (const QJsonValue& Value : Streams) {
        const QJsonObject Stream = Value.toObject();
        if (Stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            Info.Ok = true;
            Info.Frames = Stream.value(QStringLiteral("nb_read_frames")).toString().toInt();
            Info.Width = Stream.value(QStringLiteral("width")).toInt();
            Info.Height = Stream.value(QStringLiteral("height")).toInt();
            Info.VideoSeconds = Seconds(Stream) > 0 ? Seconds(Stream) : Container;
            Info.ContainerSeconds = Seconds(Stream) <= 0;
        } else if (Stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio")) {
            Info.HasAudio = true;
            Info.AudioSeconds = Seconds(Stream) > 0 ? Seconds(Stream) : Container;
        }
    }
    return Info;
}

QImage DecodeFrameAt(const QString& AFile, double ASeconds) {
    QTemporaryDir Folder;
    const QString Png = Folder.filePath(QStringLiteral("frame.png"));
    QProcess Decode;
    Decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-i"), AFile, QStringLiteral("-ss"), QString::number(ASeconds, 'f', 3),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), Png});
    if (!Decode.waitForFinished(60000) || Decode.exitCode() != 0)
        return {};
    return QImage(Png).convertToFormat(QImage::Format_RGB32);
}

void WriteToneWav(const QString& AFile, double ASeconds) {
    const int Rate = 44100;
    const int Samples = int(ASeconds * Rate);
    QByteArray Data(44 + Samples * 4, '\0');
    char* D = Data.data();
    memcpy(D, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + Samples * 4), D + 4);
    memcpy(D + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, D + 16);
    qToLittleEndian<quint16>(1, D + 20);
    qToLittleEndian<quint16>(2, D + 22);
    qToLittleEndian<quint32>(Rate, D + 24);
    qToLittleEndian<quint32>(Rate * 4, D + 28);
    qToLittleEndian<quint16>(4, D + 32);
    qToLittleEndian<quint16>(16, D + 34);
    memcpy(D + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(Samples * 4), D + 40);
    for (int I = 0; I < Samples; ++I) {
        const auto Value = qint16(8000 * std::sin(2 * M_PI * 440 * I / Rate));
        qToLittleEndian<qint16>(Value, D + 44 + I * 4);
        qToLittleEndian<qint16>(Value, D + 46 + I * 4);
    }
    QFile File(AFile);
    if (File.open(QIODevice::WriteOnly))
        File.write(Data);
}

} // namespace pxh::test
