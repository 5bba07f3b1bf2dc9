// The editor's widget-free arrangement rules: where a duplicate goes, the z-order steps and what a crop frame
// cuts.
#include "editors/crop_object.h"
#include "editors/editor_arrangement.h"
#include "editors/line_object.h"
#include "fake_host.h"

#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// The offset is a step of 5 on each axis, checked against a 100 by 100 picture. With the right
// edge at 96 a step right would pass the width, so x steps back by -5. With (2, 2, 97, 97) neither
// direction fits on either axis, so the offset is zero.
TEST(DuplicateOffset, GoesRightAndDownWhereThereIsRoomElseBackElseNowhere) {
    const struct {
        TFloatRect Bounds;
        QPoint Offset;
    } cases[] = {
        {{10, 10, 50, 50}, {5, 5}}, {{10, 10, 96, 50}, {-5, 5}}, {{10, 10, 50, 97}, {5, 0}},
        {{2, 10, 97, 96}, {0, -5}}, {{2, 2, 97, 97}, {0, 0}},    {{0, 0, 99, 99}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DuplicateOffset(c.Bounds, QSize(100, 100)), c.Offset)
            << c.Bounds.Left << "," << c.Bounds.Top << "-" << c.Bounds.Right << "," << c.Bounds.Bottom;
    }
}

// The end point is exclusive: (10, 10) to (50, 40) gives the inclusive QRect to (49, 39), and
// reversed corners give the same result. A frame of zero width or height yields an empty QRect.
TEST(CropFrameArea, CutsTheNormalisedFrameInsideThePictureAndNothingForAFlatOne) {
    const struct {
        TFloatPoint Start;
        TFloatPoint End;
        QRect Area;
    } cases[] = {
        {{10, 10}, {50, 40}, QRect(QPoint(10, 10), QPoint(49, 39))},
        {{50, 40}, {10, 10}, QRect(QPoint(10, 10), QPoint(49, 39))},
        // The far edge may reach the picture's width and height, never pass them.
        {{10, 10}, {150, 150}, QRect(QPoint(10, 10), QPoint(99, 99))},
        {{10, 10}, {11, 11}, QRect(10, 10, 1, 1)},
        {{10, 10}, {10, 50}, QRect()},
        {{10, 10}, {60, 10}, QRect()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CropFrameArea(c.Start, c.End, QSize(100, 100)), c.Area)
            << c.Start.X << "," << c.Start.Y << " to " << c.End.X << "," << c.End.Y;
    }
}

TEST(MoveInZOrder, StepsWithinTheListAndReportsWhetherItMoved) {
    TFakeHost host;
    TGraphicObjectList list;
    std::vector<TGraphicObj*> objects;
    for (int i = 0; i < 3; ++i) {
        // The list holds the shared pointers, and the vector keeps raw pointers only to look up
        // positions.
        auto line = std::make_shared<TGOLine>(&host);
        objects.push_back(line.get());
        list.Add(line);
    }
    // A step of +1 swaps index 0 with index 1, which the two index checks confirm.
    EXPECT_TRUE(MoveInZOrder(list, objects[0], 1));
    EXPECT_EQ(list.IndexOf(objects[0]), 1);
    EXPECT_EQ(list.IndexOf(objects[1]), 0);
    // The last object cannot go higher, so the call returns false.
    EXPECT_FALSE(MoveInZOrder(list, objects[2], 1));
    // A step of -5 is clamped to index 0 and still counts as a move.
    EXPECT_TRUE(MoveInZOrder(list, objects[2], -5));
    EXPECT_EQ(list.IndexOf(objects[2]), 0);
    EXPECT_EQ(list.Count(), 3);
    TGOLine stranger(&host);
    // An object that is not in the list is refused and leaves the list alone.
    EXPECT_FALSE(MoveInZOrder(list, &stranger, 1));
}

} // namespace
} // namespace pxh::test
