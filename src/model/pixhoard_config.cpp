// The configuration: its persistence table, accessors, load and save, and the remembered folder's countdown.
#include "model/pixhoard_config.h"

#include "base/app_paths.h"
#include "base/localizer.h"
#include "base/logger.h"
#include "base/persist_object.h"
#include "base/text_ids.h"
#include "model/deployment.h"
#include "model/ini_file.h"
#include "model/locked_accessors.h"
#include "model/minute_text.h"
#include "model/password_scrambler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <condition_variable>
#include <thread>

namespace pxh {

namespace {

// One default per hot key, key 1 first. The table's HotKeyValues rows take their defaults from
// here, and a first start copies the whole array into FHotKeys.
constexpr std::int32_t CDefaultHotKeys[CHotKeyCount] = {2113, 3137, 3142, 2392, 0,
                                                        44,   2390, 2383, 2625, 2382};
constexpr std::int32_t CLocaleEnglish = 1033;
constexpr std::int32_t CLocaleRussian = 1049;
// The text shown and stored as the audio input's name when no named input can be used. It is read
// both by GetLastAudioInName and by SetLastAudioInName.
constexpr int CTextDefaultAudioIn = txtDefault;

// Used by the getters of the save folder and the temp folder. For example, "  D:/shots " becomes
// "D:/shots/", while a path already ending in '/' and an empty or blank path come back only
// trimmed.
QString WithTrailingSlash(const QString& APath) {
    const QString trimmed = APath.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith('/'))
        return trimmed;
    return trimmed + '/';
}

} // namespace

// The remembered folder's countdown thread; the configuration is reached only through this state,
// which the configuration's destructor disconnects.
// Two locks keep the order one way: the tick takes OwnerLock and then the configuration's lock, while
// the configuration (holding its own lock) only ever takes WaitLock.
struct TPixhoardConfig::TCountdown {
    // Guards Cancelled, so the waiting thread's predicate and Cancel never race on it.
    std::mutex WaitLock;
    std::condition_variable Wake;
    // Once true, the countdown thread returns at its next check and sends no more ticks.
    bool Cancelled = false;
    std::mutex OwnerLock;
    // The configuration the ticks are applied to. Disconnect sets it to null under OwnerLock, and
    // a tick then does nothing.
    TPixhoardConfig* Owner = nullptr;

    // Setting the flag under WaitLock before notifying means a thread about to wait still sees it
    // through the wait predicate.
    void Cancel() {
        std::lock_guard guard(WaitLock);
        Cancelled = true;
        Wake.notify_all();
    }
    // Cancel comes first so the thread stops. Taking OwnerLock afterwards waits for a tick already
    // running to finish before Owner is cleared.
    void Disconnect() {
        Cancel();
        std::lock_guard guard(OwnerLock);
        Owner = nullptr;
    }
};

// Built once, on first use, and shared by every instance.
const TPersistClass& TPixhoardConfig::StaticPersistClass() {
    static const TPersistClass persistClass = BuildPersistClass();
    return persistClass;
}

