// Form lines found and erased: a small page whose every pixel is known (a rule crossed and
// touched by strokes, a box, a short line, a thick bar), and the held-out digits of the sample
// page with underlines and with the rules of a table; pages without lines stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FormLines.h"
#include "tests/core/InkMatrix.h"
#include "tests/support/FormPages.h"

using namespace tavrix;
using namespace forms_test;

namespace {

// The first pixel where a and b differ, or "".
std::string FirstDifference(const CMatrix<unsigned char>& a, const CMatrix<unsigned char>& b) {
    if (a.m_nRows != b.m_nRows || a.m_nCols != b.m_nCols) return "the sizes differ";
    for (int y = 0; y < a.m_nRows; ++y)
        for (int x = 0; x < a.m_nCols; ++x)
            if (a(y, x) != b(y, x))
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(a(y, x)) + " for " + std::to_string(b(y, x));
    return "";
}

CMatrix<unsigned char> Binary(PIX* pix) {
    CMatrix<unsigned char> b = Blank(pixGetWidth(pix), pixGetHeight(pix));
    for (int y = 0; y < b.m_nRows; ++y)
        for (int x = 0; x < b.m_nCols; ++x) {
            l_uint32 v = 0;
            pixGetPixel(pix, x, y, &v);
            b(y, x) = v != 0;
        }
    return b;
}

// Characters: ten solid blocks 12 wide and 20 high (lines that meet others are then at least
// 15 pixels long across and 25 down, lines alone 24 and 40, or 15 and 25 with Remove, and at
// most 3 thick). Then a rule of 181 x 2 (rows 50-51) crossed by a stroke of 3 x 22 and touched
// by a block from above and one from below, its edges rough (a pixel above or below it every
// ten columns, away from the blocks and the stroke); a box
// of 50 x 60 with a block inside touching its side; a lone line of 20 x 1; a bar of 40 x 4.
struct SSmallPage {
    CMatrix<unsigned char> page = Blank(300, 200);
    CMatrix<unsigned char> writing = Blank(300, 200);  // what stays of it without lines
    SSmallPage() {
        for (auto* b : {&page, &writing}) {
            for (int k = 0; k < 10; ++k) Fill(*b, 10 + 25 * k, 150, 12, 20);
            Fill(*b, 100, 39, 3, 22);  // stroke through the rule
            Fill(*b, 30, 40, 6, 10);   // block on the rule
            Fill(*b, 60, 52, 6, 10);   // block under it
            Fill(*b, 202, 30, 6, 10);  // block against the box's left side
            Fill(*b, 60, 100, 40, 4);  // bar
        }
        Fill(page, 10, 50, 181, 2);
        for (int k = 0; k < 18; ++k) {
            const int x = 12 + 10 * k;
            if ((x < 28 || x > 37) && (x < 58 || x > 67) && (x < 98 || x > 104))
                page(k % 2 ? 52 : 49, x) = 1;
        }
        Fill(page, 200, 10, 50, 2);
        Fill(page, 200, 68, 50, 2);
        Fill(page, 200, 10, 2, 60);
        Fill(page, 248, 10, 2, 60);
        Fill(page, 20, 120, 20, 1);  // lone line
    }
};

}  // namespace

TEST(FormLines, StrokesThatCrossOrTouchALineStayWhole) {
    const SSmallPage small;
    struct {
        ELineRemoval mode;
        bool loneLineStays;
        int horizontal, vertical;
    } cases[] = {{ELineRemoval::Automatic, true, 3, 2}, {ELineRemoval::Remove, false, 4, 2}};
    for (const auto& c : cases) {
        CMatrix<unsigned char> b = small.page;
        SFormLines found;
        ASSERT_TRUE(RemoveFormLines(b, c.mode, &found));
        CMatrix<unsigned char> want = small.writing;
        if (c.loneLineStays) Fill(want, 20, 120, 20, 1);
        EXPECT_EQ(FirstDifference(b, want), "") << int(c.mode);
        EXPECT_EQ(found.horizontal, c.horizontal) << int(c.mode);
        EXPECT_EQ(found.vertical, c.vertical) << int(c.mode);
        EXPECT_TRUE(found.removed);
        EXPECT_FALSE(found.boxGrid);  // one box is no grid
    }
    // Keep finds what Remove would and changes nothing.
    CMatrix<unsigned char> b = small.page;
    SFormLines found;
    ASSERT_TRUE(RemoveFormLines(b, ELineRemoval::Keep, &found));
    EXPECT_EQ(FirstDifference(b, small.page), "");
    EXPECT_EQ(found.horizontal + found.vertical, 6);
    EXPECT_FALSE(found.removed);
}

