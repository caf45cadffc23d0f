// Joining letter parts: the closeness tests, the size limit of a base and the restart.
#include <gtest/gtest.h>

#include "pipeline/LetterMerging.h"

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
    EXPECT_EQ(v[0].nX, 10);
    EXPECT_EQ(v[0].nY, 20);
    EXPECT_EQ(v[0].nWidth, 30);
    EXPECT_EQ(v[0].nHeight, 25);
    EXPECT_EQ(v[0].nPixels, 139);
    EXPECT_EQ(v[1].nStatus, -1);
    EXPECT_EQ(v[2].nStatus, -1);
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
    EXPECT_EQ(v[0].nWidth, 201);
    EXPECT_EQ(v[1].nStatus, -1);
}

TEST(MergeLetterParts, RestartReachesCandidatesRejectedBefore) {
    // Region 1 is out of reach of the base until region 2 has grown the base to the right.
    CVector<SRegion> v = List({Box(0, 0, 10, 10), Box(40, 0, 10, 10), Box(15, 0, 20, 10)});
    EXPECT_EQ(MergeLetterParts(v), 2);
    EXPECT_EQ(v[0].nWidth, 50);
}

TEST(MergeLetterParts, WindowOfOneHundred) {
    CVector<SRegion> v(101);
    for (int k = 0; k < 101; ++k) v[k] = Box(1000 * k + 5000, 0, 5, 5);
    v[0] = Box(0, 0, 5, 5);
    v[100] = Box(3, 0, 5, 5);  // close to the base, but 100 places after it
    EXPECT_EQ(MergeLetterParts(v), 0);
    v[99] = Box(3, 0, 5, 5);
    EXPECT_EQ(MergeLetterParts(v), 1);  // 99 is inside the window, 100 still is not
    EXPECT_EQ(v[99].nStatus, -1);
    EXPECT_EQ(v[100].nStatus, 0);
}
