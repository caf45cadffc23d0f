// Gabor filter bank and zone sums. The convolution is done by spreading each non-zero pixel
// over its 16 x 16 neighbourhood, last pixel first: every output then receives its products
// in the same order as the direct sum over kernel rows and columns, so the single-precision
// sums are the same, and zero pixels (which add exact zeros) cost nothing.
#include "features/Gabor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "core/Vector.h"
#include "features/FeatureExtractor.h"

namespace tavrix::features {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kCentre = 8;

CVector<CMatrix<float>> BuildKernels() {
    CVector<CMatrix<float>> kernels;
    constexpr int kDegrees[kGaborKernels] = {0, 45, 90, 135};
    constexpr double kWavelength = 0.5, kVariance = 0.1024, kUnit = 0.125;
    const float h = static_cast<float>(std::acos(0.0));
    RequireAllocated(kernels.init(kGaborKernels));
    for (int k = 0; k < kGaborKernels; ++k) {
        CMatrix<float>& kernel = kernels[k];
        RequireAllocated(kernel.init(kGaborSize, kGaborSize));
        const double phi = -kDegrees[k] * double(h) / 90;
        for (int R = 0; R < kGaborSize; ++R) {
            for (int K = 0; K < kGaborSize; ++K) {
                const double X = (K - kCentre) * kUnit, Y = (R - kCentre) * kUnit;
                const double u = X * std::cos(phi) + Y * std::sin(phi);
                const double v = Y * std::cos(phi) - X * std::sin(phi);
                const double E = std::exp(-0.5 * (u * u + v * v) / kVariance);
                kernel(R, K) = static_cast<float>(std::cos(2 * kPi * u / kWavelength) * E);
            }
        }
    }
    return kernels;
}

}  // namespace

const CMatrix<float>& GaborKernel(int k) {
    assert(k >= 0 && k < kGaborKernels);
    // Made by the first call (the others wait for it), never changed after.
    static const CVector<CMatrix<float>> kKernels = BuildKernels();
    return kKernels[k];
}

void GaborZoneSums(const ByteImage& image, double* out) {
    const int H = image.m_nRows, W = image.m_nCols;
    const int zh = static_cast<int>(H * 0.25 + 0.5), zw = static_cast<int>(W * 0.25 + 0.5);
    std::vector<float> F(std::size_t(H) * W);
    for (int k = 0; k < kGaborKernels; ++k) {
        const CMatrix<float>& kernel = GaborKernel(k);
        std::fill(F.begin(), F.end(), 0.0f);
        // Output (r, c) takes pixel (r + 8 - R, c + 8 - K) times kernel (R, K) for R, K
        // ascending, that is pixels in reverse raster order.
        for (int sr = H - 1; sr >= 0; --sr) {
            const unsigned char* row = image[sr];
            const int R0 = std::max(0, kCentre - sr), R1 = std::min(kGaborSize, H + kCentre - sr);
            for (int sc = W - 1; sc >= 0; --sc) {
                if (row[sc] == 0) continue;
                const float value = row[sc];
                const int K0 = std::max(0, kCentre - sc);
                const int K1 = std::min(kGaborSize, W + kCentre - sc);
                for (int R = R0; R < R1; ++R) {
                    float* target =
                        F.data() + std::size_t(sr - kCentre + R) * W + (sc - kCentre + K0);
                    const float* coefficients = kernel[R] + K0;
                    for (int K = 0; K < K1 - K0; ++K) target[K] += value * coefficients[K];
                }
            }
        }
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                double sum = 0;
                for (int r = i * zh; r < std::min(H, i * zh + zh); ++r)
                    for (int c = j * zw; c < std::min(W, j * zw + zw); ++c)
                        sum += F[std::size_t(r) * W + c];
                out[16 * k + 4 * i + j] = sum;
            }
        }
    }
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::Gabor(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::GaborZoneSums(*region, Block(64));
    return 64;
}

}  // namespace tavrix
