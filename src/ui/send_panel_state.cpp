// The send panel's choices without a window.
#include "ui/send_panel_state.h"

#include <algorithm>

namespace pxh {

std::vector<TDestinationEntry> DestinationEntries(const IUploadServerListPtr& AList,
                                                  const QString& AYandexName) {
    std::vector<TDestinationEntry> entries;
    // A null list gives no entries at all.
    if (!AList)
        return entries;
    const IUploadServerPtr service = AList->PixhoardHTTPServer();
    // The service entry is always pushed first, even when its server is null; it then gets an
    // empty name. Positions 0 and 1 are therefore fixed for the two built-ins.
    entries.push_back({service ? service->GetName() : QString(), service});
    // The cloud disk takes position 1 whether or not YaDiskRESTServer returns a server.
    entries.push_back({AYandexName, AList->YaDiskRESTServer()});
    for (int i = 0; i < AList->GetCount(); ++i) {
        const IUploadServerPtr server = AList->GetItem(i);
        // Null and unchecked items are skipped, so a user entry's position depends on how many
        // earlier ones are checked.
        if (server && server->GetChecked())
            entries.push_back({server->GetName(), server});
    }
    return entries;
}

int ValidDestinationIndex(int AStored, int ACount) {
    // For example, (5, 3) and (−1, 3) both give 0; a count of 0 also gives 0.
    return AStored >= 0 && AStored < ACount ? AStored : 0;
}

bool DestinationStillOffered(const IUploadServerListPtr& AList, const IUploadServer* AServer) {
    if (!AList || !AServer)
        return false;
    // Built-ins are compared by pointer identity and are offered whenever they still match.
    if (AServer == AList->PixhoardHTTPServer().get() || AServer == AList->YaDiskRESTServer().get())
        return true;
    for (int i = 0; i < AList->GetCount(); ++i) {
        const IUploadServerPtr server = AList->GetItem(i);
        // A listed user destination is offered only while it is checked; one no longer listed ends
        // at the false below.
        if (server.get() == AServer)
            return server->GetChecked();
    }
    return false;
}

int ValidExpireIndex(int AStored) {
    return AStored >= 0 && AStored < int(KeepDaysByIndex.size()) ? AStored : 0;
}

int KeepDaysOf(int AIndex) {
    // Any index outside the 5 entries reads index 0, so KeepDaysOf(9) gives 0 days.
    return KeepDaysByIndex[std::size_t(ValidExpireIndex(AIndex))];
}

QStringList FolderEntries(const QString& AUploadFolders, const QString& ANoFolder) {
    QStringList pieces = AUploadFolders.split('\t');
    while (!pieces.isEmpty() && pieces.back().isEmpty())
        pieces.removeLast();
    // Empty pieces anywhere are dropped, so "a\t\tb\t" gives [ANoFolder, a, b].
    pieces.removeAll(QString());
    // The "no folder" entry always sits at index 0.
    pieces.prepend(ANoFolder);
    return pieces;
}

bool FolderIsNamed(const QString& AText, const QString& ANoFolder) {
    return !AText.isEmpty() && AText != ANoFolder;
}

int ClampKeepAliveMinutes(int AMinutes) {
    // MaxKeepAliveMinutes is 5999, the most that "99:59" can show.
    return std::clamp(AMinutes, 0, MaxKeepAliveMinutes);
}

QString FormatKeepAlive(int AMinutes) {
    // For example, 125 shows as "02:05", a negative value as "00:00", and 7000 as "99:59".
    const int minutes = ClampKeepAliveMinutes(AMinutes);
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> ParseKeepAlive(const QString& AText) {
    QString digits = AText.trimmed();
    // "01:30" becomes "0130". A colon elsewhere is kept and then fails the digit test, so "1:30"
    // gives none.
    if (digits.size() == 5 && digits[2] == ':')
        digits.remove(2, 1);
    if (digits.size() != 4 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar AC) { return AC.isDigit(); }))
        return std::nullopt;
    const int hours = digits.left(2).toInt();
    const int minutes = digits.right(2).toInt();
    // Minutes above 59 are refused, as in "12:75". Two-digit hours cap the result at 5999, which
    // equals MaxKeepAliveMinutes.
    if (minutes > 59)
        return std::nullopt;
    // For example, "01:30" and "0130" both give 90.
    return hours * 60 + minutes;
}

TKeepAliveCountdown::TKeepAliveCountdown(int ATickMs) {
    FTimer.setInterval(ATickMs);
    // The lambda captures this. The timer is a member, so its timeouts end when the object is
    // destroyed.
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
}

void TKeepAliveCountdown::Set(int AMinutes) {
    // Stopping first makes a new value restart a full interval instead of finishing the old
    // partial one.
    FTimer.stop();
    FMinutes = ClampKeepAliveMinutes(AMinutes);
    // Zero or less stores 0, leaves the timer stopped, and calls no OnChange.
    if (FMinutes > 0)
        FTimer.start();
}

