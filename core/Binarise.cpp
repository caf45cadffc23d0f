// Binarisation modes over Leptonica. The page is first turned into an 8-bit lightness picture
// with the same rounded weights as CPageImage::Threshold; the fixed mode compares it with the
// level, Otsu and Sauvola use Leptonica's adaptive methods on it, the normalised mode divides
// out the paper found by a grey closing. The automatic mode's look at a page reads every few
// pixels of the picture itself, so that a page the fixed level serves costs little more than
// that level.
#include "core/Binarise.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/AsciiLower.h"
#include "core/Errors.h"
#include "core/LeptonicaHandles.h"
#include "core/PerThread.h"

namespace tavrix {

namespace {

using lept::PixPtr;
using lept::QuietLeptonica;

int Lightness(int r, int g, int b) {
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// The lightness of the pixels of a page (0.299 R + 0.587 G + 0.114 B, rounded, through the
// palette for the paletted depths): of whole lines, or of single pixels for the look at a
// subsample.
class CPixelLightness {
  public:
    explicit CPixelLightness(const CPageImage& image) : m_image(image), m_nBpp(image.GetBpp()) {
        for (std::uint32_t i = 0; i < image.GetNumColors() && i < 256; ++i) {
            std::uint8_t r = 0, g = 0, b = 0;
            image.GetPaletteColor(std::uint8_t(i), &r, &g, &b);
            m_lut[i] = std::uint8_t(Lightness(r, g, b));
        }
    }
    // Calls fn with the lightness of line y (counted from the top) as a function of the column,
    // one kind of function per depth.
    template <class Fn>
    void Row(int y, Fn&& fn) const {
        const std::uint8_t* row = m_image.GetBits(m_image.GetHeight() - 1 - std::uint32_t(y));
        if (m_nBpp == 24)
            fn([row](int x) { return Lightness(row[3 * x + 2], row[3 * x + 1], row[3 * x]); });
        else if (m_nBpp == 8)
            fn([row, this](int x) { return int(m_lut[row[x]]); });
        else
            fn([row, this](int x) { return int(m_lut[(row[x / 8] >> (7 - x % 8)) & 1u]); });
    }
    // Column x of line y counted from the top.
    int At(int x, int y) const {
        int v = 0;
        Row(y, [&](auto lightness) { v = lightness(x); });
        return v;
    }

  private:
    const CPageImage& m_image;
    int m_nBpp;
    std::uint8_t m_lut[256] = {};
};

// The page's lightness, 8 bits a pixel, top line first.
PixPtr LightnessPix(const CPageImage& image) {
    const int w = int(image.GetWidth()), h = int(image.GetHeight());
    PixPtr pix(pixCreate(w, h, 8));
    if (!pix) return nullptr;
    const CPixelLightness light(image);
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < h; ++y) {
        l_uint32* line = data + std::size_t(y) * wpl;
        light.Row(y, [line, w](auto lightness) {
            for (int x = 0; x < w; ++x) SET_DATA_BYTE(line, x, lightness(x));
        });
    }
    return pix;
}

// Copies a one-bit picture (1 = ink) into binary.
bool PixToMatrix(PIX* pix, CMatrix<unsigned char>& binary) {
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    RequireAllocated(binary.init(h, w, false, 0));
    binary.m_nImageType = 0;
    const l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + std::size_t(y) * wpl;
        unsigned char* out = binary[y];
        // 32 pixels a word, the first in its highest bit.
        for (int x0 = 0; x0 < w; x0 += 32) {
            const l_uint32 word = line[x0 / 32];
            const int n = std::min(32, w - x0);
            for (int i = 0; i < n; ++i) out[x0 + i] = std::uint8_t((word >> (31 - i)) & 1u);
        }
    }
    return true;
}

PixPtr Otsu(PIX* grey) {
    // Tiles of a fifth of the page but at least 200 pixels a side (an inch at 200 dpi): large
    // enough that each holds ink and paper, small enough to follow uneven lighting; a small
    // page is one tile. The tile levels are smoothed and, where a tile's histogram has no
    // clear split, taken from the best level near Otsu's.
    const int w = pixGetWidth(grey), h = pixGetHeight(grey);
    const int sx = std::min(w, std::max(200, w / 5)), sy = std::min(h, std::max(200, h / 5));
    PIX* out = nullptr;
    if (pixOtsuAdaptiveThreshold(grey, sx, sy, 1, 1, 0.1f, nullptr, &out) != 0) return nullptr;
    return PixPtr(out);
}

// Sauvola's local level in a window of 2 * 15 + 1 pixels with k = 0.34; with normalise, the
// contrast is normalised first so that faint ink on light paper reaches the full range.
PixPtr Sauvola(PIX* grey, bool normalise) {
    PixPtr norm(normalise ? pixContrastNorm(nullptr, grey, 40, 40, 50, 2, 2) : pixClone(grey));
    if (!norm) return nullptr;
    PIX* out = nullptr;
    if (pixSauvolaBinarizeTiled(norm.get(), 15, 0.34f, 1, 1, nullptr, &out) != 0) return nullptr;
    return PixPtr(out);
}

// The adaptive level of mode; smoothed says the page is a median-smoothed noisy scan, whose
// contrast is not normalised for Sauvola (that would stretch the remaining grain back into
// speckle).
PixPtr Adaptive(PIX* grey, EThresholdMode mode, bool smoothed) {
    return mode == EThresholdMode::Otsu ? Otsu(grey) : Sauvola(grey, !smoothed);
}


// The look's tiles: kTiles x kTiles over the page.
constexpr int kTiles = 4;
// The fixed level of the read commands, the one automatic preparation keeps where it serves.
constexpr int kFixedLevel = 180;

// The lightness below which `share` of a histogram's count lies.
int Percentile(const long long* hist, long long total, double share) {
    const long long want = std::max<long long>(1, (long long)(share * double(total)));
    long long sum = 0;
    for (int v = 0; v < 256; ++v)
        if ((sum += hist[v]) >= want) return v;
    return 255;
}

// Otsu's split of a histogram: the level that divides it into the two classes of the largest
// variance between them (the lower class holds the level).
int OtsuSplit(const long long* hist) {
    double total = 0, sumAll = 0;
    for (int v = 0; v < 256; ++v) total += double(hist[v]), sumAll += double(v) * double(hist[v]);
    int split = 0;
    double best = -1, below = 0, sumBelow = 0;
    for (int t = 0; t < 255; ++t) {
        below += double(hist[t]);
        sumBelow += double(t) * double(hist[t]);
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double m0 = sumBelow / below, m1 = (sumAll - sumBelow) / above;
        const double between = below * above * (m1 - m0) * (m1 - m0);
        if (between > best) best = between, split = t;
    }
    return split;
}

// A flattened page's ink and paper: the level between them and the paper's grain.
struct SLevels {
    double dLevel = 0;  // ink at or below
    double dRoom = 0;   // from the level to the paper, in grains
};

// The paper of grey made even: a grey closing at a quarter of the size, 5 pixels there (20 on
// the page), wider than any stroke, takes the ink away; dividing by it brings the paper to
// 255 everywhere (a page of less than 40 pixels a side stays as it is). Then the level: Otsu's
// split of the histogram divides ink from paper; the ink's level is the mean of the darker part,
// the paper's the median of the lighter one, and the level lies half way between (where a blurred
// edge has half its pixel's ink).
PixPtr Flatten(PIX* grey, SLevels& levels) {
    // A page too small for the closing (under two of its widths a side) is taken as it is.
    constexpr int kSmallest = 40;
    const bool small = pixGetWidth(grey) < kSmallest || pixGetHeight(grey) < kSmallest;
    PixPtr flat(small ? pixCopy(nullptr, grey) : pixBackgroundNormMorph(grey, nullptr, 4, 5, 255));
    if (!flat) return nullptr;
    long long hist[256] = {};
    const int w = pixGetWidth(flat.get()), h = pixGetHeight(flat.get());
    const l_uint32* data = pixGetData(flat.get());
    const int wpl = pixGetWpl(flat.get());
    double grain = 0;
    long long pairs = 0;
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + std::size_t(y) * wpl;
        int last = GET_DATA_BYTE(line, 0);
        ++hist[last];
        for (int x = 1; x < w; ++x) {
            const int v = GET_DATA_BYTE(line, x);
            ++hist[v];
            // The grain from neighbours that are both light (paper).
            if (v >= 192 && last >= 192) grain += std::abs(v - last), ++pairs;
            last = v;
        }
    }
    const int split = OtsuSplit(hist);
    double inkCount = 0, inkSum = 0;
    long long paperCount = 0;
    for (int v = 0; v <= split; ++v)
        inkCount += double(hist[v]), inkSum += double(v) * double(hist[v]);
    for (int v = split + 1; v < 256; ++v) paperCount += hist[v];
    int paper = 255;
    long long sum = 0;
    for (int v = split + 1; v < 256; ++v)
        if ((sum += hist[v]) * 2 >= paperCount) {
            paper = v;
            break;
        }
    const double ink = inkCount > 0 ? inkSum / inkCount : 0.0;
    const double deviation = std::max(1.0, pairs > 0 ? grain / double(pairs) / 1.13 : 0.0);
    levels.dLevel = ink + 0.5 * (paper - ink);
    levels.dRoom = (paper - levels.dLevel) / deviation;
    return flat;
}

