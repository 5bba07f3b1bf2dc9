// The editor control driven by Qt Test input offscreen: tools, crops, history, keys, wheel and WYSIWYG.
#include "editors/counter_objects.h"
#include "editors/image_editor.h"
#include "editors/shape_objects.h"
#include "editors/text_objects.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// Each pixel's value encodes its position, so a crop or scroll mistake shows in the pixels.
QImage CodedImage(int AWidth, int AHeight) {
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    for (int y = 0; y < AHeight; ++y) {
        for (int x = 0; x < AWidth; ++x) {
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)));
        }
    }
    return image;
}

class ImageEditorTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    void Reset(QSize ABitmap = {400, 300}) {
        FEditor = std::make_unique<TImageEditor>();
        FEditor->resize(800, 600);
        FEditor->show();
        FEditor->SetBitmap(CodedImage(ABitmap.width(), ABitmap.height()));
        FEditor->SetToolColor(0xFF2040E0);
        FEditor->SetToolSize(1);
    }
    // The centre of an image pixel in client coordinates.
    QPoint At(float AX, float AY) const {
        const QPointF c = FEditor->View().BitmapToClient({AX, AY}, true);
        const double k = FEditor->View().ShownScale();
        return QPoint(int(std::floor(c.x() + k / 2)), int(std::floor(c.y() + k / 2)));
    }
    void Drag(QPoint AFrom, QPoint ATo, Qt::KeyboardModifiers AMods = {},
              Qt::MouseButton AButton = Qt::LeftButton) {
        QTest::mousePress(FEditor.get(), AButton, AMods, AFrom);
        QTest::mouseMove(FEditor.get(), (AFrom + ATo) / 2);
        QTest::mouseMove(FEditor.get(), ATo);
        QTest::mouseRelease(FEditor.get(), AButton, AMods, ATo);
    }
    void Click(QPoint AAt, Qt::KeyboardModifiers AMods = {}) {
        QTest::mouseClick(FEditor.get(), Qt::LeftButton, AMods, AAt);
    }
    TGraphicObj* DrawRect(QPoint AFrom, QPoint ATo) {
        FEditor->SetGraphic(gtRectangle);
        Drag(AFrom, ATo);
        return FEditor->GraphicObjectList().Count() > 0
                   ? FEditor->GraphicObjectList().At(FEditor->GraphicObjectList().Count() - 1).get()
                   : nullptr;
    }
    void ExpectAllCompleted() const {
        for (const TGraphicObjPtr& object : FEditor->GraphicObjectList().Items()) {
            EXPECT_TRUE(object->Completed()) << object->ClassName().toStdString();
        }
        EXPECT_EQ(FEditor->GraphicObject(), nullptr);
    }
    // Image points, converted once the fresh editor is in place; AOvershoot is added in client pixels.
    QImage Cropped(TFloatPoint AFrom, TFloatPoint ATo, QPoint AOvershoot = {}) {
        Reset();
        FEditor->SetGraphic(gtCrop);
        Drag(At(AFrom.X, AFrom.Y), At(ATo.X, ATo.Y) + AOvershoot);
        return FEditor->Bitmap();
    }

    std::unique_ptr<TImageEditor> FEditor;
};

class EditorScenarios;
struct TScenario {
    const char* Name;
    std::function<void(EditorScenarios&)> Run;
};

class EditorScenarios : public ImageEditorTest {
public:
    void RunScenario(const TScenario& AScenario) {
        SCOPED_TRACE(AScenario.Name);
        Reset();
        AScenario.Run(*this);
        ExpectAllCompleted();
    }
    TImageEditor& E() { return *FEditor; }
    using ImageEditorTest::At;
    using ImageEditorTest::Click;
    using ImageEditorTest::Cropped;
    using ImageEditorTest::Drag;
    using ImageEditorTest::DrawRect;
    using ImageEditorTest::Reset;
};

