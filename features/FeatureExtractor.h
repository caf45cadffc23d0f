// The feature extractor: a table of 22 feature methods indexed by type number, the list of
// selected types and the dispatcher that runs them over one region and normalises each
// method's block of values. Also the helpers that turn a command-line list into types.
// Every extractor owns its list, scale and buffer, and the feature routines keep their
// working storage per thread, so one extractor per thread extracts in parallel.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Matrix.h"
#include "core/Vector.h"

namespace tavrix {

inline constexpr int kFeatureTypeCount = 22;
inline constexpr int kFeatureBufferSize = 1000;

class CFeatureExtractor {
  public:
    // A feature method: reads the region (null is allowed: nothing is written), writes its
    // values at m_vBuffer[m_nCount] onwards and returns how many; changes no field.
    using Method = std::int32_t (CFeatureExtractor::*)(CMatrix<unsigned char>* region);

    Method m_pfnMethods[kFeatureTypeCount];
    // The selected types, in the order their blocks stand in the vector; {0, 0} at start.
    CVector<unsigned char> m_vTypes;
    std::int16_t m_nCount = 0;
    float m_fScale = 1.0f;
    unsigned char m_byBackground = 0;
    unsigned char m_byInk = 1;
    CVector<double> m_vBuffer;

    // Fills the method table, sizes the buffer to 1000 zeros and selects {0, 0}.
    CFeatureExtractor();
    // An extractor of the given types and scale; throws tavrix::CUsageError as SetTypes.
    CFeatureExtractor(const std::vector<unsigned char>& types, float scale);

    // Makes types this extractor's list. Throws tavrix::CUsageError (leaving the list as it
    // was) for a number that is no type or a total above 1000 values.
    void SetTypes(const std::vector<unsigned char>& types);

    // Runs the methods of m_vTypes in list order over region and normalises each
    // block b of n values to m_fScale * v / (sqrt(1 + sum v^2) * L), L the list length.
    // Afterwards m_vBuffer[0 .. m_nCount-1] is the feature vector. Throws
    // tavrix::CTavrixError, before anything is written, when the list holds a number that
    // is no type or its types need more values than the buffer holds.
    void Extract(CMatrix<unsigned char>* region);

    // The feature methods, in type order: each writes the given number of values from
    // m_vBuffer[m_nCount] on (the routine in the family's header has the details).
    // 0, 100 values: none written, so the block stays 100 zeros.
    std::int32_t ContourFFT(CMatrix<unsigned char>* region);
    // 1, 2, 3 (Loci.h), 81 / 144 / 256 values: background pixels counted per cell of capped
    // ink runs (up, left, down, right), up slowest, right fastest; caps 2/2, 3/2, 3/3.
    std::int32_t Loci81(CMatrix<unsigned char>* region);
    std::int32_t Loci144(CMatrix<unsigned char>* region);
    std::int32_t Loci256(CMatrix<unsigned char>* region);
    // 4 (Moments.h), 24 values: per sector 0 .. 7, the shares of count, distance, spread.
    std::int32_t Moment(CMatrix<unsigned char>* region);
    // 5 (Moments.h), 7 values: the Hu invariants phi1 .. phi7 of the ink.
    std::int32_t Moment7(CMatrix<unsigned char>* region);
    // 6 (Profiles.h), 7 values: column spread, left and right ink shares, their peak shares,
    // ink shares of the top band and of both bands.
    std::int32_t Profile(CMatrix<unsigned char>* region);
    // 7 (Profiles.h), 60 values: contour steps of a 16 x 16 copy, left, right, top, bottom.
    std::int32_t ProfileDif(CMatrix<unsigned char>* region);
    // 8 (Profiles.h), 94 values: row, column, diagonal and anti-diagonal sums, 16 x 16 grid.
    std::int32_t Projection(CMatrix<unsigned char>* region);
    // 9 (Profiles.h), 3 values: width, height, 500.
    std::int32_t Size(CMatrix<unsigned char>* region);
    // 10 (Profiles.h), 72 values: sums of 6 x 12 zones of a 120 x 60 grid, row by row.
    std::int32_t Zoning(CMatrix<unsigned char>* region);
    // 11 (Zernike.h), 119 values: magnitudes for orders 1 .. 14, repetitions -n .. n by 2.
    std::int32_t ZernikeMoment(CMatrix<unsigned char>* region);
    // 12 (Gradient.h), 256 values: 16 zones x 16 Sobel directions of the smoothed 64 x 64
    // grid, value 16 zone + bin.
    std::int32_t Gradient(CMatrix<unsigned char>* region);
    // 13 (Gradient.h), 256 values: the same on the 128 x 128 scaled copy.
    std::int32_t Gradient_Gray(CMatrix<unsigned char>* region);
    // 14, 15 (Kirsch.h), 144 / 162 values: 9 direction codes per zone of 4 x 4 / 6 x 3.
    std::int32_t WDC_Binary1(CMatrix<unsigned char>* region);
    std::int32_t WDC_Binary2(CMatrix<unsigned char>* region);
    // 16 (Kirsch.h), 100 values: 25 zone sums of each of four Kirsch maps.
    std::int32_t Kirsch(CMatrix<unsigned char>* region);
    // 17 (Kirsch.h), 256 values: 16 zones x 16 Roberts directions of the smoothed grid.
    std::int32_t WDC(CMatrix<unsigned char>* region);
    // 18 (Gradient.h), 512 values: Sobel then Roberts histograms of the 128 x 128 copy,
    // each of unit length.
    std::int32_t GradientSR(CMatrix<unsigned char>* region);
    // 19 (Cavity.h), 5 values: areas of up to five cavities by left column, rest unwritten.
    std::int32_t Cavity(CMatrix<unsigned char>* region);
    // 20 (Gabor.h), 64 values: 16 zone sums for each of four kernel orientations.
    std::int32_t Gabor(CMatrix<unsigned char>* region);
    // 21 (RunLengths.h), 64 values: 8 run-length classes of ink and background runs in four
    // directions.
    std::int32_t RLD(CMatrix<unsigned char>* region);

  private:
    // The n buffer values from m_nCount on; throws tavrix::CTavrixError when they do not
    // fit in the buffer (a method called directly with m_nCount near the end).
    double* Block(int n);
};

// The names of the 22 types, indexed by type number ("ContourFFT" ... "RLD").
extern const char* const kFeatureNames[kFeatureTypeCount];

// The number of values feature type `type` writes (81 for "Loci81"). Throws
// tavrix::CUsageError for a number outside 0 .. 21.
int FeatureValueCount(int type);

// Parses a comma-separated list of type numbers or names ("1,12", "Loci81,Gradient", mixed;
// names compare without case, blanks around entries are ignored). Throws
// tavrix::CUsageError naming the entry for an empty or unknown entry, and for a list that is
// empty or whose values would pass the 1000 of the feature buffer.
std::vector<unsigned char> ParseFeatureTypes(std::string_view list);

}  // namespace tavrix