// The auto mode's adaptive binarisation of the lightness picture grey (see Normalised in
// EThresholdMode).
PixPtr Normalised(PIX* grey) {
    SLevels levels;
    PixPtr flat = Flatten(grey, levels);
    // A grain that reaches the level (less than four of its deviations between the level and
    // the paper) is smoothed first, by a 3 x 3 median, and the page flattened again.
    // (Leptonica gives no median of a page under 3 pixels a side: such a page stays as it is.)
    if (flat && levels.dRoom < 4.0 && pixGetWidth(grey) >= 3 && pixGetHeight(grey) >= 3) {
        PixPtr smooth(pixMedianFilter(grey, 3, 3));
        flat = smooth ? Flatten(smooth.get(), levels) : nullptr;
    }
    if (!flat) return nullptr;
    PixPtr bits(pixThresholdToBinary(flat.get(), int(levels.dLevel) + 1));
    if (!bits) return nullptr;
    // Specks: pieces of ink whose box is smaller than a third of the strokes' width both ways
    // (at least 2: lone pixels of salt and pepper). The width is twice the ink over its edge
    // (the ink a 3 x 3 erosion takes away).
    l_int32 inkPixels = 0, inner = 0;
    PixPtr eroded(pixErodeBrick(nullptr, bits.get(), 3, 3));
    if (!eroded || pixCountPixels(bits.get(), &inkPixels, nullptr) != 0 ||
        pixCountPixels(eroded.get(), &inner, nullptr) != 0)
        return nullptr;
    const double stroke = 2.0 * inkPixels / std::max(1, inkPixels - inner);
    const int speck = std::clamp(int(std::lround(stroke / 3.0)), 2, 8);
    return PixPtr(
        pixSelectBySize(bits.get(), speck, speck, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr));
}