// A page labelled with too many regions for 16-bit labels holds 1 at every ink pixel: each
// region is then the ink of its box, which gives the same lines here.
TEST(FormLines, LabelsThatNameNoRegion) {
    const SSmallPage small;
    CMatrix<unsigned char> named = small.page;
    ASSERT_TRUE(RemoveFormLines(named, ELineRemoval::Automatic));
    CMatrix<unsigned char> b = small.page;
    CMatrix<unsigned short> labels;
    ASSERT_TRUE(labels.init(b.m_nRows, b.m_nCols));
    for (int y = 0; y < b.m_nRows; ++y)
        for (int x = 0; x < b.m_nCols; ++x) labels(y, x) = b(y, x);
    CVector<SRegion> regions;
    {
        CMatrix<unsigned short> scratch = labels;
        ASSERT_TRUE(LabelRegions(regions, scratch));
    }
    SFormLines found;
    ASSERT_TRUE(FindFormLines(b, labels, regions, ELineRemoval::Automatic, &found));
    EXPECT_EQ(FirstDifference(b, named), "");
    EXPECT_EQ(found.horizontal + found.vertical, 5);
}

TEST(FormLines, PagesWithoutLinesStayAsTheyAre) {
    CMatrix<unsigned char> empty;
    EXPECT_TRUE(RemoveFormLines(empty, ELineRemoval::Automatic));
    for (const char* name : {"samples/digits-page-1.png", "samples/digits-page-2.png",
                             "samples/letters-page-1.png"}) {
        PixPtr pix(pixRead(SourcePath(name).c_str()));
        ASSERT_TRUE(pix) << name;
        const CMatrix<unsigned char> page = Binary(pix.get());
        CMatrix<unsigned char> b = page;
        SFormLines found;
        ASSERT_TRUE(RemoveFormLines(b, ELineRemoval::Automatic, &found));
        EXPECT_FALSE(found.Found()) << name;
        EXPECT_FALSE(found.removed) << name;
        EXPECT_EQ(FirstDifference(b, page), "") << name;
    }
}

namespace {

// The sample page's digits with an underline under each row of ten (two pixels thick, four
// rows above the lowest ink of the row: the lowest digits cross it, others end on it or just
// above it), or inside the rules of a table (a frame and rules between the rows and the
// columns of cells, in the white between them). lines gets the lines alone.
PixPtr Underlined(PIX* digits, const std::vector<SCell>& cells, PixPtr& lines) {
    lines.reset(pixCreateTemplate(digits));
    for (std::size_t row = 0; row < cells.size(); row += 10) {
        int left = 1 << 30, right = 0, bottom = 0;
        for (std::size_t k = row; k < row + 10 && k < cells.size(); ++k) {
            BOX* ink = InkBox(digits, cells[k]);
            l_int32 x, y, w, h;
            boxGetGeometry(ink, &x, &y, &w, &h);
            boxDestroy(&ink);
            left = std::min(left, x), right = std::max(right, x + w), bottom = std::max(bottom, y + h);
        }
        pixRasterop(lines.get(), left - 10, bottom - 4, right - left + 20, 2, PIX_SET, nullptr, 0, 0);
    }
    return PixPtr(pixOr(nullptr, digits, lines.get()));
}

PixPtr InATable(PIX* digits, const std::vector<SCell>& cells, PixPtr& lines) {
    lines.reset(pixCreateTemplate(digits));
    int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
    for (const SCell& c : cells)
        left = std::min(left, c.left), top = std::min(top, c.top),
        right = std::max(right, c.right), bottom = std::max(bottom, c.bottom);
    std::vector<int> xs{left - 20}, ys{top - 20};
    for (const SCell& c : cells) {
        if (std::find(xs.begin(), xs.end(), c.right + 20) == xs.end()) xs.push_back(c.right + 20);
        if (std::find(ys.begin(), ys.end(), c.bottom + 20) == ys.end()) ys.push_back(c.bottom + 20);
    }
    for (int x : xs)
        pixRasterop(lines.get(), x, top - 20, 2, bottom - top + 42, PIX_SET, nullptr, 0, 0);
    for (int y : ys)
        pixRasterop(lines.get(), left - 20, y, right - left + 42, 2, PIX_SET, nullptr, 0, 0);
    return PixPtr(pixOr(nullptr, digits, lines.get()));
}

}  // namespace

