// The editor control under real X11 input: xdotool's pointer drag draws a rectangle, Alt+wheel scrolls
// sideways.
#include "../platform/desktop_test_main.h"
#include "editors/blur_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/image_editor.h"
#include "editors/rectangle_object.h"
#include "support/input_script.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using test::DeliverPendingInput;
using test::SharedDesktop;

class X11Editor : public ::testing::Test {
protected:
    // Needs the shared desktop, then shows an 800 by 600 editor over a 2400 by 1600 white picture,
    // so the view has room to scroll both ways.
    void SetUp() override {
        PXH_REQUIRE_DESKTOP(SharedDesktop());
        FEditor = std::make_unique<TImageEditor>();
        FEditor->resize(800, 600);
        QImage image(2400, 1600, QImage::Format_RGB32);
        image.fill(Qt::white);
        FEditor->SetBitmap(image);
        FEditor->SetToolColor(0xFF0000FF);
        FEditor->show();
        // Waits until the window is exposed and active before any xdotool input is sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FEditor.get()));
        FEditor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FEditor.get()));
    }
    // Runs xdotool, then lets Qt take the events it caused.
    void Xdotool(const QStringList& AArgs) {
        ASSERT_EQ(SharedDesktop().Run(QStringLiteral("xdotool"), AArgs), 0) << AArgs.join(' ').toStdString();
        DeliverPendingInput();
    }
    void MoveTo(QPoint AClient) {
        // xdotool moves the pointer in screen coordinates, so client points are mapped to global
        // ones first.
        const QPoint root = FEditor->mapToGlobal(AClient);
        Xdotool({"mousemove", QString::number(root.x()), QString::number(root.y())});
    }

    std::unique_ptr<TImageEditor> FEditor;
};

TEST_F(X11Editor, PointerDragDrawsARectangle) {
    FEditor->SetGraphic(gtRectangle);
    MoveTo({100, 100});
    Xdotool({"mousedown", "1"});
    // Two moves with the button held, the last at the release point.
    MoveTo({200, 150});
    MoveTo({300, 250});
    Xdotool({"mouseup", "1"});
    ASSERT_EQ(FEditor->GraphicObjectList().Count(), 1);
    auto* rectangle = static_cast<TGORectangle*>(FEditor->GraphicObjectList().At(0).get());
    EXPECT_TRUE(rectangle->Completed());
    // The shape spans the press and release points, and pixel (200, 100) on its top edge has the
    // tool colour.
    EXPECT_EQ(rectangle->ShapeRect(), (TFloatRect{100, 100, 300, 250}));
    EXPECT_EQ(FEditor->GetAsBitmap().pixel(200, 100), 0xFF0000FF);
}

TEST_F(X11Editor, AltWheelScrollsSideways) {
    MoveTo({400, 300});
    // Button 5 is one wheel step down; with Alt held it scrolls the view 50 sideways and leaves
    // the vertical position at 0.
    Xdotool({"keydown", "alt", "click", "5", "keyup", "alt"});
    EXPECT_EQ(FEditor->View().HScroll().Current, 50);
    EXPECT_EQ(FEditor->View().VScroll().Current, 0);
    // The same step without Alt scrolls 50 down and keeps the sideways offset.
    Xdotool({"click", "5"});
    EXPECT_EQ(FEditor->View().VScroll().Current, 50);
    EXPECT_EQ(FEditor->View().HScroll().Current, 50);
}

} // namespace
} // namespace pxh
