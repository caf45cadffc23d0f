// The paint routine on a document core filled by hand: a page with four regions at known
// places (an L-shaped classified region, a noise region, a class outside the label table and
// a second classified region), rendered into pictures whose pixels are checked.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "core/Errors.h"
#include "core/LabelTables.h"
#include "shell/core/DocumentCore.h"
#include "shell/gui/AnnotatedPage.h"
#include "shell/gui/DocumentPainter.h"
#include "support/Glyphs.h"

using namespace tavrix;
using namespace tavrix::test;

namespace {

constexpr QRgb kGrey = 0xCCCCCC;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kBlue = 0x0000FF;
const QSize kClient(400, 300);

struct SRegionCase {
    SRegion region;
    std::vector<QRect> ink;
    int classIndex;
    bool labelled;  // a label is drawn under it
};

// Region 0 is an L: a bar 3 wide and 16 high, with a foot 10 wide and 3 high.
const SRegionCase kRegions[] = {
    {{20, 20, 10, 16, 3 * 16 + 7 * 3, 1, 0}, {QRect(20, 20, 3, 16), QRect(23, 33, 7, 3)}, 2, true},
    {{70, 20, 2, 2, 4, 2, 0}, {QRect(70, 20, 2, 2)}, -1, false},          // noise: 4 < 5
    {{110, 30, 12, 12, 144, 3, 0}, {QRect(110, 30, 12, 12)}, 99, false},  // no table entry
    {{150, 40, 8, 20, 160, 4, 0}, {QRect(150, 40, 8, 20)}, 5, true},
};

class PaintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_empty.isValid());
        m_doc = std::make_unique<CTavrixDocCore>(
            nullptr, std::vector<std::string>{m_empty.path().toStdString()});
        // The table's labels and noise case are those of the digits, read before any command.
        const SReadSetup& digits = m_doc->Reader().Setup(m_doc->LastCommand());
        ASSERT_EQ(digits.noiseThreshold, 5);
        ASSERT_EQ(digits.labels.size(), std::size_t(kDigitLabelCount));
    }

    // The page with all four regions, and the regions and results.
    void FillDocument() {
        std::vector<QRect> ink;
        for (const SRegionCase& c : kRegions) ink.insert(ink.end(), c.ink.begin(), c.ink.end());
        m_doc->m_image = MakePage(200, 150, ink);
        const int n = static_cast<int>(std::size(kRegions));
        m_doc->m_vRegions.init(n);
        m_doc->m_vResults.init(n);
        for (int k = 0; k < n; ++k) {
            m_doc->m_vRegions[k] = kRegions[k].region;
            m_doc->m_vResults[k] = SClassifierResult{kRegions[k].classIndex, 0.9, "", 0.9, nullptr};
        }
    }

    QImage Render(int selection, QPoint scroll = {}) const {
        QImage out(kClient, QImage::Format_RGB32);
        QPainter dc(&out);
        SPaintRequest request;
        request.selection = selection;
        request.client = kClient;
        request.scroll = scroll;
        PaintDocument(dc, *m_doc, request);
        return out;
    }

    CErrorCapture m_errors;  // the model sets are not there
    QTemporaryDir m_empty;
    std::unique_ptr<CTavrixDocCore> m_doc;
};

// The box where the label of a region can be: from its horizontal middle, just under it.
QRect LabelArea(const SRegion& r) {
    return QRect(r.x + r.width / 2, r.y + r.height, 30, 26);
}

QRect PanelRect(const SRegion& r) {
    return QRect(kClient.width() - 2 * r.width - 11, kClient.height() - 2 * r.height - 51,
                 2 * r.width + 1, 2 * r.height + 1);
}

