// Editor geometry: the zoom ladder, best fit, scroll clamping, centring and coordinate round trips.
#include "editors/editor_view.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace pxh {
namespace {

// From is the starting zoom, Up the direction, and To the expected rung.
struct TLadderCase {
    double From;
    bool Up;
    double To;
};

TEST(ZoomLadder, StepsAsTheTableSays) {
    // The first two examples go up from 1.3 to 1.5 and from 2.4 to 3. 10 up and 0.1 down stay at
    // the ends. 2.005 going down lands on 2. 0.7499999 is treated as 0.75 and goes up to 1.0.
    const TLadderCase cases[] = {
        {1.3, true, 1.5},  {2.4, true, 3},    {2.5, false, 2},        {0.75, true, 1.0}, {1.0, false, 0.75},
        {2.005, false, 2}, {3.0, false, 2},   {9.5, true, 10},        {10, true, 10},    {0.3, false, 0.1},
        {0.1, false, 0.1}, {1.99, true, 2.0}, {0.7499999, true, 1.0}, {5.2, false, 4},
    };
    for (const TLadderCase& c : cases) {
        const double got = c.Up ? ZoomIncRange(c.From) : ZoomDecRange(c.From);
        EXPECT_NEAR(got, c.To, 1e-9) << c.From << (c.Up ? " up" : " down");
    }
}

// With DPIScale the stored zoom is z × s in single-precision-like steps; the ladder still moves.
TEST(ZoomLadder, ScaledZoomRoundTripsThroughTheLadder) {
    for (const double scale : {1.25, 1.1}) {
        TEditorView view;
        // With a scale of 1.25 the view stores 0.75 × 1.25 as its raw zoom, and Zoom() reports the
        // unscaled value that the ladder works on.
        view.SetScale(scale);
        view.SetBitmapSize({1000, 800});
        view.SetZoom(0.75);
        view.SetZoom(ZoomIncRange(view.Zoom()));
        EXPECT_NEAR(view.Zoom(), 1.0, 1e-9) << scale;
        view.SetZoom(ZoomDecRange(view.Zoom()));
        EXPECT_NEAR(view.Zoom(), 0.75, 1e-9) << scale;
        EXPECT_NEAR(view.RawZoom(), 0.75 * scale, 1e-9);
    }
}

TEST(EditorView, ZoomLimitsAndIncrements) {
    TEditorView view;
    view.SetBitmapSize({400, 300});
    // SetZoom clamps into the range 0.1 to 10.
    view.SetZoom(50);
    EXPECT_DOUBLE_EQ(view.Zoom(), 10);
    view.SetZoom(0.01);
    EXPECT_DOUBLE_EQ(view.Zoom(), 0.1);
    view.SetZoom(1);
    // The default increment moves the zoom by 0.1: up once from 1 gives 1.1, and down twice gives
    // 0.9.
    view.ZoomInc();
    EXPECT_NEAR(view.Zoom(), 1.1, 1e-9);
    view.ZoomDec();
    view.ZoomDec();
    EXPECT_NEAR(view.Zoom(), 0.9, 1e-9);
    // The increment is capped at 100.
    view.SetZoomIncrement(500);
    EXPECT_EQ(view.ZoomIncrement(), 100);
}

// ShownWidth is the bitmap width expected in client pixels after fitting at the given scale and
// DPI setting.
struct TFitCase {
    double Scale;
    bool DPIScale;
    QSize Bitmap;
    QSize Client;
    TFitMode Mode;
    double ShownWidth;
};

TEST(EditorView, FitFillsTheControlInLogicalPixels) {
    // A 1200-wide bitmap in an 800-wide control fits at 800 whether DPI scaling is on or off. A
    // 400 by 600 bitmap already fits and stays at 400. Height fit of 400 by 1200 into 600 halves
    // it to 200.
    const TFitCase cases[] = {
        {1.0, true, {1200, 600}, {800, 600}, TFitMode::Best, 800},
        {1.5, false, {1200, 600}, {800, 600}, TFitMode::Best, 800},
        {1.5, true, {1200, 600}, {800, 600}, TFitMode::Best, 800},
        {1.0, true, {400, 600}, {800, 600}, TFitMode::Best, 400},
        {1.0, true, {400, 1200}, {800, 600}, TFitMode::Width, 800},
        {1.5, false, {400, 1200}, {800, 600}, TFitMode::Height, 200},
    };
    for (const TFitCase& c : cases) {
        TEditorView view;
        view.SetScale(c.Scale);
        view.SetDPIScale(c.DPIScale);
        view.SetClientSize(c.Client);
        view.SetBitmapSize(c.Bitmap);
        view.Fit(c.Mode);
        // Width times ShownScale is the bitmap's width in client pixels.
        EXPECT_NEAR(c.Bitmap.width() * view.ShownScale(), c.ShownWidth, 1e-6) << c.Scale << " " << c.DPIScale;
    }
}

TEST(EditorView, FitOnAnEmptyImageDoesNothing) {
    TEditorView view;
    view.SetClientSize({800, 600});
    view.SetZoom(2);
    // No bitmap size is set, so Fit has nothing to fit and the zoom stays at 2.
    view.Fit(TFitMode::Best);
    EXPECT_DOUBLE_EQ(view.Zoom(), 2);
}

TEST(EditorView, SmallImagesAreCentredLargeOnesScroll) {
    TEditorView view;
    view.SetClientSize({800, 600});
    view.SetBitmapSize({401, 300});
    // (800 − 401) / 2 = 199.5 is truncated to 199, and (600 − 300) / 2 gives 150. The image fits,
    // so there is no horizontal scroll range.
    EXPECT_EQ(view.TopLeft(), QPoint(199, 150));
    EXPECT_EQ(view.HScroll().Max, 0);
    view.SetBitmapSize({2000, 1000});
    EXPECT_EQ(view.TopLeft(), QPoint(0, 0));
    // The scroll maxima are 2000 − 800 = 1200 and 1000 − 600 = 400.
    EXPECT_EQ(view.HScroll().Max, 1200);
    EXPECT_EQ(view.VScroll().Max, 400);
    // Scrolling left from 0 moves nothing and returns false. The 5000 request is clamped to the
    // maxima and returns true.
    EXPECT_FALSE(view.ScrollImage(-5, 0, true, false));
    EXPECT_TRUE(view.ScrollImage(5000, 5000, true, true));
    EXPECT_EQ(view.HScroll().Current, 1200);
    EXPECT_EQ(view.VScroll().Current, 400);
}

// Panning far past the image keeps the view inside it, so conversions stay right.
TEST(EditorView, PanIsClamped) {
    TEditorView view;
    view.SetClientSize({800, 600});
    view.SetBitmapSize({2000, 1000});
    // A drag of −5000 on both axes ends at the scroll maxima instead of past them.
    view.Pan({700, 500}, {-5000, -5000});
    EXPECT_EQ(view.HScroll().Current, 1200);
    EXPECT_EQ(view.VScroll().Current, 400);
    // At scroll 1200 the last client column 799 maps to image column 1200 + 799 = 1999, the
    // image's last column.
    EXPECT_EQ(view.ClientToBitmap({799, 599}, true, false).X, 1999);
    view.Pan({0, 0}, {90000, 90000});
    EXPECT_EQ(view.HScroll().Current, 0);
    view.SetClientSize({0, 0});
    // With a client of zero size, panning does nothing and reports false.
    EXPECT_FALSE(view.Pan({0, 0}, {10, 10}));
}

TEST(EditorView, ZoomKeepsTheCentrePoint) {
    for (const double scale : {1.0, 1.5}) {
        TEditorView view;
        view.SetScale(scale);
        view.SetClientSize({800, 600});
        view.SetBitmapSize({4000, 3000});
        view.SetZoom(1);
        view.ScrollImage(1000, 700, true, true);
        const TFloatPoint before = view.ClientToBitmap({400, 300}, false, false);
        view.SetZoom(3);
        const TFloatPoint after = view.ClientToBitmap({400, 300}, false, false);
        // The image point under the client centre may drift by at most one image pixel when the
        // zoom goes from 1 to 3.
        EXPECT_NEAR(after.X, before.X, 1.0) << scale;
        EXPECT_NEAR(after.Y, before.Y, 1.0) << scale;
    }
}

// Image → client → image lands in the same pixel once a pixel is at least a client pixel wide; below that,
// the error stays under one client pixel's worth of image pixels.
TEST(EditorView, CoordinateRoundTrips) {
    for (const double scale : {1.0, 1.5}) {
        for (const double zoom : {0.1, 0.5, 1.0, 3.0, 10.0}) {
            for (const QSize bitmap : {QSize(200, 150), QSize(3000, 2000)}) {
                TEditorView view;
                view.SetScale(scale);
                view.SetClientSize({800, 600});
                view.SetBitmapSize(bitmap);
                view.SetZoom(zoom);
                view.ScrollImage(view.HScroll().Max / 3, view.VScroll().Max / 2, true, true);
                // k is the number of client pixels per image pixel.
                const double k = view.ShownScale();
                for (const TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{17, 33}, TFloatPoint{199, 149}}) {
                    const QPointF c = view.BitmapToClient(p, true);
                    // Adding half of k aims at the middle of the pixel's client area, so the
                    // conversion back does not land on a boundary.
                    const TFloatPoint back = view.ClientToBitmap(c + QPointF(k / 2, k / 2), true, false);
                    // At zoom 0.1, k is 0.1, so the round trip may be off by up to 10 image
                    // pixels.
                    const double tolerance = k >= 1 ? 0 : 1 / k;
                    EXPECT_LE(std::abs(back.X - p.X), tolerance) << scale << " " << zoom << " " << p.X;
                    EXPECT_LE(std::abs(back.Y - p.Y), tolerance) << scale << " " << zoom << " " << p.Y;
                    // The far edge of the pixel is the next pixel's near edge.
                    if (k >= 1) {
                        const QPointF far = view.BitmapToClient(p, false);
                        EXPECT_NEAR(far.x() - c.x(), k, 1.0) << scale << " " << zoom;
                    }
                }
                // When the image is narrower than the 800-pixel client, it is centred and its
                // origin sits exactly at TopLeft.
                if (bitmap.width() * k < 800) {
                    EXPECT_EQ(view.BitmapToClient({0, 0}, true).x(), view.TopLeft().x());
                }
            }
        }
    }
}