void TKeepAliveCountdown::Tick() {
    FMinutes = std::max(0, FMinutes - 1);
    // For example, after Set(2) the first tick reports (1, false) and the second reports (0, true)
    // and stops the timer.
    if (FMinutes == 0)
        FTimer.stop();
    if (OnChange)
        OnChange(FMinutes, FMinutes == 0);
}

QString ShareCaption(TShareTarget ATarget) {
    switch (ATarget) {
    case TShareTarget::stPixhoard:
        // Captions are fixed strings and are not localized.
        return QStringLiteral("Pixhoard");
    case TShareTarget::stFacebook:
        return QStringLiteral("Facebook");
    case TShareTarget::stVKontakte:
        return QStringLiteral("ВКонтакте");
    case TShareTarget::stOdnoklassniki:
        return QStringLiteral("Одноклассники");
    case TShareTarget::stTwitter:
        return QStringLiteral("Twitter");
    case TShareTarget::stGoogle:
        return QStringLiteral("Google+");
    case TShareTarget::stSurfingbird:
        return QStringLiteral("Surfingbird");
    }
    return {};
}

QString SharePrefix(const QString& AServiceRoot, TShareTarget ATarget) {
    const char* type = nullptr;
    switch (ATarget) {
    case TShareTarget::stPixhoard:
        // The service itself needs no share page, so its prefix is empty.
        return {};
    case TShareTarget::stFacebook:
        type = "fb";
        break;
    case TShareTarget::stVKontakte:
        type = "vk";
        break;
    case TShareTarget::stOdnoklassniki:
        type = "ok";
        break;
    case TShareTarget::stTwitter:
        type = "tw";
        break;
    case TShareTarget::stGoogle:
        type = "goo";
        break;
    case TShareTarget::stSurfingbird:
        type = "sb";
        break;
    }
    QString root = AServiceRoot;
    // A root with or without a trailing slash yields the same "root/share/?type=…&url=" prefix.
    if (!root.endsWith('/'))
        root += '/';
    // The prefix ends in "url=", so the caller appends the link to share.
    return root + QStringLiteral("share/?type=%1&url=").arg(QLatin1String(type));
}

QRect FitToScreen(QSize ACurrent, const QRect& AWork) {
    // The lower limit wins on a work area smaller than the minimum.
    const int width = std::max(MinEditFormWidth, std::min(ACurrent.width(), AWork.width()));
    const int height = std::max(MinEditFormHeight, std::min(ACurrent.height(), AWork.height()));
    return {AWork.left() + (AWork.width() - width) / 2, AWork.top() + (AWork.height() - height) / 2, width,
            height};
}

Qt::Edges BorderEdges(QPoint APoint, QSize ASize, const QMargins& APadding, bool AMaximized) {
    if (AMaximized)
        return {};
    // Padding below 4 gives a 3-px band; padding of 4 or more is the band's width.
    const auto band = [](int APad) { return APad < 4 ? 3 : APad; };
    const int left = band(APadding.left()), top = band(APadding.top());
    const int right = band(APadding.right()), bottom = band(APadding.bottom());
    const int x = APoint.x(), y = APoint.y();
    if (x < 0 || y < 0 || x >= ASize.width() || y >= ASize.height())
        return {};
    // The side is found first, so a top or bottom hit combines with it into a corner.
    Qt::Edges horizontal;
    if (x < left)
        horizontal = Qt::LeftEdge;
    else if (x >= ASize.width() - right)
        horizontal = Qt::RightEdge;
    if (y < top)
        return Qt::TopEdge | horizontal;
    if (y >= ASize.height() - bottom)
        return Qt::BottomEdge | horizontal;
    // A right-band hit gives nothing while x is left of the minimum width minus the band, which
    // can only happen when the window is narrower than MinEditFormWidth. Corners returned above
    // are not affected.
    if (horizontal == Qt::RightEdge && x < MinEditFormWidth - right)
        return {};
    return horizontal;
}

Qt::CursorShape EdgeCursor(Qt::Edges AEdges) {
    const bool left = AEdges & Qt::LeftEdge, right = AEdges & Qt::RightEdge;
    const bool top = AEdges & Qt::TopEdge, bottom = AEdges & Qt::BottomEdge;
    // Top-left and bottom-right share the falling diagonal cursor, and the other two corners share
    // the rising one.
    if ((top && left) || (bottom && right))
        return Qt::SizeFDiagCursor;
    if ((top && right) || (bottom && left))
        return Qt::SizeBDiagCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    // With no edges, the plain arrow shows.
    return Qt::ArrowCursor;
}

} // namespace pxh
