// The recording desktop, the recording notifications and the engine they are wired to.
#include "engine_fixture.h"

#include "base/localizer.h"
#include "core/ops/ui_bridge.h"
#include "model/pixhoard_config.h"

#include <QDir>
#include <QRandomGenerator>

namespace pxh::test {

// Test doubles for engine tests. A desktop hands out queued captures and counts requests, and a
// notification sink records each call with the thread it came on. A fixture builds a fresh engine
// for each test. SetUpTestSuite makes one temporary root and an English localizer for the whole
// suite. SetUp then empties the temp folder, configures, registers the notifications with the
// platform services and calls MakeEngine, whose sent operations are kept in FQueued rather than
// run. TearDown empties that queue before it drops the engine and clears the platform services.
TempRoot* EngineTest::GRoot = nullptr;

IPublishDesktop::TCapture TRecordingDesktop::CaptureArea() {
    // Counts the call and runs OnCapture before either outcome, so a test sees every attempt, even
    // one that raises or finds the queue empty.
    ++CaptureCount;
    if (OnCapture)
        OnCapture();
    if (CaptureRaises)
        throw EPixhoard(QStringLiteral("the capture form failed"));
    // With nothing queued the answer is a default-constructed TCapture.
    if (Captures.empty())
        return {};
    TCapture Next = Captures.front();
    Captures.pop_front();
    return Next;
}

bool TRecordingDesktop::StartWindowPick(std::function<void(std::uint32_t)> AOnPicked) {
    // Only one pick may wait: a second call while one is pending returns false and keeps the first
    // callback.
    if (PendingPick)
        return false;
    PendingPick = std::move(AOnPicked);
    return true;
}

// Ignores the window id; success depends only on whether WindowPicture is set, and the fixed title
// is written even when the result is false.
bool TRecordingDesktop::SnapShotWindow(std::uint32_t, QImage& APicture, QString& ATitle) {
    APicture = WindowPicture;
    ATitle = QStringLiteral("Picked window");
    return !APicture.isNull();
}

void TRecordingNotifications::Notify(const QString& AText, const QString& ALink, const QString& ATitle,
                                     const QString&) {
    // Each call records whether it came on the UI thread; FAllOnUi stays true only while every
    // call so far did. The fourth argument is dropped.
    std::lock_guard Lock(FLock);
    FNotices.push_back({false, AText, ALink, ATitle, IsUiThread()});
    FAllOnUi = FAllOnUi && IsUiThread();
}

void TRecordingNotifications::NotifyError(const QString& AText) {
    std::lock_guard Lock(FLock);
    FNotices.push_back({true, AText, {}, {}, IsUiThread()});
    FAllOnUi = FAllOnUi && IsUiThread();
}

void TRecordingNotifications::StartTrayAnimation() {
    std::lock_guard Lock(FLock);
    ++FTrayCalls;
    FAllOnUi = FAllOnUi && IsUiThread();
}

void TRecordingNotifications::StopTrayAnimation() {
    // Stopping counts as a tray call just like starting, so TrayCalls is the sum of both: one
    // start and one stop give 2.
    StartTrayAnimation();
}

std::vector<TRecordingNotifications::TNotice> TRecordingNotifications::Notices() const {
    // Returns a copy under the lock, so callers can iterate while other threads append.
    std::lock_guard Lock(FLock);
    return FNotices;
}

// Engine notices are those with an empty title; it filters the locked copy from Notices and so
// takes no lock itself.
std::vector<TRecordingNotifications::TNotice> TRecordingNotifications::EngineNotices() const {
    std::vector<TNotice> Result;
    for (const TNotice& Notice : Notices())
        if (Notice.Title.isEmpty())
            Result.push_back(Notice);
    return Result;
}

int TRecordingNotifications::TrayCalls() const {
    std::lock_guard Lock(FLock);
    return FTrayCalls;
}

bool TRecordingNotifications::AllOnUiThread() const {
    std::lock_guard Lock(FLock);
    return FAllOnUi;
}

void TRecordingNotifications::Clear() {
    std::lock_guard Lock(FLock);
    FNotices.clear();
    FTrayCalls = 0;
    // Back to the fresh state: an empty record counts as all on the UI thread.
    FAllOnUi = true;
}

void EngineTest::SetUpTestSuite() {
    // One root serves the whole suite; applyToThisProcess points this process's paths at it before
    // any engine reads them.
    GRoot = new TempRoot;
    GRoot->applyToThisProcess();
    auto Localizer = std::make_shared<TLocalizer>(QStringList{SourceDir() + "/resources/Lngs"});
    // 1033 is the Windows identifier for US English, so texts compare against the English
    // resources.
    Localizer->SetLocaleID(1033);
    SetGlobalLocalizer(Localizer);
}

void EngineTest::TearDownTestSuite() {
    SetGlobalLocalizer(nullptr);
    delete GRoot;
    GRoot = nullptr;
}

void EngineTest::SetUp() {
    // Recorded first, so every later IsUiThread check compares against the thread that runs the
    // test.
    RecordUiThread();
    FConfig = IConfigPtr(MakeInterfaced<TPixhoardConfig>().get());
    // Removed and recreated, so TempFiles starts empty in every test.
    QDir(TempFolder()).removeRecursively();
    QDir().mkpath(TempFolder());
    FConfig->SetPathTemp(TempFolder());
    FConfig->SetUploadFormat(1);
    FConfig->SetInstantUpload(false);
    FConfig->SetShowDropBox(true);
    FConfig->SetLastExpire(3);
    FConfig->SetLastFolder(QStringLiteral("shots"));
    // A fresh desktop and notification sink per test, so no counts or queued captures carry over.
    FDesktop = std::make_shared<TRecordingDesktop>();
    FNotifications = std::make_shared<TRecordingNotifications>();
    TPlatformServices::Register(FNotifications);
    MakeEngine();
}

void EngineTest::TearDown() {
    // The kept operations go before the engine they were sent from.
    FQueued.clear();
    FEngine = nullptr;
    TPlatformServices::Clear();
}

void EngineTest::MakeEngine(std::function<std::int64_t()> AClock, std::function<QDate()> AToday) {
    TPixhoardEngine::TSetup Setup;
    Setup.Config = FConfig;
    Setup.Desktop = FDesktop;
    // The one recording desktop serves as both Desktop and Forms.
    Setup.Forms = FDesktop;
    // Uploads and other operations both land in FQueued; the lock lets sends from other threads
    // append one at a time.
    auto Keep = [this](std::unique_ptr<TOperation> AOperation) {
        std::lock_guard Lock(FQueueLock);
        FQueued.push_back(std::move(AOperation));
    };
    Setup.SendUpload = Keep;
    Setup.SendOp = Keep;
    Setup.Clock = std::move(AClock);
    Setup.Today = std::move(AToday);
    FEngine = MakeInterfaced<TPixhoardEngine>(std::move(Setup));
}

QString EngineTest::TempFolder() const {
    // Ends with a slash, so callers can append file names directly.
    return GRoot->path() + "/tmp/";
}

QStringList EngineTest::TempFiles() const {
    return QDir(TempFolder()).entryList(QDir::Files, QDir::Name);
}

IPublishDesktop::TCapture Captured(const QImage& APicture, bool AAlt, bool ACtrl) {
    IPublishDesktop::TCapture Result;
    Result.Ok = true;
    Result.Picture = APicture;
    // The rect sits at 10,20 with the picture's size: a 30x40 picture gives QRect(10, 20, 30, 40).
    Result.Rect = QRect(QPoint(10, 20), APicture.size());
    Result.Alt = AAlt;
    Result.Ctrl = ACtrl;
    return Result;
}

QImage Noise(int AWidth, int AHeight, quint32 ASeed) {
    QImage Picture(AWidth, AHeight, QImage::Format_RGB32);
    // Seeded, so the same seed gives the same pixels in every run.
    QRandomGenerator Random(ASeed);
    for (int Y = 0; Y < AHeight; ++Y) {
        auto* Line = reinterpret_cast<quint32*>(Picture.scanLine(Y));
        for (int X = 0; X < AWidth; ++X)
            Line[X] = 0xFF000000u | (Random.generate() & 0xFFFFFFu);
    }
    return Picture;
}

} // namespace pxh::test