TPersistClass TPixhoardConfig::BuildPersistClass() {
    using C = TPixhoardConfig;
    using TBuilder = TPersistClassBuilder<C>;
    using TAttr = TPersistValueAttribute;
    // The conversions of the table's OWN rows.
    struct TOwn {
        // Stored as minute text through the public string accessors rather than as the QDateTime
        // field.
        static void LastCheckUpdateStr(TBuilder& ABuilder, TAttr AAttr) {
            ABuilder.Prop("LastCheckUpdateStr", &C::GetLastCheckUpdateStr, &C::SetLastCheckUpdateStr,
                          std::move(AAttr));
        }
        // Expands one table row into ten properties, HotKey1Value to HotKey10Value. The attribute
        // name "Value%1" becomes Value1 to Value10, and each default comes from CDefaultHotKeys.
        static void HotKeyValues(TBuilder& ABuilder, const TAttr& AAttr) {
            for (int i = 0; i < CHotKeyCount; ++i) {
                TAttr attr = AAttr;
                attr.Name = AAttr.Name.arg(i + 1);
                attr.DefValue = QString::number(CDefaultHotKeys[i]);
                ABuilder.Prop(
                    QStringLiteral("HotKey%1Value").arg(i + 1),
                    [i](const C& AConfig) { return AConfig.FHotKeys[i]; },
                    [i](C& AConfig, std::int32_t AValue) { AConfig.FHotKeys[i] = AValue; }, std::move(attr));
            }
        }
        // Only a getter is registered; no setter replaces FUploadServers.
        static void UploadServers(TBuilder& ABuilder, TAttr AAttr) {
            ABuilder.Prop(
                "UploadServers", [](const C& AConfig) { return AConfig.FUploadServers; }, nullptr,
                std::move(AAttr));
        }
        // The file holds the scrambled form, while FProxyPassword always holds the plain text.
        static void ProxyPasswordCrypted(TBuilder& ABuilder, TAttr AAttr) {
            ABuilder.Prop(
                "ProxyPasswordCrypted",
                [](const C& AConfig) { return ScramblePassword(AConfig.FProxyPassword); },
                [](C& AConfig, const QString& AValue) {
                    AConfig.FProxyPassword = UnscramblePassword(AValue);
                },
                std::move(AAttr));
        }
        // The account is written from a snapshot in its stored forms; the live fields stay plain.
        static void PXHUser(TBuilder& ABuilder, TAttr AAttr) {
            ABuilder.Prop(
                "PXHUser",
                [](const C& AConfig) {
                    // The hex form is written only while the account is active; otherwise an empty
                    // value is stored. The setter keeps the raw read value, and Load hex-decodes
                    // it afterwards.
                    return AConfig.FPXHUserActive ? HexEncodeText(AConfig.FPXHUser) : QString();
                },
                [](C& AConfig, const QString& AValue) { AConfig.FPXHUser = AValue; }, std::move(AAttr));
        }
        static void PXHPasswordCrypted(TBuilder& ABuilder, TAttr AAttr) {
            ABuilder.Prop(
                "PXHPasswordCrypted",
                [](const C& AConfig) {
                    // Hex-encoded first and then scrambled. Reading only unscrambles, and Load
                    // undoes the hex step for files newer than version 1.
                    return ScramblePassword(AConfig.FPXHUserActive ? HexEncodeText(AConfig.FPXHPassword)
                                                                   : QString());
                },
                [](C& AConfig, const QString& AValue) { AConfig.FPXHPassword = UnscramblePassword(AValue); },
                std::move(AAttr));
        }
        // Entries are joined with '~'. Reading drops empty parts, so an empty value gives an empty
        // list.
        static void LastToolStatesStr(TBuilder& ABuilder, TAttr AAttr) {
            ABuilder.Prop(
                "LastToolStatesStr", [](const C& AConfig) { return AConfig.FToolStates.join('~'); },
                [](C& AConfig, const QString& AValue) {
                    AConfig.FToolStates = AValue.split('~', Qt::SkipEmptyParts);
                },
                std::move(AAttr));
        }
    };
    // The expansion below registers SETTING and FIELD rows as plain field properties. STATE rows
    // are skipped, since they are stored through their OWN rows or not at all, and each OWN row
    // calls the TOwn function of the same name.
    TBuilder builder("PixhoardConfig", CConfigVersion);
#define PXH_STORE_FIELD(Type, Name, ...) builder.Prop(#Name, &C::F##Name, TAttr{__VA_ARGS__});
#define PXH_STORE_OWN(Name, ...) TOwn::Name(builder, TAttr{__VA_ARGS__});
    PXH_CONFIG_SETTINGS(PXH_STORE_FIELD, PXH_CONFIG_SKIP, PXH_STORE_FIELD, PXH_STORE_OWN)
#undef PXH_STORE_OWN
#undef PXH_STORE_FIELD
    return builder;
}

// No settings are read here; every field keeps its in-class initial value until Load.
TPixhoardConfig::TPixhoardConfig(TMainThreadDispatcher ADispatcher)
    : FFileName(PathAppData() + QStringLiteral("Pixhoard.cfg"))
    , FUploadServers(MakeInterfaced<TUploadServerList>())
    , FDispatcher(std::move(ADispatcher)) {
    EnsurePrivateFolder(PathAppData());
}

TPixhoardConfig::~TPixhoardConfig() {
    if (FCountdown)
        FCountdown->Disconnect();
}