// The lines go and the digits stay: a digit loses only its ink that lies on a line with no
// ink of it beyond the line (where it ends on the line, its ink and the line's are one), none
// where it crosses the line, and what stays of a line lies where a digit crosses it (within
// two pixels of the digit's ink).
TEST(FormLines, UnderlinesAndTableRulesGoDigitsStay) {
    PixPtr digits = SamplePage();
    ASSERT_TRUE(digits);
    const std::vector<SCell> cells = SampleTruth();
    const CMatrix<unsigned char> ink = Binary(digits.get());
    PixPtr underlines, rules;
    struct {
        const char* name;
        PixPtr page;
        PIX* lines;
        int horizontal, vertical;
    } cases[] = {{"underlines", Underlined(digits.get(), cells, underlines), nullptr, 10, 0},
                 {"table", InATable(digits.get(), cells, rules), nullptr, 11, 11}};
    cases[0].lines = underlines.get();
    cases[1].lines = rules.get();
    for (const auto& c : cases) {
        const CMatrix<unsigned char> line = Binary(c.lines);
        CMatrix<unsigned char> b = Binary(c.page.get());
        SFormLines found;
        ASSERT_TRUE(RemoveFormLines(b, ELineRemoval::Automatic, &found));
        EXPECT_EQ(found.horizontal, c.horizontal) << c.name;
        EXPECT_EQ(found.vertical, c.vertical) << c.name;
        EXPECT_FALSE(found.boxGrid) << c.name;  // cells of several characters, or none
        // A pixel of a horizontal line where a digit crosses it: the digit's ink just above
        // and just below the line in its column.
        auto crossed = [&](int x, int y) {
            int top = y, bottom = y;
            while (top > 0 && line(top - 1, x)) --top;
            while (bottom + 1 < b.m_nRows && line(bottom + 1, x)) ++bottom;
            return top > 0 && bottom + 1 < b.m_nRows && ink(top - 1, x) && ink(bottom + 1, x);
        };
        int lost = 0, stray = 0, ended = 0;
        for (int y = 0; y < b.m_nRows; ++y)
            for (int x = 0; x < b.m_nCols; ++x) {
                if (ink(y, x) && !b(y, x)) {
                    const bool mayGo = line(y, x) && !crossed(x, y);
                    lost += !mayGo;
                    ended += mayGo;
                }
                if (!b(y, x) || ink(y, x)) continue;
                bool near = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int u = x + dx, v = y + dy;
                        near |= u >= 0 && v >= 0 && u < b.m_nCols && v < b.m_nRows && ink(v, u);
                    }
                stray += !near;
            }
        EXPECT_EQ(lost, 0) << c.name;
        EXPECT_EQ(stray, 0) << c.name;
        EXPECT_LT(ended, 200) << c.name;
    }
}

TEST(DescribeLineProblem, NamesRemoveLinesOnlyForAPageSizedRegionWithLines) {
    SFormLines lines;
    lines.remaining = 12;
    EXPECT_NE(DescribeLineProblem(lines, 100, 100, 8600).find("covers 86%"), std::string::npos);
    EXPECT_NE(DescribeLineProblem(lines, 100, 100, 8600).find("--remove-lines"),
              std::string::npos);
    EXPECT_EQ(DescribeLineProblem(lines, 100, 100, 4999), "");
    lines.remaining = 0;
    EXPECT_EQ(DescribeLineProblem(lines, 100, 100, 8600), "");
}

// A horizontal rule (rows 50-51) with a stroke ending two rows above it and one starting two
// rows below (columns 100-102), and a vertical rule (columns 200-201) with strokes ending
// two columns short of it on either side (rows 90-92). Whatever is erased, the strokes stay
// and no pixel of paper becomes ink (the tests above hold what is erased).
TEST(RemoveFormLines, NeverAddsInkWherePaperWas) {
    CMatrix<unsigned char> b = Blank(260, 140);
    Fill(b, 10, 50, 181, 2);   // horizontal rule
    Fill(b, 100, 35, 3, 13);   // rows 35-47
    Fill(b, 100, 54, 3, 11);   // rows 54-64
    Fill(b, 200, 10, 2, 121);  // vertical rule, rows 10-130
    Fill(b, 185, 90, 13, 3);   // columns 185-197
    Fill(b, 204, 90, 12, 3);   // columns 204-215
    const CMatrix<unsigned char> before = b;
    ASSERT_TRUE(RemoveFormLines(b));

    CMatrix<unsigned char> strokes = Blank(260, 140);
    Fill(strokes, 100, 35, 3, 13);
    Fill(strokes, 100, 54, 3, 11);
    Fill(strokes, 185, 90, 13, 3);
    Fill(strokes, 204, 90, 12, 3);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 260; ++x) {
            ASSERT_LE(b(y, x), before(y, x)) << "ink added at " << x << "," << y;
            if (strokes(y, x)) ASSERT_EQ(b(y, x), 1) << "stroke pixel lost at " << x << "," << y;
        }
}
