// The editor control driven by Qt Test input offscreen: tools, crops, history, keys, wheel and WYSIWYG.
#include "editors/balloon_object.h"
#include "editors/blur_object.h"
#include "editors/counter_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/gaussian_blur.h"
#include "editors/image_editor.h"
#include "editors/picture_object.h"
#include "editors/rectangle_object.h"
#include "editors/text_object.h"
#include "editors/tool_cursors.h"
#include "support/golden.h"
#include "support/input_script.h"
#include "support/temp_root.h"

#include <QApplication>
#include <QClipboard>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace pxh {
namespace {

// Each pixel's value encodes its position, so a crop or scroll mistake shows in the pixels.
QImage CodedImage(int AWidth, int AHeight) {
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    for (int y = 0; y < AHeight; ++y) {
        for (int x = 0; x < AWidth; ++x) {
            // A worked pixel: (399, 299) gives red 399 & 0xFF = 143, green 299 & 0xFF = 43 and
            // blue (1 << 4) | 1 = 17, the value checked after the edge crop below.
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)));
        }
    }
    // Format_RGB32 makes every pixel opaque, so comparisons against qRgb values need no alpha
    // handling.
    return image;
}

// Every test gets a fresh editor window of 800 by 600 client pixels, driven only through its
// public calls and synthetic input.
class ImageEditorTest : public ::testing::Test {
protected:
    // Each test starts from the default 400 by 300 coded picture, with the tool colour and size
    // set below.
    void SetUp() override { Reset(); }

    // Reassigning FEditor destroys the previous editor, so tests take objects from the list again
    // after any Reset.
    void Reset(QSize ABitmap = {400, 300}) {
        FEditor = std::make_unique<TImageEditor>();
        // The window is larger than the default picture, so client points such as (2, 2) or (790,
        // 590) serve as clicks beside the picture.
        FEditor->resize(800, 600);
        FEditor->show();
        FEditor->SetBitmap(CodedImage(ABitmap.width(), ABitmap.height()));
        // The golden pictures and the outline colour checked in the every-kind test assume this
        // colour.
        FEditor->SetToolColor(0xFF2040E0);
        FEditor->SetToolSize(1);
    }
    // The centre of an image pixel in client coordinates.
    QPoint At(float AX, float AY) const {
        // The client position of the image point; half the shown scale is then added so the point
        // falls inside the pixel's on-screen square rather than on its edge.
        const QPointF c = FEditor->View().BitmapToClient({AX, AY}, true);
        const double k = FEditor->View().ShownScale();
        // For example, at a shown scale of 3 with the pixel starting at client 30, floor(30 + 1.5)
        // gives 31, the middle of the three client pixels.
        return QPoint(int(std::floor(c.x() + k / 2)), int(std::floor(c.y() + k / 2)));
    }
    // Through the input-script player, as platform input arrives at the window.
    void Drag(QPoint AFrom, QPoint ATo, Qt::KeyboardModifiers AMods = {},
              Qt::MouseButton AButton = Qt::LeftButton) {
        // The whole drag is a single input step, and the player turns it into press, moves and
        // release.
        Play({test::input::Drag(AFrom, ATo, AButton, AMods)});
    }
    void Click(QPoint AAt, Qt::KeyboardModifiers AMods = {}) {
        Play({test::input::Click(AAt, Qt::LeftButton, AMods)});
    }
    void Play(const std::vector<test::TInputStep>& ASteps) {
        test::TInputPlayer player(test::TInputBackend::QtTest);
        // An ASSERT inside this void helper returns only from the helper, so the calling test goes
        // on after a failed play.
        ASSERT_TRUE(player.Play(*FEditor, ASteps)) << player.Error().toStdString();
    }
    // A pointer move carrying modifier keys, which Qt Test's moves do not.
    void MoveWith(QPoint AAt, Qt::KeyboardModifiers AMods) {
        // A hover with no button held, given both local and global positions, so the cursor logic
        // sees the modifiers as a real move would carry them.
        QMouseEvent event(QEvent::MouseMove, AAt, FEditor->mapToGlobal(AAt), Qt::NoButton, Qt::NoButton,
                          AMods);
        // sendEvent delivers synchronously, so the cursor can be read straight after the call.
        QApplication::sendEvent(FEditor.get(), &event);
    }
    // Switches to the rectangle tool before the drag; the result is the last object in the list,
    // which is the new one only if the drag created one.
    TGraphicObj* DrawRect(QPoint AFrom, QPoint ATo) {
        FEditor->SetGraphic(gtRectangle);
        Drag(AFrom, ATo);
        // nullptr only when the list is still empty after the drag.
        return FEditor->GraphicObjectList().Count() > 0
                   ? FEditor->GraphicObjectList().At(FEditor->GraphicObjectList().Count() - 1).get()
                   : nullptr;
    }
    // Run after a scenario to show that no object was left half-drawn and that nothing is still
    // being drawn or edited.
    void ExpectAllCompleted() const {
        for (const TGraphicObjPtr& object : FEditor->GraphicObjectList().Items()) {
            EXPECT_TRUE(object->Completed()) << object->ClassName().toStdString();
        }
        // GraphicObject() names the object currently under construction or being dragged, so it
        // must be null once input has finished.
        EXPECT_EQ(FEditor->GraphicObject(), nullptr);
    }
    // Image points, converted once the fresh editor is in place; AOvershoot is added in client pixels.
    QImage Cropped(TFloatPoint AFrom, TFloatPoint ATo, QPoint AOvershoot = {}) {
        // The reset comes before any At() call, so the coordinates are converted with the fresh
        // editor's view.
        Reset();
        FEditor->SetGraphic(gtCrop);
        // The overshoot is added after conversion, so it pushes the release a fixed number of
        // client pixels past the converted point, for instance beyond the picture's edge.
        Drag(At(AFrom.X, AFrom.Y), At(ATo.X, ATo.Y) + AOvershoot);
        return FEditor->Bitmap();
    }

    // Pixels of a paint of the widget (at zoom 1) that differ from a full render of the working copy.
    int ScreenPixelsUnlikeTheFullRender() {
        // The grab is taken at the widget's device pixel ratio, so its size is the client size
        // times that ratio.
        const QImage screen = FEditor->grab().toImage();
        // The full render is taken after the grab, so the comparison is against what a render of
        // the whole working copy gives at that moment.
        FEditor->RenderWorkingCopy();
        const QImage full = FEditor->WorkingCopy();
        // The client position of image pixel (0, 0): the picture's top-left on screen less the
        // scroll offsets, so client point q shows image pixel q minus origin at zoom 1.
        const QPoint origin = FEditor->View().TopLeft() -
                              QPoint(FEditor->View().HScroll().Current, FEditor->View().VScroll().Current);
        // Each device pixel against the image pixel under its centre; at a fractional display scale, device
        // pixels that straddle two image pixels may show either and are passed over.
        const double dpr = screen.devicePixelRatio();
        // Maps a device coordinate to the logical pixel under its centre, or -1 when that centre
        // lies within 0.2 of a logical pixel boundary.
        const auto imageCoordinate = [dpr](int ADevice) {
            const double logical = (ADevice + 0.5) / dpr;
            const double inside = logical - std::floor(logical);
            // At ratio 1 every device pixel maps to itself through the 0.5 fraction; at 1.5,
            // device pixel 1 has its centre at logical 1.0 and is skipped, while device pixel 2
            // lands at 1.667 and maps to 1.
            return inside < 0.2 || inside > 0.8 ? -1 : int(std::floor(logical));
        };
        int wrong = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                const int ix = imageCoordinate(x);
                const int iy = imageCoordinate(y);
                const QPoint p = QPoint(ix, iy) - origin;
                // Only pixels over the picture are counted; background outside the full render's
                // bounds is passed over.
                if (ix >= 0 && iy >= 0 && full.rect().contains(p) && screen.pixel(x, y) != full.pixel(p)) {
                    ++wrong;
                }
            }
        }
        // Both images are saved when any pixel differs, so a failing run leaves the two pictures
        // to compare by eye.
        if (wrong > 0) {
            screen.save("/tmp/e17_screen.png");
            full.save("/tmp/e17_full.png");
        }
        return wrong;
    }

    std::unique_ptr<TImageEditor> FEditor;
};

// Declared ahead because each scenario's body takes the derived fixture by reference.
class EditorScenarios;
// A named step of the scenario table; the name becomes the trace shown with any failure inside the
// run.
struct TScenario {
    const char* Name;
    std::function<void(EditorScenarios&)> Run;
};

// The using declarations make the protected helpers public, because the scenario lambdas reach
// them through an EditorScenarios reference, and protected access from the derived test class does
// not extend to that.
class EditorScenarios : public ImageEditorTest {
public:
    // The reset comes before each scenario, so the scenarios share nothing but this fixture object
    // and run in table order.
    void RunScenario(const TScenario& AScenario) {
        SCOPED_TRACE(AScenario.Name);
        Reset();
        AScenario.Run(*this);
        ExpectAllCompleted();
    }
    // A short handle on the editor for the scenario bodies.
    TImageEditor& E() { return *FEditor; }
    using ImageEditorTest::At;
    using ImageEditorTest::Click;
    using ImageEditorTest::Cropped;
    using ImageEditorTest::Drag;
    using ImageEditorTest::DrawRect;
    using ImageEditorTest::Reset;
};