TEST_F(EditorScenarios, Table) {
    const TScenario scenarios[] = {
        {"a drag draws a selected, recorded rectangle",
         [](EditorScenarios& t) {
             TGraphicObj* r = t.DrawRect(t.At(50, 40), t.At(150, 100));
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->GraphicType(), gtRectangle);
             EXPECT_TRUE(r->Selected());
             EXPECT_EQ(static_cast<TGORectangle*>(r)->ShapeRect(), (TFloatRect{50, 40, 150, 100}));
             EXPECT_EQ(t.E().History().Count(), 1);
         }},
        {"a click outside the image deselects even with a drawing tool",
         [](EditorScenarios& t) {
             TGraphicObj* r = t.DrawRect(t.At(50, 40), t.At(150, 100));
             t.Click(QPoint(5, 5));
             EXPECT_FALSE(r->Selected());
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 1);
         }},
        {"the rectangle tool on a rectangle draws a new one; Ctrl+drag moves the old",
         [](EditorScenarios& t) {
             t.DrawRect(t.At(50, 40), t.At(150, 100));
             t.Drag(t.At(50, 70), t.At(80, 120));
             ASSERT_EQ(t.E().GraphicObjectList().Count(), 2);
             auto* first = static_cast<TGORectangle*>(t.E().GraphicObjectList().At(0).get());
             t.E().SetGraphic(gtRectangle);
             t.Drag(t.At(150, 70), t.At(160, 80), Qt::ControlModifier);
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 2);
             EXPECT_EQ(first->ShapeRect(), (TFloatRect{60, 50, 160, 110}));
         }},
        {"Alt-dragging a selected body drags a copy",
         [](EditorScenarios& t) {
             TGraphicObj* r = t.DrawRect(t.At(50, 40), t.At(150, 100));
             t.E().SetGraphic(gtNone);
             t.Click(t.At(50, 70));
             t.Drag(t.At(50, 70), t.At(70, 70), Qt::AltModifier);
             ASSERT_EQ(t.E().GraphicObjectList().Count(), 2);
             EXPECT_EQ(static_cast<TGORectangle*>(r)->ShapeRect(), (TFloatRect{50, 40, 150, 100}));
             EXPECT_EQ(static_cast<TGORectangle*>(t.E().GraphicObjectList().At(1).get())->ShapeRect(),
                       (TFloatRect{70, 40, 170, 100}));
         }},
        {"a crop dragged up-left equals the one dragged down-right",
         [](EditorScenarios& t) {
             const QImage down = t.Cropped({20, 30}, {120, 90});
             const QImage up = t.Cropped({120, 90}, {20, 30});
             EXPECT_EQ(down.size(), QSize(100, 60));
             EXPECT_EQ(down.size(), up.size());
             EXPECT_EQ(down.pixel(0, 0), up.pixel(0, 0));
             EXPECT_EQ(down.pixel(99, 59), up.pixel(99, 59));
             EXPECT_EQ(down, up);
             EXPECT_EQ(down.pixel(0, 0), qRgb(20, 30, 0));
         }},
        {"a crop past the right and bottom edges keeps the last column and row",
         [](EditorScenarios& t) {
             const QImage crop = t.Cropped({300, 200}, {399, 299}, {60, 60});
             EXPECT_EQ(crop.size(), QSize(100, 100));
             EXPECT_EQ(crop.pixel(99, 99), qRgb(399 & 0xFF, 299 & 0xFF, (1 << 4) | 1));
             EXPECT_EQ(t.E().History().Count(), 1);
         }},
        {"a crop of zero width crops nothing",
         [](EditorScenarios& t) {
             const QImage crop = t.Cropped({50, 20}, {50, 200});
             EXPECT_EQ(crop.size(), QSize(400, 300));
             EXPECT_EQ(t.E().History().Count(), 0);
         }},
        {"Enter during an unmoved crop drag, then release: nothing cropped",
         [](EditorScenarios& t) {
             t.E().SetGraphic(gtCrop);
             QTest::mousePress(&t.E(), Qt::LeftButton, {}, t.At(50, 50));
             QTest::keyClick(&t.E(), Qt::Key_Return);
             QTest::mouseRelease(&t.E(), Qt::LeftButton, {}, t.At(50, 50));
             EXPECT_EQ(t.E().Bitmap().size(), QSize(400, 300));
         }},
        {"crop, undo, redo: the objects come back live and go again",
         [](EditorScenarios& t) {
             t.DrawRect(t.At(50, 40), t.At(150, 100));
             t.E().SetGraphic(gtCrop);
             t.Drag(t.At(10, 10), t.At(210, 110));
             EXPECT_EQ(t.E().Bitmap().size(), QSize(200, 100));
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 0);
             t.E().Undo();
             EXPECT_EQ(t.E().Bitmap().size(), QSize(400, 300));
             EXPECT_EQ(t.E().Bitmap().pixel(399, 299), CodedImage(400, 300).pixel(399, 299));
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 1);
             t.E().Redo();
             EXPECT_EQ(t.E().Bitmap().size(), QSize(200, 100));
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 0);
         }},
        {"a release while a scroll is pending still finishes the drawing",
         [](EditorScenarios& t) {
             t.Reset({1600, 1200});
             t.E().SetGraphic(gtRectangle);
             QTest::mousePress(&t.E(), Qt::LeftButton, {}, t.At(50, 40));
             QTest::mouseMove(&t.E(), t.At(100, 90));
             t.E().ScrollImage(30, 30, true, true);
             QTest::mouseRelease(&t.E(), Qt::LeftButton, {}, t.At(100, 90));
             ASSERT_EQ(t.E().GraphicObjectList().Count(), 1);
             EXPECT_EQ(t.E().View().HScroll().Current, 30);
             EXPECT_NE(t.E().GetAsBitmap(),
                       CodedImage(1600, 1200).convertToFormat(QImage::Format_ARGB32_Premultiplied));
         }},
        {"resize, undo, resize again starts from the restored shape",
         [](EditorScenarios& t) {
             auto* r = static_cast<TGORectangle*>(t.DrawRect(t.At(50, 40), t.At(150, 100)));
             t.Drag(t.At(150, 100), t.At(200, 150));
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 40, 200, 150}));
             t.E().Undo();
             ASSERT_EQ(t.E().GraphicObjectList().Count(), 1);
             r = static_cast<TGORectangle*>(t.E().GraphicObjectList().At(0).get());
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 40, 150, 100}));
             r->SetSelected(true);
             t.Drag(t.At(150, 100), t.At(160, 110));
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 40, 160, 110}));
         }},
        {"an empty text box goes on deselect with exactly one record",
         [](EditorScenarios& t) {
             t.E().SetGraphic(gtText);
             t.Drag(t.At(50, 50), t.At(150, 90));
             ASSERT_EQ(t.E().GraphicObjectList().Count(), 1);
             const int records = t.E().History().Count();
             t.Click(QPoint(2, 2));
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 0);
             EXPECT_EQ(t.E().History().Count(), records + 1);
             t.E().Undo();
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 1);
         }},
        {"Delete on an empty selected text box records one removal",
         [](EditorScenarios& t) {
             t.E().SetGraphic(gtText);
             t.Drag(t.At(50, 50), t.At(150, 90));
             const int records = t.E().History().Count();
             QTest::keyClick(&t.E(), Qt::Key_Delete);
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 0);
             EXPECT_EQ(t.E().History().Count(), records + 1);
             t.E().Undo();
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 1);
             t.E().Redo();
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 0);
         }},
        {"a resize without kept proportions scales x and y apart; 0 is refused",
         [](EditorScenarios& t) {
             t.Reset({1200, 600});
             auto* r = static_cast<TGORectangle*>(t.DrawRect(t.At(100, 100), t.At(300, 200)));
             ASSERT_NE(r, nullptr);
             EXPECT_FALSE(t.E().ResizeImage({0, 600}));
             EXPECT_EQ(t.E().Bitmap().size(), QSize(1200, 600));
             t.E().SetGraphic(gtNumber);
             t.Drag(t.At(600, 300), t.At(600, 300));
             auto* counter = static_cast<TGONumber*>(t.E().GraphicObjectList().At(1).get());
             ASSERT_EQ(counter->Centre(), (TFloatPoint{600, 300}));
             EXPECT_TRUE(t.E().ResizeImage({600, 600}));
             EXPECT_EQ(t.E().Bitmap().size(), QSize(600, 600));
             EXPECT_EQ(counter->Centre(), (TFloatPoint{300, 300}));
             EXPECT_EQ(r->ShapeRect(), (TFloatRect{50, 100, 150, 200}));
             t.E().Undo();
             EXPECT_EQ(t.E().Bitmap().size(), QSize(1200, 600));
             EXPECT_EQ(static_cast<TGONumber*>(t.E().GraphicObjectList().At(1).get())->Centre(),
                       (TFloatPoint{600, 300}));
         }},
        {"a middle click resets the zoom",
         [](EditorScenarios& t) {
             t.E().SetZoom(3);
             QTest::mouseClick(&t.E(), Qt::MiddleButton, {}, t.At(10, 10));
             EXPECT_DOUBLE_EQ(t.E().Zoom(), 1);
         }},
        {"a right-button drawing is discarded",
         [](EditorScenarios& t) {
             t.E().SetGraphic(gtEllipse);
             t.Drag(t.At(50, 40), t.At(150, 100), {}, Qt::RightButton);
             EXPECT_EQ(t.E().GraphicObjectList().Count(), 0);
         }},
    };
    for (const TScenario& scenario : scenarios) {
        RunScenario(scenario);
    }
}

