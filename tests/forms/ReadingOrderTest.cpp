// Reading order and line strings on boxes laid out by hand, the digit scripts and the
// rejection / best-classes texts.
#include <gtest/gtest.h>

#include <vector>

#include "core/Error.h"
#include "pipeline/DigitScript.h"
#include "pipeline/ReadingOrder.h"
#include "pipeline/ResultText.h"

using namespace tavrix;

namespace {

SRegion Box(int x, int y, int w, int h) {
    return SRegion{x, y, w, h, w * h, 2, 0};
}

std::vector<std::vector<int>> Lines(const std::vector<SRegion>& r,
                                    EReadingDirection d = EReadingDirection::LeftToRight,
                                    const std::vector<bool>& small = {}) {
    return FindTextLines(r, small, d);
}

}  // namespace

TEST(FindTextLines, RowsFromTheTopDigitsFromTheLeftLettersFromTheRight) {
    // Two rows of three, given in no particular order.
    const std::vector<SRegion> r = {Box(100, 80, 20, 30), Box(10, 12, 20, 30), Box(55, 10, 20, 30),
                                    Box(10, 81, 20, 28),  Box(100, 9, 20, 30), Box(55, 78, 20, 30)};
    using V = std::vector<std::vector<int>>;
    EXPECT_EQ(Lines(r), (V{{1, 2, 4}, {3, 5, 0}}));
    EXPECT_EQ(Lines(r, EReadingDirection::RightToLeft), (V{{4, 2, 1}, {0, 5, 3}}));
    EXPECT_TRUE(Lines({}).empty());
}

// Rows that fall 4 pixels from one character to the next (about 5.7 degrees): the last
// character of a row lies lower than the first of the next row, so the rows cannot be told
// apart by height on the page, only by following each row's course.
TEST(FindTextLines, FollowsSkewedRows) {
    std::vector<SRegion> r;
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 10; ++k) r.push_back(Box(40 * k, 40 * row + 4 * k, 20, 30));
    const auto lines = Lines(r);
    ASSERT_EQ(lines.size(), 3u);
    for (int row = 0; row < 3; ++row) {
        std::vector<int> want;
        for (int k = 0; k < 10; ++k) want.push_back(10 * row + k);
        EXPECT_EQ(lines[std::size_t(row)], want) << "row " << row;
    }
}

// Uneven heights on one line: small characters in the middle of the line, tall ones on its
// base; a speck of noise between the rows goes into the row it is closer to.
TEST(FindTextLines, UnevenCharactersAndNoise) {
    const std::vector<SRegion> r = {Box(0, 100, 16, 40), Box(30, 114, 8, 8),    Box(50, 96, 18, 44),
                                    Box(80, 116, 6, 6),  Box(100, 104, 14, 36), Box(40, 150, 2, 2),
                                    Box(0, 200, 16, 40), Box(30, 212, 8, 8)};
    std::vector<bool> small(r.size(), false);
    small[5] = true;
    using V = std::vector<std::vector<int>>;
    EXPECT_EQ(Lines(r, EReadingDirection::LeftToRight, small), (V{{0, 1, 5, 2, 3, 4}, {6, 7}}));
}

TEST(LineString, NumbersJoinedWordsSpaced) {
    // Heights 30: gaps above 24 pixels separate. Gaps: 5, 24, 25, then an empty text.
    const std::vector<SRegion> r = {Box(0, 0, 20, 30), Box(25, 0, 20, 30), Box(69, 0, 20, 30),
                                    Box(114, 0, 20, 30), Box(140, 0, 20, 30)};
    const std::vector<std::string> texts = {"1", "2", "3", "4", ""};
    EXPECT_EQ(LineString(r, {0, 1, 2, 3, 4}, texts), "123 4");
    EXPECT_EQ(LineString(r, {3, 2, 1, 0}, texts), "4 321");  // right to left
    EXPECT_EQ(LineString(r, {4}, texts), "");
}

TEST(DigitScript, TablesAndNames) {
    struct {
        EDigitScript script;
        const char* zero;
        const char* seven;
    } cases[] = {{EDigitScript::Arabic, "\u0660", "\u0667"},
                 {EDigitScript::Persian, "\u06F0", "\u06F7"},
                 {EDigitScript::Ascii, "0", "7"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(DigitLabel(0, c.script), c.zero);
        EXPECT_STREQ(DigitLabel(7, c.script), c.seven);
        EXPECT_EQ(DigitLabel(-1, c.script), nullptr);
        EXPECT_EQ(DigitLabel(10, c.script), nullptr);
        EXPECT_EQ(ParseDigitScript(DigitScriptName(c.script)), c.script);
    }
    EXPECT_EQ(ParseDigitScript("Persian"), EDigitScript::Persian);
    EXPECT_STREQ(DigitLabel(9, EDigitScript::Persian), "\xDB\xB9");  // U+06F9
    for (const char* bad : {"", "latin", "persian "})
        EXPECT_THROW(ParseDigitScript(bad), CTavrixError) << bad;
}

TEST(ResultText, BestClassesRejectionAndLabelledLine) {
    const std::vector<double> out = {0.1, 0.7, 0.1, 0.05};
    using P = std::vector<std::pair<int, double>>;
    EXPECT_EQ(TopClasses(out, 3), (P{{1, 0.7}, {0, 0.1}, {2, 0.1}}));
    EXPECT_EQ(TopClasses(out, 9).size(), 4u);
    EXPECT_TRUE(TopClasses(out, 0).empty());
    EXPECT_EQ(TopClassesText(TopClasses(out, 2), [](int c) { return std::to_string(c); }),
              " | 1 0.700, 0 0.100");
    EXPECT_EQ(LabelledResultLine("\u0667", 0.41234), "     \u0667) Confidence = 0.412");
    EXPECT_EQ(LabelledResultLine("\u0647\u0640", 1.0), "    \u0647\u0640) Confidence = 1.000");
    EXPECT_TRUE(IsRejected(0.499, 0.5));
    EXPECT_FALSE(IsRejected(0.5, 0.5));
    EXPECT_FALSE(IsRejected(0.0, 0.0));
}
