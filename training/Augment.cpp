// Distortions of binary images. The affine step maps every output pixel centre back into
// the source and takes the bilinear ink coverage there with a threshold of one half; the
// stroke and noise steps work on 4-neighbourhoods, the noise keeping strokes in one piece.
#include "training/Augment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrix {

// Makes randomly distorted copies of binary images, repeatable from a seed. All chance comes from
// the one state that Next, a SplitMix64 step, advances, so the same seed gives the same image only
// while the draws keep their order and number. Augment draws the geometry, runs Affine, may change
// the stroke width, adds edge noise and trims the result to its ink. Each step returns a new image
// and leaves its input as it was.
std::uint64_t CRandom::Next() {
    std::uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits divided by 2^53 give a value from 0 up to but not including 1, which a double
// holds exactly. A test such as Uniform(0, 1) < share therefore cannot succeed for share 0 and
// cannot fail for share 1.
double CRandom::Uniform(double lo, double hi) {
    return lo + (hi - lo) * (double(Next() >> 11) * (1.0 / 9007199254740992.0));
}

// n must not be zero, as it is the divisor.
std::uint32_t CRandom::Below(std::uint32_t n) {
    return std::uint32_t((Next() >> 32) % n);
}

// Each value is mixed into the hash of those before it, so the order of the arguments matters.
std::uint64_t MixSeed(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    CRandom r(a);
    std::uint64_t h = r.Next();
    for (std::uint64_t v : {b, c, d}) {
        CRandom s(h ^ (v * 0xD1B54A32D192ED03ull));
        h = s.Next();
    }
    return h;
}

namespace {

using Image = CMatrix<unsigned char>;

Image Blank(int rows, int cols) {
    Image m;
    RequireAllocated(m.init(rows, cols, true, 0));
    return m;
}

// Pixels outside the image count as background, so callers may look past the border. The result is
// 0 or 1, so a sum of calls counts ink neighbours.
int At(const Image& m, int r, int c) {
    return r >= 0 && r < m.m_nRows && c >= 0 && c < m.m_nCols && m(r, c) != 0;
}

std::int64_t InkCount(const Image& m) {
    std::int64_t n = 0;
    for (std::int64_t k = 0; k < m.elementCount(); ++k) n += m.m_pData[k] != 0;
    return n;
}

}  // namespace

// The affine map x' = A (x - c) + c' applied by inverse sampling; A = rotation * slant *
// scale.
Image AffineDistortion(const Image& src, double angle, double sx, double sy, double slant) {
    const double co = std::cos(angle), si = std::sin(angle);
    // A = R * H * S with H = [[1, slant], [0, 1]].
    const double a = co * sx, b = (co * slant - si) * sy;
    const double c = si * sx, d = (si * slant + co) * sy;
    const double det = a * d - b * c;
    const double cx = src.m_nCols / 2.0, cy = src.m_nRows / 2.0;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (double x : {-cx, cx})
        for (double y : {-cy, cy}) {
            const double X = a * x + b * y, Y = c * x + d * y;
            minX = std::min(minX, X), maxX = std::max(maxX, X);
            minY = std::min(minY, Y), maxY = std::max(maxY, Y);
        }
    const int cols = int(std::ceil(maxX - minX)) + 2, rows = int(std::ceil(maxY - minY)) + 2;
    Image out = Blank(rows, cols);
    const double ox = -minX + 1, oy = -minY + 1;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            const double X = j + 0.5 - ox, Y = i + 0.5 - oy;
            const double u = (d * X - b * Y) / det + cx - 0.5;  // source column of centres
            const double v = (-c * X + a * Y) / det + cy - 0.5;
            const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
            const double fu = u - u0, fv = v - v0;
            const double ink = (1 - fv) * ((1 - fu) * At(src, v0, u0) + fu * At(src, v0, u0 + 1)) +
                               fv * ((1 - fu) * At(src, v0 + 1, u0) + fu * At(src, v0 + 1, u0 + 1));
            out(i, j) = ink >= 0.5;
        }
    }
    return out;
}