// One scene with every kind, a blur above a rectangle among them.
TEST_F(ImageEditorTest, OutputEqualsTheScreenWithoutDecorations) {
    const TGraphic kinds[] = {gtLine,   gtArrow,  gtPen,  gtRectangle,   gtEllipse,
                              gtMarker, gtNumber, gtText, gtTextBalloon, gtBlur};
    int row = 0;
    for (const TGraphic kind : kinds) {
        FEditor->SetGraphic(kind);
        const float y = 10 + 26 * float(row++);
        Drag(At(20 + y / 2, y), At(160 + y / 2, y + 20));
        if (kind == gtText || kind == gtTextBalloon) {
            QTest::keyClicks(FEditor.get(), QStringLiteral("Hi"));
        }
    }
    FEditor->SetGraphic(gtRectangle);
    Drag(At(250, 20), At(350, 120));
    FEditor->SetGraphic(gtBlur);
    Drag(At(240, 10), At(330, 110));
    FEditor->SetGraphic(gtNone);
    ExpectAllCompleted();
    ASSERT_GE(FEditor->GraphicObjectList().Count(), 10);

    // With a selection and hover, the screen shows decorations; the output does not.
    FEditor->GraphicObjectList().At(3)->SetSelected(true);
    QTest::mouseMove(FEditor.get(), At(100, 90));
    FEditor->RenderWorkingCopy();
    const QImage decorated = FEditor->WorkingCopy();
    const QImage output = FEditor->GetAsBitmap();
    EXPECT_NE(decorated, output);

    QTest::mouseMove(FEditor.get(), QPoint(790, 590));
    Click(QPoint(790, 590));
    FEditor->RenderWorkingCopy();
    EXPECT_EQ(FEditor->WorkingCopy(), FEditor->GetAsBitmap());
    EXPECT_EQ(output, FEditor->GetAsBitmap());

    // The blur lies under the later rectangle on screen and so in the output: its outline stays sharp.
    EXPECT_EQ(output.pixel(300, 20), 0xFF2040E0);
    EXPECT_NE(output.pixel(245, 60), CodedImage(400, 300).pixel(245, 60));
}

