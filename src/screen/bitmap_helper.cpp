// Pixel services on QImage, snapshots through TX11Screen, saving through the shared picture encoder.
#include "screen/bitmap_helper.h"

#include "base/image_codec.h"
#include "base/logger.h"
#include "base/polygon.h"
#include "base/resource_images.h"
#include "base/scaled_copy.h"
#include "base/resource_images.h"
#include "screen/x11_screen.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace pxh {
namespace {

// Slack for the range checks, so an intersection at a segment's end survives rounding.
constexpr double IntersectTolerance = 1e-4;

// Converts any other format in place, so rows can be read as QRgb words. Alpha is kept when the
// image has it.
void EnsureDirect32(QImage& ABitmap) {
    switch (ABitmap.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        ABitmap.convertTo(ABitmap.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

// The straight colour inverted, opaque; an opaque pixel is the same in premultiplied form.
inline QRgb Inverted(QRgb APixel, bool APremultiplied) {
    // Without unpremultiplying, a half-transparent pixel would invert its scaled channels. For
    // example, pure red at alpha 0x80 is stored as red 0x80: it would become 0x7F rather than
    // 0x00.
    const QRgb straight = APremultiplied ? qUnpremultiply(APixel) : APixel;
    return (straight ^ 0x00FFFFFFu) | 0xFF000000u;
}

inline bool OnDash(int AIndex) {
    // Dashes are four pixels on and four off, counted by absolute coordinate: 0–3 drawn, 4–7
    // skipped, 8–11 drawn. Drawing the same line again therefore inverts the same opaque pixels
    // back.
    return (AIndex / 4) % 2 == 0;
}

void InvertRow(QImage& ABitmap, int AFrom, int ATo, int AY) {
    const bool premultiplied = ABitmap.format() == QImage::Format_ARGB32_Premultiplied;
    auto* row = reinterpret_cast<QRgb*>(ABitmap.scanLine(AY));
    // Clipped to the image width, so the ends may lie outside the image.
    for (int x = std::max(0, AFrom); x <= std::min(ABitmap.width() - 1, ATo); ++x) {
        if (OnDash(x)) {
            row[x] = Inverted(row[x], premultiplied);
        }
    }
}

void InvertColumn(QImage& ABitmap, int AFrom, int ATo, int AX) {
    const bool premultiplied = ABitmap.format() == QImage::Format_ARGB32_Premultiplied;
    // Clipped to the image height. The column AX must already lie inside the image.
    for (int y = std::max(0, AFrom); y <= std::min(ABitmap.height() - 1, ATo); ++y) {
        if (OnDash(y)) {
            auto* row = reinterpret_cast<QRgb*>(ABitmap.scanLine(y));
            row[AX] = Inverted(row[AX], premultiplied);
        }
    }
}

// An inclusive test that works for either order of ends and is widened by IntersectTolerance.
bool InRange(double AValue, double AEnd1, double AEnd2) {
    return AValue >= std::min(AEnd1, AEnd2) - IntersectTolerance &&
           AValue <= std::max(AEnd1, AEnd2) + IntersectTolerance;
}

} // namespace

void TBitmapFHelper::DrawSelectionLineH(QImage& ABitmap, int AX1, int AX2, int AY) {
    if (ABitmap.isNull()) {
        return;
    }
    EnsureDirect32(ABitmap);
    // The row is clamped into the image, so a line above the top is drawn on the top row.
    InvertRow(ABitmap, std::min(AX1, AX2), std::max(AX1, AX2), std::clamp(AY, 0, ABitmap.height() - 1));
}

void TBitmapFHelper::DrawSelectionLineV(QImage& ABitmap, int AY1, int AY2, int AX) {
    if (ABitmap.isNull()) {
        return;
    }
    EnsureDirect32(ABitmap);
    InvertColumn(ABitmap, std::min(AY1, AY2), std::max(AY1, AY2), std::clamp(AX, 0, ABitmap.width() - 1));
}

void TBitmapFHelper::DrawSelectionRect(QImage& ABitmap, const QRectF& ARect) {
    if (ABitmap.isNull()) {
        return;
    }
    EnsureDirect32(ABitmap);
    // Edges are truncated toward zero, and QRectF::right() is left + width. For example, left 10.7
    // and width 5 give left 10 and right 15.
    const int left = static_cast<int>(std::trunc(ARect.left()));
    const int top = static_cast<int>(std::trunc(ARect.top()));
    const int right = static_cast<int>(std::trunc(ARect.right()));
    const int bottom = static_cast<int>(std::trunc(ARect.bottom()));
    const auto insideY = [&](int AY) { return AY >= 0 && AY < ABitmap.height(); };
    const auto insideX = [&](int AX) { return AX >= 0 && AX < ABitmap.width(); };
    // Unlike the single lines, the rectangle is not clamped: an edge outside the image is skipped.
    if (insideY(top)) {
        InvertRow(ABitmap, left, right, top);
    }
    // For a rectangle one row high, a second pass over the same row would invert it back, so that
    // row is drawn once.
    if (bottom != top && insideY(bottom)) {
        InvertRow(ABitmap, left, right, bottom);
    }
    if (insideX(left)) {
        InvertColumn(ABitmap, top, bottom, left);
    }
    // For the same reason, a rectangle one column wide gets a single column.
    if (right != left && insideX(right)) {
        InvertColumn(ABitmap, top, bottom, right);
    }
}

bool TBitmapFHelper::LoadFromClipboard(QImage& ABitmap) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasImage()) {
        return false;
    }
    // hasImage can be true while the image still fails to decode, hence the check below.
    QImage image = clipboard->image();
    // Text alone, or a picture that does not decode, is no picture: callers must not paste an empty one.
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        return false;
    }
    // Converted to a direct 32-bit format, keeping alpha when it is present.
    ABitmap = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return true;
}

