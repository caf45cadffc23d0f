// tavrix-damage-page: turns a clean one-bit page of tavrix-make-page into a page damaged the
// way scanners, phones and printed forms damage pages, and writes its truth file beside it
// with every cell moved as the damage moves it (scaled, turned).
//
//   faint      ink of grey 190 to 200 on light paper
//   lighting   the light falling to half across the page, from left to right
//   boxes      every sample in a printed box outline 2 pixels wide, all of one size, every
//              third box touching its sample's ink
//   speckle    grey noise of deviation 25 and 0.5% of the pixels salt and pepper
//   phone      a phone picture: tinted paper, blue ink, turned by 2 degrees, softened,
//              noise, JPEG of quality 30
//   scale-45, scale-60   scaled down to 45% and 60% (grey, anti-aliased)
//   rotate-2, rotate-5   turned by 2 and 5 degrees (grey, by area mapping)
//   jpeg-30    a grey scan written as JPEG of quality 30
//   clean      the page as it is (a copy, with its truth)
//
// Pages written as JPEG (phone, jpeg-30) keep the output name's extension; give them .jpg.
#include <leptonica/allheaders.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/LeptonicaHandles.h"
#include "training/PageLayout.h"

namespace {

using tavrix::lept::PixPtr;

struct SCell {
    int classIndex, left, top, right, bottom;  // right, bottom exclusive
};

PixPtr Checked(PIX* pix, const char* what) {
    if (!pix) throw std::runtime_error(std::string("cannot make the page: ") + what);
    return PixPtr(pix);
}

std::vector<SCell> ReadTruth(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<SCell> cells;
    for (SCell c; in >> c.classIndex >> c.left >> c.top >> c.right >> c.bottom;) cells.push_back(c);
    if (!in.eof()) throw std::runtime_error(path + " is not a truth file of tavrix-make-page");
    return cells;
}

// A grey page: paper and ink at the given levels, edges softened by a one-pixel blur as a
// scanner softens them.
PixPtr Grey(PIX* bits, int paper, int ink) {
    PixPtr grey = Checked(pixConvert1To8(nullptr, bits, l_uint8(paper), l_uint8(ink)), "grey");
    return Checked(pixBlockconv(grey.get(), 1, 1), "blur");
}

// Gaussian noise of deviation sigma, from the tool's own generator (the same page for the
// same seed everywhere).
void AddNoise(PIX* pix, double sigma, std::mt19937& rng) {
    std::normal_distribution<double> noise(0.0, sigma);
    const int w = pixGetWidth(pix), h = pixGetHeight(pix), d = pixGetDepth(pix);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (d == 8) {
                l_uint32 v = 0;
                pixGetPixel(pix, x, y, &v);
                pixSetPixel(pix, x, y,
                            l_uint32(std::clamp(int(std::lround(v + noise(rng))), 0, 255)));
            } else {
                l_int32 r, g, b;
                pixGetRGBPixel(pix, x, y, &r, &g, &b);
                const double n = noise(rng);  // one grain for the three colours
                auto c = [&](int v) { return std::clamp(int(std::lround(v + n)), 0, 255); };
                pixSetRGBPixel(pix, x, y, c(r), c(g), c(b));
            }
        }
}

// fraction of the pixels set to black or white, half each.
void AddSaltAndPepper(PIX* pix, double fraction, std::mt19937& rng) {
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = u(rng);
            if (r < fraction / 2)
                pixSetPixel(pix, x, y, 0);
            else if (r < fraction)
                pixSetPixel(pix, x, y, 255);
        }
}

// The lightness multiplied by a factor falling from 1 at the left edge to `to` at the right.
void FallingLight(PIX* grey, double to) {
    const int w = pixGetWidth(grey), h = pixGetHeight(grey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(grey, x, y, &v);
            const double f = 1.0 - (1.0 - to) * x / std::max(1, w - 1);
            pixSetPixel(grey, x, y, l_uint32(std::lround(v * f)));
        }
}