// Low and High are the limits requested, LowTaken and HighTaken the expected return values, and
// ZoomAfter the zoom expected from the starting 5.
struct TLimitCase {
    const char* Name;
    double Low;
    double High;
    bool LowTaken;
    bool HighTaken;
    double ZoomAfter;
};

// Limits outside the widest range, or crossing each other, are refused; taken ones re-clamp the zoom.
TEST(EditorView, ZoomLimitsAreCheckedAndReclampTheZoom) {
    // The zoom starts at 5. Limits 0.5 and 2 are taken and pull it down to 2. A low of 0.05 is
    // refused and a high of 4 is taken, giving 4. A high of 11, or a high of 2 below a low of 3,
    // is refused and the zoom stays at 5.
    const TLimitCase cases[] = {
        {"narrower on both sides", 0.5, 2, true, true, 2},
        {"below the widest range", 0.05, 4, false, true, 4},
        {"above the widest range", 0.5, 11, true, false, 5},
        {"a maximum below the minimum", 3, 2, true, false, 5},
    };
    for (const TLimitCase& c : cases) {
        TEditorView view;
        view.SetBitmapSize({400, 300});
        view.SetZoom(5);
        EXPECT_EQ(view.SetZoomLow(c.Low), c.LowTaken) << c.Name;
        EXPECT_EQ(view.SetZoomHigh(c.High), c.HighTaken) << c.Name;
        EXPECT_DOUBLE_EQ(view.Zoom(), c.ZoomAfter) << c.Name;
        EXPECT_LE(view.ZoomLow(), view.ZoomHigh()) << c.Name;
        // A request far below any limit ends at whatever ZoomLow is now.
        view.SetZoom(0.01);
        EXPECT_DOUBLE_EQ(view.Zoom(), view.ZoomLow()) << c.Name;
    }
}