// A failed ASSERT inside a scenario lambda returns from that lambda only, so the remaining
// scenarios still run, each with its own trace name.
TEST_F(EditorScenarios, Table) {
    const TScenario scenarios[] = {
        {"a drag draws a selected, recorded rectangle",
         [](EditorScenarios& AT) {
             // With At() hitting pixel centres, the drawn shape's rectangle equals the image
             // points exactly, (50, 40) to (150, 100).
             TGraphicObj* r = AT.DrawRect(AT.At(50, 40), AT.At(150, 100));
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->GraphicType(), gtRectangle);
             EXPECT_TRUE(r->Selected());
             EXPECT_EQ(static_cast<TGORectangle*>(r)->ShapeRect(), (TFloatRect{50, 40, 150, 100}));
             // Drawing the rectangle is one history record.
             EXPECT_EQ(AT.E().History().Count(), 1);
         }},
        {"a click outside the image deselects even with a drawing tool",
         [](EditorScenarios& AT) {
             TGraphicObj* r = AT.DrawRect(AT.At(50, 40), AT.At(150, 100));
             // A client point beside the picture; the rectangle stays in the list but loses its
             // selection.
             AT.Click(QPoint(5, 5));
             EXPECT_FALSE(r->Selected());
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 1);
         }},
        {"the rectangle tool on a rectangle draws a new one; Ctrl+drag moves the old",
         [](EditorScenarios& AT) {
             AT.DrawRect(AT.At(50, 40), AT.At(150, 100));
             // Pressing on the first rectangle's left edge with the rectangle tool starts a second
             // rectangle instead of grabbing the first.
             AT.Drag(AT.At(50, 70), AT.At(80, 120));
             ASSERT_EQ(AT.E().GraphicObjectList().Count(), 2);
             auto* first = static_cast<TGORectangle*>(AT.E().GraphicObjectList().At(0).get());
             AT.E().SetGraphic(gtRectangle);
             // Point (150, 70) lies only on the first rectangle's right edge, and the Ctrl drag of
             // (10, 10) moves it from (50, 40, 150, 100) to (60, 50, 160, 110) without adding an
             // object.
             AT.Drag(AT.At(150, 70), AT.At(160, 80), Qt::ControlModifier);
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 2);
             EXPECT_EQ(first->ShapeRect(), (TFloatRect{60, 50, 160, 110}));
         }},
        {"Alt-dragging a selected body drags a copy",
         [](EditorScenarios& AT) {
             TGraphicObj* r = AT.DrawRect(AT.At(50, 40), AT.At(150, 100));
             AT.E().SetGraphic(gtNone);
             // In selection mode, the click on the left edge selects the rectangle before the Alt
             // drag.
             AT.Click(AT.At(50, 70));
             // The Alt drag of 20 to the right leaves the original in place and puts the copy at
             // (70, 40) to (170, 100).
             AT.Drag(AT.At(50, 70), AT.At(70, 70), Qt::AltModifier);
             ASSERT_EQ(AT.E().GraphicObjectList().Count(), 2);
             EXPECT_EQ(static_cast<TGORectangle*>(r)->ShapeRect(), (TFloatRect{50, 40, 150, 100}));
             EXPECT_EQ(static_cast<TGORectangle*>(AT.E().GraphicObjectList().At(1).get())->ShapeRect(),
                       (TFloatRect{70, 40, 170, 100}));
         }},
        {"Alt on a rectangle's handle resizes it; Alt on a line's handle drags a copy",
         [](EditorScenarios& AT) {
             AT.DrawRect(AT.At(50, 40), AT.At(150, 100));
             // Point (150, 100) is the bottom-right handle; Alt there resizes, so the count stays
             // at one.
             AT.Drag(AT.At(150, 100), AT.At(170, 120), Qt::AltModifier);
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 1);
             AT.E().SetGraphic(gtLine);
             AT.Drag(AT.At(50, 200), AT.At(150, 250));
             ASSERT_EQ(AT.E().GraphicObjectList().Count(), 2);
             // The line's end handle at (150, 250) with Alt makes a third object, the copy.
             AT.Drag(AT.At(150, 250), AT.At(170, 270), Qt::AltModifier);
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 3);
         }},
        {"with a balloon selected, a click of the balloon tool only leaves it",
         [](EditorScenarios& AT) {
             AT.E().SetGraphic(gtTextBalloon);
             // The balloon stays selected after drawing, which is what makes the next click only
             // leave it.
             AT.Drag(AT.At(50, 50), AT.At(150, 90));
             ASSERT_EQ(AT.E().GraphicObjectList().Count(), 1);
             AT.Click(AT.At(250, 200));
             for (const TGraphicObjPtr& object : AT.E().GraphicObjectList().Items()) {
                 // No object covers the clicked point, so the first click drew nothing there.
                 EXPECT_FALSE(object->BoundsRect().Contains({250, 200}));
             }
             // With nothing selected any more, the next click draws one.
             AT.Click(AT.At(250, 200));
             // The second object shows that the balloon tool draws again once the selection is
             // gone.
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 2);
         }},
        {"a crop dragged up-left equals the one dragged down-right",
         [](EditorScenarios& AT) {
             // Dragged from (20, 30) to (120, 90), the crop is 100 by 60.
             const QImage down = AT.Cropped({20, 30}, {120, 90});
             // The reversed drag goes through a fresh Reset inside Cropped, so both crops start
             // from the same picture.
             const QImage up = AT.Cropped({120, 90}, {20, 30});
             EXPECT_EQ(down.size(), QSize(100, 60));
             EXPECT_EQ(down.size(), up.size());
             EXPECT_EQ(down.pixel(0, 0), up.pixel(0, 0));
             EXPECT_EQ(down.pixel(99, 59), up.pixel(99, 59));
             EXPECT_EQ(down, up);
             // The crop's top-left pixel is the coded pixel at (20, 30), qRgb(20, 30, 0), so the
             // crop starts at the press point and not one pixel off.
             EXPECT_EQ(down.pixel(0, 0), qRgb(20, 30, 0));
         }},
        {"a crop past the right and bottom edges keeps the last column and row",
         [](EditorScenarios& AT) {
             // Released 60 client pixels beyond the picture's bottom-right, the crop is cut at the
             // edge: 300 to 399 and 200 to 299 inclusive give 100 by 100.
             const QImage crop = AT.Cropped({300, 200}, {399, 299}, {60, 60});
             EXPECT_EQ(crop.size(), QSize(100, 100));
             // The last pixel is the coded pixel (399, 299), so the outermost column and row
             // survive the clamp.
             EXPECT_EQ(crop.pixel(99, 99), qRgb(399 & 0xFF, 299 & 0xFF, (1 << 4) | 1));
             // The crop adds one history record.
             EXPECT_EQ(AT.E().History().Count(), 1);
         }},
        {"a crop of zero width crops nothing",
         [](EditorScenarios& AT) {
             // A drag straight down, with equal x at the press and the release.
             const QImage crop = AT.Cropped({50, 20}, {50, 200});
             EXPECT_EQ(crop.size(), QSize(400, 300));
             // Neither the picture nor the history changes.
             EXPECT_EQ(AT.E().History().Count(), 0);
         }},
        {"Enter during an unmoved crop drag, then release: nothing cropped",
         [](EditorScenarios& AT) {
             AT.E().SetGraphic(gtCrop);
             // Press and release share one point, so the crop frame never grows before Return
             // arrives.
             QTest::mousePress(&AT.E(), Qt::LeftButton, {}, AT.At(50, 50));
             QTest::keyClick(&AT.E(), Qt::Key_Return);
             QTest::mouseRelease(&AT.E(), Qt::LeftButton, {}, AT.At(50, 50));
             // The bitmap keeps its 400 by 300 size.
             EXPECT_EQ(AT.E().Bitmap().size(), QSize(400, 300));
         }},
        {"crop, undo, redo: the objects come back live and go again",
         [](EditorScenarios& AT) {
             AT.DrawRect(AT.At(50, 40), AT.At(150, 100));
             AT.E().SetGraphic(gtCrop);
             // Cropping from (10, 10) to (210, 110) gives 200 by 100 and takes every object out of
             // the list.
             AT.Drag(AT.At(10, 10), AT.At(210, 110));
             EXPECT_EQ(AT.E().Bitmap().size(), QSize(200, 100));
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 0);
             // One undo brings back both the full picture and the rectangle.
             AT.E().Undo();
             EXPECT_EQ(AT.E().Bitmap().size(), QSize(400, 300));
             // The bottom-right pixel matching the coded picture shows that the original pixels
             // came back, not just its size.
             EXPECT_EQ(AT.E().Bitmap().pixel(399, 299), CodedImage(400, 300).pixel(399, 299));
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 1);
             AT.E().Redo();
             EXPECT_EQ(AT.E().Bitmap().size(), QSize(200, 100));
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 0);
         }},
        {"a release while a scroll is pending still finishes the drawing",
         [](EditorScenarios& AT) {
             // A 1600 by 1200 picture is larger than the window, so the view can scroll.
             AT.Reset({1600, 1200});
             AT.E().SetGraphic(gtRectangle);
             QTest::mousePress(&AT.E(), Qt::LeftButton, {}, AT.At(50, 40));
             QTest::mouseMove(&AT.E(), AT.At(100, 90));
             // The scroll is requested while the button is still down and the rectangle is still
             // being drawn.
             AT.E().ScrollImage(30, 30, true, true);
             // The release point is the client point of the move, taken before the scroll.
             QTest::mouseRelease(&AT.E(), Qt::LeftButton, {}, AT.At(100, 90));
             ASSERT_EQ(AT.E().GraphicObjectList().Count(), 1);
             EXPECT_EQ(AT.E().View().HScroll().Current, 30);
             // The output differs from the plain coded picture, so the rectangle was painted.
             EXPECT_NE(AT.E().GetAsBitmap(),
                       CodedImage(1600, 1200).convertToFormat(QImage::Format_ARGB32_Premultiplied));
         }},
        {"resize, undo, resize again starts from the restored shape",
         [](EditorScenarios& AT) {
             auto* r = static_cast<TGORectangle*>(AT.DrawRect(AT.At(50, 40), AT.At(150, 100)));
             // Dragging the bottom-right handle to (200, 150) enlarges the rectangle with its
             // top-left fixed.
             AT.Drag(AT.At(150, 100), AT.At(200, 150));
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 40, 200, 150}));
             AT.E().Undo();
             ASSERT_EQ(AT.E().GraphicObjectList().Count(), 1);
             // Taken from the list again, so the check holds for whichever object the undo left
             // there.
             r = static_cast<TGORectangle*>(AT.E().GraphicObjectList().At(0).get());
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 40, 150, 100}));
             // Selected so that the next drag grabs its handle at the restored corner (150, 100).
             r->SetSelected(true);
             AT.Drag(AT.At(150, 100), AT.At(160, 110));
             // The new resize goes from the restored corner: 10 more in each direction gives (160,
             // 110).
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 40, 160, 110}));
         }},
        {"an empty text box goes on deselect with exactly one record",
         [](EditorScenarios& AT) {
             AT.E().SetGraphic(gtText);
             // A text box drawn without any typing stays empty.
             AT.Drag(AT.At(50, 50), AT.At(150, 90));
             ASSERT_EQ(AT.E().GraphicObjectList().Count(), 1);
             const int records = AT.E().History().Count();
             // Clicking beside the picture deselects the box, which then goes.
             AT.Click(QPoint(2, 2));
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 0);
             // The removal is a single record, so one undo puts the box back.
             EXPECT_EQ(AT.E().History().Count(), records + 1);
             AT.E().Undo();
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 1);
         }},
        {"Delete on an empty selected text box records one removal",
         [](EditorScenarios& AT) {
             AT.E().SetGraphic(gtText);
             AT.Drag(AT.At(50, 50), AT.At(150, 90));
             const int records = AT.E().History().Count();
             // Delete goes to the selected empty box.
             QTest::keyClick(&AT.E(), Qt::Key_Delete);
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 0);
             EXPECT_EQ(AT.E().History().Count(), records + 1);
             // Undo and redo of that one record bring the box back and take it away again.
             AT.E().Undo();
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 1);
             AT.E().Redo();
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 0);
         }},
        {"a resize without kept proportions scales x and y apart; 0 is refused",
         [](EditorScenarios& AT) {
             // A 1200 by 600 picture, so halving the width scales x by 0.5 and leaves y alone.
             AT.Reset({1200, 600});
             auto* r = static_cast<TGORectangle*>(AT.DrawRect(AT.At(100, 100), AT.At(300, 200)));
             ASSERT_NE(r, nullptr);
             // A width of 0 is refused and the picture keeps its size.
             EXPECT_FALSE(AT.E().ResizeImage({0, 600}));
             EXPECT_EQ(AT.E().Bitmap().size(), QSize(1200, 600));
             AT.E().SetGraphic(gtNumber);
             // A drag with no movement places a counter at that point.
             AT.Drag(AT.At(600, 300), AT.At(600, 300));
             auto* counter = static_cast<TGONumber*>(AT.E().GraphicObjectList().At(1).get());
             ASSERT_EQ(counter->Centre(), (TFloatPoint{600, 300}));
             // Width 1200 to 600: the counter at (600, 300) goes to (300, 300), and the
             // rectangle's x range 100 to 300 becomes 50 to 150 while its y range stays 100 to
             // 200.
             EXPECT_TRUE(AT.E().ResizeImage({600, 600}));
             EXPECT_EQ(AT.E().Bitmap().size(), QSize(600, 600));
             EXPECT_EQ(counter->Centre(), (TFloatPoint{300, 300}));
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 100, 150, 200}));
             // Undo restores the size and the counter's centre; the counter is fetched again from
             // the list.
             AT.E().Undo();
             EXPECT_EQ(AT.E().Bitmap().size(), QSize(1200, 600));
             EXPECT_EQ(static_cast<TGONumber*>(AT.E().GraphicObjectList().At(1).get())->Centre(),
                       (TFloatPoint{600, 300}));
         }},
        {"a middle click resets the zoom",
         [](EditorScenarios& AT) {
             AT.E().SetZoom(3);
             // The middle click takes the zoom of 3 back to 1.
             QTest::mouseClick(&AT.E(), Qt::MiddleButton, {}, AT.At(10, 10));
             EXPECT_DOUBLE_EQ(AT.E().Zoom(), 1);
         }},
        {"a right-button drawing is discarded",
         [](EditorScenarios& AT) {
             AT.E().SetGraphic(gtEllipse);
             // The ellipse drawn with the right button leaves no object.
             AT.Drag(AT.At(50, 40), AT.At(150, 100), {}, Qt::RightButton);
             EXPECT_EQ(AT.E().GraphicObjectList().Count(), 0);
         }},
    };
    // Every scenario runs in table order, each after a Reset.
    for (const TScenario& scenario : scenarios) {
        RunScenario(scenario);
    }
}