// The store of the machine is asked first, and that of the user only when it gives nothing. The
// lookups run without the configuration's lock, which is taken only to store the result.
void TPixhoardConfig::ReadPartnerCode() {
    QString code;
    try {
        const QString key = QStringLiteral("Software\\Pixhoard");
        const QString name = QStringLiteral("PartnerCode");
        code = ReadIniValue(MachineKeyStoreFile(), key, name).value_or(QString());
        if (code.isEmpty())
            code = ReadIniValue(UserKeyStoreFile(), key, name).value_or(QString());
    } catch (...) {
        // On an exception, whatever was read so far is kept, often an empty code.
        ZRLogException(std::current_exception(),
                       QStringLiteral(" TPixhoardConfig.Load: Error reading partner code from registry "));
    }
    TLockGuard guard(*this);
    FPartnerCode = code;
}

namespace {

// The check of SetLanguage: only a locale whose language file the localizer has can be shown.
bool HasLanguageFile(std::int32_t ALocaleID) {
    // Every step may be missing, and any missing step counts as no language file.
    const std::shared_ptr<ILocalizer> localizer = GlobalLocalizer();
    return localizer && localizer->Languages() && localizer->Languages()->HasLanguage(ALocaleID);
}

} // namespace

// Called with the lock held. A system locale whose name starts with "ru" gives Russian; any other
// gives English.
void TPixhoardConfig::ChooseFirstStartLanguage() {
    FLanguage = QLocale().name().startsWith(QLatin1String("ru"), Qt::CaseInsensitive) ? CLocaleRussian
                                                                                      : CLocaleEnglish;
}

void TPixhoardConfig::Load() {
    // Runs before the lock is taken because it locks on its own.
    ReadPartnerCode();
    bool firstStart = false;
    {
        TLockGuard guard(*this);
        // Defaults first, so that a file that cannot be read leaves defaults rather than zeros.
        FUploadServers->Clear();
        TPersistObject::SetDefault(*this);
        if (!QFileInfo::exists(FFileName)) {
            firstStart = true;
            // With no file, the language follows the system and the hot keys get their defaults.
            ChooseFirstStartLanguage();
            std::copy(std::begin(CDefaultHotKeys), std::end(CDefaultHotKeys), std::begin(FHotKeys));
        } else {
            QFile file(FFileName);
            try {
                if (!file.open(QIODevice::ReadOnly))
                    throw EPersistError(file.errorString());
                // Reading fills the fields and sets FReadVersion from the file's version
                // attribute.
                TPersistObject::FromXMLBytes(*this, file.readAll());
                // Files above version 1 hold the account hex-encoded, and only while it was
                // active. PXHUser and PXHPasswordCrypted have already undone the other stored
                // forms.
                if (FReadVersion > 1 && FPXHUserActive) {
                    FPXHUser = HexDecodeText(FPXHUser);
                    FPXHPassword = HexDecodeText(FPXHPassword);
                }
                // Upgrades for older files, keyed on the version read. A version-2 file gets the
                // default of hot key 6, and any file below version 6 gets the defaults of hot keys
                // 5 and 10.
                if (FReadVersion == 2)
                    FHotKeys[5] = 44;
                if (FReadVersion < 6) {
                    FHotKeys[4] = 0;
                    FHotKeys[9] = 2382;
                }
            } catch (...) {
                ZRLogException(std::current_exception(),
                               QStringLiteral(" TPixhoardConfig.Load ") + FFileName);
                // Closed before the rename so the damaged file can be moved.
                file.close();
                const QString bad = FFileName + QStringLiteral(".bad");
                // Any earlier ".bad" copy is removed so that the rename can succeed.
                QFile::remove(bad);
                if (!QFile::rename(FFileName, bad))
                    ZRLog(QStringLiteral("TPixhoardConfig.Load: can't keep the damaged file as ") + bad);
                // A partial read may already have set some fields, so the defaults are applied a
                // second time.
                FUploadServers->Clear();
                TPersistObject::SetDefault(*this);
                ChooseFirstStartLanguage();
            }
        }
        // Without its language file a locale would be stored and reported while English is shown.
        if (!HasLanguageFile(FLanguage))
            FLanguage = CLocaleEnglish;
        // As the setter does: a remembered folder read back expires like one chosen now.
        StartCountdownLocked(FLastFolderTimeLeft);
    }
    // Saved after the lock is released, because Save takes it itself. A damaged file does not
    // count as a first start, so nothing is written then.
    if (firstStart)
        Save();
}

