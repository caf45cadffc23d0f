// Joining the strokes of one digit: the cell from the spacing of the characters, two strokes
// in one cell joined, digits of neighbouring cells and noise left alone.
#include <gtest/gtest.h>

#include <vector>

#include "core/Errors.h"
#include "pipeline/StrokeJoining.h"

using namespace tavrix;

namespace {

SRegion Box(int x, int y, int w, int h, int pixels = 100) {
    return {x, y, w, h, pixels, 0, 0};
}

CVector<SRegion> List(const std::vector<SRegion>& boxes) {
    CVector<SRegion> v(static_cast<int>(boxes.size()));
    for (int k = 0; k < v.size(); ++k) {
        v[k] = boxes[std::size_t(k)];
        v[k].label = k + 2;
    }
    return v;
}

// Digits of 20 x 30 centred in the cells of a grid of 60 x 60: 3 rows of 4, leaving out
// the cells in skip (row * 4 + column).
std::vector<SRegion> Grid(std::vector<int> skip) {
    std::vector<SRegion> boxes;
    for (int cell = 0; cell < 12; ++cell) {
        if (std::find(skip.begin(), skip.end(), cell) != skip.end()) continue;
        boxes.push_back(Box(60 * (cell % 4) + 20, 60 * (cell / 4) + 15, 20, 30));
    }
    return boxes;
}

}  // namespace

TEST(JoinDigitStrokes, CellFromTheSpacingOfTheCharacters) {
    const CVector<SRegion> grid = List(Grid({}));
    const SCharacterCell cell = EstimateCell(grid, 5);
    EXPECT_EQ(cell.width, 60);
    EXPECT_EQ(cell.height, 60);
    EXPECT_EQ(cell.size, 30);
    // One row: no neighbour below, the height twice the characters' size.
    const CVector<SRegion> row = List({Box(0, 0, 20, 30), Box(50, 0, 20, 30), Box(100, 0, 20, 30)});
    EXPECT_EQ(EstimateCell(row, 5).width, 50);
    EXPECT_EQ(EstimateCell(row, 5).height, 60);
}

TEST(JoinDigitStrokes, TwoStrokesOfOneCellBecomeOneRegion) {
    // Cell 0 holds a digit of two strokes 2 pixels apart, one above the other (the lower one
    // first in the list, as the labelling may give it); the others one stroke each.
    std::vector<SRegion> boxes = Grid({0});
    boxes.insert(boxes.begin(), Box(22, 31, 18, 14, 40));
    boxes.push_back(Box(20, 15, 20, 14, 60));
    CVector<SRegion> v = List(boxes);
    ASSERT_TRUE(JoinDigitStrokes(v, 5));
    ASSERT_EQ(v.size(), 12);
    EXPECT_EQ(v[0].label, 2);  // the earlier stroke keeps its place and label
    EXPECT_EQ(v[0].x, 20);
    EXPECT_EQ(v[0].y, 15);
    EXPECT_EQ(v[0].width, 20);
    EXPECT_EQ(v[0].height, 30);
    EXPECT_EQ(v[0].pixels, 100);
    for (const SRegion& r : v) EXPECT_EQ(r.status, 0);
}

TEST(JoinDigitStrokes, NeighboursNoiseAndFarStrokesStayApart) {
    struct Case {
        const char* what;
        SRegion a, b;  // in place of the digits of cells 5 and 6
    } cases[] = {
        // 98..118 and 124..144: 6 apart (a fifth of a digit), but their joint box is 46 wide,
        // above three quarters of the cell's 60
        {"close digits of neighbouring cells", Box(98, 75, 20, 30), Box(124, 75, 20, 30)},
        // within one cell's three quarters (12 + 8 + 12 = 32) but 8 apart, above 30 / 5 = 6
        {"strokes further apart than a fifth of a digit", Box(80, 75, 12, 30),
         Box(100, 75, 12, 30)},
        // a 4-pixel speck (noise) touching a digit
        {"noise", Box(80, 75, 20, 30), Box(100, 75, 2, 2, 4)},
    };
    for (const Case& c : cases) {
        std::vector<SRegion> boxes = Grid({5, 6});
        boxes.push_back(c.a);
        boxes.push_back(c.b);
        CVector<SRegion> v = List(boxes);
        ASSERT_TRUE(JoinDigitStrokes(v, 5));
        EXPECT_EQ(v.size(), 12) << c.what;
    }
}

TEST(JoinDigitStrokes, ParsesItsChoices) {
    EXPECT_EQ(ParseJoinStrokes("on"), EJoinStrokes::On);
    EXPECT_EQ(ParseJoinStrokes("OFF"), EJoinStrokes::Off);
    EXPECT_EQ(ParseJoinStrokes("auto"), EJoinStrokes::Automatic);
    EXPECT_THROW(ParseJoinStrokes("yes"), CUsageError);
}