// A drag repaints the object's old and new area from a layer of the objects below it; the pixels are those
// of a full render.
TEST_F(ImageEditorTest, DragRepaintsOnlyItsAreaWithTheFullRendersPixels) {
    Reset({1600, 1200});
    FEditor->SetGraphic(gtEllipse);
    Drag(At(40, 40), At(140, 140));
    FEditor->SetGraphic(gtRectangle);
    Drag(At(60, 60), At(160, 120));
    FEditor->SetGraphic(gtMarker);
    Drag(At(30, 100), At(200, 100));
    FEditor->SetGraphic(gtNone);
    TGraphicObj* middle = FEditor->GraphicObjectList().At(1).get();
    Click(At(60, 90));
    ASSERT_TRUE(middle->Selected());
    QApplication::processEvents();

    QTest::mousePress(FEditor.get(), Qt::LeftButton, {}, At(60, 90));
    QApplication::processEvents();
    for (const int step : {10, 25}) {
        QTest::mouseMove(FEditor.get(), At(60.0f + float(step), 90));
        QApplication::processEvents();
        const QRect painted = FEditor->LastPaintRegion().boundingRect();
        const QRect object = QRect(At(60.0f + float(step), 60), At(160.0f + float(step), 120));
        EXPECT_TRUE(painted.contains(object)) << step;
        EXPECT_LT(painted.width() * painted.height(), FEditor->width() * FEditor->height() / 2) << step;

        FEditor->RenderWorkingCopy();
        TRenderDecorations decorations;
        decorations.Selection = true;
        EXPECT_EQ(FEditor->WorkingCopy(),
                  RenderScene(FEditor->Bitmap(), FEditor->GraphicObjectList(), decorations))
            << step;
    }
    QTest::mouseRelease(FEditor.get(), Qt::LeftButton, {}, At(85, 90));
    ExpectAllCompleted();
    EXPECT_EQ(static_cast<TGORectangle*>(middle)->ShapeRect(), (TFloatRect{85, 60, 185, 120}));
}