TEST_F(PaintTest, WithoutPageTheWindowIsGreyWithTheBannerAlongTheBottom) {
    const QImage out = Render(-1);
    const int hc = kClient.height();
    EXPECT_EQ(CountColour(out, QRect(0, 0, kClient.width(), hc - 31), kGrey),
              kClient.width() * (hc - 31));
    EXPECT_EQ(CountColour(out, QRect(0, hc - 5, kClient.width(), 5), kGrey), kClient.width() * 5);
    // "Tavrix 2.0 (1392)" from x = 10, the contact texts from the middle - 50 and width - 165.
    const QRgb banner = kBannerColour.rgb();
    EXPECT_GT(CountColour(out, QRect(10, hc - 30, 140, 24), banner), 50);
    EXPECT_EQ(CountColour(out, QRect(0, hc - 30, 10, 24), banner), 0);
    EXPECT_GT(CountColour(out, QRect(kClient.width() / 2 - 50, hc - 30, 90, 24), banner), 30);
    EXPECT_GT(CountColour(out, QRect(kClient.width() - 165, hc - 30, 90, 24), banner), 30);
}

TEST_F(PaintTest, PageIsDrawnAtNaturalSizeOnGrey) {
    FillDocument();
    m_doc->m_vRegions.release();
    const QImage out = Render(-1);
    const CPageImage& page = m_doc->m_image;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const CPageImage::Rgb c = page.GetPixelColor(x, y);
            ASSERT_EQ(Rgb(out, x, y), qRgb(c[0], c[1], c[2]) & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(CountColour(out, QRect(200, 0, 200, 200), kGrey), 200 * 200);
    EXPECT_EQ(CountColour(out, QRect(0, 150, 200, 50), kGrey), 200 * 50);
    EXPECT_EQ(CountRed(out, out.rect()), 0);
}

TEST_F(PaintTest, RedLabelsOnlyUnderClassifiedRegions) {
    FillDocument();
    const QImage out = Render(-1);
    for (std::size_t k = 0; k < std::size(kRegions); ++k) {
        const SRegion& r = kRegions[k].region;
        const int red = CountRed(out, LabelArea(r));
        if (!kRegions[k].labelled) {
            EXPECT_EQ(red, 0) << "region " << k;
            continue;
        }
        EXPECT_GT(red, 10) << "region " << k;
        // Anchored at its top left corner: nothing red left of the middle or above the box.
        EXPECT_EQ(CountRed(out, QRect(r.x - 10, r.y, r.width / 2 + 10, r.height + 30)), 0);
        EXPECT_EQ(CountRed(out, QRect(r.x, r.y - 20, r.width + 30, r.height + 20)), 0);
    }
    // Without a selection: no blue ink, no panel.
    EXPECT_EQ(CountColour(out, out.rect(), kBlue), 0);
    EXPECT_EQ(CountColour(out, QRect(200, 0, 200, 240), kGrey), 200 * 240);
}

TEST_F(PaintTest, SelectedRegionIsMagnifiedWithItsLabelAndTurnsBlue) {
    FillDocument();
    const QImage out = Render(0);
    const SRegion& r = kRegions[0].region;
    const QRect panel = PanelRect(r);
    // Every source pixel lands at the middle of its magnified block.
    for (int sy = 0; sy < r.height; ++sy)
        for (int sx = 0; sx < r.width; ++sx) {
            const CPageImage::Rgb c = m_doc->m_image.GetPixelColor(r.x + sx, r.y + sy);
            ASSERT_EQ(Rgb(out, panel.left() + 2 * sx + 1, panel.top() + 2 * sy + 1),
                      qRgb(c[0], c[1], c[2]) & 0xFFFFFF)
                << sx << "," << sy;
        }
    EXPECT_EQ(CountColour(out, panel, kBlack) + CountColour(out, panel, kWhite),
              panel.width() * panel.height());
    // Grey around it: above, left and right (the label starts just below).
    EXPECT_EQ(
        CountColour(out, QRect(panel.left() - 1, panel.top() - 1, panel.width() + 2, 1), kGrey),
        panel.width() + 2);
    EXPECT_EQ(CountColour(out, QRect(panel.left() - 1, panel.top(), 1, panel.height()), kGrey),
              panel.height());
    EXPECT_EQ(CountColour(out, QRect(panel.right() + 1, panel.top(), 1, panel.height()), kGrey),
              panel.height());
    // The label under the panel, from its left + the region's width.
    EXPECT_GT(CountRed(out, QRect(panel.left() + r.width, kClient.height() - 50, 30, 24)), 10);
    EXPECT_EQ(CountRed(out, QRect(panel.left(), kClient.height() - 50, r.width, 24)), 0);
    // The selected region's ink is blue, the other regions stay black.
    EXPECT_EQ(CountColour(out, QRect(r.x, r.y, r.width, r.height), kBlue), r.pixels);
    EXPECT_EQ(CountColour(out, QRect(r.x, r.y, r.width, r.height), kBlack), 0);
    const SRegion& other = kRegions[3].region;
    EXPECT_EQ(CountColour(out, QRect(other.x, other.y, other.width, other.height), kBlack),
              other.pixels);
}

TEST_F(PaintTest, SelectedNoiseAndUnknownClassesShowThePanelWithoutLabel) {
    FillDocument();
    for (int k : {1, 2}) {
        const QImage out = Render(k);
        const SRegion& r = kRegions[k].region;
        const QRect panel = PanelRect(r);
        EXPECT_EQ(CountColour(out, panel, kBlack), panel.width() * panel.height()) << k;
        EXPECT_EQ(CountRed(out, QRect(panel.left(), kClient.height() - 50, 80, 24)), 0) << k;
        EXPECT_EQ(CountColour(out, QRect(r.x, r.y, r.width, r.height), kBlue), r.pixels);
    }
}

TEST_F(PaintTest, SelectionOutsideTheRegionsDrawsNoPanel) {
    FillDocument();
    const QImage none = Render(-1);
    for (int s : {-5, 4, 1000}) EXPECT_EQ(Render(s), none) << s;
    // After opening an image the regions are gone: line 0 no longer selects anything.
    m_doc->m_vRegions.release();
    const QImage empty = Render(-1);
    EXPECT_EQ(Render(0), empty);
}

TEST_F(PaintTest, ScrollingMovesThePageButNotThePanelOrBanner) {
    FillDocument();
    const QPoint scroll(10, 5);
    const QImage still = Render(3);
    const QImage moved = Render(3, scroll);
    const SRegion& r = kRegions[3].region;
    EXPECT_EQ(CountColour(moved, QRect(r.x - 10, r.y - 5, r.width, r.height), kBlue), r.pixels);
    const QRect panel = PanelRect(r);
    EXPECT_EQ(moved.copy(panel), still.copy(panel));
    const QRect banner(0, kClient.height() - 30, kClient.width(), 30);
    EXPECT_EQ(moved.copy(banner), still.copy(banner));
}

// Each depth converts to the page's own colours, checked pixel by pixel.
TEST(PageToQImageTest, EveryDepthKeepsThePixelColours) {
    const int w = 13, h = 5;  // odd width: bits and padding at the row end
    for (int bpp : {1, 8, 24}) {
        CPageImage page;
        page.Create(w, h, bpp);
        if (bpp == 1) {
            page.SetPaletteColor(0, 250, 240, 230);  // a palette in the other order
            page.SetPaletteColor(1, 10, 20, 30);
        }
        if (bpp == 8) page.SetPaletteColor(7, 1, 2, 3);
        for (int row = 0; row < h; ++row)
            for (std::uint32_t i = 0; i < page.GetEffWidth(); ++i)
                page.GetBits(row)[i] =
                    static_cast<std::uint8_t>(row * 37 + i * 11 + (bpp == 8 ? 7 : 0));
        const QImage converted = PageToQImage(page);
        ASSERT_EQ(converted.size(), QSize(w, h)) << bpp;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const CPageImage::Rgb c = page.GetPixelColor(x, y);
                ASSERT_EQ(Rgb(converted, x, y), qRgb(c[0], c[1], c[2]) & 0xFFFFFF)
                    << bpp << " bpp at " << x << "," << y;
            }
    }
    EXPECT_TRUE(PageToQImage(CPageImage()).isNull());
}

