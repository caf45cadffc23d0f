// Region labelling: the documented outcomes of the single raster pass, a slow literal
// reading of the pass compared on random pages, exact boxes, and the widening past 16 bits.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/Labelling.h"
#include "support/Glyphs.h"
#include "support/SlowLabelling.h"

using namespace tavrix;

using tavrix::test::FromText;

namespace {

struct SBox {
    int x, y, w, h, pixels, label;
    bool operator==(const SBox&) const = default;
};

std::vector<SBox> Boxes(const CVector<SRegion>& regions) {
    std::vector<SBox> out;
    for (const SRegion& r : regions) {
        EXPECT_EQ(r.status, 0);
        out.push_back({r.x, r.y, r.width, r.height, r.pixels, r.label});
    }
    return out;
}

std::vector<SBox> Label(const std::vector<std::string>& page) {
    CMatrix<unsigned short> m = FromText<unsigned short>(page);
    CVector<SRegion> regions;
    EXPECT_TRUE(LabelRegions(regions, m));
    return Boxes(regions);
}

using tavrix::test::Page;
using tavrix::test::SlowPass;

std::vector<SBox> BoxesOf(const Page& L) {
    const int H = (int)L.size(), W = H ? (int)L[0].size() : 0;
    std::map<int, SBox> byLabel;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            int v = L[i][j];
            if (!v) continue;
            auto [it, fresh] = byLabel.try_emplace(v, SBox{j, i, 1, 1, 0, v});
            SBox& b = it->second;
            int right = std::max(b.x + b.w, j + 1), bottom = std::max(b.y + b.h, i + 1);
            b.x = std::min(b.x, j);
            b.y = std::min(b.y, i);
            b.w = right - b.x;
            b.h = bottom - b.y;
            b.pixels++;
        }
    std::vector<SBox> out;
    for (auto& [v, b] : byLabel) out.push_back(b);
    return out;
}

// Labels page with LabelRegions and with the slow pass and expects the same regions in the
// same order and the same label at every pixel.
void ExpectSameAsSlowPass(const Page& page, const std::string& name) {
    const int H = (int)page.size(), W = H ? (int)page[0].size() : 0;
    CMatrix<unsigned short> m;
    ASSERT_TRUE(m.init(H, W));
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) m(i, j) = page[i][j];
    // The same page as bytes, the hint of where each row's ink is.
    CMatrix<unsigned char> ink;
    ASSERT_TRUE(ink.init(H, W, true, 0));
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) ink(i, j) = static_cast<unsigned char>(page[i][j]);
    CMatrix<unsigned short> hinted;
    hinted.copy(&m, false);
    CVector<SRegion> regions, hintedRegions;
    ASSERT_TRUE(LabelRegions(regions, m)) << name;
    ASSERT_TRUE(LabelRegions(hintedRegions, hinted, &ink)) << name;
    Page slow = page;
    SlowPass(slow);
    ASSERT_EQ(Boxes(regions), BoxesOf(slow)) << name;
    ASSERT_EQ(Boxes(hintedRegions), BoxesOf(slow)) << name << ", ink given";
    if (regions.size() > 0 && regions[regions.size() - 1].label > 65535) return;  // widened
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            ASSERT_EQ(m(i, j), slow[i][j]) << name << " at " << i << ", " << j;
            ASSERT_EQ(hinted(i, j), slow[i][j]) << name << " at " << i << ", " << j << ", ink given";
        }
}

Page Blank(int h, int w) {
    return Page(h, std::vector<int>(w, 0));
}

// Teeth of the given height every other column standing on a bar of the given thickness
// (bar below), or hanging from it (bar on top).
Page Comb(int w, int teeth, int bar, bool barBelow) {
    Page p = Blank(teeth + bar, w);
    for (int i = 0; i < teeth + bar; ++i)
        for (int j = 0; j < w; ++j) {
            const bool inBar = barBelow ? i >= teeth : i < bar;
            p[i][j] = inBar || j % 2 == 0;
        }
    return p;
}

