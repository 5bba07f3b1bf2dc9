// Takes the picture the command line asks for and hands it to each output it names.
#include "app/capture_command.h"

#include "base/image_codec.h"
#include "capture/capture_form.h"
#include "capture/capture_settings.h"
#include "capture/window_pick.h"
#include "engine/pixhoard_engine.h"
#include "engine/script_upload.h"
#include "screen/bitmap_helper.h"
#include "screen/x11_screen.h"
#include "ui/picture_output.h"
#include "ui/print_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <xcb/xcb.h>

namespace pxh {

namespace {

// The process's exit statuses: ceFailed covers a cancelled choice and any output that could not be
// written, ceUsage an --output without a picture extension, and ceNoCapture a missing display,
// window or monitor, or an area off the screen.
enum TCaptureExit : int { ceDone = 0, ceFailed = 1, ceUsage = 2, ceNoCapture = 4 };

// Started as the only option before one file path, it turns this program into the clipboard
// keeper, which IsClipboardKeeper recognizes.
const QLatin1String KKeeperOption("--keep-clipboard");

void PrintError(const QString& AText) {
    std::fprintf(stderr, "pixhoard: %s\n", qPrintable(AText));
}

// Runs the event loop for AMs milliseconds: the wait of --delay, with the display's events still read.
void Wait(int AMs) {
    // A local loop rather than a sleep, so X events, the capture form and clipboard replies are
    // still served while waiting.
    QEventLoop loop;
    QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// When Status is not ceDone the picture is empty and Error carries the line RunCaptureCommand
// prints before returning Status.
struct TTaken {
    QImage Picture;
    // Where the picture lies on the root, for the cursor.
    QPoint Origin;
    QString Error;
    int Status = ceDone;
};

TTaken Failure(int AStatus, const QString& AError) {
    TTaken taken;
    taken.Status = AStatus;
    taken.Error = AError;
    return taken;
}

TTaken Window(TX11Screen& AScreen, std::uint32_t AWindow) {
    // A window that is unmapped or hidden counts as no capture, as does one SnapShotWindow cannot
    // take.
    const auto facts = AScreen.WindowFacts(AWindow);
    if (!facts || !facts->Viewable)
        return Failure(ceNoCapture,
                       QStringLiteral("there is no window 0x%1 on the screen").arg(AWindow, 0, 16));
    TTaken taken;
    QString title;
    if (!TBitmapFHelper::SnapShotWindow(AWindow, taken.Picture, title, AScreen))
        return Failure(ceNoCapture,
                       QStringLiteral("the window 0x%1 lies off the screen").arg(AWindow, 0, 16));
    // The origin is the window's top-left clipped to the root, so a window at (-20,10) gets origin
    // (0,10); DrawCursor subtracts this origin.
    taken.Origin = facts->Rect.intersected(AScreen.RootRect()).topLeft();
    return taken;
}

// The window the user clicks; none when the pick is cancelled.
std::optional<std::uint32_t> PickWindow() {
    // Both callbacks quit the nested loop; only the pick callback sets picked, so Escape leaves it
    // empty.
    TWindowPick pick;
    std::optional<std::uint32_t> picked;
    QEventLoop loop;
    pick.Start(
        [&](std::uint32_t AWindow) {
            picked = AWindow;
            loop.quit();
        },
        [&] { loop.quit(); });
    std::fputs("pixhoard: click the window to capture; Escape cancels\n", stderr);
    loop.exec();
    return picked;
}

TTaken Area(TX11Screen& AScreen) {
    // Default capture settings: the form works over a snapshot taken first, and only an accepted
    // dialog yields a picture.
    TCaptureSettings settings;
    TCaptureForm form(settings, &AScreen);
    form.Localize();
    if (!form.CreateSnapshot())
        return Failure(ceNoCapture, QStringLiteral("the screen could not be captured"));
    if (form.exec() != QDialog::Accepted)
        return Failure(ceFailed, QStringLiteral("the area choice was cancelled: nothing was written"));
    TTaken taken;
    taken.Picture = form.ResultImage();
    taken.Origin = form.ResultRect().topLeft();
    return taken;
}

TTaken Take(const TCaptureRequest& ARequest, TX11Screen& AScreen) {
    using TTarget = TCaptureRequest::TTarget;
    TTaken taken;
    QRect area;
    // Area, active and window targets return from inside the switch; screen, rect and full only
    // pick the area that the shared grab below reads.
    switch (ARequest.Target) {
    case TTarget::ctArea:
        return Area(AScreen);
    case TTarget::ctActive: {
        const auto active = AScreen.ActiveWindow();
        if (!active)
            return Failure(ceNoCapture, QStringLiteral("the window manager names no active window"));
        return Window(AScreen, *active);
    }
    case TTarget::ctWindow: {
        // A window given on the command line skips the interactive pick.
        const auto window = ARequest.Window ? ARequest.Window : PickWindow();
        if (!window)
            return Failure(ceFailed, QStringLiteral("the window choice was cancelled: nothing was written"));
        return Window(AScreen, *window);
    }
    case TTarget::ctScreen: {
        const auto monitors = AScreen.Monitors();
        // With two monitors, Screen 2 is refused with the message "the monitors are 0 to 1".
        if (ARequest.Screen >= static_cast<int>(monitors.size()))
            return Failure(ceNoCapture, QStringLiteral("there is no monitor %1: the monitors are 0 to %2")
                                            .arg(ARequest.Screen)
                                            .arg(monitors.size() - 1));
        area = monitors[static_cast<std::size_t>(ARequest.Screen)].Rect;
        break;
    }
    case TTarget::ctRect:
        // A part off the screen would come out black: refused, as a recording's area is.
        if (!AScreen.RootRect().contains(ARequest.Rect))
            return Failure(ceNoCapture,
                           QStringLiteral("the area %1,%2,%3,%4 is not wholly on the screen (%5x%6)")
                               .arg(ARequest.Rect.x())
                               .arg(ARequest.Rect.y())
                               .arg(ARequest.Rect.width())
                               .arg(ARequest.Rect.height())
                               .arg(AScreen.RootRect().width())
                               .arg(AScreen.RootRect().height()));
        area = ARequest.Rect;
        break;
    case TTarget::ctFull:
        area = AScreen.RootRect();
        break;
    }
    // Grab can throw as well as return a null image; both end as ceNoCapture.
    try {
        taken.Picture = AScreen.Grab(area);
    } catch (const std::exception& error) {
        return Failure(ceNoCapture, QStringLiteral("the screen could not be captured: ") + error.what());
    }
    if (taken.Picture.isNull())
        return Failure(ceNoCapture, QStringLiteral("the screen could not be captured"));
    taken.Origin = area.topLeft();
    return taken;
}

void DrawCursor(TTaken& ATaken, const TCursorImage& ACursor) {
    QPainter painter(&ATaken.Picture);
    // Cursor images are in root coordinates: a pointer at (500,300) with hot spot (4,4) over
    // origin (100,200) is drawn at (396,96) in the picture.
    painter.drawImage(ACursor.Position - ACursor.HotSpot - ATaken.Origin, ACursor.Image);
}

bool WriteToStandardOutput(const QImage& APicture) {
    try {
        // Always PNG, whatever --output names; a short write or a failed flush reports failure,
        // and so does an encoding exception.
        const QByteArray data = EncodeImage(APicture, pfPNG).Data;
        if (std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()), stdout) !=
                static_cast<std::size_t>(data.size()) ||
            std::fflush(stdout) != 0) {
            PrintError(QStringLiteral("standard output could not take the picture"));
            return false;
        }
    } catch (const std::exception& error) {
        PrintError(QStringLiteral("the picture could not be encoded: ") + error.what());
        return false;
    }
    return true;
}

// Hands the picture to a keeper process and waits until it holds the clipboard.
bool LeaveOnClipboard(const QImage& APicture) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pixhoard-clipboard-XXXXXX.png"));
    // The file must outlive this object, because the detached keeper reads it after this function
    // returns.
    file.setAutoRemove(false);
    if (!file.open() || !APicture.save(&file, "PNG")) {
        PrintError(QStringLiteral("the picture could not be written for the clipboard: ") +
                   file.errorString());
        return false;
    }
    file.close();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {KKeeperOption, file.fileName()})) {
        // With no keeper to remove it, the temporary file is deleted here.
        QFile::remove(file.fileName());
        PrintError(QStringLiteral("the clipboard keeper could not be started"));
        return false;
    }
    // The keeper removes the file once it has read it, then takes the clipboard.
    QClipboard* clipboard = QGuiApplication::clipboard();
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for up to 10 s. While the file still exists the keeper has not read it.
    // After that, success requires the clipboard to hold an image that this process does not own,
    // meaning the keeper took it.
    while (waited.elapsed() < 10000) {
        Wait(50);
        if (QFile::exists(file.fileName()))
            continue;
        const QMimeData* data = clipboard->mimeData();
        if (data && data->hasImage() && !clipboard->ownsClipboard())
            return true;
    }
    // After a timeout the file may still be there if the keeper never read it.
    QFile::remove(file.fileName());
    PrintError(QStringLiteral("the clipboard keeper did not take the clipboard"));
    return false;
}

