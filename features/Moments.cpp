// Sector moments and the Hu invariants. Sector angles and distances are rounded to single
// precision as the stored models expect; everything else accumulates in doubles in raster
// order. Hu moments come from the ten raw sums over the ink pixels.
#include "features/Moments.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "features/FeatureExtractor.h"

namespace tavrix::features {

// The axes are settled before the angle, so the centre itself (0, 0) lands in sector 4. Rounding
// to float decides the diagonals: (1, 1) becomes slightly more than 45 degrees and gives 1, while
// (1, -1) becomes slightly less than 315 and gives 6, not 7.
int MomentSector(int dx, int dy) {
    if (dy == 0) return dx > 0 ? 0 : 4;
    if (dx == 0) return dy < 0 ? 6 : 2;
    const float a = static_cast<float>(std::atan2(double(dy), double(dx)));
    double theta = a * 180.0 / std::numbers::pi;
    if (theta < 0) theta += 360;
    const int sector = static_cast<int>(theta * 8 / 360);
    // Caps the result at 7 because callers index eight-entry arrays with it.
    return sector >= 8 ? 7 : sector;
}

namespace {

// Distance from the centre, the sum and the root in single precision.
inline double SectorDistance(int dx, int dy) {
    // Each product is formed in double, so large offsets cannot overflow int; d2 being a float
    // selects the float overload of sqrt.
    const float d2 = static_cast<float>(double(dx) * dx + double(dy) * dy);
    return std::sqrt(d2);
}

}  // namespace

// Ink here means the value 0, whatever the region's background is. The deviations need finished
// means, hence a first pass over the image and a second over the stored pixels.
void SectorMoments(const ByteImage& image, double* out) {
    const int W = image.m_nCols, H = image.m_nRows;
    const int cx = W / 2, cy = H / 2;
    int count[8] = {};
    double sum[8] = {}, mean[8] = {}, dev[8] = {};
    // Sector and distance of every value-0 pixel in raster order, for the second pass.
    std::vector<std::pair<int, double>> pixels;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = image[y];
        for (int x = 0; x < W; ++x) {
            if (row[x] != 0) continue;
            const int s = MomentSector(x - cx, y - cy);
            const double d = SectorDistance(x - cx, y - cy);
            ++count[s];
            sum[s] += d;
            pixels.emplace_back(s, d);
        }
    }
    double N = 0, S = 0;
    for (int s = 0; s < 8; ++s) {
        mean[s] = count[s] != 0 ? sum[s] / count[s] : 0;
        N += count[s];
        S += sum[s];
    }
    // The totals are doubles, so the shares below are not integer divisions.
    const double M = N != 0 ? S / N : 0;
    double T = 0;
    for (const auto& [s, d] : pixels) {
        // dev is taken about the sector's own mean but T about the overall mean, so these shares
        // need not add up to 1. One pixel at distance 1 in sector 0 and one at 3 in sector 2 give
        // M = 2 and T = 2, yet both dev values are 0.
        dev[s] += (d - mean[s]) * (d - mean[s]);
        T += (d - M) * (d - M);
    }
    // A single pixel at the centre has N = 1 but S = T = 0, so out[12] is 1 and the other 23
    // values are 0.
    for (int s = 0; s < 8; ++s) {
        out[3 * s] = N != 0 ? count[s] / N : 0;
        out[3 * s + 1] = S != 0 ? sum[s] / S : 0;
        out[3 * s + 2] = T != 0 ? dev[s] / T : 0;
    }
}

void HuMoments(const ByteImage& image, unsigned char background, double* out) {
    double n = 0, sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0, sxxy = 0, sxyy = 0, sxxx = 0, syyy = 0;
    for (int yi = 0; yi < image.m_nRows; ++yi) {
        const unsigned char* row = image[yi];
        const double y = yi;
        for (int xi = 0; xi < image.m_nCols; ++xi) {
            if (row[xi] == background) continue;
            const double x = xi;
            n += 1;
            sx += x;
            sy += y;
            sxy += x * y;
            sxx += x * x;
            syy += y * y;
            sxxy += x * x * y;
            sxyy += x * y * y;
            sxxx += x * x * x;
            syyy += y * y * y;
        }
    }
    // Leaves out untouched; the divisions and logarithms below need n above 0.
    if (n <= 0) return;
    const double xm = sx / n, ym = sy / n;
    // Central moments by expanding the powers of (x - xm) and (y - ym), which makes a second pass
    // over the pixels unnecessary.
    const double mu11 = sxy - ym * sx;
    const double mu20 = sxx - xm * sx;
    const double mu02 = syy - ym * sy;
    const double mu21 = sxxy - 2 * xm * sxy - ym * sxx + 2 * xm * xm * sy;
    const double mu12 = sxyy - 2 * ym * sxy - xm * syy + 2 * ym * ym * sx;
    const double mu30 = sxxx - 3 * xm * sxx + 2 * xm * xm * sx;
    const double mu03 = syyy - 3 * ym * syy + 2 * ym * ym * sy;
    // Dividing second-order moments by n^2 and third-order ones by n^2.5 removes the effect of
    // size.
    const double n2 = std::exp(2 * std::log(n)), n25 = std::exp(2.5 * std::log(n));
    const double e11 = mu11 / n2, e20 = mu20 / n2, e02 = mu02 / n2;
    const double e21 = mu21 / n25, e12 = mu12 / n25, e30 = mu30 / n25, e03 = mu03 / n25;
    const double A = e30 + e12, B = e21 + e03;
    const double P = e30 - 3 * e12, Q = 3 * e21 - e03;
    out[0] = e20 + e02;
    out[1] = (e20 - e02) * (e20 - e02) + 4 * e11 * e11;
    out[2] = P * P + Q * Q;
    out[3] = A * A + B * B;
    out[4] = P * A * (A * A - 3 * B * B) + Q * B * (3 * A * A - B * B);
    out[5] = (e20 - e02) * (A * A - B * B) + 4 * e11 * A * B;
    // Mirroring the image negates this value, while the other six keep theirs.
    out[6] = Q * A * (A * A - 3 * B * B) - P * B * (3 * A * A - B * B);
}

}  // namespace tavrix::features

namespace tavrix {

// A null region requests no block, but the length is still returned.
std::int32_t CFeatureExtractor::Moment(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::SectorMoments(*region, Block(24));
    return 24;
}

std::int32_t CFeatureExtractor::Moment7(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::HuMoments(*region, m_byBackground, Block(7));
    return 7;
}

}  // namespace tavrix