bool TPixhoardConfig::Save() {
    QByteArray data;
    {
        TLockGuard guard(*this);
        // Stamps the current version, so the next Load applies none of the upgrades.
        FReadVersion = CConfigVersion;
        try {
            // The snapshot is serialized under the lock, so the bytes come from one consistent
            // state.
            data = TPersistObject::ToXMLBytes(*this);
        } catch (...) {
            ZRLogException(std::current_exception(), QStringLiteral(" TPixhoardConfig.Save"));
            return false;
        }
        // An inactive account was already written as empty, and its in-memory name and password
        // are now dropped too.
        if (!FPXHUserActive) {
            FPXHUser.clear();
            FPXHPassword.clear();
        }
    }
    // The disk work runs outside the lock. QSaveFile writes to a temporary file and replaces the
    // target only on commit, so any failing step leaves the previous file in place.
    EnsurePrivateFolder(QFileInfo(FFileName).absolutePath());
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit()) {
        ZRLog(QStringLiteral("TPixhoardConfig.Save: can't write \"%1\": %2")
                  .arg(FFileName, file.errorString()));
        return false;
    }
    return true;
}

QString TPixhoardConfig::GetPathAppData() const {
    // Creates the folder on every call, so callers may write into it at once.
    const QString path = PathAppData();
    EnsurePrivateFolder(path);
    return path;
}

QString TPixhoardConfig::GetPathTemp() const {
    QString path;
    {
        TLockGuard guard(*this);
        path = WithTrailingSlash(FPathTemp);
    }
    // An empty temp setting falls back to "Temp/" under the data folder. The folder is created on
    // each call.
    if (path.isEmpty())
        path = GetPathAppData() + QStringLiteral("Temp/");
    QDir().mkpath(path);
    return path;
}

void TPixhoardConfig::SetPathTemp(const QString& AValue) {
    TLockGuard guard(*this);
    FPathTemp = AValue;
}

void TPixhoardConfig::SetLanguage(std::int32_t AValue) {
    // An unknown locale is ignored silently, and the stored language stays as it was.
    const std::shared_ptr<ILocalizer> localizer = GlobalLocalizer();
    if (!localizer || !localizer->Languages() || !localizer->Languages()->HasLanguage(AValue))
        return;
    {
        TLockGuard guard(*this);
        FLanguage = AValue;
    }
    // The localizer is switched after the lock is released.
    localizer->SetLocaleID(AValue);
}

std::int32_t TPixhoardConfig::GetLanguage() const {
    TLockGuard guard(*this);
    return FLanguage;
}

// Gives every SETTING and STATE row a getter and a setter that copy the value under the lock.
#define PXH_DEFINE_PLAIN(Type, Name, ...)                                                                    \
    PXH_LOCKED_GETTER(TPixhoardConfig, Type, Name)                                                           \
    PXH_LOCKED_SETTER(TPixhoardConfig, const Type&, Name)
PXH_CONFIG_PLAIN_SETTINGS(PXH_DEFINE_PLAIN)
#undef PXH_DEFINE_PLAIN

QString TPixhoardConfig::GetSaveFolder() const {
    // The stored value stays as set; only the returned copy is trimmed and gets a trailing '/'.
    TLockGuard guard(*this);
    return WithTrailingSlash(FSaveFolder);
}

void TPixhoardConfig::SetSaveFolder(const QString& AValue) {
    TLockGuard guard(*this);
    FSaveFolder = AValue;
}

bool TPixhoardConfig::GetPerMonitor() const {
    TLockGuard guard(*this);
    return FPerMonitor;
}

// The drop box position getters and setters clamp against this rectangle.
void TPixhoardConfig::SetDesktopInfo(const QRect& AVirtualDesktop, bool APerMonitor) {
    TLockGuard guard(*this);
    FVirtualDesktop = AVirtualDesktop;
    FPerMonitor = APerMonitor;
}

// Called with the lock held. An empty rectangle leaves the value unchanged. Otherwise QRect's
// right() is the last pixel, so a 1920-wide desktop at x 0 clamps to 0 through 1919; ClampY does
// the same with top and bottom.
std::int32_t TPixhoardConfig::ClampX(std::int32_t AValue) const {
    if (FVirtualDesktop.isEmpty())
        return AValue;
    return std::clamp(AValue, FVirtualDesktop.left(), FVirtualDesktop.right());
}