// One scene with every kind, a blur above a rectangle among them.
TEST_F(ImageEditorTest, OutputEqualsTheScreenWithoutDecorations) {
    // One of each drawable kind, ten in all.
    const TGraphic kinds[] = {gtLine,   gtArrow,  gtPen,  gtRectangle,   gtEllipse,
                              gtMarker, gtNumber, gtText, gtTextBalloon, gtBlur};
    int row = 0;
    for (const TGraphic kind : kinds) {
        FEditor->SetGraphic(kind);
        // Rows are 26 image pixels apart from y = 10, and each row starts y / 2 further right; the
        // last row, y = 244, runs from (142, 244) to (282, 264).
        const float y = 10 + 26 * float(row++);
        Drag(At(20 + y / 2, y), At(160 + y / 2, y + 20));
        // Text and balloons get characters typed in, since an empty box is removed once it is
        // deselected.
        if (kind == gtText || kind == gtTextBalloon) {
            QTest::keyClicks(FEditor.get(), QStringLiteral("Hi"));
        }
    }
    // A rectangle and then a blur drawn over part of it, so the blur's place in the order shows in
    // the output.
    FEditor->SetGraphic(gtRectangle);
    Drag(At(250, 20), At(350, 120));
    FEditor->SetGraphic(gtBlur);
    Drag(At(240, 10), At(330, 110));
    FEditor->SetGraphic(gtNone);
    ExpectAllCompleted();
    // Twelve objects are drawn here, at least the ten kinds plus the rectangle and the blur.
    ASSERT_GE(FEditor->GraphicObjectList().Count(), 10);

    // With a selection and hover, the screen shows decorations; the output does not.
    FEditor->GraphicObjectList().At(3)->SetSelected(true);
    // The hover over the picture adds a hover decoration to the screen.
    QTest::mouseMove(FEditor.get(), At(100, 90));
    FEditor->RenderWorkingCopy();
    const QImage decorated = FEditor->WorkingCopy();
    // The working copy is the screen's picture with decorations, while GetAsBitmap is the picture
    // without them.
    const QImage output = FEditor->GetAsBitmap();
    EXPECT_NE(decorated, output);
    // Objects paint at the display scale, so the stored pictures are those of scale 1.
    if (FEditor->View().Scale() == 1) {
        const QString golden = test::SourceDir() + "/tests/editors/golden/";
        // The tolerance allows small per-channel differences and a handful of pixels off, such as
        // antialiasing changes.
        const test::TGoldenTolerance tolerance{.MaxChannelDiff = 40, .MaxDifferingPixels = 80};
        EXPECT_TRUE(test::MatchesGolden(output, golden + "editor_every_kind.png", tolerance));
        EXPECT_TRUE(test::MatchesGolden(decorated, golden + "editor_every_kind_decorated.png", tolerance));
    }

    // Moving and clicking in the window's far corner, beside the picture, takes the hover and the
    // selection away.
    QTest::mouseMove(FEditor.get(), QPoint(790, 590));
    Click(QPoint(790, 590));
    FEditor->RenderWorkingCopy();
    // With no selection or hover, the working copy equals the output.
    EXPECT_EQ(FEditor->WorkingCopy(), FEditor->GetAsBitmap());
    // The output did not change with the deselect.
    EXPECT_EQ(output, FEditor->GetAsBitmap());

    // Painting the objects onto another picture of the same size (a video frame) renders them the same way.
    QImage frame = FEditor->Bitmap().convertToFormat(QImage::Format_RGB32);
    // Painting keeps the target's format and gives the same pixels as the editor's output
    // converted to RGB32.
    FEditor->PaintObjects(frame);
    EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    EXPECT_EQ(frame, output.convertToFormat(QImage::Format_RGB32));

    // The blur lies under the later rectangle on screen and so in the output: its outline stays sharp.
    EXPECT_EQ(output.pixel(300, 20), 0xFF2040E0);
    // The rectangle's top edge at (300, 20) lies inside the blur's area yet keeps the exact tool
    // colour from Reset, while (245, 60), inside the blur and left of the rectangle, differs from
    // the coded pixel there because it is blurred.
    EXPECT_NE(output.pixel(245, 60), CodedImage(400, 300).pixel(245, 60));
}

// A drag repaints the object's old and new area from a layer of the objects below it; the pixels are those
// of a full render.
TEST_F(ImageEditorTest, DragRepaintsOnlyItsAreaWithTheFullRendersPixels) {
    // A picture larger than the window, so a full repaint would be much larger than the dragged
    // object's area.
    Reset({1600, 1200});
    FEditor->SetGraphic(gtEllipse);
    // An ellipse under the rectangle and a marker stroke over it give layers both below and above
    // the dragged object.
    Drag(At(40, 40), At(140, 140));
    FEditor->SetGraphic(gtRectangle);
    Drag(At(60, 60), At(160, 120));
    FEditor->SetGraphic(gtMarker);
    // A translucent stroke above it, reaching far out of the area a frame rebuilds.
    Drag(At(30, 100), At(700, 100));
    FEditor->SetGraphic(gtNone);
    // Index 1 is the rectangle, the middle of the three objects.
    TGraphicObj* middle = FEditor->GraphicObjectList().At(1).get();
    // Point (60, 90) lies on the rectangle's left edge; the click must select the rectangle and
    // not the ellipse or the marker.
    Click(At(60, 90));
    ASSERT_TRUE(middle->Selected());
    // Paints still pending from the click are flushed here, so the recorded paint region comes
    // only from the drag.
    QApplication::processEvents();

    // The press is sent directly, so every move can be checked before the release.
    QTest::mousePress(FEditor.get(), Qt::LeftButton, {}, At(60, 90));
    QApplication::processEvents();
    // Two moves, 10 and then 25 pixels to the right of the press.
    for (const int step : {10, 25}) {
        QTest::mouseMove(FEditor.get(), At(60.0f + float(step), 90));
        QApplication::processEvents();
        // The region the last paint covered, in client coordinates.
        const QRect painted = FEditor->LastPaintRegion().boundingRect();
        // The rectangle's new place, from (60 + step, 60) to (160 + step, 120), must lie inside
        // the repainted area.
        const QRect object = QRect(At(60.0f + float(step), 60), At(160.0f + float(step), 120));
        EXPECT_TRUE(painted.contains(object)) << step;
        // The repainted area must stay under half of the 800 by 600 window, 240000 client pixels.
        EXPECT_LT(painted.width() * painted.height(), FEditor->width() * FEditor->height() / 2) << step;

        FEditor->RenderWorkingCopy();
        TRenderDecorations decorations;
        decorations.Selection = true;
        // The partly repainted working copy must equal a full render of the bitmap and objects
        // with the selection drawn.
        EXPECT_EQ(FEditor->WorkingCopy(),
                  RenderScene(FEditor->Bitmap(), FEditor->GraphicObjectList(), decorations))
            << step;
    }
    // Released 25 pixels right of the press, the rectangle ends at (85, 60) to (185, 120).
    QTest::mouseRelease(FEditor.get(), Qt::LeftButton, {}, At(85, 90));
    ExpectAllCompleted();
    EXPECT_EQ(static_cast<TGORectangle*>(middle)->ShapeRect(), (TFloatRect{85, 60, 185, 120}));
}

// The crop cuts the frame it shows at the release, whichever way it was dragged and with which keys.
TEST_F(ImageEditorTest, CropCutsTheFrameItShows) {
    // Each case gives the crop drag and the area of the coded picture that must remain.
    const struct {
        const char* Name;
        QPoint From, To;
        Qt::KeyboardModifiers Mods;
        QRect Area;
    } cases[] = {
        {"Shift down-right is square", {20, 30}, {120, 90}, Qt::ShiftModifier, {20, 30, 82, 82}},
        {"Shift up-left is square", {120, 90}, {20, 30}, Qt::ShiftModifier, {38, 8, 82, 82}},
        {"Alt up-left is centred on the press", {200, 150}, {150, 120}, Qt::AltModifier, {150, 120, 100, 60}},
        {"Alt down-right is centred on the press",
         {200, 150},
         {250, 180},
         Qt::AltModifier,
         {150, 120, 100, 60}},
        {"Alt down-left is centred on the press",
         {200, 150},
         {150, 180},
         Qt::AltModifier,
         {150, 120, 100, 60}},
    };
    // Every case starts from a fresh 400 by 300 picture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        FEditor->SetGraphic(gtCrop);
        // The slow drag arrives as many small moves, as a hand makes them, with the modifiers held
        // throughout.
        Play(test::input::SlowDrag(At(float(c.From.x()), float(c.From.y())),
                                   At(float(c.To.x()), float(c.To.y())), c.Mods));
        // The whole bitmap must equal the expected area of the coded picture, so both its size and
        // its place are exact.
        EXPECT_EQ(FEditor->Bitmap(), CodedImage(400, 300).copy(c.Area));
    }
}

// The handle grabs and the frames expected after them, for a shape first drawn from (50, 40) to
// (150, 100).
struct TResizeCase {
    const char* Name;
    TGraphic Kind;
    // A handle dragged slowly, then (when To2 is set) the handle at From2 of the result.
    QPoint From, To;
    Qt::KeyboardModifiers Mods;
    // In the first case, dragging the corner (150, 100) to (20, 20) past (50, 40) turns the shape
    // over into (20, 20, 50, 40), and the second grab at (50, 40) goes on from there to (20, 20,
    // 70, 60).
    TFloatRect After;
    // Left empty for cases with a single drag; an empty To2 ends the case after the first check.
    QPoint From2, To2;
    TFloatRect After2;
};

