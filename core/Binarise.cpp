// Binarisation modes over Leptonica. The page is first turned into an 8-bit lightness picture
// with the same rounded weights as CPageImage::Threshold; the fixed mode compares it with the
// level, Otsu and Sauvola use Leptonica's adaptive methods on it.
#include "core/Binarise.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/Error.h"
#include "core/LeptonicaHandles.h"

namespace tavrix {

namespace {

using lept::PixPtr;
using lept::QuietLeptonica;

int Lightness(int r, int g, int b) {
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// The page's lightness, 8 bits a pixel, top line first.
PixPtr LightnessPix(const CPageImage& image) {
    const int w = int(image.GetWidth()), h = int(image.GetHeight());
    PixPtr pix(pixCreate(w, h, 8));
    if (!pix) return nullptr;
    std::vector<std::uint8_t> lut;
    if (image.GetBpp() != 24) {
        for (std::uint32_t i = 0; i < image.GetNumColors(); ++i) {
            std::uint8_t r = 0, g = 0, b = 0;
            image.GetPaletteColor(std::uint8_t(i), &r, &g, &b);
            lut.push_back(std::uint8_t(Lightness(r, g, b)));
        }
    }
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = image.GetBits(std::uint32_t(h - 1 - y));
        l_uint32* line = data + std::size_t(y) * wpl;
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (image.GetBpp() == 24) {
                v = Lightness(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            } else {
                const unsigned index =
                    image.GetBpp() == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1u;
                v = index < lut.size() ? lut[index] : 0;
            }
            SET_DATA_BYTE(line, x, v);
        }
    }
    return pix;
}

// Copies a one-bit picture (1 = ink) into binary.
bool PixToMatrix(PIX* pix, CMatrix<unsigned char>& binary) {
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    if (!binary.init(h, w, false, 0)) return false;
    binary.m_nImageType = 0;
    const l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + std::size_t(y) * wpl;
        for (int x = 0; x < w; ++x) binary(y, x) = std::uint8_t(GET_DATA_BIT(line, x));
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

// At most one piece of ink per this many pixels on a page of writing (a dense page of text at
// 200 dpi has about one per 800).
constexpr long long kPixelsPerPiece = 500;

}  // namespace

SThreshold ParseThreshold(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "otsu") return {EThresholdMode::Otsu, 0};
    if (lower == "sauvola") return {EThresholdMode::Sauvola, 0};
    const bool digits = !lower.empty() && lower.size() <= 3 &&
                        std::all_of(lower.begin(), lower.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (digits && std::stoi(lower) <= 255) return {EThresholdMode::Fixed, std::stoi(lower)};
    throw CTavrixError(
        fmt::format("\"{}\" is not a level from 0 to 255, \"otsu\" or \"sauvola\"", text));
}

std::string ThresholdText(const SThreshold& threshold) {
    switch (threshold.mode) {
        case EThresholdMode::Otsu:
            return "otsu";
        case EThresholdMode::Sauvola:
            return "sauvola";
        default:
            return std::to_string(threshold.nLevel);
    }
}

bool BinarisePage(const CPageImage& image, const SThreshold& threshold,
                  CMatrix<unsigned char>& binary) {
    QuietLeptonica();
    if (!image.IsValid()) return false;
    PixPtr grey = LightnessPix(image);
    if (!grey) return false;
    PixPtr bits;
    if (threshold.mode == EThresholdMode::Fixed) {
        // pixThresholdToBinary sets pixels below its level: ink is lightness <= level.
        bits.reset(pixThresholdToBinary(grey.get(), std::clamp(threshold.nLevel, 0, 255) + 1));
    } else {
        bits = Adaptive(grey.get(), threshold.mode, false);
        // A speckled result (far more pieces of ink than a page of writing has) is a noisy
        // scan: a 3 x 3 median takes the speckle away and keeps the strokes' edges.
        l_int32 pieces = 0;
        const long long page = (long long)pixGetWidth(grey.get()) * pixGetHeight(grey.get());
        if (bits && pixCountConnComp(bits.get(), 8, &pieces) == 0 &&
            pieces > page / kPixelsPerPiece) {
            PixPtr smooth(pixMedianFilter(grey.get(), 3, 3));
            bits = smooth ? Adaptive(smooth.get(), threshold.mode, true) : nullptr;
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