// Zooming about a point keeps the image point under it, at either display scale, unless the image's edge
// stops the scroll.
TEST(EditorView, ZoomAboutAPointKeepsThePointUnderIt) {
    for (const double scale : {1.0, 1.5}) {
        for (const QPointF anchor : {QPointF(100, 80), QPointF(700, 500)}) {
            TEditorView view;
            view.SetScale(scale);
            view.SetClientSize({800, 600});
            view.SetBitmapSize({4000, 3000});
            view.ScrollImage(1000, 700, true, true);
            const TFloatPoint before = view.ClientToBitmap(anchor, false, false);
            for (const double zoom : {3.0, 0.5, 1.25}) {
                view.SetZoomAt(zoom, anchor);
                const TFloatPoint after = view.ClientToBitmap(anchor, false, false);
                // The allowed drift is one image pixel's share of a client pixel plus one pixel.
                EXPECT_NEAR(after.X, before.X, 1.0 / view.ShownScale() + 1) << scale << " " << zoom;
                EXPECT_NEAR(after.Y, before.Y, 1.0 / view.ShownScale() + 1) << scale << " " << zoom;
            }
        }
    }
    // Near the top-left corner zooming out cannot scroll past 0: the view rests at the edge.
    TEditorView view;
    view.SetClientSize({800, 600});
    view.SetBitmapSize({4000, 3000});
    view.ScrollImage(30, 30, true, true);
    // Halving the zoom about the centre from scroll 30 would need a negative scroll, so both
    // scrollbars stop at 0.
    view.SetZoomAt(0.5, {400, 300});
    EXPECT_EQ(view.HScroll().Current, 0);
    EXPECT_EQ(view.VScroll().Current, 0);
}