QString TBitmapFHelper::SaveToTempFile(const QImage& ABitmap, const QString& AFolder, int AFormat) {
    // Automatic encodes both in memory and writes only the smaller, so exactly one file results.
    const TEncodedImage encoded = EncodeImage(ABitmap, AFormat, 100);
    QString folder = AFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    // A braced UUID names the file, so repeated saves into one folder get distinct names. An empty
    // AFolder leaves a bare name, relative to the working directory.
    const QString name = folder + QUuid::createUuid().toString(QUuid::WithBraces) + encoded.Extension;
    SaveImageFile(name, encoded.Data);
    return name;
}

QImage TBitmapFHelper::CreateScaledCopy(const QImage& ABitmap, int AW, int AH) {
    return CoverScaledCopy(ABitmap, AW, AH);
}

QRgb TBitmapFHelper::GetPixelColor(const QImage& ABitmap, int AX, int AY) {
    // Coordinates outside the image give 0, which is transparent black.
    if (!ABitmap.valid(AX, AY)) {
        return 0;
    }
    return ABitmap.pixel(AX, AY);
}

QImage TBitmapFHelper::LoadFromResource(const QString& AName) {
    const QByteArray data = ResourceData(AName);
    // Missing resource data gives a null QImage without attempting a decode.
    return data.isEmpty() ? QImage() : QImage::fromData(data);
}

qreal TBitmapFHelper::DisplayScaleAt(const QPoint& APoint, TX11Screen& AScreen) {
    if (!qGuiApp) {
        return 1.0;
    }
    // The monitor that holds the point is matched to a Qt screen by name, and that screen's device
    // pixel ratio is the scale.
    for (const TMonitorInfo& monitor : AScreen.Monitors()) {
        if (!monitor.Rect.contains(APoint)) {
            continue;
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->name() == monitor.Name) {
                return screen->devicePixelRatio();
            }
        }
        // Only the first monitor containing the point is tried. Without a name match, the primary
        // screen's ratio is used.
        break;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->devicePixelRatio() : 1.0;
}