std::int32_t TPixhoardConfig::ClampY(std::int32_t AValue) const {
    if (FVirtualDesktop.isEmpty())
        return AValue;
    return std::clamp(AValue, FVirtualDesktop.top(), FVirtualDesktop.bottom());
}

std::int32_t TPixhoardConfig::GetPosXDropBox() const {
    TLockGuard guard(*this);
    return ClampX(FPosXDropBox);
}

void TPixhoardConfig::SetPosXDropBox(std::int32_t AValue) {
    TLockGuard guard(*this);
    FPosXDropBox = ClampX(AValue);
}

std::int32_t TPixhoardConfig::GetPosYDropBox() const {
    TLockGuard guard(*this);
    return ClampY(FPosYDropBox);
}

void TPixhoardConfig::SetPosYDropBox(std::int32_t AValue) {
    TLockGuard guard(*this);
    FPosYDropBox = ClampY(AValue);
}

// The key number is 1-based, and key N is kept in FHotKeys[N-1].
std::int32_t TPixhoardConfig::GetHotKeyValue(int AKey) const {
    if (AKey < 1 || AKey > CHotKeyCount)
        return -1;
    TLockGuard guard(*this);
    return FHotKeys[AKey - 1];
}

void TPixhoardConfig::SetHotKeyValue(int AKey, std::int32_t AValue) {
    if (AKey < 1 || AKey > CHotKeyCount)
        return;
    TLockGuard guard(*this);
    FHotKeys[AKey - 1] = AValue;
}

IUploadServerListPtr TPixhoardConfig::GetUploadServers() const {
    // No lock is taken: FUploadServers is set in the constructor and not reassigned here.
    return IUploadServerListPtr(FUploadServers.get());
}

bool TPixhoardConfig::GetPXHUserActive() const {
    TLockGuard guard(*this);
    return FPXHUserActive;
}

void TPixhoardConfig::SetPXHUserActive(bool AValue) {
    {
        TLockGuard guard(*this);
        FPXHUserActive = AValue;
    }
    // Turning the account off gives the service destination the built-in guest user name and
    // password. This runs outside the lock.
    if (!AValue) {
        const IUploadServerPtr service = FUploadServers->PixhoardHTTPServer();
        service->SetUserName(QStringLiteral("guest"));
        service->SetPassword(QStringLiteral("plumb"));
    }
}

void TPixhoardConfig::SetLastServer(const IUploadServerPtr& AServer) {
    std::int32_t index = 0;
    // The cloud disk is tested first and gets 1. Other built-in servers, a null server and an
    // unchecked user destination all give 0.
    if (AServer.get() == FUploadServers->YaDiskRESTServer().get()) {
        index = 1;
    } else if (AServer && !FUploadServers->IsBuiltIn(AServer.get())) {
        std::int32_t checked = 0;
        for (const TIntrusivePtr<TUploadServer>& item : FUploadServers->Items()) {
            if (!item->GetChecked())
                continue;
            ++checked;
            if (item.get() == AServer.get()) {
                // The position among checked destinations, plus one. The second checked
                // destination gets 3, which GetLastServer maps back to the (3-1) = 2nd checked
                // destination.
                index = checked + 1;
                break;
            }
        }
    }
    TLockGuard guard(*this);
    FLastServerIndex = index;
}

IUploadServerPtr TPixhoardConfig::GetLastServer() const {
    // Destinations unchecked or removed since the index was stored shift the mapping. An index
    // past the checked ones falls through to the service.
    const std::int32_t index = GetLastServerIndex();
    if (index == 1)
        return FUploadServers->YaDiskRESTServer();
    if (index >= 2) {
        std::int32_t checked = 0;
        for (const TIntrusivePtr<TUploadServer>& item : FUploadServers->Items())
            if (item->GetChecked() && ++checked == index - 1)
                return IUploadServerPtr(item.get());
    }
    return FUploadServers->PixhoardHTTPServer();
}

std::int32_t TPixhoardConfig::GetLastFolderTimeLeft() const {
    TLockGuard guard(*this);
    return FLastFolderTimeLeft;
}

void TPixhoardConfig::SetLastFolderTimeLeft(std::int32_t AValue) {
    TLockGuard guard(*this);
    FLastFolderTimeLeft = AValue;
    StartCountdownLocked(AValue);
}

