// The send panel's choices without a window: destinations by identity, keep-on-server lifetimes, the folder
// list, the folder keep-alive countdown, the share links and the frame's geometry.
#pragma once

#include "model/upload_server.h"

#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace pxh {

// One entry of the destination list. It holds its destination, so a list changed while the form is open
// never sends to another one than the entry shows.
struct TDestinationEntry {
    QString Name;
    IUploadServerPtr Server;
};

// The service, the cloud disk (named AYandexName), then every checked user destination in list order.
std::vector<TDestinationEntry> DestinationEntries(const IUploadServerListPtr& AList,
                                                  const QString& AYandexName);
// A stored index that names an entry, else entry 0.
int ValidDestinationIndex(int AStored, int ACount);
// Whether AServer can still be sent to: a built-in one, or a user destination still listed and checked.
bool DestinationStillOffered(const IUploadServerListPtr& AList, const IUploadServer* AServer);

// Keep-on-server entries: days by list position.
inline constexpr std::array<int, 5> KeepDaysByIndex{0, 1, 7, 30, 90};
inline constexpr std::array<int, 5> KeepDaysTexts{358, 359, 360, 361, 362};
// A stored lifetime outside the list shows entry 0, the lifetime the configuration gives it.
int ValidExpireIndex(int AStored);
int KeepDaysOf(int AIndex);

// ANoFolder first, then the tab-separated folders; empty pieces dropped.
QStringList FolderEntries(const QString& AUploadFolders, const QString& ANoFolder);
// Whether the folder box names a folder (not empty and not the "no folder" entry).
bool FolderIsNamed(const QString& AText, const QString& ANoFolder);

// The keep-alive time field: "hh:mm" of whole minutes.
inline constexpr int MaxKeepAliveMinutes = 99 * 60 + 59;
inline constexpr int DefaultKeepAliveMinutes = 10;
int ClampKeepAliveMinutes(int AMinutes);
QString FormatKeepAlive(int AMinutes);
// "hh:mm" (or "hhmm", the minutes below 60); none for anything else.
std::optional<int> ParseKeepAlive(const QString& AText);

// The folder keep-alive countdown: whole minutes that run down once a tick. Owned by the form, so no
// tick outlives it.
class TKeepAliveCountdown {
public:
    static constexpr int MinuteMs = 60'000;
    explicit TKeepAliveCountdown(int ATickMs = MinuteMs);

    int Minutes() const { return FMinutes; }
    bool Running() const { return FTimer.isActive(); }
    // Stores the clamped minutes and counts down from them when positive.
    void Set(int AMinutes);
    void Stop() { FTimer.stop(); }
    // The time shown changed (AExpired: the time ran out).
    std::function<void(int AMinutes, bool AExpired)> OnChange;

private:
    void Tick();
    QTimer FTimer;
    int FMinutes = 0;
};

enum class TShareTarget {
    stPixhoard,
    stFacebook,
    stVKontakte,
    stOdnoklassniki,
    stTwitter,
    stGoogle,
    stSurfingbird
};
inline constexpr std::array<TShareTarget, 7> ShareTargets{
    TShareTarget::stPixhoard,      TShareTarget::stFacebook, TShareTarget::stVKontakte,
    TShareTarget::stOdnoklassniki, TShareTarget::stTwitter,  TShareTarget::stGoogle,
    TShareTarget::stSurfingbird};
QString ShareCaption(TShareTarget ATarget);
// The share-page prefix on the service root; empty for the service itself.
QString SharePrefix(const QString& AServiceRoot, TShareTarget ATarget);

// The frame's geometry, in logical pixels.
inline constexpr int MinEditFormWidth = 940;
inline constexpr int MinEditFormHeight = 540;
// The current size held to [minimum, work area] (the minimum winning on a small area), centred in AWork.
QRect FitToScreen(QSize ACurrent, const QRect& AWork);
// The window edges a point in the border bands stands for: bands as wide as the padding (3 where it is
// below 4); the right band only right of the minimum width. Maximised: none.
Qt::Edges BorderEdges(QPoint APoint, QSize ASize, const QMargins& APadding, bool AMaximized);
Qt::CursorShape EdgeCursor(Qt::Edges AEdges);

} // namespace pxh
