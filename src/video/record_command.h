// The --record command line: record an area for some seconds, encode it, write the file or upload it.
#pragma once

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
    int Format = 0; // TVideoFormat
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
    QString Output; // absolute: the --output file, or a file in the upload folder
    int Format = 0; // TVideoFormat
};
// Resolved once against the current folder, so that the encoder's file and the delivered one compare as the
// same name.
TRecordTarget ResolveRecordTarget(const TRecordCommand& ACommand, const QString& AUploadFolder);

// Exit statuses; 2 is the command line's own.
enum TRecordExit : int {
    reDone = 0,
    reFailed = 1, // recording or encoding failed, or the upload did
    reUsage = 2,
    reNoScreen = 4, // no X display, or the area lies off the screen
};

// Uploads a finished file and prints its link; answers the upload modes' exit status.
using TUploadOne = std::function<int(const QString& APath)>;

// Runs in a process of its own (no hand-over, no instance lock) as the steps parse → check the area →
// record → encode → deliver. Ctrl+C or SIGTERM stops the recording early and the video is still made.
// AUpload is called after this function's Qt application has ended.
int RunRecordCommand(int& AArgc, char** AArgv, const QStringList& AArguments, const TUploadOne& AUpload);

} // namespace pxh