// A square spiral walled by one-pixel lines with a gap of `gap` between turns.
Page Spiral(int n, int gap) {
    Page p = Blank(n, n);
    int top = 0, left = 0, bottom = n - 1, right = n - 1;
    while (top <= bottom && left <= right) {
        for (int j = left; j <= right; ++j) p[top][j] = 1;
        for (int i = top; i <= bottom; ++i) p[i][right] = 1;
        if (bottom - top < 2 * gap || right - left < 2 * gap) break;
        for (int j = left; j <= right; ++j) p[bottom][j] = 1;
        for (int i = top + gap + 1; i <= bottom; ++i) p[i][left] = 1;
        top += gap + 1, right -= gap + 1, bottom -= gap + 1, left += gap + 1;
        for (int j = left - gap - 1; j <= left; ++j) p[top][j] = 1;
    }
    return p;
}

// Concentric square rings one pixel thick, `gap` pixels apart, with a speck in the centre.
Page Rings(int n, int gap) {
    Page p = Blank(n, n);
    for (int k = 0; 2 * k < n; k += gap + 1)
        for (int i = k; i < n - k; ++i)
            for (int j = k; j < n - k; ++j)
                if (i == k || j == k || i == n - 1 - k || j == n - 1 - k) p[i][j] = 1;
    p[n / 2][n / 2] = 1;
    return p;
}

Page FromRows(const std::vector<std::string>& rows) {
    Page p = Blank(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) p[i][j] = rows[i][j] == '#';
    return p;
}

// Random pages of a given ink density.
Page Random(std::mt19937& rng, int h, int w, double ink) {
    std::bernoulli_distribution coin(ink);
    Page p = Blank(h, w);
    for (auto& row : p)
        for (int& v : row) v = coin(rng);
    return p;
}

}  // namespace