TEST(PaintFontsTest, FontsResolveToTheInstalledStandIns) {
    EXPECT_EQ(QFontInfo(LabelFont()).family(), QStringLiteral("Nazli"));
    EXPECT_EQ(LabelFont().pixelSize(), 19);
    const QFont banner = BannerFont();
    EXPECT_EQ(QFontInfo(banner).family(), QStringLiteral("Caladea"));
    EXPECT_TRUE(banner.bold());
    EXPECT_TRUE(banner.italic());
    const double cell = QFontMetricsF(banner).height();
    EXPECT_LE(cell, 23.0);
    EXPECT_GT(cell, 20.0);
}

TEST_F(PaintTest, AnnotatedPageIsWrittenAtTheDefaultSize) {
    FillDocument();
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/annotated.png")).toStdString();
    ASSERT_NO_THROW(SaveAnnotatedPage(*m_doc, path));
    const QImage written(QString::fromStdString(path));
    EXPECT_EQ(written.size(), QSize(640, 210));
    EXPECT_EQ(written.size(), DefaultRenderSize(*m_doc));
    EXPECT_GT(CountRed(written, LabelArea(kRegions[0].region)), 10);

    const std::string bad = (dir.path() + QStringLiteral("/missing/annotated.png")).toStdString();
    try {
        SaveAnnotatedPage(*m_doc, bad);
        ADD_FAILURE() << bad << " was written";
    } catch (const COutputError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The annotated picture \"" + bad + "\" could not be written.");
    }
}

}  // namespace