struct TKeyCase {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    QString Text;
    std::function<void(TImageEditor&)> Check;
};

TEST_F(ImageEditorTest, KeyboardTable) {
    const auto zoomIs = [](double AZoom) {
        return [AZoom](TImageEditor& e) { EXPECT_NEAR(e.Zoom(), AZoom, 1e-9); };
    };
    const auto firstRect = [](TImageEditor& e) {
        return static_cast<TGORectangle*>(e.GraphicObjectList().At(0).get())->ShapeRect();
    };
    const auto rectAt = [firstRect](float AX, float AY) {
        return [=](TImageEditor& e) { EXPECT_EQ(firstRect(e), (TFloatRect{AX, AY, AX + 100, AY + 60})); };
    };
    const auto ellipseAt = [](int AIndex) {
        return [AIndex](TImageEditor& e) {
            EXPECT_EQ(e.GraphicObjectList().At(AIndex)->GraphicType(), gtEllipse);
        };
    };
    const auto scrollIs = [](int AH, int AV) {
        return [=](TImageEditor& e) {
            EXPECT_EQ(e.View().HScroll().Current, AH);
            EXPECT_EQ(e.View().VScroll().Current, AV);
        };
    };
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
         [](TImageEditor& e) { EXPECT_EQ(e.GraphicObjectList().Count(), 2); }},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset({1000, 1000});
        FEditor->SetGraphic(gtRectangle);
        Drag(At(50, 40), At(150, 100));
        FEditor->SetGraphic(gtEllipse);
        Drag(At(300, 300), At(350, 350));
        FEditor->SetGraphic(gtRectangle);
        Drag(At(500, 300), At(550, 350));
        // The middle object, an ellipse, is selected for the z-order rows; the first for the others.
        const bool zOrder = c.Text == "]" || c.Text == "[" || c.Key == Qt::Key_unknown;
        FEditor->GraphicObjectList().At(2)->SetSelected(false);
        FEditor->GraphicObjectList().At(zOrder ? 1 : 0)->SetSelected(true);
        // Sent as the platform delivers them: key code, modifiers and the typed text.
        QKeyEvent event(QEvent::KeyPress, c.Key, c.Mods, c.Text);
        QApplication::sendEvent(FEditor.get(), &event);
        c.Check(*FEditor);
    }
}

