// The command channel: every line handed to the running instance (command-line paths, "Send to",
// open-with, pxh://app links) becomes one action, or one refusal for the log.
#pragma once

#include "engine/pixhoard.h"
#include "ops/handover_queue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace pxh {

enum class TPathKind { pkMissing, pkFile, pkFolder, pkOther };

// One stat per call; the seam lets tests fake the file system and lets the check move off the UI thread.
using TPathKindCheck = std::function<TPathKind(const QString&)>;
TPathKind PathKindOnDisk(const QString& APath);

enum class TCommandKind {
    ckRefused, // Log holds the line for the log
    ckSignIn,  // Value: the social-login key
    ckArea,
    ckOpen,     // Value: a picture file
    ckDownload, // Value: an http or https address
    ckClipboard,
    ckInstant,
    ckVideo,
    ckYandexToken, // Value: the token, Expire: when it runs out
    ckCollect      // Value: a path for the one PublishFiles after the last line
};

struct TCommand {
    TCommandKind Kind = TCommandKind::ckRefused;
    QString Value;
    QDateTime Expire;
    // The user is asked before anything is uploaded.
    bool AskFirst = false;
    QString Log;
};

struct TCommandContext {
    THandOverOrigin Origin = THandOverOrigin::hoCommandLine;
    // A sign-in the user started is waiting for its key.
    bool SignInPending = false;
    // A cloud-disk connect the user started is waiting for its token.
    bool DiskConnectPending = false;
    bool InstantUpload = false;
    QDateTime Now;
    TPathKindCheck PathKind;
};

// Longest line and most lines one hand-over may carry; beyond them it is refused as a whole.
inline constexpr qsizetype CommandLineMaxLength = 8192;
inline constexpr qsizetype CommandMaxLines = HandOverMaxLines;
// Longest cloud-disk token and longest token lifetime taken (ten years).
inline constexpr qsizetype TokenMaxLength = 1024;
inline constexpr qint64 TokenMaxLifetime = 10LL * 366 * 24 * 3600;

// Pure: the table of commands, the origin's policy and the line checks. Never raises.
TCommand ParseCommand(const QString& ALine, const TCommandContext& AContext);

// A browser sign-in the user started: its answer line is taken for ten minutes after it. The forms own
// one for the service sign-in (key lines, armed by the menu) and one for the cloud-disk connect (token
// lines); each answer counts only while its own is pending, so a page cannot slip in the other kind.
class TPendingSignIn {
public:
    static constexpr qint64 LifetimeSecs = 600;
    void Arm(const QDateTime& ANow) { FSince = ANow; }
    void Clear() { FSince = QDateTime(); }
    bool IsPending(const QDateTime& ANow) const;
    // Milliseconds until the window lapses; 0 when nothing is pending.
    qint64 MsLeft(const QDateTime& ANow) const;

private:
    QDateTime FSince;
};

// Runs one hand-over on the UI thread: each line isolated (a failing line is logged masked and the next
// one runs), the collected paths published once at the end, joined by CR in the order given.
class TCommandChannel {
public:
    struct TSetup {
        IPixhoard* Engine = nullptr;
        IConfigPtr Config;
        // The windows key lines and token lines need; both required.
        TPendingSignIn* PendingSignIn = nullptr;
        TPendingSignIn* PendingDiskConnect = nullptr;
        TPathKindCheck PathKind = PathKindOnDisk;
        std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
        // The question before a browser link uploads; false uploads nothing.
        std::function<bool()> AskUpload;
        std::function<void(const QString& AKey)> SignIn;
        // After a new cloud-disk token is stored.
        std::function<void()> TokenStored;
    };

    // Raises EAssertionFailed without either pending window.
    explicit TCommandChannel(TSetup ASetup);
    void Run(const THandOver& AHandOver);

private:
    void RunLine(const QString& ALine, THandOverOrigin AOrigin, QStringList& ACollected);

    TSetup FSetup;
};

} // namespace pxh
