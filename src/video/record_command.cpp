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
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <xcb/xcb.h>

namespace pxh {

namespace {

// Ctrl+C and SIGTERM so far: the first stops the recording, the next cancels the encoding.
std::atomic<int> GStopSignals{0};

extern "C" void OnStopSignal(int) {
    ++GStopSignals;
}

void PrintError(const QString& AText) {
    for (const QString& line : AText.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::fprintf(stderr, "pixhoard: %s\n", line.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
}

// Ctrl+C and SIGTERM are counted while this lives; their defaults come back before an upload.
class TStopSignals {
public:
    TStopSignals() {
        GStopSignals = 0;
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
    const QRect root = screen.RootRect();
    if (!root.contains(area)) {
        // What lies off the screen would be recorded black.
        PrintError(
            QStringLiteral("the area %1,%2,%3,%4 %5 the screen (%6x%7 pixels)")
                .arg(area.x())
                .arg(area.y())
                .arg(area.width())
                .arg(area.height())
                .arg(area.intersects(root) ? QStringLiteral("lies partly off") : QStringLiteral("lies off"))
                .arg(root.width())
                .arg(root.height()));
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
    // The encoder script goes to the recording's own folder, not beside the configuration, where the
    // program's support files keep a script of that name.
    settings.Places = {QString(), AConfig.GetPathTemp()};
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
        if (GStopSignals > 0)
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
    if (video->Count() == 0) {
        // Nothing to keep: the empty recording folder goes with the video.
        PrintError(recordError ? QStringLiteral("the recording failed: ") + ExceptionMessage(recordError)
                               : QStringLiteral("nothing was recorded"));
        return Failure<TVideoPtr>(reFailed);
    }
    if (recordError) {
        // The frames so far are a recording of their own: the video is made from them.
        PrintError(
            QStringLiteral("the recording stopped early: %1; the video is made from the %2 frames recorded")
                .arg(ExceptionMessage(recordError))
                .arg(video->Count()));
        video->Normalize();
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

// Encodes the whole video into ATarget's file; a stop signal beyond AStopsUsed cancels it. A failure or a
// cancel leaves no file at the target and keeps what was recorded: the frames as numbered pictures, the
// sound beside them.
TStep<QString> Encode(const TVideoPtr& AVideo, const TRecordTarget& ATarget, int AStopsUsed) {
    std::unique_ptr<TMakeVideoOperation> make;
    try {
        make = std::make_unique<TMakeVideoOperation>(IVideoPtr(AVideo.get()), QString(), ATarget.Output,
                                                     ATarget.Format);
    } catch (const std::exception& error) {
        PrintError(ExceptionMessage(error));
        return Failure<QString>(reFailed);
    }
    make->SetFileName(ATarget.Output);
    // The frame pictures of a long recording take a while: their progress is shown on a terminal.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    if (terminal)
        make->OnStateChange = [](TOperation&, const QString&, const QString&, int AProgress) {
            std::fprintf(stderr, "\rpixhoard: preparing the frames: %d%%", AProgress);
            std::fflush(stderr);
        };
    bool cancelled = false;
    const auto cancelOnSignal = [&] {
        if (!cancelled && GStopSignals > AStopsUsed) {
            cancelled = true;
            make->Cancel();
        }
    };
    const std::exception_ptr makeError = RunServed([&] { make->Execute(); }, cancelOnSignal);
    if (terminal)
        std::fputs("\r\033[K", stderr);
    if (makeError || make->ExitCode() != 0) {
        AVideo->SetKeepFolder(true);
        if (makeError && make->ExitCode() != TOperation::ExitCodeCancelled)
            PrintError(ExceptionMessage(makeError));
        else
            PrintError(QStringLiteral("the encoding was cancelled"));
        PrintError(QStringLiteral("the recording is kept in %1").arg(AVideo->GetFolder()));
        return Failure<QString>(reFailed);
    }
    if (const int dropped = make->Dropped(); dropped > 0)
        PrintError(QStringLiteral("%1 frames had no picture and repeat the one before").arg(dropped));
    if (const QString warning = AVideo->LastWarning(); !warning.isEmpty())
        PrintError(warning);
    return {ATarget.Output};
}

// Sends the finished file, once the command's own Qt application has ended; it stays where it is unless it
// went up.
int Upload(const QString& AFinished, const TRecordUploader& AUploader) {
    const int uploaded = AUploader.Upload ? AUploader.Upload(AFinished) : reFailed;
    if (uploaded != 0) {
        PrintError(QStringLiteral("the recording is kept in %1").arg(AFinished));
        return reFailed;
    }
    if (!QFile::remove(AFinished))
        PrintError(QStringLiteral("%1 was sent but cannot be removed").arg(AFinished));
    return reDone;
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
    bool haveRecord = false, haveSeconds = false, haveFormat = false;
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
            haveFormat = true;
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
    // A file named .gif must hold a GIF: its extension chooses the format, and may not contradict --format.
    // An extension that names no format leaves the choice to --format.
    if (const int named = VideoFormatFromWord(QFileInfo(command.Output).suffix()); named >= 0) {
        if (haveFormat && named != command.Format)
            return fail(QStringLiteral("--output %1 names another format than --format %2")
                            .arg(command.Output, VideoFormatWord(command.Format)));
        command.Format = named;
    }
    if (command.Audio && command.Format == vfGIF)
        return fail(QStringLiteral("a GIF carries no sound; --audio goes with mp4, mov, mkv or flv"));
    return command;
}

TRecordTarget ResolveRecordTarget(const TRecordCommand& ACommand, const QString& AKeepFolder,
                                  const QDateTime& ATime) {
    TRecordTarget target;
    target.Format = ACommand.Format;
    if (!ACommand.Upload) {
        target.Output = QFileInfo(ACommand.Output).absoluteFilePath();
        return target;
    }
    const QString stem =
        QDir(AKeepFolder)
            .filePath(QStringLiteral("Pixhoard_") + ATime.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")));
    const QString extension = QLatin1Char('.') + VideoFormatWord(ACommand.Format);
    target.Output = QFileInfo(stem + extension).absoluteFilePath();
    for (int number = 2; QFileInfo::exists(target.Output); ++number)
        target.Output = QFileInfo(stem + QStringLiteral("_%1").arg(number) + extension).absoluteFilePath();
    return target;
}

QString OutputProblem(const QString& AOutput) {
    const QFileInfo folder(QFileInfo(AOutput).absolutePath());
    if (!folder.exists())
        return QStringLiteral("the folder %1 does not exist").arg(folder.filePath());
    if (!folder.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder.filePath());
    if (!folder.isWritable())
        return QStringLiteral("the folder %1 cannot be written").arg(folder.filePath());
    if (QFileInfo(AOutput).isDir())
        return QStringLiteral("%1 is a folder").arg(AOutput);
    return {};
}

QString RecordCommandHelp() {
    return QStringLiteral(
        "  --record full|X,Y,W,H --seconds N [--fps F] [--format mp4|mov|gif|mkv|flv]\n"
        "           [--audio] [--cursor] [--output FILE | --upload]\n"
        "               record the screen or an area (root pixels) for N seconds at F frames\n"
        "               a second (30), encode it and write FILE or upload it and print the\n"
        "               link; without --format the extension of FILE chooses it (mp4 else);\n"
        "               Ctrl+C stops early and still makes the video, another one cancels\n"
        "               the encoding; --audio records the default PulseAudio source,\n"
        "               --cursor draws the mouse cursor\n");
}

int RunRecordCommand(int& AArgc, char** AArgv, const QStringList& AArguments,
                     const TRecordUploader& AUploader) {
    const TRecordCommand command = ParseRecordCommand(AArguments);
    if (!command.Error.isEmpty()) {
        PrintError(command.Error);
        std::fputs(qPrintable(RecordCommandHelp()), stderr);
        return reUsage;
    }
    if (command.Upload && !QDir().mkpath(AUploader.KeepFolder)) {
        PrintError(QStringLiteral("the folder %1 cannot be made").arg(AUploader.KeepFolder));
        return reFailed;
    }
    const TRecordTarget target =
        ResolveRecordTarget(command, AUploader.KeepFolder, QDateTime::currentDateTime());
    // Checked before recording: a recording must not be made only to find no place for it.
    if (const QString problem = OutputProblem(target.Output); !problem.isEmpty()) {
        PrintError(problem);
        return reFailed;
    }
    qint64 sizeLimit = 0;
    QString sizeLimitText;
    {
        const TStopSignals stopSignals;
        const TRecordSession session(AArgc, AArgv);
        const TStep<QRect> area = CheckArea(command);
        if (area.Failed())
            return area.Status;
        if (command.Upload && AUploader.SizeLimit)
            sizeLimit = AUploader.SizeLimit(session.Config());
        if (sizeLimit > 0) {
            // The size is known only once the video is made: the user hears of the limit before recording.
            sizeLimitText = LocalizedText(AUploader.SizeLimitText);
            PrintError(QStringLiteral("%1 (a larger recording is kept in %2)")
                           .arg(sizeLimitText, AUploader.KeepFolder));
        }
        const TStep<TVideoPtr> video = Record(command, area.Value, session.Config());
        if (video.Failed())
            return video.Status;
        // The signal that stopped the recording is spent; the next one cancels the encoding.
        const TStep<QString> made = Encode(video.Value, target, std::min(GStopSignals.load(), 1));
        if (made.Failed())
            return made.Status;
    }
    if (!command.Upload)
        return reDone;
    if (sizeLimit > 0 && QFileInfo(target.Output).size() > sizeLimit) {
        PrintError(sizeLimitText);
        PrintError(QStringLiteral("the recording is kept in %1").arg(target.Output));
        return reFailed;
    }
    return Upload(target.Output, AUploader);
}

} // namespace pxh