bool TBitmapFHelper::SnapShotScreen(const QRect& ARect, QImage& ALogical, QImage& APhysical,
                                    TX11Screen& AScreen, qreal AScale) {
    try {
        TX11Screen& screen = AScreen;
        QImage physical = screen.Grab(ARect);
        if (physical.isNull()) {
            throw EX11Screen(QStringLiteral("The rectangle %1,%2 %3x%4 lies outside the screen")
                                 .arg(ARect.x())
                                 .arg(ARect.y())
                                 .arg(ARect.width())
                                 .arg(ARect.height()));
        }
        // A positive AScale overrides the lookup; 0 or less asks for the monitor under the
        // rectangle's centre.
        const qreal scale = AScale > 0 ? AScale : DisplayScaleAt(ARect.center(), screen);
        QImage logical = physical;
        // For example, a 3000x2000 grab at scale 1.5 gives a 2000x1333 logical image (2000 / 1.5 =
        // 1333.3, rounded). At scale 1 both outputs hold the same image.
        if (std::abs(scale - 1.0) > 1e-6) {
            logical = physical.scaled(qRound(physical.width() / scale), qRound(physical.height() / scale),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // The outputs are written only on success; on failure they keep their earlier contents.
        APhysical = std::move(physical);
        ALogical = std::move(logical);
        return true;
    } catch (...) {
        // Every exception, including the ones thrown above, ends as a log entry and false.
        ZRLogException(std::current_exception(), QStringLiteral(" SnapShotScreen "));
        return false;
    }
}

bool TBitmapFHelper::SnapShotDesktop(QImage& ALogical, QImage& APhysical, TX11Screen& AScreen, qreal AScale) {
    QRect desktop;
    try {
        // DesktopRect may throw, and the failure is logged under the same label as a screen
        // snapshot.
        desktop = AScreen.DesktopRect();
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" SnapShotScreen "));
        return false;
    }
    return SnapShotScreen(desktop, ALogical, APhysical, AScreen, AScale);
}

bool TBitmapFHelper::SnapShotWindow(std::uint32_t AWnd, QImage& ABitmap, QString& ATitle,
                                    TX11Screen& AScreen) {
    try {
        TX11Screen& screen = AScreen;
        const std::optional<TWindowFacts> facts = screen.WindowFacts(AWnd);
        if (!facts) {
            throw EX11Screen(QStringLiteral("No window 0x%1").arg(AWnd, 0, 16));
        }
        // A window that exists but is not viewable is refused before anything is grabbed.
        if (!facts->Viewable) {
            throw EX11Screen(QStringLiteral("The window 0x%1 is not viewable").arg(AWnd, 0, 16));
        }
        QImage image = screen.Grab(facts->Rect);
        if (image.isNull()) {
            throw EX11Screen(QStringLiteral("The window 0x%1 lies outside the screen").arg(AWnd, 0, 16));
        }
        ABitmap = std::move(image);
        // The title is set only together with the picture.
        ATitle = facts->Title;
        return true;
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" SnapShotWindow "));
        return false;
    }
}

bool TBitmapFHelper::SegmentsIntersect(const QPointF& AA1, const QPointF& AA2, const QPointF& AB1,
                                       const QPointF& AB2, QPointF& APoint) {
    const double dax = AA2.x() - AA1.x(), day = AA2.y() - AA1.y();
    const double dbx = AB2.x() - AB1.x(), dby = AB2.y() - AB1.y();
    const double cross = dax * dby - day * dbx;
    // A zero cross product means the segments are parallel or collinear, or one has zero length;
    // none of these reports an intersection.
    if (cross == 0.0) {
        return false;
    }
    // Lines a1 x + b1 y = c1 and a2 x + b2 y = c2 through each segment.
    const double a1 = day, b1 = -dax, c1 = a1 * AA1.x() + b1 * AA1.y();
    const double a2 = dby, b2 = -dbx, c2 = a2 * AB1.x() + b2 * AB1.y();
    // det works out to the same value as cross, so the divisions below are by a nonzero number.
    const double det = a1 * b2 - a2 * b1;
    const double x = (b2 * c1 - b1 * c2) / det;
    const double y = (a1 * c2 - a2 * c1) / det;
    // The crossing point of the two lines must lie within the x and y spans of both segments. For
    // example, (0,0)-(2,2) and (0,2)-(2,0) meet at (1,1), which is inside both.
    if (!InRange(x, AA1.x(), AA2.x()) || !InRange(y, AA1.y(), AA2.y()) || !InRange(x, AB1.x(), AB2.x()) ||
        !InRange(y, AB1.y(), AB2.y())) {
        return false;
    }
    APoint = QPointF(x, y);
    return true;
}

bool TBitmapFHelper::PointInPolygon(const QPointF& APoint, const QList<QPointF>& APolygon) {
    return pxh::PointInPolygon(APoint, APolygon);
}

} // namespace pxh