void TPixhoardConfig::SetCountdownInterval(std::uint32_t AMilliseconds) {
    TLockGuard guard(*this);
    // Zero is raised to 1 ms. The new step is used by the next countdown started.
    FCountdownInterval = std::max<std::uint32_t>(1, AMilliseconds);
}

void TPixhoardConfig::StartCountdownLocked(std::int32_t AMinutes) {
    // The old thread is only told to stop. Its queued ticks are dropped because the generation
    // changes below, even when no new countdown starts.
    if (FCountdown)
        FCountdown->Cancel();
    FCountdown.reset();
    const std::uint64_t generation = ++FCountdownGeneration;
    // Zero or negative minutes leave no countdown running and the remembered folder as it is.
    if (AMinutes <= 0)
        return;
    auto state = std::make_shared<TCountdown>();
    state->Owner = this;
    FCountdown = state;
    const std::uint32_t interval = FCountdownInterval;
    // The budget is in milliseconds. For example, 10 minutes at 60000 ms gives 600000.
    const std::int64_t budget = static_cast<std::int64_t>(AMinutes) * interval;
    TMainThreadDispatcher dispatcher = FDispatcher;
    // Detached; the shared state outlives the configuration, and the destructor stops use of it
    // through Disconnect.
    std::thread([state, generation, interval, budget, dispatcher] {
        std::int64_t remaining = budget;
        while (remaining > 0) {
            {
                std::unique_lock guard(state->WaitLock);
                // True means Cancel was called, so the thread returns without a tick. A timeout
                // instead counts one step off.
                if (state->Wake.wait_for(guard, std::chrono::milliseconds(interval),
                                         [&state] { return state->Cancelled; }))
                    return;
            }
            remaining = std::max<std::int64_t>(0, remaining - interval);
            // No tick is sent once the application is shutting down.
            if (QCoreApplication::closingDown())
                return;
            // Takes OwnerLock and then the configuration's lock, the order that the TCountdown
            // comment requires.
            auto tick = [state, generation, remaining] {
                std::lock_guard guard(state->OwnerLock);
                if (state->Owner)
                    state->Owner->ApplyCountdownTick(generation, remaining);
            };
            // With a dispatcher the tick runs on the UI thread; without one it runs here, on the
            // countdown thread.
            if (dispatcher)
                dispatcher(tick);
            else
                tick();
        }
    }).detach();
}

void TPixhoardConfig::ApplyCountdownTick(std::uint64_t AGeneration, std::int64_t ARemaining) {
    TLockGuard guard(*this);
    // A tick queued by a countdown that has since been replaced is dropped.
    if (AGeneration != FCountdownGeneration)
        return;
    // The minutes left, rounded down by the current interval. With 60000 ms, 540000 left reads as
    // 9, and the last tick, at 0, also forgets the folder.
    FLastFolderTimeLeft = static_cast<std::int32_t>(ARemaining / FCountdownInterval);
    if (ARemaining <= 0)
        FLastFolder.clear();
}

std::int32_t TPixhoardConfig::GetLastSize() const {
    TLockGuard guard(*this);
    // The stored value may lie outside 0 to 3, and only what is returned is clamped.
    return std::clamp(FLastSize, 0, 3);
}

void TPixhoardConfig::SetLastSize(std::int32_t AValue) {
    TLockGuard guard(*this);
    FLastSize = AValue;
}

int TPixhoardConfig::GetLastExpireDays() const {
    // Each expiry choice maps to days; 0 and any unknown choice give 0.
    switch (GetLastExpire()) {
    case 1:
        return 1;
    case 2:
        return 7;
    case 3:
        return 30;
    case 4:
        return 90;
    default:
        return 0;
    }
}

// Entries look like "tool=width|color". For example, "5=2|255" gives width 2 and color 255, and a
// width or color that does not parse keeps the clamped LastSize or the LastColor.
void TPixhoardConfig::GetToolState(std::int32_t ATool, std::int32_t& AWidth, std::int32_t& AColor) const {
    TLockGuard guard(*this);
    AWidth = std::clamp(FLastSize, 0, 3);
    AColor = FLastColor;
    // The '=' in the prefix keeps tool 1 from matching an entry of tool 11.
    const QString prefix = QString::number(ATool) + '=';
    for (const QString& entry : FToolStates) {
        if (!entry.startsWith(prefix))
            continue;
        const QString value = entry.mid(prefix.size());
        bool ok = false;
        // Only the first character is the width; the color starts after the '|' at index 2.
        const int width = value.left(1).toInt(&ok);
        if (ok)
            AWidth = width;
        const int color = value.mid(2).toInt(&ok);
        if (ok)
            AColor = color;
        return;
    }
}

