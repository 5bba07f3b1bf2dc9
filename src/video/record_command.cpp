// The --record command line: parsing, the recording with its stop signal, encoding, output or upload.
#include "video/record_command.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "model/pixhoard_config.h"
#include "ops/ui_bridge.h"
#include "screen/x11_screen.h"
#include "video/make_operation.h"
#include "video/record_operation.h"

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
    GStopRequested = false;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    const QString word = VideoFormatWord(command.Format);
    QString finished; // the encoded file
    QTemporaryDir uploadFolder;
    int status = reDone;
    {
        // Text drawing needs a GUI application, not a window: the offscreen platform keeps the display
        // connection the recording's own.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication application(AArgc, AArgv);
        RecordUiThread();
        auto localizer = std::make_shared<TLocalizer>();
        SetGlobalLocalizer(localizer);
        const auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        localizer->SetLocaleID(config->GetLanguage());
        TVideo::ScriptFolder() = config->GetPathAppData();
        TVideo::TempRoot() = config->GetPathTemp();
        auto finish = [&](int AStatus) {
            SetGlobalLocalizer(nullptr);
            return AStatus;
        };

        QRect area = command.Area;
        {
            int screenNumber = 0;
            const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
                xcb_connect(nullptr, &screenNumber), xcb_disconnect);
            if (xcb_connection_has_error(connection.get())) {
                PrintError(QStringLiteral("no X display to record (is DISPLAY set?)"));
                return finish(reNoScreen);
            }
            const TX11Screen screen(connection.get(), screenNumber);
            if (command.Full)
                area = screen.RootRect();
            else if (!area.intersects(screen.RootRect())) {
                PrintError(QStringLiteral("the area %1,%2,%3,%4 lies off the screen")
                               .arg(area.x())
                               .arg(area.y())
                               .arg(area.width())
                               .arg(area.height()));
                return finish(reNoScreen);
            }
        }

        TRecordSettings settings;
        settings.Rect = area;
        // The seconds count from the first frame, not from the start of the process.
        settings.MaxSeconds = command.Seconds;
        settings.FPS = command.FPS;
        settings.Audio = command.Audio;
        settings.AudioSource = config->GetLastAudioIn() != 0 ? config->GetLastAudioInName() : QString();
        settings.TempFolder = config->GetPathTemp();
        settings.OnDiskFull = [](const QString& AMount) {
            QString text = LocalizedFormat(1102, {AMount});
            if (text.trimmed().isEmpty() || text == QLatin1String("1102"))
                text = QStringLiteral("The disk %1 is nearly full: the recording stopped").arg(AMount);
            PrintError(text);
        };
        std::unique_ptr<TRecordVideoOperation> recording;
        try {
            recording = std::make_unique<TRecordVideoOperation>(settings);
        } catch (const std::exception& error) {
            PrintError(ExceptionMessage(error));
            return finish(reFailed);
        }
        const auto stopOnSignal = [&] {
            if (GStopRequested)
                recording->Stop();
        };
        const std::exception_ptr recordError = RunServed([&] { recording->Execute(); }, stopOnSignal);
        if (!recording->Problem().isEmpty())
            PrintError(recording->Problem());
        if (const TRecordStats stats = recording->Stats(); stats.Dropped > 0)
            PrintError(
                QStringLiteral("%1 frames were dropped: the computer was too busy for %2 frames a second")
                    .arg(stats.Dropped)
                    .arg(command.FPS));
        const TVideoPtr video = recording->ImageList();
        if (recordError || video->Count() == 0) {
            // A recording stopped before its first frame has said why already; it has nothing to normalise.
            PrintError(video->Count() == 0
                           ? QStringLiteral("nothing was recorded")
                           : QStringLiteral("the recording failed: ") + ExceptionMessage(recordError));
            return finish(command.Full || area.isValid() ? reFailed : reNoScreen);
        }
        video->SetPosStart(0);
        video->SetPosEnd(video->Count() - 1);
        video->SetShowCursor(command.Cursor);
        // No input hooks on the command line: there are no clicks or keys to show.
        video->SetShowMouse(false);
        video->SetShowKeys(false);
        video->SetWithAudio(command.Audio);

        const QString target =
            command.Upload ? uploadFolder.filePath(QStringLiteral("recording.") + word) : command.Output;
        std::unique_ptr<TMakeVideoOperation> make;
        try {
            make = std::make_unique<TMakeVideoOperation>(IVideoPtr(video.get()), QString(), target,
                                                         command.Format);
        } catch (const std::exception& error) {
            PrintError(ExceptionMessage(error));
            return finish(reFailed);
        }
        // The encoder keeps the extension it is given: a name without the format's extension stays as asked.
        const QString output = QFileInfo(target).absoluteFilePath();
        const QString made = make->FileName();
        if (const std::exception_ptr makeError = RunServed([&] { make->Execute(); }, nullptr)) {
            // What was recorded stays: the frames as numbered pictures, the sound beside them.
            video->SetKeepFolder(true);
            PrintError(ExceptionMessage(makeError));
            PrintError(QStringLiteral("the recording is kept in %1").arg(video->GetFolder()));
            status = reFailed;
        } else if (make->ExitCode() != 0) {
            video->SetKeepFolder(true);
            PrintError(QStringLiteral("the encoding was cancelled; the recording is kept in %1")
                           .arg(video->GetFolder()));
            status = reFailed;
        } else {
            if (made != output) {
                QFile::remove(output);
                QFile::rename(made, output);
            }
            finished = output;
            if (const QString warning = video->LastWarning(); !warning.isEmpty())
                PrintError(warning);
        }
        SetGlobalLocalizer(nullptr);
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (status != reDone)
        return status;
    if (!command.Upload)
        return reDone;
    const int uploaded = AUpload ? AUpload(finished) : reFailed;
    return uploaded == 0 ? reDone : reFailed;
}

} // namespace pxh
