// Joining letter parts: the closeness tests, the size limit of a base and the restart.
#include <gtest/gtest.h>

#include "pipeline/LetterMerging.h"

using namespace tavrix;

namespace {

SRegion Box(int x, int y, int w, int h, int pixels = 20) {
    return {x, y, w, h, pixels, 0, 0};
}

CVector<SRegion> List(std::initializer_list<SRegion> boxes) {
    CVector<SRegion> v(static_cast<int>(boxes.size()));
    int k = 0;
    for (const SRegion& b : boxes) v[k++] = b;
    return v;
}

}  // namespace

TEST(MergeLetterParts, TwoDotsJoinTheirBody) {
    // a body with two dots above it, the dots 3 pixels apart
    CVector<SRegion> v =
        List({Box(10, 30, 30, 15, 120), Box(18, 20, 4, 4, 10), Box(25, 20, 4, 4, 9)});
    EXPECT_EQ(MergeLetterParts(v), 2);
    EXPECT_EQ(v[0].x, 10);
    EXPECT_EQ(v[0].y, 20);
    EXPECT_EQ(v[0].width, 30);
    EXPECT_EQ(v[0].height, 25);
    EXPECT_EQ(v[0].pixels, 139);
    EXPECT_EQ(v[1].status, -1);
    EXPECT_EQ(v[2].status, -1);
}

TEST(MergeLetterParts, HorizontalGapRule) {
    struct Case {
        int secondX;
        int merged;
    } cases[] = {
        {49, 1},  // 9 pixels right of the first box's right edge
        {50, 0},  // a gap of 10 pixels: separate (centres 30 apart)
        {80, 0},
    };
    for (const Case& c : cases) {
        CVector<SRegion> v = List({Box(20, 10, 20, 20), Box(c.secondX, 10, 20, 20)});
        EXPECT_EQ(MergeLetterParts(v), c.merged) << c.secondX;
    }
}

TEST(MergeLetterParts, WideRegionsAreNeverBasesButCanBeMerged) {
    CVector<SRegion> v = List({Box(0, 0, 201, 20), Box(5, 5, 10, 10)});
    EXPECT_EQ(MergeLetterParts(v), 0);  // the base is too wide, and nothing comes before it

    v = List({Box(5, 5, 10, 10), Box(0, 0, 201, 20)});
    EXPECT_EQ(MergeLetterParts(v), 1);  // but it can join an earlier small base
    EXPECT_EQ(v[0].width, 201);
    EXPECT_EQ(v[1].status, -1);
}

TEST(MergeLetterParts, RestartReachesCandidatesRejectedBefore) {
    // Region 1 is out of reach of the base until region 2 has grown the base to the right.
    CVector<SRegion> v = List({Box(0, 0, 10, 10), Box(40, 0, 10, 10), Box(15, 0, 20, 10)});
    EXPECT_EQ(MergeLetterParts(v), 2);
    EXPECT_EQ(v[0].width, 50);
}

TEST(MergeLetterParts, WindowOfOneHundred) {
    CVector<SRegion> v(101);
    for (int k = 0; k < 101; ++k) v[k] = Box(1000 * k + 5000, 0, 5, 5);
    v[0] = Box(0, 0, 5, 5);
    v[100] = Box(3, 0, 5, 5);  // close to the base, but 100 places after it
    EXPECT_EQ(MergeLetterParts(v), 0);
    v[99] = Box(3, 0, 5, 5);
    EXPECT_EQ(MergeLetterParts(v), 1);  // 99 is inside the window, 100 still is not
    EXPECT_EQ(v[99].status, -1);
    EXPECT_EQ(v[100].status, 0);
}

TEST(MergeLetterParts, EachVerticalTermAtTheTolerance) {
    // The base spans rows 100 .. 199 (centre row 150); every part shares its columns, so only
    // the vertical test decides. In each case one distance term is 19 or 20 pixels and all
    // the others are at least 20 (the part is never inside the base).
    struct Case {
        const char* term;
        int y, h;
        int merged;
    } cases[] = {
        {"tops 19 apart", 119, 200, 1},
        {"tops 20 apart", 120, 200, 0},
        {"bottoms 19 apart", 19, 200, 1},
        {"bottoms 20 apart", 20, 200, 0},
        {"part's bottom 19 above the base's top", 41, 40, 1},
        {"part's bottom 20 above the base's top", 40, 40, 0},
        {"part's top 19 below the base's bottom", 219, 40, 1},
        {"part's top 20 below the base's bottom", 220, 40, 0},
        {"centres 19 apart", 79, 180, 1},
        {"centres 20 apart", 80, 180, 0},
    };
    for (const Case& c : cases) {
        CVector<SRegion> v = List({Box(0, 100, 10, 100), Box(0, c.y, 10, c.h)});
        EXPECT_EQ(MergeLetterParts(v), c.merged) << c.term;
    }
}

TEST(MergeLetterParts, SmallPartOffCentreInsideATallBase) {
    // Rows 130 .. 139 inside a base of rows 100 .. 299: 30 from the top, 160 from the bottom,
    // 65 between the centres, so only the inside rule joins them.
    CVector<SRegion> v = List({Box(0, 100, 10, 200, 300), Box(0, 130, 10, 10, 7)});
    EXPECT_EQ(MergeLetterParts(v), 1);
    EXPECT_EQ(v[0].height, 200);
    EXPECT_EQ(v[0].pixels, 307);
    EXPECT_EQ(v[1].status, -1);
}

TEST(MergeLetterParts, BaseSizeLimitOnBothSides) {
    struct Case {
        int w, h;
        int merged;
    } cases[] = {
        {200, 20, 1},
        {201, 20, 0},
        {20, 200, 1},
        {20, 201, 0},
        {200, 200, 1},
    };
    for (const Case& c : cases) {
        CVector<SRegion> v = List({Box(0, 0, c.w, c.h), Box(5, 5, 10, 10)});
        EXPECT_EQ(MergeLetterParts(v), c.merged) << c.w << " x " << c.h;
    }
}
