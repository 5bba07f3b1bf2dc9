// The --record command line: parsing, the recording with its stop signal, encoding, output or upload.
#include "video/record_command.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "capture/x11_screen.h"
#include "core/ops/ui_bridge.h"
#include "model/pixhoard_config.h"
#include "video/make_operation.h"
#include "video/record_operation.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <xcb/xcb.h>

namespace pxh {

namespace {

std::atomic<bool> GStopRequested{false};

extern "C" void OnStopSignal(int) {
    GStopRequested = true;
}

void PrintError(const QString& AText) {
    for (const QString& Line : AText.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::fprintf(stderr, "pixhoard: %s\n", Line.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
}

// Runs AOperation on a worker while this thread serves the calls it makes to the UI thread; APoll runs
// every 50 ms on this thread.
std::exception_ptr RunServed(TOperation& AOperation, const std::function<void()>& APoll) {
    std::atomic<bool> Done{false};
    std::exception_ptr Raised;
    std::thread Worker([&] {
        try {
            AOperation.Execute();
        } catch (...) {
            Raised = std::current_exception();
        }
        Done = true;
        WakeUiWaiters();
    });
    while (!Done) {
        WaitServingUi([&] { return Done.load(); }, std::chrono::milliseconds(50));
        if (APoll)
            APoll();
    }
    Worker.join();
    return Raised;
}

} // namespace

bool IsRecordCommand(const QStringList& AArguments) {
    for (const QString& Argument : AArguments) {
        if (Argument == QLatin1String("--"))
            return false;
        if (Argument == QLatin1String("--record"))
            return true;
    }
    return false;
}

TRecordCommand ParseRecordCommand(const QStringList& AArguments) {
    TRecordCommand Command;
    auto Fail = [&Command](const QString& AText) {
        Command.Error = AText;
        return Command;
    };
    bool HaveRecord = false, HaveSeconds = false;
    for (int I = 0; I < AArguments.size(); ++I) {
        const QString& Option = AArguments[I];
        auto Value = [&](QString& AOut) {
            if (I + 1 >= AArguments.size())
                return false;
            AOut = AArguments[++I];
            return true;
        };
        QString Text;
        if (Option == QLatin1String("--record")) {
            if (!Value(Text))
                return Fail(QStringLiteral("--record needs full or X,Y,W,H"));
            HaveRecord = true;
            if (Text == QLatin1String("full")) {
                Command.Full = true;
                continue;
            }
            static const QRegularExpression Area(QStringLiteral("^(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
            const auto Match = Area.match(Text);
            if (!Match.hasMatch() || Match.captured(3).toInt() <= 0 || Match.captured(4).toInt() <= 0)
                return Fail(
                    QStringLiteral("--record takes full or X,Y,W,H with a positive size, not %1").arg(Text));
            Command.Full = false;
            Command.Area = QRect(Match.captured(1).toInt(), Match.captured(2).toInt(),
                                 Match.captured(3).toInt(), Match.captured(4).toInt());
        } else if (Option == QLatin1String("--seconds")) {
            bool Ok = false;
            if (!Value(Text) || (Command.Seconds = Text.toDouble(&Ok), !Ok) || Command.Seconds <= 0 ||
                Command.Seconds > 24 * 3600)
                return Fail(QStringLiteral("--seconds needs a positive number of seconds"));
            HaveSeconds = true;
        } else if (Option == QLatin1String("--fps")) {
            bool Ok = false;
            if (!Value(Text) || (Command.FPS = Text.toDouble(&Ok), !Ok) || Command.FPS < 1 ||
                Command.FPS > 120)
                return Fail(QStringLiteral("--fps needs a rate from 1 to 120"));
        } else if (Option == QLatin1String("--format")) {
            if (!Value(Text) || (Command.Format = VideoFormatFromWord(Text)) < 0)
                return Fail(QStringLiteral("--format takes mp4, mov, gif, mkv or flv"));
        } else if (Option == QLatin1String("--audio")) {
            Command.Audio = true;
        } else if (Option == QLatin1String("--cursor")) {
            Command.Cursor = true;
        } else if (Option == QLatin1String("--output")) {
            if (!Value(Command.Output) || Command.Output.isEmpty())
                return Fail(QStringLiteral("--output needs a file name"));
        } else if (Option == QLatin1String("--upload")) {
            Command.Upload = true;
        } else {
            return Fail(QStringLiteral("--record does not take %1").arg(Option));
        }
    }
    if (!HaveRecord)
        return Fail(QStringLiteral("--record needs full or X,Y,W,H"));
    if (!HaveSeconds)
        return Fail(QStringLiteral("--record needs --seconds N"));
    if (Command.Upload == !Command.Output.isEmpty())
        return Fail(QStringLiteral("--record needs either --output FILE or --upload"));
    if (Command.Audio && Command.Format == vfGIF)
        return Fail(QStringLiteral("a GIF carries no sound; --audio goes with mp4, mov, mkv or flv"));
    return Command;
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
    const TRecordCommand Command = ParseRecordCommand(AArguments);
    if (!Command.Error.isEmpty()) {
        PrintError(Command.Error);
        std::fputs(qPrintable(RecordCommandHelp()), stderr);
        return reUsage;
    }
    GStopRequested = false;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    const QString Word = VideoFormatWord(Command.Format);
    QString Finished; // the encoded file
    QTemporaryDir UploadFolder;
    int Status = reDone;
    {
        // Text drawing needs a GUI application, not a window: the offscreen platform keeps the display
        // connection the recording's own.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication Application(AArgc, AArgv);
        RecordUiThread();
        auto Localizer = std::make_shared<TLocalizer>();
        SetGlobalLocalizer(Localizer);
        const auto Config = MakeInterfaced<TPixhoardConfig>();
        Config->Load();
        Localizer->SetLocaleID(Config->GetLanguage());
        TVideo::ScriptFolder() = Config->GetPathAppData();
        TVideo::TempRoot() = Config->GetPathTemp();
        auto Finish = [&](int AStatus) {
            SetGlobalLocalizer(nullptr);
            return AStatus;
        };

        QRect Area = Command.Area;
        {
            int ScreenNumber = 0;
            const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> Connection(
                xcb_connect(nullptr, &ScreenNumber), xcb_disconnect);
            if (xcb_connection_has_error(Connection.get())) {
                PrintError(QStringLiteral("no X display to record (is DISPLAY set?)"));
                return Finish(reNoScreen);
            }
            const TX11Screen Screen(Connection.get(), ScreenNumber);
            if (Command.Full)
                Area = Screen.RootRect();
            else if (!Area.intersects(Screen.RootRect())) {
                PrintError(QStringLiteral("the area %1,%2,%3,%4 lies off the screen")
                               .arg(Area.x())
                               .arg(Area.y())
                               .arg(Area.width())
                               .arg(Area.height()));
                return Finish(reNoScreen);
            }
        }

        TRecordSettings Settings;
        Settings.Rect = Area;
        // The seconds count from the first frame, not from the start of the process.
        Settings.MaxSeconds = Command.Seconds;
        Settings.FPS = Command.FPS;
        Settings.Audio = Command.Audio;
        Settings.AudioSource = Config->GetLastAudioIn() != 0 ? Config->GetLastAudioInName() : QString();
        Settings.TempFolder = Config->GetPathTemp();
        Settings.OnDiskFull = [](const QString& AMount) {
            QString Text = LocalizedFormat(1102, {AMount});
            if (Text.trimmed().isEmpty() || Text == QLatin1String("1102"))
                Text = QStringLiteral("The disk %1 is nearly full: the recording stopped").arg(AMount);
            PrintError(Text);
        };
        std::unique_ptr<TRecordVideoOperation> Recording;
        try {
            Recording = std::make_unique<TRecordVideoOperation>(Settings);
        } catch (const std::exception& Error) {
            PrintError(ExceptionMessage(Error));
            return Finish(reFailed);
        }
        const std::exception_ptr RecordError = RunServed(*Recording, [&] {
            if (GStopRequested)
                Recording->Stop();
        });
        if (!Recording->Problem().isEmpty())
            PrintError(Recording->Problem());
        if (const TRecordStats Stats = Recording->Stats(); Stats.Dropped > 0)
            PrintError(
                QStringLiteral("%1 frames were dropped: the computer was too busy for %2 frames a second")
                    .arg(Stats.Dropped)
                    .arg(Command.FPS));
        const TVideoPtr Video = Recording->ImageList();
        if (RecordError || Video->Count() == 0) {
            // A recording stopped before its first frame has said why already; it has nothing to normalise.
            PrintError(Video->Count() == 0
                           ? QStringLiteral("nothing was recorded")
                           : QStringLiteral("the recording failed: ") + ExceptionMessage(RecordError));
            return Finish(Command.Full || Area.isValid() ? reFailed : reNoScreen);
        }
        Video->SetPosStart(0);
        Video->SetPosEnd(Video->Count() - 1);
        Video->SetShowCursor(Command.Cursor);
        // No input hooks on the command line: there are no clicks or keys to show.
        Video->SetShowMouse(false);
        Video->SetShowKeys(false);
        Video->SetWithAudio(Command.Audio);

        const QString Target =
            Command.Upload ? UploadFolder.filePath(QStringLiteral("recording.") + Word) : Command.Output;
        std::unique_ptr<TMakeVideoOperation> Make;
        try {
            Make = std::make_unique<TMakeVideoOperation>(IVideoPtr(Video.get()), QString(), Target,
                                                         Command.Format);
        } catch (const std::exception& Error) {
            PrintError(ExceptionMessage(Error));
            return Finish(reFailed);
        }
        // The encoder keeps the extension it is given: a name without the format's extension stays as asked.
        const QString Output = QFileInfo(Target).absoluteFilePath();
        const QString Made = Make->FileName();
        if (const std::exception_ptr MakeError = RunServed(*Make, nullptr)) {
            // What was recorded stays: the frames as numbered pictures, the sound beside them.
            Video->SetKeepFolder(true);
            PrintError(ExceptionMessage(MakeError));
            PrintError(QStringLiteral("the recording is kept in %1").arg(Video->GetFolder()));
            Status = reFailed;
        } else if (Make->ExitCode() != 0) {
            Video->SetKeepFolder(true);
            PrintError(QStringLiteral("the encoding was cancelled; the recording is kept in %1")
                           .arg(Video->GetFolder()));
            Status = reFailed;
        } else {
            if (Made != Output) {
                QFile::remove(Output);
                QFile::rename(Made, Output);
            }
            Finished = Output;
            if (const QString Warning = Video->LastWarning(); !Warning.isEmpty())
                PrintError(Warning);
        }
        SetGlobalLocalizer(nullptr);
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (Status != reDone)
        return Status;
    if (!Command.Upload)
        return reDone;
    const int Uploaded = AUpload ? AUpload(Finished) : reFailed;
    return Uploaded == 0 ? reDone : reFailed;
}

} // namespace pxh
