// Reading order and line strings on boxes laid out by hand, the digit scripts and the
// rejection / best-classes texts.
#include <gtest/gtest.h>

#include <string>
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

// The limits of line finding, each just inside and just outside. Three characters 40 high
// on a level course through y = 100 (x 0, 50, 100), then regions whose centres lie a given
// distance from that course: a character of at least half the median height (20) is major
// and joins within half a height (20) or starts a line; a smaller one joins within 0.8 of
// the line's height (32) without moving its course; a region as far from two lines goes to
// the line made first.
TEST(FindTextLines, LimitsOfJoiningALine) {
    // A region h high at x whose centre lies d below (above, for d < 0) the course y = 100.
    const auto at = [](int x, int h, int d) { return Box(x, 100 + d - h / 2, 20, h); };
    const std::vector<SRegion> line = {Box(0, 80, 20, 40), Box(50, 80, 20, 40), Box(100, 80, 20, 40)};
    const auto with = [&](std::vector<SRegion> more) {
        std::vector<SRegion> r = line;
        r.insert(r.end(), more.begin(), more.end());
        return r;
    };
    // A second line 60 below the first, starting a little to its right.
    const std::vector<SRegion> lower = {Box(10, 140, 20, 40), Box(60, 140, 20, 40),
                                        Box(110, 140, 20, 40)};
    std::vector<SRegion> two = line;
    two.insert(two.end(), lower.begin(), lower.end());
    two.push_back(at(150, 10, 30));  // 30 from each line
    using V = std::vector<std::vector<int>>;
    const struct {
        const char* what;
        std::vector<SRegion> regions;
        std::vector<bool> small;
        V lines;
    } cases[] = {
        {"a major at half a height joins", with({at(150, 40, 20)}), {}, V{{0, 1, 2, 3}}},
        {"a major past half a height starts a line", with({at(150, 40, 21)}), {}, V{{0, 1, 2}, {3}}},
        {"a major above at half a height joins", with({at(150, 40, -20)}), {}, V{{0, 1, 2, 3}}},
        {"exactly half the median height is major", with({at(150, 20, 26)}), {}, V{{0, 1, 2}, {3}}},
        {"under half the median height is minor", with({at(150, 18, 26)}), {}, V{{0, 1, 2, 3}}},
        {"a minor at 0.8 of the height joins", with({at(150, 10, 32)}), {}, V{{0, 1, 2, 3}}},
        {"a minor past 0.8 of the height starts a line", with({at(150, 10, 33)}), {},
         V{{0, 1, 2}, {3}}},
        {"a minor does not move the course", with({at(150, 10, 30), at(200, 10, -32)}), {},
         V{{0, 1, 2, 3, 4}}},
        {"a minor between two lines joins the first made", two, {}, V{{0, 1, 2, 6}, {3, 4, 5}}},
        {"noise between two lines joins the first made", two,
         {false, false, false, false, false, false, true}, V{{0, 1, 2, 6}, {3, 4, 5}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.regions, EReadingDirection::LeftToRight, c.small), c.lines) << c.what;
}

// A long line is followed up to the slope limit (0.15, about 8.5 degrees): 30 characters
// falling 7 pixels in 50 (0.14) are one line, at 15 in 50 (0.3) the course cannot follow.
TEST(FindTextLines, LongSteepLinesUpToTheSlopeLimit) {
    const struct {
        int fall;
        bool oneLine;
    } cases[] = {{0, true}, {7, true}, {-7, true}, {15, false}, {-15, false}};
    for (const auto& c : cases) {
        std::vector<SRegion> r;
        std::vector<int> all;
        for (int k = 0; k < 30; ++k) {
            r.push_back(Box(50 * k, 1000 + c.fall * k, 20, 30));
            all.push_back(k);
        }
        const auto lines = Lines(r);
        if (c.oneLine)
            EXPECT_EQ(lines, std::vector<std::vector<int>>{all}) << c.fall;
        else
            EXPECT_GT(lines.size(), 1u) << c.fall;
    }
}

// Lines are put in order where they cross the middle of the page, not at an edge: a level
// line through y = 100 across the page and a short line on its right, 60 below it there,
// falling 7 in 50 to the right, whose course runs above the level line at the left edge.
TEST(FindTextLines, LinesAreOrderedWhereTheyCrossTheMiddle) {
    std::vector<SRegion> r;
    for (int k = 0; k < 21; ++k) r.push_back(Box(50 * k, 85, 20, 30));
    for (int k = 0; k < 4; ++k) r.push_back(Box(850 + 50 * k, 145 + 7 * k, 20, 30));
    std::vector<int> level, right;
    for (int k = 0; k < 21; ++k) level.push_back(k);
    for (int k = 21; k < 25; ++k) right.push_back(k);
    EXPECT_EQ(Lines(r), (std::vector<std::vector<int>>{level, right}));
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

// The ten digits of every script, from their code points: U+0660 + k (UTF-8 D9 A0+k),
// U+06F0 + k (DB B0+k) and '0' + k.
TEST(DigitScript, TheTenDigitsOfEveryScript) {
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(std::string(DigitLabel(k, EDigitScript::Arabic)),
                  std::string({char(0xD9), char(0xA0 + k)})) << k;
        EXPECT_EQ(std::string(DigitLabel(k, EDigitScript::Persian)),
                  std::string({char(0xDB), char(0xB0 + k)})) << k;
        EXPECT_EQ(std::string(DigitLabel(k, EDigitScript::Ascii)), std::string(1, char('0' + k)))
            << k;
    }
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
    // Digits in a chosen script and letters show the label, right-aligned in code points.
    EXPECT_EQ(FormatResultLine(EReadCommand::Digits, 7, "\u0667", 0.41234, true),
              "     \u0667) Confidence = 0.412");
    EXPECT_EQ(FormatResultLine(EReadCommand::Characters, 35, "\u0647\u0640", 1.0),
              "    \u0647\u0640) Confidence = 1.000");
    EXPECT_TRUE(IsRejected(0.499, 0.5));
    EXPECT_FALSE(IsRejected(0.5, 0.5));
    EXPECT_FALSE(IsRejected(0.0, 0.0));
}