TEST_F(ImageEditorTest, TextKindsMoveOnlyWithAlt) {
    FEditor->SetGraphic(gtText);
    Drag(At(50, 50), At(150, 90));
    TGraphicObj* box = FEditor->GraphicObjectList().At(0).get();
    QTest::keyClicks(FEditor.get(), "ab");
    const TFloatPoint before = box->Point(0);
    QTest::keyClick(FEditor.get(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(box->Point(0).X, before.X + 1);
    QTest::keyClick(FEditor.get(), Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(box->Point(0).Y, before.Y + 10);
    EXPECT_EQ(box->Text(), QStringLiteral("ab"));
}

TEST_F(ImageEditorTest, PasteNeedsAPictureOnTheClipboard) {
    QApplication::clipboard()->setText(QStringLiteral("words"));
    QTest::keyClick(FEditor.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(FEditor->GraphicObjectList().Count(), 0);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QApplication::clipboard()->setImage(picture);
    QTest::keyClick(FEditor.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(FEditor->GraphicObjectList().Count(), 1);
    EXPECT_EQ(FEditor->GraphicObjectList().At(0)->GraphicType(), gtImage);
    EXPECT_EQ(FEditor->GetAsBitmap().pixel(200, 150), 0xFF00FF00);
}

TEST_F(ImageEditorTest, WheelScrollsZoomsAndReorders) {
    Reset({3000, 2000});
    const auto wheel = [this](QPoint AAt, QPoint ADelta, Qt::KeyboardModifiers AMods) {
        QWheelEvent event(AAt, FEditor->mapToGlobal(AAt), QPoint(), ADelta, Qt::NoButton, AMods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEditor.get(), &event);
    };
    wheel({400, 300}, {0, -120}, {});
    EXPECT_EQ(FEditor->View().VScroll().Current, 50);
    // Alt+wheel may come on either axis.
    wheel({400, 300}, {-120, 0}, Qt::AltModifier);
    EXPECT_EQ(FEditor->View().HScroll().Current, 50);
    wheel({400, 300}, {0, -120}, Qt::AltModifier);
    EXPECT_EQ(FEditor->View().HScroll().Current, 100);
    wheel({400, 300}, {0, 120}, Qt::ShiftModifier);
    EXPECT_NEAR(FEditor->Zoom(), 1.25, 1e-9);
}

TEST_F(ImageEditorTest, CtrlWheelKeepsMovingTheSameObjectUntilKeyUp) {
    FEditor->SetGraphic(gtEllipse);
    Drag(At(50, 50), At(100, 100));
    FEditor->SetGraphic(gtRectangle);
    Drag(At(200, 50), At(250, 100));
    Drag(At(20, 200), At(60, 250));
    TGraphicObj* ellipse = FEditor->GraphicObjectList().At(0).get();
    const auto wheel = [this](QPoint AAt, int ADelta) {
        QWheelEvent event(AAt, FEditor->mapToGlobal(AAt), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEditor.get(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(At(50, 75), 120));
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(ellipse), 1);
    // The pointer has left it, but the same object keeps going until a key is released.
    EXPECT_TRUE(wheel(At(390, 290), 120));
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(ellipse), 2);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(FEditor.get(), &release);
    EXPECT_FALSE(wheel(At(390, 290), -120));
    EXPECT_EQ(FEditor->GraphicObjectList().IndexOf(ellipse), 2);
}

int NumberOf(const TGraphicObjPtr& AObject) {
    return static_cast<const TGONumber&>(*AObject).Number();
}

TEST_F(ImageEditorTest, CountersNumberThroughDeleteDuplicateUndoRedo) {
    FEditor->SetGraphic(gtNumber);
    Drag(At(50, 50), At(50, 50));
    Drag(At(150, 50), At(150, 50));
    TGraphicObjectList& list = FEditor->GraphicObjectList();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    EXPECT_EQ(NumberOf(list.At(1)), 2);

    list.At(1)->SetSelected(false);
    list.At(0)->SetSelected(true);
    QTest::keyClick(FEditor.get(), Qt::Key_Delete);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    FEditor->Undo();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    EXPECT_EQ(NumberOf(list.At(1)), 2);

    list.At(1)->SetSelected(false);
    list.At(0)->SetSelected(true);
    TGraphicObj* copy = FEditor->DuplicateSelectedObject(true);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Completed());
    EXPECT_EQ(static_cast<TGONumber*>(copy)->Number(), 2);
    EXPECT_EQ(NumberOf(list.At(1)), 3);
    FEditor->Undo();
    EXPECT_EQ(NumberOf(list.At(0)), 1);
    EXPECT_EQ(NumberOf(list.At(1)), 2);
    FEditor->Redo();
    EXPECT_EQ(static_cast<TGONumber*>(copy)->Number(), 2);
    EXPECT_EQ(NumberOf(list.At(1)), 3);
}

} // namespace
} // namespace pxh
