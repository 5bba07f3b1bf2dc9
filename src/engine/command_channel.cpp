// The command channel's table, its policy for browser links, and the run of one hand-over.
#include "engine/command_channel.h"

#include "base/interfaced_object.h"
#include "base/logger.h"
#include "base/secret_mask.h"
#include "model/upload_file.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <QUrlQuery>
#include <sys/stat.h>

namespace pxh {

namespace {

enum class TPrefixKind {
    pkKey,
    pkArea,
    pkOpen,
    pkDownload,
    pkClipboard,
    pkInstant,
    pkVideo,
    pkYandex,
    pkGooDrive
};

// One spelling of a command: Text is compared as Latin-1 against the start of the trimmed line,
// and Kind picks the case that handles the rest.
struct TPrefix {
    const char* Text;
    TPrefixKind Kind;
};

// First match wins, so each longer spelling comes before anything that begins it.
constexpr TPrefix Prefixes[] = {
    {"pxh://app?key=", TPrefixKind::pkKey},
    {"pxh://app/?key=", TPrefixKind::pkKey},
    {"pxh://app?op=area", TPrefixKind::pkArea},
    {"pxh://app/?op=area", TPrefixKind::pkArea},
    {"pxh://app?op=open&amp;file=", TPrefixKind::pkOpen},
    {"pxh://app/?op=open&amp;file=", TPrefixKind::pkOpen},
    {"pxh://app?op=open&file=", TPrefixKind::pkOpen},
    {"pxh://app/?op=open&file=", TPrefixKind::pkOpen},
    {"pxh://app?op=download&amp;url=", TPrefixKind::pkDownload},
    {"pxh://app/?op=download&amp;url=", TPrefixKind::pkDownload},
    {"pxh://app?op=download&url=", TPrefixKind::pkDownload},
    {"pxh://app/?op=download&url=", TPrefixKind::pkDownload},
    {"pxh://app?op=clipboard", TPrefixKind::pkClipboard},
    {"pxh://app/?op=clipboard", TPrefixKind::pkClipboard},
    {"pxh://app?op=instant", TPrefixKind::pkInstant},
    {"pxh://app/?op=instant", TPrefixKind::pkInstant},
    {"pxh://app?op=video", TPrefixKind::pkVideo},
    {"pxh://app/?op=video", TPrefixKind::pkVideo},
    {"pxh://app/?yandex#access_token", TPrefixKind::pkYandex},
    {"pxh://app/?goodrive", TPrefixKind::pkGooDrive},
};

// Whitespace or a Unicode control character. Trimming uses it, and so do the key and token checks,
// which refuse such a character anywhere.
bool IsBlankOrControl(QChar AChar) {
    return AChar.isSpace() || AChar.category() == QChar::Other_Control;
}

QString TrimBlanksAndControls(const QString& ALine) {
    qsizetype first = 0;
    qsizetype last = ALine.size();
    while (first < last && IsBlankOrControl(ALine[first]))
        ++first;
    while (last > first && IsBlankOrControl(ALine[last - 1]))
        --last;
    return ALine.mid(first, last - first);
}

// Kind keeps its default ckRefused. Log holds the reason and at most the first 200 characters of
// the line, passed through MaskSecrets before they can reach the log.
TCommand Refused(const QString& AWhy, const QString& ALine) {
    TCommand command;
    command.Log =
        QStringLiteral("TPXHDropBoxForm.WMSendToProcess: %1 \"%2\"").arg(AWhy, MaskSecrets(ALine.left(200)));
    return command;
}

// Builds an accepted command; AskFirst stays false and Log empty until a caller sets them.
TCommand Make(TCommandKind AKind, const QString& AValue = QString()) {
    TCommand command;
    command.Kind = AKind;
    command.Value = AValue;
    return command;
}

// The social-login key: printable, no blanks, as the service's request takes it.
bool IsValidKey(const QString& AKey) {
    // A key must be 1 to 512 characters long, and every character must be printable and neither
    // blank nor control.
    if (AKey.isEmpty() || AKey.size() > 512)
        return false;
    for (const QChar c : AKey)
        if (IsBlankOrControl(c) || !c.isPrint())
            return false;
    return true;
}

// A token must be 1 to TokenMaxLength (1024) characters with no blank or control character. Unlike
// the key, it is not tested for being printable.
bool IsValidToken(const QString& AToken) {
    if (AToken.isEmpty() || AToken.size() > TokenMaxLength)
        return false;
    for (const QChar c : AToken)
        if (IsBlankOrControl(c))
            return false;
    return true;
}

// Judged by the file name alone, because the content is not opened. The suffix is lower-cased and
// looked up among the formats QImageReader can read, so "a.PNG" passes and a name without a suffix
// fails.
bool IsPictureName(const QString& APath) {
    const QByteArray suffix = QFileInfo(APath).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

bool IsWebLink(const QString& AUrl) {
    const QUrl url(AUrl, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

TCommand ParseToken(const QString& ALine, const TCommandContext& AContext) {
    // Read by name: the fragment's parameters come in any order, with extras such as "state".
    const qsizetype hash = ALine.indexOf(QLatin1Char('#'));
    const QUrlQuery query(ALine.mid(hash + 1));
    const QString token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    const QString expiresText = query.queryItemValue(QStringLiteral("expires_in"), QUrl::FullyDecoded);
    if (!IsValidToken(token))
        return Refused(QStringLiteral("Invalid token"), ALine);
    bool ok = false;
    // A missing expires_in gives empty text, so toLongLong fails and the line is refused. Only 0
    // to TokenMaxLifetime seconds are taken.
    const qint64 expiresIn = expiresText.toLongLong(&ok);
    if (!ok || expiresIn < 0 || expiresIn > TokenMaxLifetime)
        return Refused(QStringLiteral("Invalid token expiry"), ALine);
    TCommand command = Make(TCommandKind::ckYandexToken, token);
    // Expire is stored as an absolute time: an expires_in of 3600 gives the context's Now plus one
    // hour.
    command.Expire = AContext.Now.addSecs(expiresIn);
    return command;
}

} // namespace

// stat follows symbolic links, so a link to a regular file counts as a file. Any stat failure
// counts as missing, and FIFOs, sockets and devices count as pkOther. The name is encoded with
// QFile::encodeName.
TPathKind PathKindOnDisk(const QString& APath) {
    struct stat info {};
    if (::stat(QFile::encodeName(APath).constData(), &info) != 0)
        return TPathKind::pkMissing;
    if (S_ISREG(info.st_mode))
        return TPathKind::pkFile;
    if (S_ISDIR(info.st_mode))
        return TPathKind::pkFolder;
    return TPathKind::pkOther;
}

TCommand ParseCommand(const QString& ALine, const TCommandContext& AContext) {
    // The line itself is left out of this refusal's log entry; only its length is logged.
    if (ALine.size() > CommandLineMaxLength)
        return Refused(QStringLiteral("Line too long (%1 characters)").arg(ALine.size()), QString());
    // A NUL, or the U+FFFD that a failed decode leaves behind, refuses the line. The logged copy
    // has each NUL replaced by '?'.
    if (ALine.contains(QChar(0)) || ALine.contains(QChar(QChar::ReplacementCharacter)))
        return Refused(QStringLiteral("Unreadable line"), QString(ALine).replace(QChar(0), QLatin1Char('?')));
    const QString trimmed = TrimBlanksAndControls(ALine);
    const bool browser = AContext.Origin == THandOverOrigin::hoBrowser;
    // Every case below returns, so the first prefix the trimmed line starts with decides the
    // command and the later entries are never tried.
    for (const TPrefix& prefix : Prefixes) {
        const QLatin1String text(prefix.Text);
        if (!trimmed.startsWith(text))
            continue;
        // Paths and links are never trimmed at their end: the rest is taken as it was given.
        const QString rest = ALine.mid(ALine.indexOf(text) + text.size());
        switch (prefix.Kind) {
        case TPrefixKind::pkKey: {
            if (!AContext.SignInPending)
                return Refused(QStringLiteral("No sign-in is pending for"), trimmed);
            const QString key = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('=')) + 1);
            if (!IsValidKey(key))
                return Refused(QStringLiteral("Invalid key"), trimmed);
            return Make(TCommandKind::ckSignIn, key);
        }
        // The area command takes no value; any text after its prefix is ignored.
        case TPrefixKind::pkArea:
            return Make(TCommandKind::ckArea);
        case TPrefixKind::pkOpen: {
            // A browser link's path is percent-decoded as UTF-8, so "%2Ftmp%2Fa.png" becomes
            // "/tmp/a.png". A command-line path is taken as written, so a literal "%20" stays in
            // the name.
            const QString path = browser ? QUrl::fromPercentEncoding(rest.toUtf8()) : rest;
            // The path is checked after decoding, because "%0A" or "%00" in a link only becomes a
            // line break or NUL here.
            if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')) ||
                path.contains(QChar(0)))
                return Refused(QStringLiteral("Line break in path"), trimmed);
            // Only a regular picture file: a FIFO or a device would block the UI thread when read.
            if (!QFileInfo(path).isAbsolute())
                return Refused(QStringLiteral("Not an absolute path"), trimmed);
            // The kind comes through the context's PathKind, so tests can fake it. Only a regular
            // file whose suffix names a readable picture format passes.
            if (AContext.PathKind(path) != TPathKind::pkFile || !IsPictureName(path))
                return Refused(QStringLiteral("Not a picture file"), trimmed);
            return Make(TCommandKind::ckOpen, path);
        }
        case TPrefixKind::pkDownload: {
            QString url = rest;
            if (browser && (url.startsWith(QLatin1String("http%3A"), Qt::CaseInsensitive) ||
                            url.startsWith(QLatin1String("https%3A"), Qt::CaseInsensitive)))
                url = QUrl::fromPercentEncoding(url.toUtf8());
            // Checked after any decoding, so both spellings must end up as an http or https link
            // with a host.
            if (!IsWebLink(url))
                return Refused(QStringLiteral("Not an http or https link"), trimmed);
            return Make(TCommandKind::ckDownload, url);
        }
        case TPrefixKind::pkClipboard: {
            // From a browser, the clipboard command asks first only while instant upload is on.
            // The instant command below asks on every browser call.
            TCommand command = Make(TCommandKind::ckClipboard);
            command.AskFirst = browser && AContext.InstantUpload;
            return command;
        }
        case TPrefixKind::pkInstant: {
            TCommand command = Make(TCommandKind::ckInstant);
            command.AskFirst = browser;
            return command;
        }
        // Like area, video takes no value; the origin decides its variant in RunLine.
        case TPrefixKind::pkVideo:
            return Make(TCommandKind::ckVideo);
        case TPrefixKind::pkYandex:
            // A token line counts only while a cloud-disk connect is pending, and it is parsed
            // from the trimmed line.
            if (!AContext.DiskConnectPending)
                return Refused(QStringLiteral("No cloud-disk connect is pending for"), trimmed);
            return ParseToken(trimmed, AContext);
        // Matched only so this spelling ends here as a refusal instead of falling through to the
        // path check below.
        case TPrefixKind::pkGooDrive:
            // Such a token belongs to no disk the program signs in to; it never replaces the Yandex one.
            return Refused(QStringLiteral("Refused command"), trimmed);
        }
    }
    // A path: a web page never names one, and only a whole, absolute, existing name is taken.
    if (!browser && !ALine.isEmpty() && QFileInfo(ALine).isAbsolute() && !ALine.contains(QLatin1Char('\r')) &&
        !ALine.contains(QLatin1Char('\n'))) {
        // The path branch uses the raw line, not the trimmed one. An existing file or folder is
        // collected; anything else falls through to "Unknown command".
        const TPathKind kind = AContext.PathKind(ALine);
        if (kind == TPathKind::pkFile || kind == TPathKind::pkFolder)
            return Make(TCommandKind::ckCollect, ALine);
    }
    // Every line that reaches here, including an empty one, is refused and logged.
    return Refused(QStringLiteral("Unknown command"), ALine);
}

// Pending means armed, not armed in the future (which happens after the clock is set back), and no
// more than 600 seconds elapsed. Armed at T, it holds through T+600 s but not at T+601 s.
bool TPendingSignIn::IsPending(const QDateTime& ANow) const {
    return FSince.isValid() && FSince <= ANow && FSince.secsTo(ANow) <= LifetimeSecs;
}

// Counts down to FSince plus 600 s: a window armed 590 s ago gives 10000.
qint64 TPendingSignIn::MsLeft(const QDateTime& ANow) const {
    return IsPending(ANow) ? ANow.msecsTo(FSince.addSecs(LifetimeSecs)) : 0;
}

// RunLine reads both pending windows on every line without a check, so construction refuses a
// setup that lacks either.
TCommandChannel::TCommandChannel(TSetup ASetup)
    : FSetup(std::move(ASetup)) {
    if (!FSetup.PendingSignIn || !FSetup.PendingDiskConnect)
        throw EAssertionFailed(QStringLiteral("The command channel needs both pending windows"));
}

void TCommandChannel::Run(const THandOver& AHandOver) {
    ZRLog(QStringLiteral("TPXHDropBoxForm.WMSendToProcess"));
    // A hand-over with too many lines is dropped whole, and none of its lines run.
    if (AHandOver.Arguments.size() > CommandMaxLines) {
        ZRLogFormat("TPXHDropBoxForm.WMSendToProcess: %d lines refused, at most %d are taken",
                    {AHandOver.Arguments.size(), CommandMaxLines});
        return;
    }
    QStringList collected;
    // Each line gets its own try block. An exception is logged with the line's masked first 200
    // characters, and the remaining lines still run; earlier lines keep their effects.
    for (const QString& line : AHandOver.Arguments) {
        try {
            RunLine(line, AHandOver.Origin, collected);
        } catch (...) {
            ZRLogException(std::current_exception(),
                           " TPXHDropBoxForm.WMSendToProcess " + MaskSecrets(line.left(200)) + ' ');
        }
    }
    // All collected paths go to the engine in one PublishFiles call after the last line, in the
    // order given. Without an engine they are dropped.
    if (!collected.isEmpty() && FSetup.Engine) {
        ZRLogFormat("TPXHDropBoxForm.WMSendToProcess: PublishFiles with %d path(s)", {collected.size()});
        FSetup.Engine->PublishFiles(JoinFilePaths(collected));
    }
}

void TCommandChannel::RunLine(const QString& ALine, THandOverOrigin AOrigin, QStringList& ACollected) {
    // A fresh context for each line: a key line that clears the sign-in window makes a later key
    // line in the same hand-over be refused.
    TCommandContext context;
    context.Origin = AOrigin;
    // Now is read once per line and used for both windows and for the token's expiry.
    context.Now = FSetup.Now();
    context.SignInPending = FSetup.PendingSignIn->IsPending(context.Now);
    context.DiskConnectPending = FSetup.PendingDiskConnect->IsPending(context.Now);
    // Without a config, instant upload counts as off.
    context.InstantUpload = FSetup.Config && FSetup.Config->GetInstantUpload();
    context.PathKind = FSetup.PathKind;
    const TCommand command = ParseCommand(ALine, context);
    if (command.Kind == TCommandKind::ckRefused) {
        ZRLog(command.Log);
        return;
    }
    // A command that must ask first counts as declined when no AskUpload callback is set, and
    // nothing is uploaded.
    if (command.AskFirst && !(FSetup.AskUpload && FSetup.AskUpload())) {
        ZRLog(QStringLiteral("TPXHDropBoxForm.WMSendToProcess: upload declined \"%1\"")
                  .arg(MaskSecrets(ALine.left(200))));
        return;
    }
    // Indexed by the TCommandKind value, so these ten names follow the enum's order.
    static const char* const names[] = {"refused",   "sign-in", "area",  "open",  "download",
                                        "clipboard", "instant", "video", "token", "path"};
    ZRLog(QStringLiteral("TPXHDropBoxForm.WMSendToProcess: run ") + QLatin1String(names[int(command.Kind)]));
    IPixhoard* engine = FSetup.Engine;
    switch (command.Kind) {
    case TCommandKind::ckRefused:
        break;
    case TCommandKind::ckSignIn:
        // One answer per sign-in: a second key line needs a new sign-in.
        FSetup.PendingSignIn->Clear();
        // The key is handed on only when a SignIn callback is set; the window is cleared either
        // way.
        if (FSetup.SignIn)
            FSetup.SignIn(command.Value);
        break;
    case TCommandKind::ckArea:
        // A browser origin picks the web-page variant of the screen capture; video below does the
        // same.
        if (AOrigin == THandOverOrigin::hoBrowser)
            engine->PublishScreenForWebPage();
        else
            engine->PublishScreen();
        break;
    case TCommandKind::ckOpen:
        engine->PublishImageFile(command.Value);
        break;
    case TCommandKind::ckDownload:
        engine->PublishImageFromWeb(command.Value);
        break;
    case TCommandKind::ckClipboard:
        engine->PublishClipboard();
        break;
    case TCommandKind::ckInstant:
        engine->PublishClipboardImmediately();
        break;
    case TCommandKind::ckVideo:
        if (AOrigin == THandOverOrigin::hoBrowser)
            engine->PublishVideoForWebPage();
        else
            engine->PublishVideo();
        break;
    case TCommandKind::ckYandexToken:
        // The window is cleared before the token is stored, so a second token line in the same
        // window is refused.
        FSetup.PendingDiskConnect->Clear();
        FSetup.Config->SetUploadYandexToken(command.Value);
        FSetup.Config->SetUploadYandexTokenExpire(command.Expire);
        if (FSetup.TokenStored)
            FSetup.TokenStored();
        break;
    case TCommandKind::ckCollect:
        // Only collected here; Run publishes all collected paths together.
        ACollected.append(command.Value);
        break;
    }
}

} // namespace pxh