// The file the running instance's edit form opens: the one written, or a new one among the kept captures.
QString FileForEdit(const QImage& APicture, const QString& AOutput) {
    // "-" means standard output, which leaves no file on disk, so it is handled like no output at
    // all.
    if (!AOutput.isEmpty() && AOutput != QLatin1String("-"))
        return AOutput;
    const QString folder = TPixhoardEngine::KeptCapturesFolder();
    // A millisecond timestamp name, so two captures in the same second do not overwrite each
    // other.
    const QString path =
        folder + QLatin1Char('/') +
        QDateTime::currentDateTime().toString(QStringLiteral("'Pixhoard_'yyyy-MM-dd_hh_mm_ss_zzz'.png'"));
    if (!QDir().mkpath(folder) || !SavePicture(APicture, path, pfPNG).Ok) {
        PrintError(QStringLiteral("the picture could not be written to ") + folder);
        return {};
    }
    return path;
}

} // namespace

int RunCaptureCommand(int& AArgc, char** AArgv, const TCaptureRequest& ARequest) {
    QString output;
    // Standard output ("-") leaves output empty; it is written later from ARequest.Output itself.
    if (!ARequest.Output.isEmpty() && ARequest.Output != QLatin1String("-")) {
        output = QFileInfo(ARequest.Output).absoluteFilePath();
        // A negative answer means the extension names no format SavePicture can write.
        if (PictureFormatForPath(output) < 0) {
            PrintError(
                QStringLiteral("--output names no picture format: use .png, .jpg, .jpeg, .bmp, .gif, .tif "
                               "or .tiff"));
            return ceUsage;
        }
        // Checked before the picture is taken: a delay or an area choice would be lost on a wrong folder.
        if (!QFileInfo(QFileInfo(output).path()).isDir()) {
            PrintError(QStringLiteral("the folder %1 does not exist").arg(QFileInfo(output).path()));
            return ceFailed;
        }
    }
    {
        // A display is checked with a connection of its own: Qt would end the process without one.
        const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> probe(
            xcb_connect(nullptr, nullptr), xcb_disconnect);
        if (xcb_connection_has_error(probe.get())) {
            PrintError(QStringLiteral("no X display to capture (is DISPLAY set?)"));
            return ceNoCapture;
        }
    }
    // Forces the xcb platform so QApplication opens the same X display that the probe just
    // reached.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(AArgc, AArgv);
    // Closing the capture form must not quit the application, because the outputs and the
    // clipboard wait still run loops afterwards.
    application.setQuitOnLastWindowClosed(false);
    TX11Screen* screen = nullptr;
    try {
        screen = &TX11Screen::Application();
    } catch (const std::exception& error) {
        PrintError(QStringLiteral("the screen could not be captured: ") + error.what());
        return ceNoCapture;
    }
    if (ARequest.DelayMs > 0)
        Wait(ARequest.DelayMs);
    // The pointer's picture where it stands when the picture is taken (for an area: when the choice opens).
    const auto cursor = ARequest.Cursor ? screen->CursorImage() : std::nullopt;
    TTaken taken = Take(ARequest, *screen);
    if (taken.Status != ceDone) {
        PrintError(taken.Error);
        return taken.Status;
    }
    if (cursor)
        DrawCursor(taken, *cursor);

    // Every requested output is attempted even after an earlier one fails; any failure leaves the
    // status at ceFailed.
    int status = ceDone;
    if (ARequest.Output == QLatin1String("-") && !WriteToStandardOutput(taken.Picture))
        status = ceFailed;
    if (!output.isEmpty()) {
        if (const TOutputResult saved = SavePicture(taken.Picture, output); !saved.Ok) {
            PrintError(
                QStringLiteral("%1 could not be written: %2").arg(output, saved.Error.section('\n', -1)));
            status = ceFailed;
        }
    }
    if (ARequest.Clipboard && !LeaveOnClipboard(taken.Picture))
        status = ceFailed;
    if (ARequest.Edit) {
        // Output is passed only when everything so far succeeded; otherwise a fresh file is
        // written among the kept captures, so a failed write is never opened.
        const QString file = FileForEdit(taken.Picture, status == ceDone ? output : QString());
        // The running instance, or one started for it, opens the file; this process ends at once.
        if (file.isEmpty() || !QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                                       {QStringLiteral("--open"), file})) {
            PrintError(QStringLiteral("the edit form could not be reached"));
            status = ceFailed;
        }
    }
    if (ARequest.Upload) {
        const int uploaded = UploadPicture(taken.Picture);
        // The upload's status counts only when all earlier outputs succeeded: a failed save keeps
        // 1 even if the upload answers 0.
        status = status == ceDone ? uploaded : status;
    }
    return status;
}

bool IsClipboardKeeper(const QStringList& AArguments) {
    return AArguments.size() == 2 && AArguments[0] == KKeeperOption;
}

int RunClipboardKeeper(int& AArgc, char** AArgv, const QString& AFile) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(AArgc, AArgv);
    // The file is removed right after it is read; its disappearance is what LeaveOnClipboard waits
    // for.
    const QImage picture(AFile, "PNG");
    QFile::remove(AFile);
    // An unreadable or missing file leaves nothing to offer, and the keeper ends with ceFailed.
    if (picture.isNull())
        return ceFailed;
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto data = std::make_unique<QMimeData>();
    data->setImageData(picture);
    // The clipboard takes ownership of the mime data, hence the release.
    clipboard->setMimeData(data.release());
    // Ends when another program owns the clipboard; the picture is theirs to replace.
    QObject::connect(clipboard, &QClipboard::changed, &application, [clipboard](QClipboard::Mode AMode) {
        if (AMode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    // The keeper's loop runs until the quit above, while it answers other programs' paste
    // requests.
    return application.exec();
}

} // namespace pxh