void TPixhoardConfig::SetToolState(std::int32_t ATool, std::int32_t AWidth, std::int32_t AColor) {
    TLockGuard guard(*this);
    const QString prefix = QString::number(ATool) + '=';
    const QString entry = prefix + QStringLiteral("%1|%2").arg(AWidth).arg(AColor);
    // The first entry for the tool is replaced; a new tool's entry is appended.
    for (QString& existing : FToolStates) {
        if (existing.startsWith(prefix)) {
            existing = entry;
            return;
        }
    }
    FToolStates.append(entry);
}

QString TPixhoardConfig::GetLastToolStatesStr() const {
    TLockGuard guard(*this);
    return FToolStates.join('~');
}

void TPixhoardConfig::SetLastToolStatesStr(const QString& AValue) {
    TLockGuard guard(*this);
    FToolStates = AValue.split('~', Qt::SkipEmptyParts);
}

QString TPixhoardConfig::GetLastCheckUpdateStr() const {
    TLockGuard guard(*this);
    return DateTimeToMinuteText(FLastCheckUpdate);
}

void TPixhoardConfig::SetLastCheckUpdateStr(const QString& AValue) {
    // Parsed before the lock is taken, so the conversion runs unlocked.
    const QDateTime value = MinuteTextToDateTime(AValue);
    TLockGuard guard(*this);
    FLastCheckUpdate = value;
}

QString TPixhoardConfig::GetLastAudioInName(const TAudioInputs& AInputs) const {
    QString stored;
    {
        TLockGuard guard(*this);
        // Copied under the lock and then checked against AInputs without it.
        stored = FLastAudioInName;
    }
    // A stored name that the system no longer offers falls back to the default input, then to the
    // default text.
    if (!stored.isEmpty() && AInputs.Names.contains(stored))
        return stored;
    if (!AInputs.DefaultName.isEmpty())
        return AInputs.DefaultName;
    return LocalizedText(CTextDefaultAudioIn);
}

void TPixhoardConfig::SetLastAudioInName(const QString& AValue) {
    // An empty name is stored as the localized default text.
    const QString value = AValue.isEmpty() ? LocalizedText(CTextDefaultAudioIn) : AValue;
    TLockGuard guard(*this);
    FLastAudioInName = value;
}

QString TPixhoardConfig::PageWithPartnerCode(const QString& AStored, const QString& AFixedPage) const {
    // An empty stored page becomes the deployment's URL for the fixed page.
    QString page = AStored.isEmpty() ? TDeployment::Current().ServiceURL(AFixedPage) : AStored;
    const QString code = GetPartnerCode();
    if (code.isEmpty())
        return page;
    // The separator depends on the query already present. For example, "page.html" gives
    // "page.html?code=..." and "page.html?a=1" gives "page.html?a=1&code=...".
    page += page.contains('?') ? '&' : '?';
    return page + GetPartnerCodeParam();
}

QString TPixhoardConfig::GetURLMyFiles() const {
    TLockGuard guard(*this);
    return PageWithPartnerCode(FURLMyFiles, QStringLiteral("members.html"));
}

void TPixhoardConfig::SetURLMyFiles(const QString& AValue) {
    TLockGuard guard(*this);
    FURLMyFiles = AValue;
}

QString TPixhoardConfig::GetURLAccount() const {
    TLockGuard guard(*this);
    return PageWithPartnerCode(FURLAccount, QStringLiteral("account.html"));
}

void TPixhoardConfig::SetURLAccount(const QString& AValue) {
    TLockGuard guard(*this);
    FURLAccount = AValue;
}

QString TPixhoardConfig::GetPartnerCode() const {
    TLockGuard guard(*this);
    return FPartnerCode;
}

QString TPixhoardConfig::GetPartnerCodeParam() const {
    const QString code = GetPartnerCode();
    if (code.isEmpty())
        return QString();
    // The code is percent-encoded, so spaces and '&' cannot break the query.
    return QStringLiteral("code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

std::int32_t TPixhoardConfig::GetReadVersion() const {
    TLockGuard guard(*this);
    return FReadVersion;
}

} // namespace pxh