namespace {

// The eight neighbours of (i, j), from above clockwise, and which of them are ink in m.
constexpr int kRingDr[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kRingDc[8] = {0, 1, 1, 1, 0, -1, -1, -1};
unsigned InkAround(const Image& m, int i, int j) {
    unsigned ink = 0;
    for (int k = 0; k < 8; ++k)
        if (At(m, i + kRingDr[k], j + kRingDc[k])) ink |= 1u << k;
    return ink;
}

// Whether the neighbours in ink are one 8-connected piece without the pixel they surround:
// then taking the pixel away cuts no stroke.
bool OnePiece(unsigned ink) {
    if (!ink) return false;
    unsigned reached = ink & (~ink + 1);  // the first ink neighbour
    for (bool grew = true; grew;) {
        grew = false;
        for (int a = 0; a < 8; ++a) {
            if (!(reached >> a & 1)) continue;
            for (int b = 0; b < 8; ++b)
                if ((ink & ~reached) >> b & 1 && std::abs(kRingDr[a] - kRingDr[b]) <= 1 &&
                    std::abs(kRingDc[a] - kRingDc[b]) <= 1) {
                    reached |= 1u << b;
                    grew = true;
                }
        }
    }
    return reached == ink;
}

// Flips a share of the edge pixels: background beside ink becomes ink, ink beside
// background with at least two ink neighbours becomes background. The pixels are taken in
// turn, each against the flips before it, and a flip that would leave ink in two pieces
// where there was one (a one-pixel stroke cut, a new pixel beside ink already taken away)
// is not made.
Image EdgeNoise(const Image& src, CRandom& rng, double share) {
    Image out = src;
    for (int i = 0; i < src.m_nRows; ++i)
        for (int j = 0; j < src.m_nCols; ++j) {
            const int n =
                At(src, i - 1, j) + At(src, i + 1, j) + At(src, i, j - 1) + At(src, i, j + 1);
            const bool ink = src(i, j) != 0;
            const bool edge = ink ? n < 4 && n >= 2 : n > 0;
            if (!edge || rng.Uniform(0, 1) >= share) continue;
            const unsigned around = InkAround(out, i, j);
            if (ink ? OnePiece(around) : around != 0) out(i, j) = !ink;
        }
    return out;
}

}  // namespace

CTrimmedBatch::CTrimmedBatch(int capacity)
    : m_regions(std::size_t(capacity)), m_pointers(std::size_t(capacity)) {}

CMatrix<unsigned char>* const* CTrimmedBatch::Take(const std::vector<SSample>& samples,
                                                   std::size_t first, int count) {
    for (int r = 0; r < count; ++r) {
        m_regions[std::size_t(r)] = TrimToInk(samples[first + std::size_t(r)].image);
        m_pointers[std::size_t(r)] = &m_regions[std::size_t(r)];
    }
    return m_pointers.data();
}

Image TrimToInk(const Image& image) {
    // The bounds start inside out, so the first ink pixel sets all four; bottom stays -1 when
    // there is no ink.
    int top = image.m_nRows, bottom = -1, left = image.m_nCols, right = -1;
    for (int i = 0; i < image.m_nRows; ++i)
        for (int j = 0; j < image.m_nCols; ++j)
            if (image(i, j)) {
                top = std::min(top, i), bottom = std::max(bottom, i);
                left = std::min(left, j), right = std::max(right, j);
            }
    if (bottom < 0) return image;
    if (top == 0 && left == 0 && bottom == image.m_nRows - 1 && right == image.m_nCols - 1)
        return image;
    Image out = Blank(bottom - top + 1, right - left + 1);
    for (int i = top; i <= bottom; ++i)
        std::copy(image[i] + left, image[i] + right + 1, out[i - top]);
    return out;
}

// Every ink pixel becomes a 2 x 2 block reaching right and down. The extra row and column keep
// those writes in range.
Image Thicken(const Image& image) {
    Image out = Blank(image.m_nRows + 1, image.m_nCols + 1);
    for (int i = 0; i < image.m_nRows; ++i)
        for (int j = 0; j < image.m_nCols; ++j)
            if (image(i, j)) out(i, j) = out(i + 1, j) = out(i, j + 1) = out(i + 1, j + 1) = 1;
    return out;
}

Image Thin(const Image& image) {
    const int rows = image.m_nRows, cols = image.m_nCols;
    // Lengths of the horizontal and vertical ink runs through each pixel.
    CMatrix<int> h, v;
    RequireAllocated(h.init(rows, cols) && v.init(rows, cols));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols;) {
            int k = j;
            while (k < cols && image(i, k)) ++k;
            for (int t = j; t < k; ++t) h(i, t) = k - j;
            j = k == j ? j + 1 : k;
        }
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows;) {
            int k = i;
            while (k < rows && image(k, j)) ++k;
            for (int t = i; t < k; ++t) v(t, j) = k - i;
            i = k == i ? i + 1 : k;
        }
    Image out = image;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            if (!image(i, j)) continue;
            if ((!At(image, i, j - 1) && h(i, j) >= 3) || (!At(image, i - 1, j) && v(i, j) >= 3))
                out(i, j) = 0;
        }
    return out;
}

Image Augment(const Image& image, CRandom& rng, const SAugmentLimits& limits) {
    const double angle = rng.Uniform(-limits.maxRotation, limits.maxRotation);
    const double sx = 1 + rng.Uniform(-limits.maxScale, limits.maxScale);
    const double sy = 1 + rng.Uniform(-limits.maxScale, limits.maxScale);
    const double slant = rng.Uniform(-limits.maxSlant, limits.maxSlant);
    Image out = AffineDistortion(image, angle, sx, sy, slant);
    if (rng.Uniform(0, 1) < limits.strokeChance) out = rng.Below(2) ? Thicken(out) : Thin(out);
    if (limits.noise > 0) out = EdgeNoise(out, rng, limits.noise);
    if (InkCount(out) == 0) return TrimToInk(image);
    return TrimToInk(out);
}

}  // namespace tavrix