// At most one piece of ink per this many pixels on a page of writing (a dense page of text at
// 200 dpi has about one per 800).
constexpr long long kPixelsPerPiece = 500;

}  // namespace

SThreshold ParseThreshold(const std::string& text) {
    const std::string lower = AsciiLower(text);
    if (lower == "otsu") return {EThresholdMode::Otsu, 0};
    if (lower == "sauvola") return {EThresholdMode::Sauvola, 0};
    if (lower == "auto") return {EThresholdMode::Auto, 180};
    if (lower == "normalised") return {EThresholdMode::Normalised, 0};
    const bool digits = !lower.empty() && lower.size() <= 3 &&
                        std::all_of(lower.begin(), lower.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (digits && std::stoi(lower) <= 255) return {EThresholdMode::Fixed, std::stoi(lower)};
    throw CUsageError(
        fmt::format("\"{}\" is not a level from 0 to 255, \"auto\", \"otsu\", \"sauvola\" or "
                    "\"normalised\"",
                    text));
}

std::string ThresholdText(const SThreshold& threshold) {
    switch (threshold.mode) {
        case EThresholdMode::Otsu:
            return "otsu";
        case EThresholdMode::Sauvola:
            return "sauvola";
        case EThresholdMode::Auto:
            return "auto";
        case EThresholdMode::Normalised:
            return "normalised";
        case EThresholdMode::Fixed:
            break;
    }
    return std::to_string(threshold.level);
}

SPageLook LookAtPage(const CPageImage& image) {
    SPageLook look;
    if (!image.IsValid() || image.GetBpp() == 1) return look;
    const CPixelLightness light(image);
    const int w = int(image.GetWidth()), h = int(image.GetHeight());
    // Every step-th pixel of every step-th line, about 25 000 of them (at least every other),
    // each with its right neighbour for the grain.
    const int step = std::max(2, int(std::ceil(std::sqrt(double(w) * double(h) / 25000.0))));
    struct SSample {
        std::uint8_t v, right, tile;
    };
    struct STiles;
    std::vector<SSample>& samples = PerThread<std::vector<SSample>>();
    std::vector<long long>& tiles = PerThread<std::vector<long long>, STiles>();
    samples.clear();
    tiles.assign(std::size_t(kTiles * kTiles * 256), 0);
    // Salt and pepper: dark sampled pixels whose eight neighbours are all lighter than 180.
    const auto alone = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h &&
                    light.At(nx, ny) <= kFixedLevel)
                    return false;
            }
        return true;
    };
    long long isolated = 0;
    for (int y = step / 2; y < h; y += step) {
        const int ty = y * kTiles / h;
        light.Row(y, [&](auto at) {
            for (int x = step / 2; x < w; x += step) {
                const int tile = ty * kTiles + x * kTiles / w;
                const int v = at(x);
                samples.push_back(
                    {std::uint8_t(v), std::uint8_t(x + 1 < w ? at(x + 1) : v), std::uint8_t(tile)});
                ++tiles[std::size_t(tile * 256 + v)];
                if (v <= kFixedLevel && alone(x, y)) ++isolated;
            }
        });
    }
    // Per tile: the paper (its median) and the pixels clearly darker than the paper that the
    // fixed level takes and leaves.
    int papers[kTiles * kTiles];
    long long missed = 0, taken = 0;
    look.paperLow = 255;
    for (int t = 0; t < kTiles * kTiles; ++t) {
        const long long* hist = &tiles[std::size_t(t) * 256];
        long long total = 0;
        for (int v = 0; v < 256; ++v) total += hist[v];
        papers[t] = 255;
        if (total == 0) continue;
        const int paper = Percentile(hist, total, 0.5);
        papers[t] = paper;
        look.paperLow = std::min(look.paperLow, paper);
        for (int v = 0; v <= kFixedLevel; ++v) taken += hist[v];
        for (int v = kFixedLevel + 1; v <= paper - 24; ++v) missed += hist[v];
    }
    const long long dark = taken + missed;
    look.missedInk = dark > 0 ? double(missed) / double(dark) : 0.0;
    // The grain: the mean difference of a paper pixel from its right neighbour, both near
    // their tile's paper level (a slow change of the light across the page is no grain),
    // as a deviation (the mean difference of two pixels of deviation s is 1.13 s).
    long long grain = 0, pairs = 0;
    for (const SSample& s : samples) {
        const int paper = papers[s.tile];
        if (std::abs(s.v - paper) > 48 || std::abs(s.right - paper) > 48) continue;
        grain += std::abs(s.v - s.right);
        ++pairs;
    }
    look.grain = pairs > 0 ? double(grain) / double(pairs) / 1.13 : 0.0;
    look.specks = samples.empty() ? 0.0 : double(isolated) / double(samples.size());
    look.measured = true;
    return look;
}

