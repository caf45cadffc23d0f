// Dataset features as CSV or .npy, and the listing of the feature types.
#include "training/FeatureExport.h"

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "features/FeatureExtractor.h"
#include "training/Augment.h"

namespace tavrix {

// Turns samples into a table of feature values, writes such a table as CSV or .npy, and lists the
// feature types. DatasetFeatures builds the SFeatureRows that both writers take, and the type list
// kept in it lets the CSV header name the columns. A row's width is the sum of the types' value
// counts in list order, and both writers put the label in front.
std::string FeatureTypesListing() {
    std::string text;
    for (int t = 0; t < kFeatureTypeCount; ++t)
        text += fmt::format("{:2d} {:<14} {:3d}\n", t, kFeatureNames[t], FeatureValueCount(t));
    return text;
}

SFeatureRows DatasetFeatures(const std::vector<SSample>& samples,
                             const std::vector<unsigned char>& types, float scale) {
    CFeatureExtractor fx(types, scale);
    int values = 0;
    for (unsigned char t : types) values += FeatureValueCount(t);
    SFeatureRows out;
    out.types = types;
    RequireAllocated(out.rows.init(int(samples.size()), values, true));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        CMatrix<unsigned char> region = TrimToInk(samples[k].image);
        fx.Extract(&region);
        // One extractor serves all samples, so its values are copied into the row before the next
        // image is extracted.
        std::memcpy(out.rows[int(k)], fx.m_vBuffer.begin(), sizeof(double) * std::size_t(values));
        out.labels.push_back(samples[k].nLabel);
    }
    return out;
}

void WriteFeatureCsv(std::ostream& out, const SFeatureRows& features) {
    std::string line = "label";
    for (unsigned char t : features.types)
        for (int i = 0; i < FeatureValueCount(t); ++i)
            line += fmt::format(",{}_{}", kFeatureNames[t], i);
    out << line << '\n';
    // Room for the comma, the longest %.9g text (16 characters, as in -1.23456789e-100) and the
    // closing zero.
    char value[32];
    for (int r = 0; r < features.rows.m_nRows; ++r) {
        line = std::to_string(features.labels[std::size_t(r)]);
        for (int c = 0; c < features.rows.m_nCols; ++c) {
            std::snprintf(value, sizeof value, ",%.9g", features.rows(r, c));
            line += value;
        }
        out << line << '\n';
    }
}

namespace {

void PutDouble(std::ostream& out, double v) {
    // The bytes go out as they lie in memory, while the header promises '<f8'; another byte order
    // must not compile.
    static_assert(std::endian::native == std::endian::little, "a little-endian machine");
    out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

void WriteFeatureNpy(std::ostream& out, const SFeatureRows& features) {
    std::string header =
        fmt::format("{{'descr': '<f8', 'fortran_order': False, 'shape': ({}, {}), }}",
                    features.rows.m_nRows, features.rows.m_nCols + 1);
    // Magic (6), version (2) and length (2), then the header padded with blanks and closed
    // by a line break so that the data starts at a multiple of 64 bytes.
    const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
    // A header text of 70 characters gives total = 144 / 64 * 64 = 128, so 47 blanks and the line
    // break make it 118 bytes, and 10 + 118 = 128.
    header.append(total - 10 - header.size() - 1, ' ');
    header += '\n';
    // The length is given because the text contains a zero byte, at which a plain string output
    // would stop.
    out.write("\x93NUMPY\x01\x00", 8);
    const std::uint16_t length = std::uint16_t(header.size());
    out.put(char(length & 0xFF));
    out.put(char(length >> 8));
    out << header;
    for (int r = 0; r < features.rows.m_nRows; ++r) {
        PutDouble(out, double(features.labels[std::size_t(r)]));
        for (int c = 0; c < features.rows.m_nCols; ++c) PutDouble(out, features.rows(r, c));
    }
}

}  // namespace tavrix