// The box of the ink inside cell c (cell coordinates clamped to the page); false when empty.
bool InkBox(PIX* bits, const SCell& c, int& l, int& t, int& r, int& b) {
    l = c.right, t = c.bottom, r = c.left - 1, b = c.top - 1;
    const int w = pixGetWidth(bits), h = pixGetHeight(bits);
    for (int y = std::max(0, c.top); y < std::min(h, c.bottom); ++y)
        for (int x = std::max(0, c.left); x < std::min(w, c.right); ++x) {
            l_uint32 v = 0;
            pixGetPixel(bits, x, y, &v);
            if (v) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
    return r >= l;
}

// A printed form: boxes of one size (the largest sample's ink and 6 pixels of paper on each
// side) with outlines 2 pixels wide, each around a sample's ink; in every third box one side
// (each side in turn) is moved onto the ink's edge, so the sample touches its box there.
void DrawBoxes(PIX* bits, const std::vector<SCell>& cells) {
    constexpr int kPaper = 6, kLine = 2;
    struct SInk {
        int l, t, r, b;
        bool any;
    };
    std::vector<SInk> inks;
    int side = 0, tall = 0;
    for (const SCell& c : cells) {
        SInk k{};
        k.any = InkBox(bits, c, k.l, k.t, k.r, k.b);
        if (k.any) side = std::max(side, k.r - k.l + 1), tall = std::max(tall, k.b - k.t + 1);
        inks.push_back(k);
    }
    const int bw = side + 2 * (kPaper + kLine), bh = tall + 2 * (kPaper + kLine);
    for (std::size_t k = 0; k < inks.size(); ++k) {
        const SInk& ink = inks[k];
        if (!ink.any) continue;
        int bl = (ink.l + ink.r + 1 - bw) / 2, bt = (ink.t + ink.b + 1 - bh) / 2;
        if (k % 3 == 0) {
            // The side's inner pixel row on the ink's outermost pixels.
            switch (k / 3 % 4) {
                case 0:
                    bl = ink.l - kLine + 1;
                    break;
                case 1:
                    bl = ink.r + kLine - bw;
                    break;
                case 2:
                    bt = ink.t - kLine + 1;
                    break;
                default:
                    bt = ink.b + kLine - bh;
                    break;
            }
        }
        BOX* box = boxCreate(bl, bt, bw, bh);
        pixRenderBox(bits, box, kLine, L_SET_PIXELS);
        boxDestroy(&box);
    }
}

// The page turned by degrees about its centre on a white border wide enough to hold its
// corners; the cells are turned with it (the box around the turned corners).
PixPtr Turn(PIX* grey, double degrees, std::vector<SCell>& cells) {
    const double a = degrees * M_PI / 180.0;
    const int w = pixGetWidth(grey), h = pixGetHeight(grey);
    const int px = int(std::ceil(h * std::abs(std::sin(a)) / 2)) + 2;
    const int py = int(std::ceil(w * std::abs(std::sin(a)) / 2)) + 2;
    PixPtr framed = Checked(pixAddBorderGeneral(grey, px, px, py, py, 255), "border");
    PixPtr turned = Checked(
        pixRotate(framed.get(), float(a), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0), "turn");
    const double cx = (w + 2 * px) / 2.0, cy = (h + 2 * py) / 2.0;
    // Leptonica turns clockwise on screen for a positive angle.
    auto at = [&](double x, double y, double& ox, double& oy) {
        const double dx = x + px - cx, dy = y + py - cy;
        ox = cx + dx * std::cos(a) - dy * std::sin(a);
        oy = cy + dx * std::sin(a) + dy * std::cos(a);
    };
    for (SCell& c : cells) {
        double xs[4], ys[4];
        at(c.left, c.top, xs[0], ys[0]);
        at(c.right, c.top, xs[1], ys[1]);
        at(c.left, c.bottom, xs[2], ys[2]);
        at(c.right, c.bottom, xs[3], ys[3]);
        c.left = int(std::floor(*std::min_element(xs, xs + 4)));
        c.right = int(std::ceil(*std::max_element(xs, xs + 4)));
        c.top = int(std::floor(*std::min_element(ys, ys + 4)));
        c.bottom = int(std::ceil(*std::max_element(ys, ys + 4)));
    }
    return turned;
}

PixPtr Scale(PIX* bits, double factor, std::vector<SCell>& cells) {
    PixPtr grey = Checked(pixConvert1To8(nullptr, bits, 255, 0), "grey");
    // Area mapping: every output pixel the mean of the input it covers (anti-aliased).
    PixPtr scaled = Checked(pixScaleAreaMap(grey.get(), float(factor), float(factor)), "scale");
    for (SCell& c : cells) {
        c.left = int(std::floor(c.left * factor));
        c.top = int(std::floor(c.top * factor));
        c.right = int(std::ceil(c.right * factor));
        c.bottom = int(std::ceil(c.bottom * factor));
    }
    return scaled;
}

// Colour page: paper and ink colours mixed by the grey page's lightness (255 paper, 0 ink).
PixPtr Colour(PIX* grey, const int paper[3], const int ink[3]) {
    const int w = pixGetWidth(grey), h = pixGetHeight(grey);
    PixPtr rgb = Checked(pixCreate(w, h, 32), "colour");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(grey, x, y, &v);
            const double t = v / 255.0;
            int c[3];
            for (int i = 0; i < 3; ++i) c[i] = int(std::lround(ink[i] + t * (paper[i] - ink[i])));
            pixSetRGBPixel(rgb.get(), x, y, c[0], c[1], c[2]);
        }
    return rgb;
}