TEST(LabelRegions, DocumentedOutcomes) {
    struct Case {
        const char* name;
        std::vector<std::string> page;
        std::vector<SBox> expected;
    } cases[] = {
        {"blank", {"....", "...."}, {}},
        {"single pixel",
         {"........", "........", "........", "........", ".......#"},
         {{7, 4, 1, 1, 1, 2}}},
        {"corner pair", {".#", "#."}, {{0, 0, 2, 2, 2, 2}}},
        {"corner pair away from the edge", {"...#", "..#."}, {{2, 0, 2, 2, 2, 2}}},
        {"U joined on the bottom row then a new component",
         {"#.#", "#.#", "###", "...", "#.."},
         {{0, 0, 3, 3, 7, 2}, {0, 4, 1, 1, 1, 3}}},
        {"six columns: the freed label is reused",
         {"#..#.#", "####.#", "......", "#....."},
         {{0, 0, 4, 2, 6, 2}, {0, 3, 1, 1, 1, 3}, {5, 0, 1, 2, 2, 4}}},
        {"four columns: a pixel painted over keeps a region of its own",
         {"...#", "#.##", ".##."},
         {{1, 0, 3, 3, 5, 2}, {0, 1, 1, 1, 1, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Label(c.page), c.expected) << c.name;
}

TEST(LabelRegions, AgreesWithSlowPassOnRandomPages) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        const int H = 1 + rng() % 60, W = 1 + rng() % 60;
        const double ink = 0.15 + 0.6 * (round % 7) / 6.0;
        ExpectSameAsSlowPass(Random(rng, H, W, ink), "round " + std::to_string(round));
    }
}

TEST(LabelRegions, AgreesWithSlowPassOnShapedPages) {
    std::mt19937 rng(3);
    struct Case {
        std::string name;
        Page page;
    } cases[] = {
        {"comb, bar below", Comb(301, 40, 2, true)},
        {"comb, bar on top", Comb(301, 40, 2, false)},
        {"comb, one-row bar below", Comb(64, 1, 1, true)},
        {"spiral, gap 1", Spiral(61, 1)},
        {"spiral, gap 3", Spiral(80, 3)},
        {"nested rings", Rings(63, 1)},
        {"nested rings, wide gaps", Rings(70, 4)},
        {"specks",
         [] {
             Page p = Blank(50, 70);
             for (int i = 0; i < 50; i += 2)
                 for (int j = i % 4; j < 70; j += 3) p[i][j] = 1;
             return p;
         }()},
        {"one row", Random(rng, 1, 200, 0.5)},
        // Rows of mostly empty 64-byte blocks, specks at either end of a block and gaps
        // of about the span limit across block edges.
        {"sparse specks", Random(rng, 40, 333, 0.02)},
        {"sparse specks, wide", Random(rng, 8, 1000, 0.005)},
        {"one column", Random(rng, 200, 1, 0.5)},
        // Labels given way on the bottom row are taken again by new components inside the
        // boxes of the labels that gave way (found by the fuzzer).
        {"freed labels taken again inside old boxes",
         FromRows({"#.#.#.#.#.####################.#.#.#.#.#",
                   "#.#.#.#.#.#.............#.#.............",
                   ".###.#..#.#######.######.#.#.#.#######.#"})},
        {"diagonal staircases",
         [] {
             Page p = Blank(60, 60);
             for (int k = 0; k < 60; k += 3)
                 for (int i = 0; i < 60; ++i)
                     if (k - i >= 0) p[i][k - i] = 1;
             return p;
         }()},
    };
    for (const Case& c : cases) ExpectSameAsSlowPass(c.page, c.name);
}

TEST(LabelRegions, AgreesWithSlowPassPastSixteenBitLabels) {
    // Dense random ink with isolated specks below it: the specks alone need more labels
    // than 16 bits hold, after the random part has freed and reused labels.
    std::mt19937 rng(99);
    Page page = Random(rng, 700, 600, 0.45);
    for (int i = 100; i < 700; i += 2)
        for (int j = 0; j < 600; j += 2) page[i][j] = (i * 7 + j) % 5 != 0, page[i][j + 1] = 0;
    for (int i = 101; i < 700; i += 2) std::fill(page[i].begin(), page[i].end(), 0);
    Page slow = page;
    SlowPass(slow);
    ASSERT_GT(BoxesOf(slow).size(), 65534u);
    ExpectSameAsSlowPass(page, "past 16 bits");
}

TEST(LabelRegions, BoxesAreExactAndCountsAddUp) {
    std::mt19937 rng(7);
    std::bernoulli_distribution coin(0.4);
    CMatrix<unsigned short> m;
    m.init(80, 90);
    int ink = 0;
    for (int k = 0; k < 80 * 90; ++k) ink += m.m_pData[k] = coin(rng);
    CVector<SRegion> regions;
    ASSERT_TRUE(LabelRegions(regions, m));
    int total = 0;
    for (const SRegion& r : regions) {
        total += r.pixels;
        int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, n = 0;
        for (int i = 0; i < 80; ++i)
            for (int j = 0; j < 90; ++j)
                if (m(i, j) == r.label) {
                    ++n;
                    minX = std::min(minX, j), maxX = std::max(maxX, j);
                    minY = std::min(minY, i), maxY = std::max(maxY, i);
                }
        ASSERT_EQ(n, r.pixels);
        ASSERT_EQ(r.x, minX);
        ASSERT_EQ(r.y, minY);
        ASSERT_EQ(r.width, maxX - minX + 1);
        ASSERT_EQ(r.height, maxY - minY + 1);
    }
    EXPECT_EQ(total, ink);
}

TEST(LabelRegions, MoreRegionsThanSixteenBitLabelsDoNotWrap) {
    // 300 x 300 isolated pixels: 90 000 regions, more than the 65 534 16-bit labels.
    CMatrix<unsigned short> m;
    m.init(600, 600);
    for (int i = 0; i < 600; i += 2)
        for (int j = 0; j < 600; j += 2) m(i, j) = 1;
    CVector<SRegion> regions;
    ASSERT_TRUE(LabelRegions(regions, m));
    ASSERT_EQ(regions.size(), 90000);
    std::set<int> labels;
    for (int k = 0; k < regions.size(); ++k) {
        const SRegion& r = regions[k];
        ASSERT_EQ(r.pixels, 1);
        ASSERT_EQ(r.x, 2 * (k % 300));
        ASSERT_EQ(r.y, 2 * (k / 300));
        labels.insert(r.label);
    }
    EXPECT_EQ(labels.size(), 90000u);
    // The 16-bit matrix cannot hold those labels: it is left with 1 at every ink pixel.
    for (int i = 0; i < 600; ++i)
        for (int j = 0; j < 600; ++j) ASSERT_EQ(m(i, j), (i % 2 == 0 && j % 2 == 0) ? 1 : 0);
}

TEST(LabelRegionsT, ByteLabelsReportRunningOut) {
    CMatrix<unsigned char> m;
    m.init(40, 40, true, 0);
    for (int i = 0; i < 40; i += 2)
        for (int j = 0; j < 40; j += 2) m(i, j) = 1;  // 400 regions
    CVector<SRegion> regions;
    EXPECT_FALSE(tavrix::LabelRegionsT(regions, m));
    EXPECT_EQ(regions.size(), 0);
}