struct TPinchCase {
    const char* Name;
    // Factors are the successive scale changes of one gesture, and Steps is the expected sum of
    // what Feed returns.
    std::vector<double> Factors;
    int Steps;
};

// A touchpad sends many small changes: every 10 % of spread is a step in, every 10 % of closing a step out.
TEST(PinchSteps, TenPercentOfSpreadOrClosingIsOneStep) {
    // Ten factors of 1.01 multiply to about 1.105, which is one step, while 1.25 gives two. Ten
    // factors of 0.99 multiply to about 0.904 and give a step out, but nine give about 0.914 and
    // give nothing. Zero, negative and infinite factors give no steps.
    const TPinchCase cases[] = {
        {"one small change", {1.02}, 0},
        {"ten 1 % changes", std::vector<double>(10, 1.01), 1},
        {"one large change", {1.25}, 2},
        {"closing a little", std::vector<double>(9, 0.99), 0},
        {"closing", std::vector<double>(10, 0.99), -1},
        {"spread then closed again", {1.05, 1.05, 0.95, 0.95}, 0},
        {"nonsense", {0.0, -1.0, std::numeric_limits<double>::infinity()}, 0},
    };
    for (const TPinchCase& c : cases) {
        TPinchSteps pinch;
        // Begin starts a fresh gesture, so nothing is carried over from any earlier pinch.
        pinch.Begin();
        int steps = 0;
        for (const double f : c.Factors) {
            steps += pinch.Feed(f);
        }
        EXPECT_EQ(steps, c.Steps) << c.Name;
    }
}

} // namespace
} // namespace pxh
