// Dataset features for research: the type listing, rows of trimmed samples, and the CSV and
// .npy files byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "training/FeatureExport.h"

using namespace tavrix;

TEST(FeatureExport, ListingNamesEveryTypeWithItsValueCount) {
    const std::string text = FeatureTypesListing();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], " 0 ContourFFT     100");
    EXPECT_EQ(lines[1], " 1 Loci81          81");
    EXPECT_EQ(lines[12], "12 Gradient       256");
    EXPECT_EQ(lines[21], "21 RLD             64");
}

// A sample of 6 x 8 with ink rows 1-5, columns 2-4: trimmed, "Size" gives width 3, height
// 5 and 500, normalised by sqrt(1 + 9 + 25 + 250000) with scale 1.
TEST(FeatureExport, SamplesAreTrimmedToTheirInk) {
    std::vector<SSample> samples(1);
    samples[0].nLabel = 4;
    samples[0].image.init(8, 6, true, 0);
    for (int y = 1; y <= 5; ++y)
        for (int x = 2; x <= 4; ++x) samples[0].image(y, x) = 1;
    const SFeatureRows f = DatasetFeatures(samples, {9}, 1.0f);
    ASSERT_EQ(f.rows.m_nRows, 1);
    ASSERT_EQ(f.rows.m_nCols, 3);
    EXPECT_EQ(f.labels, std::vector<int>{4});
    const double norm = std::sqrt(250035.0);
    EXPECT_DOUBLE_EQ(f.rows(0, 0), 3 / norm);
    EXPECT_DOUBLE_EQ(f.rows(0, 1), 5 / norm);
    EXPECT_DOUBLE_EQ(f.rows(0, 2), 500 / norm);
}

TEST(FeatureExport, CsvAndNpyFiles) {
    SFeatureRows f;
    f.labels = {3, 7};
    f.types = {9};
    f.rows.init(2, 3, true);
    for (int i = 0; i < 6; ++i) f.rows(i / 3, i % 3) = i + 1 + (i == 5 ? 0.25 : 0.0);
    std::ostringstream csv;
    WriteFeatureCsv(csv, f);
    EXPECT_EQ(csv.str(), "label,Size_0,Size_1,Size_2\n3,1,2,3\n7,4,5,6.25\n");

    std::ostringstream npy;
    WriteFeatureNpy(npy, f);
    const std::string bytes = npy.str();
    const std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (2, 4), }";
    // 10 bytes of magic, version and length, the dictionary, blanks and a line break up to
    // byte 128, then 8 doubles.
    ASSERT_EQ(bytes.size(), 128u + 8 * 8);
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x93NUMPY\x01\x00\x76\x00", 10));
    EXPECT_EQ(bytes.substr(10, dict.size()), dict);
    EXPECT_EQ(bytes.substr(10 + dict.size(), 118 - dict.size() - 1),
              std::string(118 - dict.size() - 1, ' '));
    EXPECT_EQ(bytes[127], '\n');
    const double want[] = {3, 1, 2, 3, 7, 4, 5, 6.25};
    for (int i = 0; i < 8; ++i) {
        double v;
        std::memcpy(&v, bytes.data() + 128 + 8 * i, 8);
        EXPECT_EQ(v, want[i]) << i;
    }
}