// The label plates of the annotated picture: none over another or over any box, each beside
// its own box where there is room, with a leader only when it had to stand away.
TEST(LabelPlatesTest, NoPlateCoversAnotherOrABox) {
    struct SCase {
        const char* name;
        std::vector<QRect> boxes;
        int width, height;
    };
    // Pieces of one digit side by side (their plates met above them and read "0.481"), a
    // box at the top edge, a cluster of specks, and a row of boxes closer than a plate.
    std::vector<QRect> cluster, row;
    for (int i = 0; i < 9; ++i) cluster.emplace_back(300 + (i % 3) * 12, 300 + (i / 3) * 12, 6, 6);
    for (int i = 0; i < 8; ++i) row.emplace_back(100 + i * 30, 500, 20, 30);
    const SCase cases[] = {
        {"pieces side by side", {QRect(200, 200, 10, 30), QRect(214, 205, 12, 12)}, 800, 800},
        {"box at the top edge", {QRect(10, 0, 30, 30), QRect(60, 2, 30, 30)}, 800, 800},
        {"cluster of specks", cluster, 800, 800},
        {"row closer than a plate", row, 800, 800},
    };
    for (const SCase& c : cases) {
        std::vector<int> owners;
        std::vector<QSize> sizes;
        for (int i = 0; i < int(c.boxes.size()); ++i) {
            owners.push_back(i);
            sizes.emplace_back(64, 22);
        }
        const SPlatePlacement placed = PlaceLabelPlates(c.boxes, owners, sizes, c.width, c.height);
        ASSERT_EQ(placed.plates.size(), c.boxes.size()) << c.name;
        for (std::size_t k = 0; k < placed.plates.size(); ++k) {
            const QRect& p = placed.plates[k];
            EXPECT_EQ(p.size(), sizes[k]) << c.name << " plate " << k;
            EXPECT_TRUE(QRect(0, 0, c.width, c.height).contains(p)) << c.name << " plate " << k;
            for (std::size_t j = 0; j < placed.plates.size(); ++j)
                if (j != k) EXPECT_FALSE(p.intersects(placed.plates[j])) << c.name << " " << k << "/" << j;
            for (const QRect& b : c.boxes) EXPECT_FALSE(p.intersects(b)) << c.name << " plate " << k;
            // Beside its box (touching a box grown by a gap of a few pixels) unless it has a leader.
            const bool beside = p.intersects(c.boxes[k].adjusted(-4, -4, 4, 4));
            EXPECT_NE(beside, bool(placed.leaders[k])) << c.name << " plate " << k;
        }
    }
    // A lone box with room all round gets its plate right above it, left-aligned.
    const SPlatePlacement lone = PlaceLabelPlates({QRect(100, 100, 20, 20)}, {0}, {QSize(50, 20)}, 400, 400);
    EXPECT_EQ(lone.plates[0], QRect(100, 79, 50, 20));
    EXPECT_FALSE(lone.leaders[0]);
}