// Resizes as a hand makes them, in many small moves: past the opposite handle the shape turns over and the
// handles name their new places, so the next grab goes on from there; Shift keeps the starting proportions.
TEST_F(ImageEditorTest, SlowResizesTurnOverAndKeepProportions) {
    // clang-format off
    const TResizeCase cases[] = {
        {"rectangle corner past the opposite one", gtRectangle, {150, 100}, {20, 20}, {}, {20, 20, 50, 40},
         {50, 40}, {70, 60}, {20, 20, 70, 60}},
        {"blur corner past the opposite one", gtBlur, {150, 100}, {20, 20}, {}, {20, 20, 50, 40},
         {50, 40}, {70, 60}, {20, 20, 70, 60}},
        {"ellipse right handle past the left one", gtEllipse, {150, 70}, {20, 70}, {}, {20, 40, 50, 100},
         {50, 70}, {80, 70}, {20, 40, 80, 100}},
        {"ellipse bottom handle past the top one", gtEllipse, {100, 100}, {100, 10}, {}, {50, 10, 150, 40},
         {100, 40}, {100, 60}, {50, 10, 150, 60}},
        {"ellipse with Shift keeps its proportions", gtEllipse, {150, 70}, {250, 70}, Qt::ShiftModifier,
         {50, 40, 250, 160}, {}, {}, {}},
        {"rectangle with Shift keeps its proportions", gtRectangle, {150, 100}, {250, 100}, Qt::ShiftModifier,
         {50, 40, 250, 160}, {}, {}, {}},
    };
    // clang-format on
    for (const TResizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh editor.
        Reset();
        FEditor->SetGraphic(c.Kind);
        // The same frame for every kind, checked just below.
        Drag(At(50, 40), At(150, 100));
        ASSERT_EQ(FEditor->GraphicObjectList().Count(), 1);
        auto* shape = static_cast<TGORectangle*>(FEditor->GraphicObjectList().At(0).get());
        // An ellipse is checked by its ellipse rectangle and every other kind by its shape
        // rectangle; both casts depend on the drawn kind.
        const auto frame = [&] {
            return c.Kind == gtEllipse ? static_cast<TGOEllipse*>(shape)->EllipseRect() : shape->ShapeRect();
        };
        ASSERT_EQ(frame(), (TFloatRect{50, 40, 150, 100}));
        // In the Shift cases, doubling the width from 100 to 200 doubles the height from 60 to
        // 120, keeping the top-left at (50, 40).
        Play(test::input::SlowDrag(At(float(c.From.x()), float(c.From.y())),
                                   At(float(c.To.x()), float(c.To.y())), c.Mods));
        EXPECT_EQ(frame(), c.After);
        // When the case has no second grab, it ends here, so the completion check below runs only
        // for the two-drag cases.
        if (c.To2.isNull()) {
            continue;
        }
        // The second grab is at the place the turned-over handle now holds.
        Play(test::input::SlowDrag(At(float(c.From2.x()), float(c.From2.y())),
                                   At(float(c.To2.x()), float(c.To2.y()))));
        EXPECT_EQ(frame(), c.After2);
        ExpectAllCompleted();
    }
}

// A pointer or tail far from its body follows a drag of its tip on screen, and shows in a view scrolled to
// it with the body out of sight.
TEST_F(ImageEditorTest, LongPointersAndTailsAreRepaintedWhereverTheyReach) {
    // Each case draws a counter or a balloon near the top-left, then drags its tip far toward the
    // bottom-right of a large picture.
    const struct {
        const char* Name;
        TGraphic Kind;
        QPoint From, To;
        // Where the tip is dragged in small moves.
        QPoint Tip;
    } cases[] = {
        {"counter", gtNumber, {60, 60}, {60, 60}, {1300, 1000}},
        {"balloon", gtTextBalloon, {40, 40}, {160, 90}, {1300, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset({1600, 1200});
        // At zoom 0.5 the tip's target (1300, 1000) is shown at half its image coordinates, within
        // reach of the pointer without scrolling.
        FEditor->SetZoom(0.5);
        FEditor->SetGraphic(c.Kind);
        // The counter is placed by a drag with no movement; the balloon is drawn by a real drag.
        Drag(At(float(c.From.x()), float(c.From.y())), At(float(c.To.x()), float(c.To.y())));
        ASSERT_EQ(FEditor->GraphicObjectList().Count(), 1);
        TGraphicObj* object = FEditor->GraphicObjectList().At(0).get();
        ASSERT_TRUE(object->Selected());
        // The handle is the tip, wherever drawing left it.
        const TFloatPoint tip = c.Kind == gtNumber ? static_cast<TGONumber*>(object)->AnchorPoint()
                                                   : static_cast<TGOTextBalloon*>(object)->AnchorPoint();
        // The tip truncated to whole image coordinates.
        const QPoint handle(int(tip.X), int(tip.Y));
        // A non-negative PtNearKnot result is taken as a knot index, so the tip is a handle the
        // press will grab.
        ASSERT_GE(object->PtNearKnot(At(float(handle.x()), float(handle.y()))), 0);
        // Paints pending from drawing are flushed first.
        QApplication::processEvents();
        // Thirty small moves from the tip to its target.
        std::vector<test::TInputStep> steps = test::input::SlowDrag(
            At(float(handle.x()), float(handle.y())), At(float(c.Tip.x()), float(c.Tip.y())), {}, 30);
        // The release is held back, so every move is checked while the button is still down.
        const test::TInputStep release = steps.back();
        steps.pop_back();
        for (const test::TInputStep& step : steps) {
            Play({step});
            QApplication::processEvents();
            // The repainted region reaches each point the tip is dragged to, even far from the
            // body.
            EXPECT_TRUE(FEditor->LastPaintRegion().contains(step.At)) << step.At.x() << "," << step.At.y();
            TRenderDecorations decorations;
            decorations.Selection = true;
            // This ASSERT ends the whole test at the first mismatch, the cases after it included.
            ASSERT_EQ(FEditor->WorkingCopy(),
                      RenderScene(FEditor->Bitmap(), FEditor->GraphicObjectList(), decorations))
                << step.At.x() << "," << step.At.y();
        }
        Play({release});
        ExpectAllCompleted();
        // After the release, the covered rectangle reaches past x = 1200, so the tip went far out.
        ASSERT_GT(object->CoveredRect().Right, 1200);
        FEditor->SetGraphic(gtNone);
        // A click beside the picture in selection mode deselects, so the screen has no handles.
        Click(QPoint(2, 2));
        FEditor->SetZoom(1);
        // Back at zoom 1 and scrolled to (800, 600), the view shows the far tip while the body is
        // out of sight.
        FEditor->ScrollImage(800, 600, true, true);
        // Every screen pixel over the picture must equal the full render there.
        EXPECT_EQ(ScreenPixelsUnlikeTheFullRender(), 0);
    }
}

// One key press and the check run afterwards on the editor.
struct TKeyCase {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    QString Text;
    std::function<void(TImageEditor&)> Check;
};

// Each key goes to a fresh 1000 by 1000 picture holding a rectangle, an ellipse and another
// rectangle.
TEST_F(ImageEditorTest, KeyboardTable) {
    // The zoom is compared with a tolerance of 1e-9.
    const auto zoomIs = [](double AZoom) {
        return [AZoom](TImageEditor& AE) { EXPECT_NEAR(AE.Zoom(), AZoom, 1e-9); };
    };
    const auto firstRect = [](TImageEditor& AE) {
        return static_cast<TGORectangle*>(AE.GraphicObjectList().At(0).get())->ShapeRect();
    };
    const auto rectAt = [firstRect](float AX, float AY) {
        // The first rectangle was drawn from (50, 40) and is 100 by 60, so only its top-left is
        // given.
        return [=](TImageEditor& AE) { EXPECT_EQ(firstRect(AE), (TFloatRect{AX, AY, AX + 100, AY + 60})); };
    };
    // The ellipse starts at index 1; raising moves it to 2 and lowering to 0.
    const auto ellipseAt = [](int AIndex) {
        return [AIndex](TImageEditor& AE) {
            EXPECT_EQ(AE.GraphicObjectList().At(AIndex)->GraphicType(), gtEllipse);
        };
    };
    // The scroll position after the key, horizontal and then vertical.
    const auto scrollIs = [](int AH, int AV) {
        return [=](TImageEditor& AE) {
            EXPECT_EQ(AE.View().HScroll().Current, AH);
            EXPECT_EQ(AE.View().VScroll().Current, AV);
        };
    };
    // End scrolls down by 400, the 1000-pixel height less the 600-pixel client height; Ctrl+End
    // scrolls right by 200, the 1000-pixel width less the 800-pixel client width.
    const TKeyCase cases[] = {
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, "", zoomIs(1)},
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, "", zoomIs(1)},
        {"Ctrl+4", Qt::Key_4, Qt::ControlModifier, "", zoomIs(4)},
        {"Ctrl+9", Qt::Key_9, Qt::ControlModifier, "", zoomIs(9)},
        {"pad +", Qt::Key_Plus, Qt::KeypadModifier, "+", zoomIs(1.1)},
        {"pad -", Qt::Key_Minus, Qt::KeypadModifier, "-", zoomIs(0.9)},
        {"typed +", Qt::Key_Equal, Qt::ShiftModifier, "+", zoomIs(1.1)},
        {"pad *", Qt::Key_Asterisk, Qt::KeypadModifier, "*", zoomIs(0.6)},
        {"typed /", Qt::Key_Slash, {}, "/", zoomIs(1)},
        {"Right moves 1", Qt::Key_Right, {}, "", rectAt(51, 40)},
        {"Shift+Down moves 10", Qt::Key_Down, Qt::ShiftModifier, "", rectAt(50, 50)},
        {"Ctrl+Right scrolls 5", Qt::Key_Right, Qt::ControlModifier, "", scrollIs(5, 0)},
        {"Ctrl+Shift+Down scrolls 50", Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, "",
         scrollIs(0, 50)},
        {"Page Down", Qt::Key_PageDown, {}, "", scrollIs(0, 50)},
        {"Ctrl+Page Down", Qt::Key_PageDown, Qt::ControlModifier, "", scrollIs(50, 0)},
        {"End", Qt::Key_End, {}, "", scrollIs(0, 400)},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, "", scrollIs(200, 0)},
        {"] raises", Qt::Key_BracketRight, {}, "]", ellipseAt(2)},
        {"Cyrillic hard sign raises", Qt::Key_unknown, {}, QString(QChar(0x44A)), ellipseAt(2)},
        {"Cyrillic capital hard sign raises", Qt::Key_unknown, Qt::ShiftModifier, QString(QChar(0x42A)),
         ellipseAt(2)},
        {"[ lowers", Qt::Key_BracketLeft, {}, "[", ellipseAt(0)},
        {"Cyrillic kha lowers", Qt::Key_unknown, {}, QString(QChar(0x445)), ellipseAt(0)},
        {"Cyrillic capital kha lowers", Qt::Key_unknown, Qt::ShiftModifier, QString(QChar(0x425)),
         ellipseAt(0)},
        {"Delete",
         Qt::Key_Delete,
         {},
         "",
         [](TImageEditor& AE) { EXPECT_EQ(AE.GraphicObjectList().Count(), 2); }},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The picture is larger than the window, so the scroll cases can move.
        Reset({1000, 1000});
        FEditor->SetGraphic(gtRectangle);
        Drag(At(50, 40), At(150, 100));
        FEditor->SetGraphic(gtEllipse);
        Drag(At(300, 300), At(350, 350));
        FEditor->SetGraphic(gtRectangle);
        // The last rectangle is drawn far from the others and is the one left selected after
        // drawing.
        Drag(At(500, 300), At(550, 350));
        // The middle object, an ellipse, is selected for the z-order rows; the first for the others.
        const bool zOrder = c.Text == "]" || c.Text == "[" || c.Key == Qt::Key_unknown;
        // The newest object is deselected, so only the object chosen next is selected.
        FEditor->GraphicObjectList().At(2)->SetSelected(false);
        FEditor->GraphicObjectList().At(zOrder ? 1 : 0)->SetSelected(true);
        // Sent as the platform delivers them: key code, modifiers and the typed text.
        QKeyEvent event(QEvent::KeyPress, c.Key, c.Mods, c.Text);
        // Sent as a single key press carrying its own text, so rows with no key code still reach
        // the editor.
        QApplication::sendEvent(FEditor.get(), &event);
        // The check runs straight after the press.
        c.Check(*FEditor);
    }
}