struct SDamaged {
    PixPtr pix;
    int nJpegQuality = 0;  // > 0: written as JPEG of this quality
};

SDamaged Damage(PIX* bits, const std::string& kind, std::vector<SCell>& cells, std::mt19937& rng) {
    if (kind == "clean") return {Checked(pixCopy(nullptr, bits), "copy")};
    if (kind == "faint") {
        std::uniform_int_distribution<int> level(190, 200);
        PixPtr grey = Grey(bits, 248, level(rng));
        AddNoise(grey.get(), 2.0, rng);
        return {std::move(grey)};
    }
    if (kind == "lighting") {
        PixPtr grey = Grey(bits, 255, 0);
        FallingLight(grey.get(), 0.5);
        AddNoise(grey.get(), 2.0, rng);
        return {std::move(grey)};
    }
    if (kind == "boxes") {
        PixPtr form = Checked(pixCopy(nullptr, bits), "copy");
        DrawBoxes(form.get(), cells);
        return {std::move(form)};
    }
    if (kind == "speckle") {
        PixPtr grey = Grey(bits, 255, 0);
        AddNoise(grey.get(), 25.0, rng);
        AddSaltAndPepper(grey.get(), 0.005, rng);
        return {std::move(grey)};
    }
    if (kind == "phone") {
        PixPtr grey = Checked(pixConvert1To8(nullptr, bits, 255, 0), "grey");
        PixPtr turned = Turn(grey.get(), 2.0, cells);
        PixPtr soft = Checked(pixBlockconv(turned.get(), 1, 1), "blur");
        const int paper[3] = {206, 192, 158}, ink[3] = {40, 56, 150};
        PixPtr rgb = Colour(soft.get(), paper, ink);
        AddNoise(rgb.get(), 10.0, rng);
        return {std::move(rgb), 30};
    }
    if (kind == "scale-45") return {Scale(bits, 0.45, cells)};
    if (kind == "scale-60") return {Scale(bits, 0.60, cells)};
    if (kind == "rotate-2" || kind == "rotate-5") {
        PixPtr grey = Checked(pixConvert1To8(nullptr, bits, 255, 0), "grey");
        return {Turn(grey.get(), kind == "rotate-2" ? 2.0 : 5.0, cells)};
    }
    if (kind == "jpeg-30") return {Grey(bits, 255, 0), 30};
    throw std::runtime_error("unknown damage \"" + kind + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Damage a page of tavrix-make-page as scanners, phones and forms do"};
    std::string input, output, kind;
    unsigned seed = 1;
    app.add_option("--damage", kind,
                   "clean, faint, lighting, boxes, speckle, phone, scale-45, scale-60, "
                   "rotate-2, rotate-5 or jpeg-30")
        ->required();
    app.add_option("--seed", seed, "Seed of the noise and of the faint ink's level")
        ->capture_default_str();
    app.add_option("input", input, "One-bit page of tavrix-make-page (its .truth beside it)")
        ->required();
    app.add_option("output", output, "Damaged page (its .truth is written beside it)")->required();
    CLI11_PARSE(app, argc, argv);

    tavrix::lept::QuietLeptonica();
    try {
        PixPtr page(pixRead(input.c_str()));
        if (!page) throw std::runtime_error("cannot read the page " + input);
        if (pixGetDepth(page.get()) != 1)
            throw std::runtime_error(input + " is not a one-bit page");
        // 1 = ink, whatever the file's palette says black is.
        PixPtr grey = Checked(pixConvertTo8(page.get(), 0), "grey");
        PixPtr bits = Checked(pixThresholdToBinary(grey.get(), 128), "one bit");
        std::vector<SCell> cells = ReadTruth(tavrix::TruthFileName(input));
        std::mt19937 rng(seed);
        SDamaged damaged = Damage(bits.get(), kind, cells, rng);
        const bool failed =
            damaged.nJpegQuality > 0
                ? pixWriteJpeg(output.c_str(), damaged.pix.get(), damaged.nJpegQuality, 0) != 0
                : pixWrite(output.c_str(), damaged.pix.get(), IFF_PNG) != 0;
        if (failed) throw std::runtime_error("cannot write " + output);
        std::ostringstream truth;
        for (const SCell& c : cells)
            truth << c.classIndex << ' ' << c.left << ' ' << c.top << ' ' << c.right << ' '
                  << c.bottom << '\n';
        const std::string truthName = tavrix::TruthFileName(output);
        if (!(std::ofstream(truthName) << truth.str()))
            throw std::runtime_error("cannot write " + truthName);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tavrix-damage-page: " << e.what() << '\n';
        return 1;
    }
}
