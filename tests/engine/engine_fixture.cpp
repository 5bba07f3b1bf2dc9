// The recording desktop, the recording notifications and the engine they are wired to.
#include "engine_fixture.h"

#include "base/localizer.h"
#include "model/pixhoard_config.h"
#include "ops/ui_bridge.h"

#include <QDir>
#include <QRandomGenerator>

namespace pxh::test {

// The suite's temporary root is shared by every test in the suite. It is created in SetUpTestSuite
// and deleted in TearDownTestSuite.
TempRoot* EngineTest::GRoot = nullptr;

IPublishDesktop::TCapture TRecordingDesktop::CaptureArea(bool AForWebPage) {
    ++CaptureCount;
    CaptureForWebPage.push_back(AForWebPage);
    // OnCapture runs before the raise and queue checks, so it sees the capture as in progress even
    // when the capture then throws or cancels.
    if (OnCapture)
        OnCapture();
    if (CaptureRaises)
        throw EPixhoard(QStringLiteral("the capture form failed"));
    if (Captures.empty())
        return {};
    TCapture next = Captures.front();
    Captures.pop_front();
    return next;
}

bool TRecordingDesktop::StartWindowPick(std::function<void(std::uint32_t)> AOnPicked) {
    // A second pick is refused while one is pending. The stored callback stays until a test takes
    // it and calls it.
    if (PendingPick)
        return false;
    PendingPick = std::move(AOnPicked);
    return true;
}

bool TRecordingDesktop::SnapShotWindow(std::uint32_t, QImage& APicture, QString& ATitle) {
    APicture = WindowPicture;
    ATitle = QStringLiteral("Picked window");
    // The snapshot succeeds only when a test has set WindowPicture.
    return !APicture.isNull();
}

void TRecordingNotifications::Notify(const QString& AText, const QString& ALink, const QString& ATitle,
                                     const QString&) {
    std::lock_guard lock(FLock);
    FNotices.push_back({false, AText, ALink, ATitle, IsUiThread()});
    // FAllOnUi only ever goes from true to false, so a single call off the UI thread is remembered
    // until Clear.
    FAllOnUi = FAllOnUi && IsUiThread();
}

void TRecordingNotifications::NotifyError(const QString& AText) {
    std::lock_guard lock(FLock);
    FNotices.push_back({true, AText, {}, {}, IsUiThread()});
    FAllOnUi = FAllOnUi && IsUiThread();
}

void TRecordingNotifications::StartTrayAnimation() {
    std::lock_guard lock(FLock);
    ++FTrayCalls;
    FAllOnUi = FAllOnUi && IsUiThread();
}

void TRecordingNotifications::StopTrayAnimation() {
    // Stopping counts in the same counter as starting, so TrayCalls is the total of both.
    StartTrayAnimation();
}

std::vector<TRecordingNotifications::TNotice> TRecordingNotifications::Notices() const {
    std::lock_guard lock(FLock);
    // A copy is returned under the lock, so callers may iterate it while other threads keep
    // notifying.
    return FNotices;
}

std::vector<TRecordingNotifications::TNotice> TRecordingNotifications::EngineNotices() const {
    std::vector<TNotice> result;
    for (const TNotice& notice : Notices())
        if (notice.Title.isEmpty())
            result.push_back(notice);
    return result;
}

int TRecordingNotifications::TrayCalls() const {
    std::lock_guard lock(FLock);
    return FTrayCalls;
}

bool TRecordingNotifications::AllOnUiThread() const {
    std::lock_guard lock(FLock);
    return FAllOnUi;
}

void TRecordingNotifications::Clear() {
    std::lock_guard lock(FLock);
    FNotices.clear();
    FTrayCalls = 0;
    FAllOnUi = true;
}

void EngineTest::SetUpTestSuite() {
    GRoot = new TempRoot;
    // The root is applied to the process before the localizer loads. Locale 1033 makes the notice
    // texts the tests compare fixed.
    GRoot->applyToThisProcess();
    auto localizer = std::make_shared<TLocalizer>(QStringList{SourceDir() + "/resources/Lngs"});
    localizer->SetLocaleID(1033);
    SetGlobalLocalizer(localizer);
}

void EngineTest::TearDownTestSuite() {
    // The global localizer is cleared before the root it was set up under is deleted.
    SetGlobalLocalizer(nullptr);
    delete GRoot;
    GRoot = nullptr;
}

void EngineTest::SetUp() {
    // The current thread is recorded first, so the IsUiThread checks in the recorders compare
    // against the test thread.
    RecordUiThread();
    FConfig = IConfigPtr(MakeInterfaced<TPixhoardConfig>().get());
    // The temp folder is wiped and recreated per test, so TempFiles starts empty.
    QDir(TempFolder()).removeRecursively();
    QDir().mkpath(TempFolder());
    FConfig->SetPathTemp(TempFolder());
    FConfig->SetUploadFormat(1);
    FConfig->SetInstantUpload(false);
    FConfig->SetShowDropBox(true);
    FConfig->SetLastExpire(3);
    FConfig->SetLastFolder(QStringLiteral("shots"));
    FDesktop = std::make_shared<TRecordingDesktop>();
    FNotifications = std::make_shared<TRecordingNotifications>();
    MakeEngine();
}

void EngineTest::TearDown() {
    // Queued operations are destroyed before the engine is released.
    FQueued.clear();
    FEngine = nullptr;
}

void EngineTest::MakeEngine(std::function<std::int64_t()> AClock, std::function<QDate()> AToday) {
    TPixhoardEngine::TSetup setup;
    setup.Config = FConfig;
    setup.Desktop = FDesktop;
    setup.Forms = FDesktop;
    // Uploads and other operations land in the same queue under FQueueLock and are never run.
    auto keep = [this](std::unique_ptr<TOperation> AOperation) {
        std::lock_guard lock(FQueueLock);
        FQueued.push_back(std::move(AOperation));
    };
    setup.SendUpload = keep;
    setup.SendOp = keep;
    setup.Clock = std::move(AClock);
    setup.Today = std::move(AToday);
    // Tray is a raw pointer into FNotifications, which stays alive until after TearDown has
    // released the engine.
    setup.Tray = FNotifications.get();
    setup.Notices = FNotifications->UploadNotices();
    FEngine = MakeInterfaced<TPixhoardEngine>(std::move(setup));
}

QString EngineTest::TempFolder() const {
    // The trailing slash lets callers append a file name directly, as the temp-name pattern
    // expects.
    return GRoot->path() + "/tmp/";
}

QStringList EngineTest::TempFiles() const {
    return QDir(TempFolder()).entryList(QDir::Files, QDir::Name);
}

IPublishDesktop::TCapture Captured(const QImage& APicture, bool AAlt, bool ACtrl) {
    IPublishDesktop::TCapture result;
    result.Ok = true;
    result.Picture = APicture;
    // The rectangle starts at (10, 20) and has the picture's size. For a 320 by 200 picture it
    // spans x 10 to 329 and y 20 to 219.
    result.Rect = QRect(QPoint(10, 20), APicture.size());
    result.Alt = AAlt;
    result.Ctrl = ACtrl;
    return result;
}

QImage Noise(int AWidth, int AHeight, quint32 ASeed) {
    QImage picture(AWidth, AHeight, QImage::Format_RGB32);
    // The fixed seed makes the same arguments yield identical pixels. Every pixel keeps a full
    // alpha byte, with only the low 24 bits random.
    QRandomGenerator random(ASeed);
    for (int y = 0; y < AHeight; ++y) {
        auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < AWidth; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return picture;
}

} // namespace pxh::test