// Plain arrows go to the caret of a text box being edited; only Alt with an arrow moves the box.
TEST_F(ImageEditorTest, TextKindsMoveOnlyWithAlt) {
    FEditor->SetGraphic(gtText);
    Drag(At(50, 50), At(150, 90));
    TGraphicObj* box = FEditor->GraphicObjectList().At(0).get();
    // Typing puts characters in the box and keeps it in editing.
    QTest::keyClicks(FEditor.get(), "ab");
    // The box's first point is the reference for the moves.
    const TFloatPoint before = box->Point(0);
    QTest::keyClick(FEditor.get(), Qt::Key_Right, Qt::AltModifier);
    // Alt+Right moves the box one pixel to the right.
    EXPECT_EQ(box->Point(0).X, before.X + 1);
    QTest::keyClick(FEditor.get(), Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    // Adding Shift makes the move 10.
    EXPECT_EQ(box->Point(0).Y, before.Y + 10);
    // Neither key changed the text.
    EXPECT_EQ(box->Text(), QStringLiteral("ab"));
}

// The picture is much larger than the window, so both axes can scroll.
TEST_F(ImageEditorTest, WheelScrollsZoomsAndReorders) {
    Reset({3000, 2000});
    // Each event carries no pixel delta and only an angle delta; 120 is one notch.
    const auto wheel = [this](QPoint AAt, QPoint ADelta, Qt::KeyboardModifiers AMods) {
        QWheelEvent event(AAt, FEditor->mapToGlobal(AAt), QPoint(), ADelta, Qt::NoButton, AMods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEditor.get(), &event);
    };
    wheel({400, 300}, {0, -120}, {});
    // One notch down scrolls the picture down by 50.
    EXPECT_EQ(FEditor->View().VScroll().Current, 50);
    // Alt+wheel may come on either axis.
    wheel({400, 300}, {-120, 0}, Qt::AltModifier);
    // Alt turns a horizontal notch into a horizontal scroll of 50.
    EXPECT_EQ(FEditor->View().HScroll().Current, 50);
    wheel({400, 300}, {0, -120}, Qt::AltModifier);
    // Alt also turns a vertical notch into a horizontal scroll, 50 more.
    EXPECT_EQ(FEditor->View().HScroll().Current, 100);
    wheel({400, 300}, {0, 120}, Qt::ShiftModifier);
    // Shift with a notch up zooms from 1 to 1.25.
    EXPECT_NEAR(FEditor->Zoom(), 1.25, 1e-9);
}

// Ctrl+wheel keeps arranging the object first picked until the Ctrl key is released.
TEST_F(ImageEditorTest, CtrlWheelKeepsMovingTheSameObjectUntilKeyUp) {
    FEditor->SetGraphic(gtEllipse);
    Drag(At(50, 50), At(100, 100));
    FEditor->SetGraphic(gtRectangle);
    Drag(At(200, 50), At(250, 100));
    // The tool is still the rectangle, so this draws a third object.
    Drag(At(20, 200), At(60, 250));
    TGraphicObj* ellipse = FEditor->GraphicObjectList().At(0).get();
    // Every notch carries Ctrl; the result says whether the editor accepted the event.
    const auto wheel = [this](QPoint AAt, int ADelta) {
        QWheelEvent event(AAt, FEditor->mapToGlobal(AAt), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEditor.get(), &event);
        // An accepted event means the editor used the wheel.
        return event.isAccepted();
    };
    // A notch up over the ellipse's edge raises it from index 0 to 1.
    EXPECT_TRUE(wheel(At(50, 75), 120));
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(ellipse), 1);
    // The pointer has left it, but the same object keeps going until a key is released.
    EXPECT_TRUE(wheel(At(390, 290), 120));
    // The pointer is over no object now, yet the ellipse is raised again to index 2.
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(ellipse), 2);
    // Only the key release ends the hold; the next event still carries the Ctrl modifier.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(FEditor.get(), &release);
    // Over nothing and with the hold ended, the wheel is not accepted and the order stays.
    EXPECT_FALSE(wheel(At(390, 290), -120));
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(ellipse), 2);
}

// The object Ctrl+wheel arranges can leave the list while Ctrl is still held: the next Ctrl+wheel arranges
// what lies under the pointer, and no frame of the removed object is shown.
TEST_F(ImageEditorTest, CtrlWheelAfterItsObjectLeftTheListArrangesWhatIsUnderThePointer) {
    // A notch up with Ctrl at the given client point.
    const auto wheel = [this](QPoint AAt) {
        QWheelEvent event(AAt, FEditor->mapToGlobal(AAt), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEditor.get(), &event);
    };
    // Each case removes the first wheel's object while Ctrl stays held, then the same checks
    // follow.
    const struct {
        const char* Name;
        // Draws what the first wheel arranges and takes it out of the list, Ctrl held throughout.
        std::function<void()> Remove;
    } cases[] = {
        {"a Ctrl+click removes the empty text box",
         [&] {
             // A rectangle away from the text box, so that only the box is under the wheel.
             DrawRect(At(150, 150), At(200, 200));
             FEditor->SetGraphic(gtText);
             Drag(At(20, 20), At(120, 60));
             ASSERT_EQ(FEditor->GraphicObjectList().Count(), 2);
             // The notch at (20, 40) lies on the text box's left edge.
             wheel(At(20, 40));
             // The Ctrl+click ends the empty box.
             Click(At(300, 20), Qt::ControlModifier);
             // The click started a new box, which goes in turn once nothing is written in it.
             FEditor->SetGraphic(gtNone);
             // Only the rectangle is left after the tool change.
             ASSERT_EQ(FEditor->GraphicObjectList().Count(), 1);
         }},
        {"a crop",
         [&] {
             // Both rectangles are drawn before the wheel picks the first at (20, 40).
             DrawRect(At(20, 20), At(60, 60));
             DrawRect(At(150, 150), At(200, 200));
             wheel(At(20, 40));
             FEditor->SetGraphic(gtCrop);
             // A crop over nearly the whole picture takes every object out of the list.
             Drag(At(10, 10), At(390, 290), Qt::ControlModifier);
             ASSERT_EQ(FEditor->GraphicObjectList().Count(), 0);
         }},
    };
    // Every case starts from a fresh editor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        c.Remove();
        FEditor->SetGraphic(gtNone);
        // The pointer moves to the far corner so the screen has no hover.
        QTest::mouseMove(FEditor.get(), QPoint(790, 590));
        FEditor->RenderWorkingCopy();
        TRenderDecorations decorations;
        decorations.Selection = true;
        // The working copy must equal a fresh render of what the list now holds, so nothing of the
        // removed object remains on screen.
        EXPECT_EQ(FEditor->WorkingCopy(),
                  RenderScene(FEditor->Bitmap(), FEditor->GraphicObjectList(), decorations));
        FEditor->SetGraphic(gtEllipse);
        Drag(At(100, 100), At(180, 180));
        Drag(At(300, 200), At(340, 240));
        // The second-to-last object is the ellipse drawn from (100, 100).
        const TGraphicObj* ellipse =
            FEditor->GraphicObjectList().At(FEditor->GraphicObjectList().Count() - 2).get();
        const int before = FEditor->GraphicObjectList().IndexOf(ellipse);
        // The notch at (100, 140) lies on that ellipse's left edge; it is raised by one place, so
        // the removed object no longer steers the wheel.
        wheel(At(100, 140));
        EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(ellipse), before + 1);
        // A render after the arranging, then a check that the list holds no null entry.
        FEditor->RenderWorkingCopy();
        for (const TGraphicObjPtr& object : FEditor->GraphicObjectList().Items()) {
            ASSERT_NE(object, nullptr);
        }
    }
}

// Typing is one history step per editing session of a box and arranging is a step too, so a redo never
// brings back an older text or order over what was typed or arranged after an undo.
TEST_F(ImageEditorTest, TypingAndArrangingAreStepsThatRedoNeverUndoes) {
    // A text box, then typing as one step and arranging as one step.
    FEditor->SetGraphic(gtText);
    Drag(At(50, 50), At(150, 90));
    TGraphicObj* box = FEditor->GraphicObjectList().At(0).get();
    QTest::keyClicks(FEditor.get(), QStringLiteral("ab"));
    // Drawing the box and typing both characters make two records.
    EXPECT_EQ(FEditor->History().Count(), 2) << "the box, then its typing as one step";
    QTest::keyClick(FEditor.get(), Qt::Key_Left);
    // Left moves the caret and records nothing.
    EXPECT_EQ(FEditor->History().Count(), 2) << "a key that changes nothing records nothing";
    // After the colour change, one undo must leave a redo available with the box still in editing.
    FEditor->SetToolColor(0xFF00A000);
    FEditor->Undo();
    ASSERT_TRUE(FEditor->CanRedo());
    ASSERT_EQ(FEditor->EditedText(), box);
    // Typing at the end of the text starts a new step and drops the redo.
    QTest::keyClick(FEditor.get(), Qt::Key_End);
    QTest::keyClicks(FEditor.get(), QStringLiteral("cd"));
    // With redo gone, the Redo that follows changes nothing.
    EXPECT_FALSE(FEditor->CanRedo());
    FEditor->Redo();
    EXPECT_EQ(box->Text(), QStringLiteral("abcd"));
    // The first undo takes back the second session ("cd"), the next the first ("ab").
    FEditor->Undo();
    EXPECT_EQ(box->Text(), QStringLiteral("ab"));
    FEditor->Undo();
    EXPECT_EQ(box->Text(), QString());
    FEditor->Redo();
    // Two redos bring both sessions back.
    FEditor->Redo();
    EXPECT_EQ(box->Text(), QStringLiteral("abcd"));
    ASSERT_EQ(FEditor->EditedText(), box);
    QTest::keyClicks(FEditor.get(), QStringLiteral("e"));
    // The caret stays after the last restored character, so "e" is appended.
    EXPECT_EQ(box->Text(), QStringLiteral("abcde")) << "typing goes on where the caret was";

    // Second part, on a fresh editor: arranging as a history step.
    Reset();
    TGraphicObj* lower = DrawRect(At(50, 40), At(150, 100));
    TGraphicObj* upper = DrawRect(At(100, 70), At(200, 130));
    FEditor->SetGraphic(gtNone);
    // Point (50, 70) lies on the lower rectangle's left edge, away from the upper one, which
    // starts at x = 100.
    Click(At(50, 70));
    ASSERT_TRUE(lower->Selected());
    FEditor->SetToolColor(0xFF00A000);
    FEditor->Undo();
    // Sent with its text, as the keyboard table does, and raises the selected lower rectangle to
    // index 1.
    QKeyEvent raise(QEvent::KeyPress, Qt::Key_BracketRight, {}, QStringLiteral("]"));
    QApplication::sendEvent(FEditor.get(), &raise);
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(lower), 1);
    // The arranging is a new step, so no redo is left.
    EXPECT_FALSE(FEditor->CanRedo());
    // Undo puts the upper rectangle back at index 1, and Redo raises the lower one again.
    FEditor->Undo();
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(upper), 1);
    FEditor->Redo();
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(lower), 1);
}