SThreshold ChooseThreshold(const SPageLook& look) {
    const SThreshold fixed{EThresholdMode::Fixed, kFixedLevel};
    if (!look.measured) return fixed;
    // The fixed level serves a page whose paper lies well above it in every tile, with little
    // grain, whose ink it takes (not faint), and without salt and pepper (one lone dark pixel
    // in 2000 is far more than a page of writing has: a dense page at 200 dpi has one piece
    // of ink in about 800 pixels, nearly all of them strokes).
    const bool paperClear = look.paperLow - kFixedLevel >= std::max(24.0, 8.0 * look.grain);
    const bool plainPaper = look.grain <= 4.0;
    const bool inkTaken = look.missedInk <= 0.5;
    const bool noSpecks = look.specks <= 0.0005;
    if (paperClear && plainPaper && inkTaken && noSpecks) return fixed;
    return {EThresholdMode::Normalised, 0};
}

SThreshold ChooseThreshold(const CPageImage& image) {
    return ChooseThreshold(LookAtPage(image));
}

bool BinarisePage(const CPageImage& image, const SThreshold& threshold,
                  CMatrix<unsigned char>& binary) {
    QuietLeptonica();
    if (!image.IsValid()) return false;
    const SThreshold chosen =
        threshold.mode != EThresholdMode::Auto ? threshold : ChooseThreshold(image);
    PixPtr grey = LightnessPix(image);
    if (!grey) return false;
    PixPtr bits;
    if (chosen.mode == EThresholdMode::Fixed) {
        // pixThresholdToBinary sets pixels below its level: ink is lightness <= level.
        bits.reset(pixThresholdToBinary(grey.get(), std::clamp(chosen.level, 0, 255) + 1));
    } else if (chosen.mode == EThresholdMode::Normalised) {
        bits = Normalised(grey.get());
    } else {
        bits = Adaptive(grey.get(), chosen.mode, false);
        // A speckled result (far more pieces of ink than a page of writing has) is a noisy
        // scan: a 3 x 3 median takes the speckle away and keeps the strokes' edges.
        l_int32 pieces = 0;
        const long long page = (long long)pixGetWidth(grey.get()) * pixGetHeight(grey.get());
        if (bits && pixCountConnComp(bits.get(), 8, &pieces) == 0 &&
            pieces > page / kPixelsPerPiece) {
            PixPtr smooth(pixMedianFilter(grey.get(), 3, 3));
            bits = smooth ? Adaptive(smooth.get(), chosen.mode, true) : nullptr;
        }
    }
    return bits && PixToMatrix(bits.get(), binary);
}

std::string DescribeInkProblem(int width, int height, int regions, long long largestBox) {
    if (regions == 0)
        return "no regions found on the page; for faint ink or tinted paper try the otsu or "
               "sauvola threshold";
    const double page = double(width) * double(height);
    if (page > 0 && double(largestBox) >= kMostOfPage * page)
        return fmt::format(
            "one region covers {:.0f}% of the page; for tinted paper or a dark scan try the "
            "otsu or sauvola threshold",
            100.0 * double(largestBox) / page);
    return {};
}

}  // namespace tavrix
