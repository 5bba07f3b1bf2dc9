// The --record command line: parsing, then the steps check the area → record → encode → deliver.
#include "video/record_command.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"
#include "model/pixhoard_config.h"
#include "ops/ui_bridge.h"
#include "platform/sound_inputs.h"
#include "screen/x11_screen.h"
#include "video/make_operation.h"
#include "video/record_operation.h"
#include "video/video_format.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <xcb/xcb.h>

namespace pxh {

namespace {

std::atomic<bool> GStopRequested{false};

extern "C" void OnStopSignal(int) {
    GStopRequested = true;
}

void PrintError(const QString& AText) {
    for (const QString& line : AText.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::fprintf(stderr, "pixhoard: %s\n", line.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
}

// Ctrl+C and SIGTERM stop the recording early while this lives; their defaults come back before an upload.
class TStopSignals {
public:
    TStopSignals() {
        GStopRequested = false;
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
    }
    ~TStopSignals() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;
};

// The command's Qt application with the user's configuration and language; the language goes with it.
class TRecordSession {
public:
    TRecordSession(int& AArgc, char** AArgv) {
        // Text drawing needs a GUI application, not a window: the offscreen platform keeps the display
        // connection the recording's own.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        FApplication.emplace(AArgc, AArgv);
        RecordUiThread();
        auto localizer = std::make_shared<TLocalizer>();
        SetGlobalLocalizer(localizer);
        FConfig = MakeInterfaced<TPixhoardConfig>();
        FConfig->Load();
        localizer->SetLocaleID(FConfig->GetLanguage());
    }
    ~TRecordSession() { SetGlobalLocalizer(nullptr); }
    TRecordSession(const TRecordSession&) = delete;
    TRecordSession& operator=(const TRecordSession&) = delete;

    const TPixhoardConfig& Config() const { return *FConfig; }

private:
    std::optional<QGuiApplication> FApplication;
    TIntrusivePtr<TPixhoardConfig> FConfig;
};

// A step's answer: its value, or the exit status the command ends with (the step has said why).
template <typename T> struct TStep {
    T Value{};
    int Status = reDone;
    bool Failed() const { return Status != reDone; }
};

template <typename T> TStep<T> Failure(int AStatus) {
    return TStep<T>{T{}, AStatus};
}

// The recorded rectangle in root pixels: the whole screen, or the asked area when it meets the screen.
TStep<QRect> CheckArea(const TRecordCommand& ACommand) {
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screenNumber), xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) {
        PrintError(QStringLiteral("no X display to record (is DISPLAY set?)"));
        return Failure<QRect>(reNoScreen);
    }
    const TX11Screen screen(connection.get(), screenNumber);
    if (ACommand.Full)
        return {screen.RootRect()};
    const QRect area = ACommand.Area;
    if (!area.intersects(screen.RootRect())) {
        PrintError(QStringLiteral("the area %1,%2,%3,%4 lies off the screen")
                       .arg(area.x())
                       .arg(area.y())
                       .arg(area.width())
                       .arg(area.height()));
        return Failure<QRect>(reNoScreen);
    }
    return {area};
}

TRecordSettings RecordSettings(const TRecordCommand& ACommand, const QRect& AArea,
                               const TPixhoardConfig& AConfig) {
    TRecordSettings settings;
    settings.Rect = AArea;
    // The seconds count from the first frame, not from the start of the process.
    settings.MaxSeconds = ACommand.Seconds;
    settings.FPS = ACommand.FPS;
    settings.Audio = ACommand.Audio;
    settings.AudioSource =
        AConfig.GetLastAudioIn() != 0 ? AConfig.GetLastAudioInName(QuerySoundInputs()) : QString();
    settings.TempFolder = AConfig.GetPathTemp();
    settings.Places = {AConfig.GetPathAppData(), AConfig.GetPathTemp()};
    settings.OnDiskFull = [](const QString& AMount) {
        QString text = LocalizedFormat(txtVideoRecordingStoppedDueToLackOfFree, {AMount});
        if (text.trimmed().isEmpty() || text == QLatin1String("1102"))
            text = QStringLiteral("The disk %1 is nearly full: the recording stopped").arg(AMount);
        PrintError(text);
    };
    return settings;
}

// Records until the time is up or a stop signal comes; the video is ready to encode: whole, with the
// command's show switches.
TStep<TVideoPtr> Record(const TRecordCommand& ACommand, const QRect& AArea, const TPixhoardConfig& AConfig) {
    std::unique_ptr<TRecordVideoOperation> recording;
    try {
        recording = std::make_unique<TRecordVideoOperation>(RecordSettings(ACommand, AArea, AConfig));
    } catch (const std::exception& error) {
        PrintError(ExceptionMessage(error));
        return Failure<TVideoPtr>(reFailed);
    }
    const auto stopOnSignal = [&] {
        if (GStopRequested)
            recording->Stop();
    };
    const std::exception_ptr recordError = RunServed([&] { recording->Execute(); }, stopOnSignal);
    if (!recording->Problem().isEmpty())
        PrintError(recording->Problem());
    if (const TRecordStats stats = recording->Stats(); stats.Dropped > 0)
        PrintError(QStringLiteral("%1 frames were dropped: the computer was too busy for %2 frames a second")
                       .arg(stats.Dropped)
                       .arg(ACommand.FPS));
    const TVideoPtr video = recording->ImageList();
    if (recordError || video->Count() == 0) {
        // A recording stopped before its first frame has said why already; it has nothing to normalise.
        PrintError(video->Count() == 0
                       ? QStringLiteral("nothing was recorded")
                       : QStringLiteral("the recording failed: ") + ExceptionMessage(recordError));
        return Failure<TVideoPtr>(ACommand.Full || AArea.isValid() ? reFailed : reNoScreen);
    }
    video->SetPosStart(0);
    video->SetPosEnd(video->Count() - 1);
    video->SetShowCursor(ACommand.Cursor);
    // No input hooks on the command line: there are no clicks or keys to show.
    video->SetShowMouse(false);
    video->SetShowKeys(false);
    video->SetWithAudio(ACommand.Audio);
    return {video};
}

// Encodes the whole video for ATarget; answers the file the encoder made. A failure keeps what was recorded:
// the frames as numbered pictures, the sound beside them.
TStep<QString> Encode(const TVideoPtr& AVideo, const TRecordTarget& ATarget) {
    std::unique_ptr<TMakeVideoOperation> make;
    try {
        make = std::make_unique<TMakeVideoOperation>(IVideoPtr(AVideo.get()), QString(), ATarget.Output,
                                                     ATarget.Format);
    } catch (const std::exception& error) {
        PrintError(ExceptionMessage(error));
        return Failure<QString>(reFailed);
    }
    if (const std::exception_ptr makeError = RunServed([&] { make->Execute(); }, nullptr)) {
        AVideo->SetKeepFolder(true);
        PrintError(ExceptionMessage(makeError));
        PrintError(QStringLiteral("the recording is kept in %1").arg(AVideo->GetFolder()));
        return Failure<QString>(reFailed);
    }
    if (make->ExitCode() != 0) {
        AVideo->SetKeepFolder(true);
        PrintError(QStringLiteral("the encoding was cancelled; the recording is kept in %1")
                       .arg(AVideo->GetFolder()));
        return Failure<QString>(reFailed);
    }
    if (const QString warning = AVideo->LastWarning(); !warning.isEmpty())
        PrintError(warning);
    return {make->FileName()};
}

// Puts the made file where the target says: the encoder keeps the extension it is given, so a name without
// the format's extension is renamed to the name asked for.
TStep<QString> Deliver(const QString& AMade, const TRecordTarget& ATarget) {
    if (AMade == ATarget.Output)
        return {AMade};
    QFile::remove(ATarget.Output);
    if (!QFile::rename(AMade, ATarget.Output)) {
        PrintError(
            QStringLiteral("the video cannot be renamed to %1; it is kept as %2").arg(ATarget.Output, AMade));
        return Failure<QString>(reFailed);
    }
    return {ATarget.Output};
}

// Sends the finished file, once the command's own Qt application has ended.
int Upload(const QString& AFinished, const TUploadOne& AUpload) {
    const int uploaded = AUpload ? AUpload(AFinished) : reFailed;
    return uploaded == 0 ? reDone : reFailed;
}

} // namespace

bool IsRecordCommand(const QStringList& AArguments) {
    for (const QString& argument : AArguments) {
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--record"))
            return true;
    }
    return false;
}

TRecordCommand ParseRecordCommand(const QStringList& AArguments) {
    TRecordCommand command;
    auto fail = [&command](const QString& AText) {
        command.Error = AText;
        return command;
    };
    bool haveRecord = false, haveSeconds = false;
    for (int i = 0; i < AArguments.size(); ++i) {
        const QString& option = AArguments[i];
        auto value = [&](QString& AOut) {
            if (i + 1 >= AArguments.size())
                return false;
            AOut = AArguments[++i];
            return true;
        };
        QString text;
        if (option == QLatin1String("--record")) {
            if (!value(text))
                return fail(QStringLiteral("--record needs full or X,Y,W,H"));
            haveRecord = true;
            if (text == QLatin1String("full")) {
                command.Full = true;
                continue;
            }
            static const QRegularExpression area(QStringLiteral("^(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
            const auto match = area.match(text);
            if (!match.hasMatch() || match.captured(3).toInt() <= 0 || match.captured(4).toInt() <= 0)
                return fail(
                    QStringLiteral("--record takes full or X,Y,W,H with a positive size, not %1").arg(text));
            command.Full = false;
            command.Area = QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                                 match.captured(3).toInt(), match.captured(4).toInt());
        } else if (option == QLatin1String("--seconds")) {
            bool ok = false;
            if (!value(text) || (command.Seconds = text.toDouble(&ok), !ok) || command.Seconds <= 0 ||
                command.Seconds > 24 * 3600)
                return fail(QStringLiteral("--seconds needs a positive number of seconds"));
            haveSeconds = true;
        } else if (option == QLatin1String("--fps")) {
            bool ok = false;
            if (!value(text) || (command.FPS = text.toDouble(&ok), !ok) || command.FPS < 1 ||
                command.FPS > 120)
                return fail(QStringLiteral("--fps needs a rate from 1 to 120"));
        } else if (option == QLatin1String("--format")) {
            if (!value(text) || (command.Format = VideoFormatFromWord(text)) < 0)
                return fail(QStringLiteral("--format takes mp4, mov, gif, mkv or flv"));
        } else if (option == QLatin1String("--audio")) {
            command.Audio = true;
        } else if (option == QLatin1String("--cursor")) {
            command.Cursor = true;
        } else if (option == QLatin1String("--output")) {
            if (!value(command.Output) || command.Output.isEmpty())
                return fail(QStringLiteral("--output needs a file name"));
        } else if (option == QLatin1String("--upload")) {
            command.Upload = true;
        } else {
            return fail(QStringLiteral("--record does not take %1").arg(option));
        }
    }
    if (!haveRecord)
        return fail(QStringLiteral("--record needs full or X,Y,W,H"));
    if (!haveSeconds)
        return fail(QStringLiteral("--record needs --seconds N"));
    if (command.Upload == !command.Output.isEmpty())
        return fail(QStringLiteral("--record needs either --output FILE or --upload"));
    if (command.Audio && command.Format == vfGIF)
        return fail(QStringLiteral("a GIF carries no sound; --audio goes with mp4, mov, mkv or flv"));
    return command;
}

TRecordTarget ResolveRecordTarget(const TRecordCommand& ACommand, const QString& AUploadFolder) {
    TRecordTarget target;
    target.Format = ACommand.Format;
    const QString asked =
        ACommand.Upload
            ? QDir(AUploadFolder).filePath(QStringLiteral("recording.") + VideoFormatWord(ACommand.Format))
            : ACommand.Output;
    target.Output = QFileInfo(asked).absoluteFilePath();
    return target;
}

QString RecordCommandHelp() {
    return QStringLiteral(
        "  --record full|X,Y,W,H --seconds N [--fps F] [--format mp4|mov|gif|mkv|flv]\n"
        "           [--audio] [--cursor] [--output FILE | --upload]\n"
        "               record the screen or an area (root pixels) for N seconds at F frames\n"
        "               a second (30), encode it and write FILE or upload it and print the\n"
        "               link; Ctrl+C stops early and still makes the video; --audio records\n"
        "               the default PulseAudio source, --cursor draws the mouse cursor\n");
}

int RunRecordCommand(int& AArgc, char** AArgv, const QStringList& AArguments, const TUploadOne& AUpload) {
    const TRecordCommand command = ParseRecordCommand(AArguments);
    if (!command.Error.isEmpty()) {
        PrintError(command.Error);
        std::fputs(qPrintable(RecordCommandHelp()), stderr);
        return reUsage;
    }
    // Lives until the upload is done: an uploaded recording waits in it.
    const QTemporaryDir uploadFolder;
    const TRecordTarget target = ResolveRecordTarget(command, uploadFolder.path());
    TStep<QString> finished;
    {
        const TStopSignals stopSignals;
        const TRecordSession session(AArgc, AArgv);
        const TStep<QRect> area = CheckArea(command);
        if (area.Failed())
            return area.Status;
        const TStep<TVideoPtr> video = Record(command, area.Value, session.Config());
        if (video.Failed())
            return video.Status;
        const TStep<QString> made = Encode(video.Value, target);
        if (made.Failed())
            return made.Status;
        finished = Deliver(made.Value, target);
        if (finished.Failed())
            return finished.Status;
    }
    return command.Upload ? Upload(finished.Value, AUpload) : reDone;
}

} // namespace pxh