// A balloon is picked by its body, not by the box its tail spans; a press on a counter's handle that does not
// move leaves its pointer where it was.
TEST_F(ImageEditorTest, BalloonBodyIsItsClickAreaAndAStillHandlePressMovesNoPointer) {
    // A balloon with text, so that it is not removed on deselect.
    FEditor->SetGraphic(gtTextBalloon);
    Drag(At(100, 60), At(200, 100));
    QTest::keyClicks(FEditor.get(), QStringLiteral("hello"));
    auto* balloon = static_cast<TGOTextBalloon*>(FEditor->GraphicObjectList().At(0).get());
    FEditor->SetGraphic(gtNone);
    // A click beside the picture deselects the balloon before the hit tests.
    Click(QPoint(2, 2));
    ASSERT_FALSE(balloon->Selected());
    // The outline's bounding box includes the tail, so it is larger than the body.
    const QRectF covered = balloon->Outline().Polygon.boundingRect();
    // The body is the rectangle spanned by points 0 and 2.
    const TFloatRect body = TFloatRect::FromPoints(balloon->Point(0), balloon->Point(2));
    std::optional<QPoint> beside;
    // The scan stops at the first point inside the covered box, at least 2 pixels outside the body
    // and more than 15 from the tail's tip.
    for (int y = int(covered.top()); y <= int(covered.bottom()) && !beside; ++y) {
        for (int x = int(covered.left()); x <= int(covered.right()) && !beside; ++x) {
            if (!body.Inflated(2, 2).Contains({float(x), float(y)}) &&
                std::hypot(x - balloon->AnchorPoint().X, y - balloon->AnchorPoint().Y) > 15) {
                beside = QPoint(x, y);
            }
        }
    }
    ASSERT_TRUE(beside) << "the tail reaches out of the body";
    // A click there must not select the balloon, as it falls inside the tail's box but outside the
    // body.
    Click(At(float(beside->x()), float(beside->y())));
    EXPECT_FALSE(balloon->Selected()) << beside->x() << "," << beside->y();
    // A click inside the body selects it.
    Click(At(150, 80));
    EXPECT_TRUE(balloon->Selected());

    // Second part: a counter, placed by a drag with no movement and left selected.
    Reset();
    FEditor->SetGraphic(gtNumber);
    Drag(At(100, 100), At(100, 100));
    auto* counter = static_cast<TGONumber*>(FEditor->GraphicObjectList().At(0).get());
    ASSERT_TRUE(counter->Selected());
    const TFloatPoint anchor = counter->AnchorPoint();
    // A press and release 4 and 3 pixels from the anchor, with no move between them.
    Click(At(anchor.X + 4, anchor.Y + 3));
    // The anchor stays put, and the counter's pointer flag remains set.
    EXPECT_EQ(counter->AnchorPoint(), anchor);
    EXPECT_TRUE(counter->MoveAnchor());
}

// What is taken while a blur is dragged is the picture its release would leave; a blur that cannot be
// painted leaves nothing to publish.
TEST_F(ImageEditorTest, ThePictureTakenMidDragIsTheFinishedOneAndAnUnpaintedBlurIsNotPublished) {
    // Dragged over x = 256, where the picture's blue channel steps.
    FEditor->SetGraphic(gtBlur);
    // The blur spans x = 200 to 280, across x = 256 where the coded picture's blue steps from 0 to
    // 16.
    Drag(At(200, 40), At(280, 100));
    FEditor->SetGraphic(gtNone);
    // In selection mode, the press at (240, 70) grabs the blur.
    QTest::mousePress(FEditor.get(), Qt::LeftButton, {}, At(240, 70));
    // Thirty single-pixel moves take the blur 30 to the right without a release.
    for (int x = 241; x <= 270; ++x) {
        QTest::mouseMove(FEditor.get(), At(float(x), 70));
    }
    ASSERT_NE(FEditor->GraphicObject(), nullptr) << "the blur is being dragged";
    // The picture and the published result are taken while the drag is still on.
    const QImage midDrag = FEditor->GetAsBitmap();
    const std::optional<QImage> published = FEditor->PictureToPublish();
    QTest::mouseRelease(FEditor.get(), Qt::LeftButton, {}, At(270, 70));
    ExpectAllCompleted();
    const QImage released = FEditor->GetAsBitmap();
    // The blue at (256, 70) differs from the coded 16, so the blur was applied there.
    EXPECT_NE(QColor(released.pixel(256, 70)).blue(), QColor(CodedImage(400, 300).pixel(256, 70)).blue())
        << "blurred";
    // The picture taken mid-drag equals the one after the release.
    EXPECT_EQ(midDrag, released);
    ASSERT_TRUE(published);
    EXPECT_EQ(*published, released);

    // The limit is shared by all editors, so its old value is kept and restored.
    const std::size_t limit = BlurBufferLimit();
    // With so small a limit the blur cannot be painted, and nothing is published.
    SetBlurBufferLimit(1024);
    EXPECT_FALSE(FEditor->PictureToPublish());
    // The restore comes before the ASSERT below, so a failure there still leaves the limit as
    // other tests expect.
    SetBlurBufferLimit(limit);
    // With the old limit back, a published picture equals the released one again.
    ASSERT_TRUE(FEditor->PictureToPublish());
    EXPECT_EQ(*FEditor->PictureToPublish(), released);
}

// The cast expects a counter; every caller passes one.
int NumberOf(const TGraphicObjPtr& AObject) {
    return static_cast<const TGONumber&>(*AObject).Number();
}

// Counters are picked by a click, and undo, redo and a picture resize leave the selection as it was: a
// Delete or colour change after them reaches only the counter the user picked.
TEST_F(ImageEditorTest, CountersNumberThroughDeleteDuplicateUndoRedo) {
    // Two counters placed by drags with no movement, numbered 1 and 2 in drawing order.
    FEditor->SetGraphic(gtNumber);
    Drag(At(50, 50), At(50, 50));
    Drag(At(150, 50), At(150, 50));
    TGraphicObjectList& list = FEditor->GraphicObjectList();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    EXPECT_EQ(NumberOf(list.At(1)), 2);
    // The indices of every selected object, in list order.
    const auto selected = [&list] {
        std::vector<int> indices;
        for (int i = 0; i < list.Count(); ++i) {
            if (list.At(i)->Selected()) {
                indices.push_back(i);
            }
        }
        return indices;
    };
    // After drawing, only the newest counter is selected.
    EXPECT_EQ(selected(), std::vector<int>{1});

    FEditor->SetGraphic(gtNone);
    // A click on the first counter moves the selection to it alone.
    Click(At(50, 50));
    EXPECT_EQ(selected(), std::vector<int>{0});
    // Deleting counter 1 renumbers the remaining counter from 2 to 1 and leaves nothing selected.
    QTest::keyClick(FEditor.get(), Qt::Key_Delete);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    EXPECT_EQ(selected(), std::vector<int>{});
    // Undo brings the deleted counter back with both numbers restored, but does not select it.
    FEditor->Undo();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    EXPECT_EQ(NumberOf(list.At(1)), 2);
    EXPECT_EQ(selected(), std::vector<int>{});
    // Redo and Undo again leave the selection empty as well.
    FEditor->Redo();
    EXPECT_EQ(selected(), std::vector<int>{});
    FEditor->Undo();
    // With nothing selected, Delete removes nothing.
    QTest::keyClick(FEditor.get(), Qt::Key_Delete);
    EXPECT_EQ(list.Count(), 2) << "Delete with nothing selected removes nothing";

    // A click selects the counter numbered 1 before the duplicate.
    Click(At(50, 50));
    // The copy comes back completed and numbered 2, the old second counter becomes 3, and only the
    // copy is selected.
    TGraphicObj* copy = FEditor->DuplicateSelectedObject(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Completed());
    EXPECT_EQ(static_cast<TGONumber*>(copy)->Number(), 2);
    EXPECT_EQ(NumberOf(list.At(1)), 3);
    EXPECT_EQ(selected(), std::vector<int>{list.IndexOf(copy)});
    // Undo takes the copy away, the numbers go back to 1 and 2, and nothing is selected.
    FEditor->Undo();
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    EXPECT_EQ(NumberOf(list.At(1)), 2);
    EXPECT_EQ(selected(), std::vector<int>{});
    // Redo brings back the same copy object with number 2 and selects it again.
    FEditor->Redo();
    EXPECT_EQ(static_cast<TGONumber*>(copy)->Number(), 2);
    EXPECT_EQ(NumberOf(list.At(1)), 3);
    EXPECT_EQ(selected(), std::vector<int>{list.IndexOf(copy)});

    // Neither the resize nor its undo moves the selection off the copy.
    ASSERT_TRUE(FEditor->ResizeImage({200, 150}));
    EXPECT_EQ(selected(), std::vector<int>{list.IndexOf(copy)});
    FEditor->Undo();
    EXPECT_EQ(selected(), std::vector<int>{list.IndexOf(copy)});
    // The colour reaches only the selected copy and no other counter.
    FEditor->SetToolColor(0xFF00A000);
    for (const TGraphicObjPtr& counter : list.Items()) {
        // For each counter, having the new colour must match being the copy.
        EXPECT_EQ(counter->Color() == 0xFF00A000, counter.get() == copy);
    }
}

// What the host form hears: completions and crops, the text being edited, entering by focus.
TEST_F(ImageEditorTest, TellsTheHostAboutCompletionsTextEditingAndFocus) {
    // Every OnText notification is recorded, nullptr included.
    std::vector<TGraphicObj*> texts;
    FEditor->OnText = [&](TGraphicObj* AEdited) { texts.push_back(AEdited); };
    int entered = 0;
    // Counts each OnActiveChange call.
    FEditor->OnActiveChange = [&] { ++entered; };

    DrawRect(At(50, 40), At(150, 100));
    // Drawing a rectangle notifies once with nullptr, as no text is being edited.
    EXPECT_EQ(texts, std::vector<TGraphicObj*>{nullptr});

    texts.clear();
    FEditor->SetGraphic(gtText);
    // Drawing a text box notifies with the box itself, and the editor reports it as the edited
    // text.
    Drag(At(200, 50), At(300, 90));
    TGraphicObj* box = FEditor->GraphicObjectList().At(1).get();
    EXPECT_EQ(texts, std::vector<TGraphicObj*>{box});
    EXPECT_EQ(FEditor->EditedText(), box);
    // Typed text keeps the box alive when it is deselected.
    QTest::keyClicks(FEditor.get(), QStringLiteral("ok"));
    texts.clear();
    // Clicking beside the picture ends the editing, and a nullptr notification follows.
    Click(QPoint(3, 3));
    EXPECT_EQ(texts, std::vector<TGraphicObj*>{nullptr});
    EXPECT_EQ(FEditor->EditedText(), nullptr);

    // A crop tells even when it crops nothing.
    texts.clear();
    // The first crop has zero width and crops nothing; the second cuts a 100 by 60 area.
    FEditor->SetGraphic(gtCrop);
    Drag(At(20, 20), At(20, 80));
    Drag(At(20, 20), At(120, 80));
    // One nullptr notification for each crop, cropping or not.
    EXPECT_EQ(texts, (std::vector<TGraphicObj*>{nullptr, nullptr}));
    EXPECT_EQ(FEditor->Bitmap().size(), QSize(100, 60));

    // Focus as the platform hands it over, whether or not the offscreen window is active.
    entered = 0;
    // FocusIn sent directly, without making the window active.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(FEditor.get(), &focusIn);
    // The focus alone makes the editor active and notifies the host once.
    EXPECT_TRUE(FEditor->Active());
    EXPECT_EQ(entered, 1);
}

