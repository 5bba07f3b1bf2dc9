// The --record command line: record an area for some seconds, encode it, write the file or upload it.
#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace pxh {

struct TRecordCommand {
    bool Full = true;
    QRect Area; // when not Full, root pixels
    double Seconds = 0;
    double FPS = 30;
    int Format = 0; // TVideoFormat: --format, else the extension of --output, else MP4
    bool Audio = false;
    bool Cursor = false;
    QString Output; // empty with Upload
    bool Upload = false;
    QString Error; // set when the command line is wrong
};

// Whether the arguments ask for a recording (their first option is --record).
bool IsRecordCommand(const QStringList& AArguments);
TRecordCommand ParseRecordCommand(const QStringList& AArguments);
QString RecordCommandHelp();

// Where the finished video goes and in which format.
struct TRecordTarget {
    QString Output; // absolute: the --output file, or a free name in the keep folder
    int Format = 0; // TVideoFormat
};
// Resolved once against the current folder. A video to upload is written to AKeepFolder as
// "Pixhoard_<ATime>.<format>" ("_2", "_3"... when taken), where it stays when the upload fails.
TRecordTarget ResolveRecordTarget(const TRecordCommand& ACommand, const QString& AKeepFolder,
                                  const QDateTime& ATime);
// Why the recording cannot be written to AOutput (its folder is missing or not writable); empty when it can.
QString OutputProblem(const QString& AOutput);

// Exit statuses; 2 is the command line's own.
enum TRecordExit : int {
    reDone = 0,
    reFailed = 1, // recording or encoding failed, the output cannot be written, or the upload failed
    reUsage = 2,
    reNoScreen = 4, // no X display, or the area does not lie wholly on the screen
};

class IConfig;

// How --upload sends a finished file, from the tier that knows the destinations.
struct TRecordUploader {
    // Where a recording to upload is written and stays when it is not sent.
    QString KeepFolder;
    // The largest file the upload takes with this configuration; 0: no limit.
    std::function<qint64(const IConfig& AConfig)> SizeLimit;
    // The text that tells the user of SizeLimit.
    int SizeLimitText = 0;
    // Uploads a finished file and prints its link; answers the upload modes' exit status.
    std::function<int(const QString& APath)> Upload;
};

// Runs in a process of its own (no hand-over, no instance lock) as the steps parse → check the output and
// the area → record → encode → deliver. Ctrl+C or SIGTERM stops the recording early and the video is still
// made; one more while it is made cancels the encoding and keeps the recording. The upload runs after this
// function's Qt application has ended, from the file kept in the keep folder, removed once it is sent.
int RunRecordCommand(int& AArgc, char** AArgv, const QStringList& AArguments,
                     const TRecordUploader& AUploader);

} // namespace pxh