// The answer the host gives, the picture size, and what the editor must do with them.
struct TPasteCase {
    const char* Name;
    // When false, OnAskEnlarge stays unset, as with no host to ask.
    bool Host;
    // In the enlarged case, a 500 by 200 picture widens the canvas to 500 by 300, so the old image
    // moves by (500 - 400) / 2 = 50 and the rectangle from (50, 40) to (100, 40), while the
    // picture goes in at (0, (300 - 200) / 2) = (0, 50).
    TEnlargeAnswer Answer;
    QSize Picture;
    bool Asked;
    QSize Image;
    int Objects;
    // Where the rectangle drawn at (50, 40) ends up, and the pasted picture's top-left.
    TFloatPoint Rectangle;
    TFloatPoint Pasted;
};

// A picture larger than the image asks the host; the answer decides the canvas and whether anything is
// pasted. The old image sits centred on a white canvas, the objects move with it, and undo takes it all back.
TEST_F(ImageEditorTest, PastingALargerPictureAsksWhetherToMakeRoom) {
    // A pasted picture is centred on the image: (400 - 500) / 2 = -50 when kept, (150, 120) for
    // 100 by 60, and (-19800, 145) for 40000 by 10, a width that is not even asked about.
    const TPasteCase cases[] = {
        {"enlarged", true, TEnlargeAnswer::Enlarge, {500, 200}, true, {500, 300}, 2, {100, 40}, {0, 50}},
        {"kept", true, TEnlargeAnswer::Keep, {500, 200}, true, {400, 300}, 2, {50, 40}, {-50, 50}},
        {"cancelled", true, TEnlargeAnswer::Cancel, {500, 200}, true, {400, 300}, 1, {50, 40}, {}},
        {"no host to ask",
         false,
         TEnlargeAnswer::Enlarge,
         {500, 200},
         false,
         {400, 300},
         2,
         {50, 40},
         {-50, 50}},
        {"smaller is not asked",
         true,
         TEnlargeAnswer::Cancel,
         {100, 60},
         false,
         {400, 300},
         2,
         {50, 40},
         {150, 120}},
        {"too large to make room for",
         true,
         TEnlargeAnswer::Enlarge,
         {40000, 10},
         false,
         {400, 300},
         2,
         {50, 40},
         {-19800, 145}},
    };
    for (const TPasteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        // One rectangle before the paste, so a successful paste makes two objects.
        DrawRect(At(50, 40), At(150, 100));
        int asked = 0;
        // The host's handler checks the sizes it is given and returns the case's answer.
        if (c.Host) {
            FEditor->OnAskEnlarge = [&](QSize APicture, QSize AImage) {
                ++asked;
                EXPECT_EQ(APicture, c.Picture);
                EXPECT_EQ(AImage, QSize(400, 300));
                return c.Answer;
            };
        }
        QImage picture(c.Picture, QImage::Format_RGB32);
        picture.fill(Qt::green);
        // PasteImage reports success exactly when the picture was added.
        EXPECT_EQ(FEditor->PasteImage(picture), c.Objects == 2);
        EXPECT_EQ(asked, c.Asked ? 1 : 0);
        EXPECT_EQ(FEditor->Bitmap().size(), c.Image);
        ASSERT_EQ(FEditor->GraphicObjectList().Count(), c.Objects);
        auto* rectangle = static_cast<TGORectangle*>(FEditor->GraphicObjectList().At(0).get());
        // The rectangle's first point shows whether the objects moved with the old image.
        EXPECT_EQ(rectangle->Point(0), c.Rectangle);
        if (c.Objects == 2) {
            TGraphicObj* pasted = FEditor->GraphicObjectList().At(1).get();
            EXPECT_EQ(pasted->GraphicType(), gtImage);
            EXPECT_TRUE(pasted->Selected());
            EXPECT_EQ(pasted->Point(0), c.Pasted);
        }
        // Only cases that changed the canvas check the white margin and the undo.
        if (c.Image != QSize(400, 300)) {
            const QImage canvas = FEditor->Bitmap();
            // The old picture sits (width - 400) / 2 pixels from the left; for 500 that is 50.
            const int dx = (c.Image.width() - 400) / 2;
            // The top-left of the margin is white, and the coded corners appear shifted by dx.
            EXPECT_EQ(canvas.pixel(0, 0), 0xFFFFFFFF);
            EXPECT_EQ(canvas.pixel(dx, 0), CodedImage(400, 300).pixel(0, 0));
            EXPECT_EQ(canvas.pixel(dx + 399, 299), CodedImage(400, 300).pixel(399, 299));
            // The pasted picture, then the larger canvas.
            FEditor->Undo();
            // After both undos, the picture is exactly the coded one again and the rectangle is
            // back at (50, 40).
            FEditor->Undo();
            EXPECT_EQ(FEditor->Bitmap(), CodedImage(400, 300));
            ASSERT_EQ(FEditor->GraphicObjectList().Count(), 1);
            EXPECT_EQ(FEditor->GraphicObjectList().At(0)->Point(0), (TFloatPoint{50, 40}));
        }
        // Every object is complete whatever the answer.
        ExpectAllCompleted();
    }
}

// A canvas enlarged for a paste moves every object with the old picture, those near its old right and
// bottom edges included.
TEST_F(ImageEditorTest, EnlargedCanvasMovesObjectsNearTheOldEdgesWithThePicture) {
    // A balloon and a rectangle reaching the old picture's last column and row.
    FEditor->SetGraphic(gtTextBalloon);
    Drag(At(300, 240), At(390, 290));
    QTest::keyClicks(FEditor.get(), QStringLiteral("edge"));
    // The rectangle's far corner is pixel (399, 299), the last of the old picture.
    DrawRect(At(320, 200), At(399, 299));
    FEditor->SetGraphic(gtNone);
    // The covered rectangle of every object before the paste.
    std::vector<TFloatRect> before;
    for (const TGraphicObjPtr& object : FEditor->GraphicObjectList().Items()) {
        before.push_back(object->CoveredRect());
    }
    // The host always answers Enlarge.
    FEditor->OnAskEnlarge = [](QSize, QSize) { return TEnlargeAnswer::Enlarge; };
    // A 500 by 400 picture widens and heightens the canvas; the old picture goes in at ((500 -
    // 400) / 2, (400 - 300) / 2) = (50, 50).
    QImage picture(500, 400, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(FEditor->PasteImage(picture));
    ASSERT_EQ(FEditor->Bitmap().size(), QSize(500, 400));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const TFloatRect after = FEditor->GraphicObjectList().At(int(i))->CoveredRect();
        // Every object's covered rectangle moves by exactly (50, 50).
        EXPECT_EQ(after, (TFloatRect{before[i].Left + 50, before[i].Top + 50, before[i].Right + 50,
                                     before[i].Bottom + 50}))
            << FEditor->GraphicObjectList().At(int(i))->ClassName().toStdString();
    }
}

TEST_F(ImageEditorTest, PasteNeedsAPictureOnTheClipboard) {
    // Counts how often the editor reports a failed paste.
    int failures = 0;
    FEditor->OnPasteFailed = [&] { ++failures; };
    // The clipboard holds text and no picture.
    QApplication::clipboard()->setText(QStringLiteral("words"));
    // Ctrl+V without a picture is not the editor's: no paste and no complaint.
    QTest::keyClick(FEditor.get(), Qt::Key_V, Qt::ControlModifier);
    // The Ctrl+V left no object and no failure report.
    EXPECT_EQ(FEditor->GraphicObjectList().Count(), 0);
    EXPECT_EQ(failures, 0);
    // An explicit paste with no picture fails and reports once.
    EXPECT_FALSE(FEditor->PasteImage());
    EXPECT_EQ(failures, 1);

    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // A 40 by 20 green picture on the clipboard.
    QApplication::clipboard()->setImage(picture);
    QTest::keyClick(FEditor.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(FEditor->GraphicObjectList().Count(), 1);
    EXPECT_EQ(FEditor->GraphicObjectList().At(0)->GraphicType(), gtImage);
    // Centred, the picture spans (180, 140) to (219, 159), so image pixel (200, 150) is the pasted
    // green.
    EXPECT_EQ(FEditor->GetAsBitmap().pixel(200, 150), 0xFF00FF00);
    EXPECT_EQ(failures, 1);
}

// Sizes no picture can have are refused before anything changes.
TEST_F(ImageEditorTest, ResizeRefusesSizesBeyondTheLimits) {
    // A recorded rectangle, so an unchanged history can be checked.
    DrawRect(At(50, 40), At(150, 100));
    const int records = FEditor->History().Count();
    // A zero width, a 40000 width, and 20000 by 20000, each refused.
    for (const QSize size : {QSize(0, 10), QSize(40000, 10), QSize(20000, 20000)}) {
        EXPECT_FALSE(FEditor->ResizeImage(size)) << size.width() << "x" << size.height();
    }
    // The picture and the history are unchanged by the refusals.
    EXPECT_EQ(FEditor->Bitmap(), CodedImage(400, 300));
    EXPECT_EQ(FEditor->History().Count(), records);
}

// A tool, size and modifiers, the pointer's place, and the cursor expected there.
struct TCursorCase {
    const char* Name;
    TGraphic Tool;
    int Size;
    Qt::KeyboardModifiers Mods;
    // Image point under the pointer, or a client point when Client is set.
    TFloatPoint At;
    // Set for points outside the picture, given directly in client coordinates.
    bool Client;
    Qt::CursorShape Shape;
    // The artwork's size in device-independent pixels, used only for bitmap cursors.
    QSize ArtSize;
};

// The cursor says what a press would do: drawing with the tool's own artwork, picking an object, a handle,
// dragging a copy; outside the image the arrow.
TEST_F(ImageEditorTest, CursorFollowsToolAndWhatLiesUnderThePointer) {
    // Every case is run against a selected rectangle from (50, 40) to (150, 100).
    const TCursorCase cases[] = {
        {"rectangle tool on the picture", gtRectangle, 2, {}, {300, 250}, false, Qt::BitmapCursor, {32, 32}},
        {"ellipse", gtEllipse, 1, {}, {300, 250}, false, Qt::BitmapCursor, {48, 48}},
        {"marker", gtMarker, 3, {}, {300, 250}, false, Qt::BitmapCursor, {48, 48}},
        {"balloon", gtTextBalloon, 1, {}, {300, 250}, false, Qt::BitmapCursor, {34, 36}},
        {"counter", gtNumber, 2, {}, {300, 250}, false, Qt::BitmapCursor, {64, 64}},
        {"blur", gtBlur, 3, {}, {300, 250}, false, Qt::BitmapCursor, {32, 32}},
        {"crop", gtCrop, 1, {}, {300, 250}, false, Qt::CrossCursor, {}},
        {"selection mode", gtNone, 1, {}, {300, 250}, false, Qt::ArrowCursor, {}},
        {"outside the picture", gtLine, 1, {}, {3, 3}, true, Qt::ArrowCursor, {}},
        {"a body is not hit by a drawing tool", gtLine, 1, {}, {50, 70}, false, Qt::BitmapCursor, {32, 32}},
        {"Ctrl picks a body", gtLine, 1, Qt::ControlModifier, {50, 70}, false, Qt::PointingHandCursor, {}},
        {"Alt drags a copy", gtLine, 1, Qt::AltModifier, {50, 70}, false, Qt::DragCopyCursor, {}},
        {"a handle of the selected object", gtLine, 1, {}, {150, 100}, false, Qt::SizeAllCursor, {}},
    };
    for (const TCursorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        // The rectangle gives a body at (50, 70) and a handle at (150, 100) for the cases that
        // need one.
        DrawRect(At(50, 40), At(150, 100));
        FEditor->GraphicObjectList().At(0)->SetSelected(true);
        FEditor->SetToolSize(c.Size);
        FEditor->SetGraphic(c.Tool);
        // Selected again after the tool is set, so the handle case finds a selected object
        // whatever the tool change did.
        FEditor->GraphicObjectList().At(0)->SetSelected(true);
        // A hover with modifiers; the cursor is read right after.
        MoveWith(c.Client ? QPoint(int(c.At.X), int(c.At.Y)) : At(c.At.X, c.At.Y), c.Mods);
        const QCursor cursor = FEditor->cursor();
        EXPECT_EQ(cursor.shape(), c.Shape);
        // A bitmap cursor must match the tool's artwork at that size, both in size and in hot
        // spot.
        if (c.Shape == Qt::BitmapCursor) {
            const std::optional<TToolCursorArt> art = ToolCursorArt(c.Tool, c.Size);
            ASSERT_TRUE(art);
            EXPECT_EQ(cursor.pixmap().deviceIndependentSize().toSize(), c.ArtSize);
            EXPECT_EQ(cursor.hotSpot(), art->HotSpot);
        }
    }
}

// Every tool's artwork exists at every size and display scale, and its hot spot is the cross-hair's
// centre: the pixel there and the cross's arms around it are drawn.
TEST(ToolCursors, ArtworkIsThereWithTheHotSpotOnTheCross) {
    // Every tool that has artwork, at sizes 1 to 3 and at display scales 1 and 1.5.
    for (const TGraphic tool : {gtLine, gtArrow, gtPen, gtRectangle, gtEllipse, gtTextBalloon, gtMarker,
                                gtText, gtNumber, gtBlur}) {
        for (const int size : {1, 2, 3}) {
            const std::optional<TToolCursorArt> art = ToolCursorArt(tool, size);
            ASSERT_TRUE(art) << int(tool);
            for (const double scale : {1.0, 1.5}) {
                SCOPED_TRACE(art->Name.toStdString() + " at " + std::to_string(scale));
                // The pixmap for that scale keeps the artwork's device-independent size.
                const QPixmap pixmap = ToolCursorPixmap(*art, scale);
                ASSERT_FALSE(pixmap.isNull());
                EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), art->Size);
                const QImage image = pixmap.toImage();
                // Reads the device pixel under the centre of a logical pixel; at 1.5, logical 4
                // gives floor(4.5 * 1.5) = 6.
                const auto at = [&](double AX, double AY) {
                    return image.pixel(int(std::floor((AX + 0.5) * scale)),
                                       int(std::floor((AY + 0.5) * scale)));
                };
                const QPoint h = art->HotSpot;
                // The hot spot itself is opaque black.
                EXPECT_EQ(at(h.x(), h.y()), 0xFF000000u);
                for (const QPoint arm : {QPoint(-4, 0), QPoint(4, 0), QPoint(0, -4), QPoint(0, 4)}) {
                    // Four pixels out in each direction, the arms are nearly opaque.
                    EXPECT_GT(qAlpha(at(h.x() + arm.x(), h.y() + arm.y())), 200);
                }
                // The bottom-left corner of the pixmap is fully transparent.
                EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)), 0);
            }
        }
    }
    // The artwork names for the blur at size 2 and the balloon at size 3.
    EXPECT_EQ(ToolCursorArt(gtBlur, 2)->Name, QStringLiteral("CUR_Blur"));
    EXPECT_EQ(ToolCursorArt(gtTextBalloon, 3)->Name, QStringLiteral("CUR_Comment3"));
    // Crop and selection mode have no artwork; their cursors are the standard shapes.
    EXPECT_FALSE(ToolCursorArt(gtCrop, 1));
    EXPECT_FALSE(ToolCursorArt(gtNone, 1));
}

// A touchpad pinch zooms by ladder steps about the pointer.
TEST_F(ImageEditorTest, PinchZoomsAboutThePointer) {
    // A large picture scrolled away from the origin, so zooming about the pointer has room to
    // shift the view.
    Reset({3000, 2000});
    FEditor->ScrollImage(800, 600, true, true);
    const QPointF pointer(150, 120);
    // The image point under the pointer before the pinch.
    const TFloatPoint before = FEditor->View().ClientToBitmap(pointer, false, false);
    int scaled = 0;
    // Counts how often the host hears that the scale changed.
    FEditor->OnScale = [&] { ++scaled; };
    // Each native gesture goes to the editor at the pointer with the given value.
    const auto gesture = [&](Qt::NativeGestureType AType, double AValue) {
        QNativeGestureEvent event(AType, QPointingDevice::primaryPointingDevice(), 2, pointer, pointer,
                                  FEditor->mapToGlobal(pointer), AValue, QPointF());
        QApplication::sendEvent(FEditor.get(), &event);
    };
    // A small pinch value leaves the zoom at 1.
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.04);
    EXPECT_DOUBLE_EQ(FEditor->Zoom(), 1);
    // The next value takes the zoom one step up to 1.25, and the host hears it once.
    gesture(Qt::ZoomNativeGesture, 0.07);
    EXPECT_DOUBLE_EQ(FEditor->Zoom(), 1.25);
    EXPECT_EQ(scaled, 1);
    // Within one image pixel, the point under the pointer is the same as before the zoom.
    const TFloatPoint after = FEditor->View().ClientToBitmap(pointer, false, false);
    EXPECT_NEAR(after.X, before.X, 1);
    EXPECT_NEAR(after.Y, before.Y, 1);
    // A new gesture pinching inward by 0.2 takes the zoom down a step to 0.75.
    gesture(Qt::EndNativeGesture, 0);
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, -0.2);
    EXPECT_DOUBLE_EQ(FEditor->Zoom(), 0.75);
}

// The screen shows each image pixel where the coordinate conversion says it is, at the display scale of
// the run (1, or 1.5 under QT_SCALE_FACTOR).
TEST_F(ImageEditorTest, ScaledScreenShowsEachPixelWhereTheCoordinatesSay) {
    // A picture smaller than the window and one larger, each at zooms 1, 3 and 10.
    for (const QSize bitmap : {QSize(200, 150), QSize(3000, 2000)}) {
        for (const double zoom : {1.0, 3.0, 10.0}) {
            SCOPED_TRACE(std::to_string(bitmap.width()) + " at " + std::to_string(zoom));
            Reset(bitmap);
            // The run's display scale reaches the editor.
            const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                     ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                     : 1.0;
            // Both the view's scale and the widget's device pixel ratio equal the run's display
            // scale.
            EXPECT_DOUBLE_EQ(FEditor->View().Scale(), scale);
            EXPECT_DOUBLE_EQ(FEditor->devicePixelRatioF(), scale);
            FEditor->SetZoom(zoom);
            // Scrolled to a third of the horizontal range and half of the vertical, away from both
            // ends.
            FEditor->ScrollImage(FEditor->View().HScroll().Max / 3, FEditor->View().VScroll().Max / 2, true,
                                 true);
            // The grab is in device pixels.
            const QImage screen = FEditor->grab().toImage();
            const double dpr = FEditor->devicePixelRatioF();
            const double k = FEditor->View().ShownScale();
            for (const QPointF client :
                 {QPointF(400, 300), QPointF(5, 7), QPointF(790, 590), QPointF(333, 77)}) {
                // Client points beside the picture, as with the small one, are passed over.
                if (!FEditor->View().OverImage(client)) {
                    continue;
                }
                // The image pixel under the client point.
                const TFloatPoint p = FEditor->View().ClientToBitmap(client, true, false);
                // The centre of that image pixel on screen, in device pixels.
                const QPointF near = FEditor->View().BitmapToClient(p, true);
                // The client centre of that pixel, times the device pixel ratio, floored to a
                // device pixel.
                const QPoint device(int(std::floor((near.x() + k / 2) * dpr)),
                                    int(std::floor((near.y() + k / 2) * dpr)));
                // The screen pixel there must be the coded pixel, so the view shows each pixel
                // where the conversion puts it.
                EXPECT_EQ(screen.pixel(device),
                          CodedImage(bitmap.width(), bitmap.height()).pixel(int(p.X), int(p.Y)))
                    << client.x() << "," << client.y();
                // Back again lands in the same pixel.
                EXPECT_EQ(
                    FEditor->View().ClientToBitmap(QPointF(near.x() + k / 2, near.y() + k / 2), true, false),
                    p);
            }
        }
    }
}

// A paint renders only what it shows; whatever the scroll position, the screen is the full render there.
TEST_F(ImageEditorTest, APaintOfPartOfThePictureShowsTheFullRender) {
    // A picture larger than the window, so scrolling shows different parts.
    Reset({1600, 1200});
    const struct {
        TGraphic Tool;
        TFloatPoint From;
        TFloatPoint To;
    } shapes[] = {
        {gtRectangle, {20, 30}, {300, 200}}, {gtEllipse, {500, 400}, {780, 590}},
        {gtMarker, {100, 500}, {700, 520}},  {gtArrow, {700, 20}, {400, 300}},
        {gtBlur, {250, 150}, {450, 350}},    {gtNumber, {760, 300}, {760, 300}},
        {gtPen, {10, 580}, {300, 420}},      {gtText, {550, 100}, {700, 160}},
    };
    // Eight objects of different kinds spread over the picture, the text box with text so it
    // stays.
    for (const auto& shape : shapes) {
        FEditor->SetGraphic(shape.Tool);
        Drag(At(shape.From.X, shape.From.Y), At(shape.To.X, shape.To.Y));
        if (shape.Tool == gtText) {
            QTest::keyClicks(FEditor.get(), QStringLiteral("edge"));
        }
    }
    FEditor->SetGraphic(gtNone);
    ASSERT_EQ(FEditor->GraphicObjectList().Count(), 8);
    // Scroll positions from the start to the far end, some at odd offsets.
    for (const QPoint scroll : {QPoint(0, 0), QPoint(260, 170), QPoint(517, 413), QPoint(800, 600)}) {
        FEditor->ScrollImage(scroll.x(), scroll.y(), true, true);
        // At each position, every screen pixel over the picture must equal the full render.
        EXPECT_EQ(ScreenPixelsUnlikeTheFullRender(), 0) << scroll.x() << "," << scroll.y();
    }
}

} // namespace
} // namespace pxh
