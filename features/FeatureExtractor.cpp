// The extractor frame: the method table, the dispatcher with its block normalisation, the
// document's extractor and its type list, and the parsing of type lists from the command line.
// Every list is checked against the 1000-value buffer before any method runs.
#include "features/FeatureExtractor.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "core/Errors.h"

namespace tavrix {

namespace {

// Indexed by type number, in the same order as kFeatureNames and m_pfnMethods. Each entry must
// equal what its method returns: the size checks trust these counts, while Extract advances by the
// returned value.
constexpr int kValueCounts[kFeatureTypeCount] = {
    100, 81, 144, 256, 24, 7, 7, 60, 94, 3, 72, 119, 256, 256, 144, 162, 100, 256, 512, 5, 64, 64};

// Total value count of a list of types; throws for a number that is no type.
template <typename Range>
int TotalValueCount(const Range& types) {
    // A type listed twice counts twice, since each occurrence gets a block of its own: {0, 0}
    // needs 200 values.
    int total = 0;
    for (unsigned char t : types) total += FeatureValueCount(t);
    return total;
}

// An exact fit passes. Types 18 and 12 need 512 + 256 = 768 of 1000 values; adding 13 makes 1024
// and throws.
void CheckFits(int total, int capacity) {
    if (total > capacity)
        throw tavrix::CUsageError("the selected feature types need " + std::to_string(total) +
                                  " values, more than the " + std::to_string(capacity) +
                                  " of the feature buffer");
}

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    // A blank string must leave here, because substr with npos as its start would throw
    // std::out_of_range.
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, so the comparison does not depend on the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One entry of a type list: a type number or a type name.
unsigned char ParseFeatureType(std::string_view entry) {
    if (entry.empty()) throw tavrix::CUsageError("empty entry in the feature type list");
    // Only an entry made wholly of digits is read as a number; "-1" goes on to the name search and
    // is refused there.
    if (entry.find_first_not_of("0123456789") == std::string_view::npos) {
        int value = -1;
        // Leading zeros are accepted ("007" is type 7). A number too large for int sets ec and
        // leaves value at -1.
        const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
        if (ec != std::errc() || end != entry.data() + entry.size() || value < 0 ||
            value >= kFeatureTypeCount)
            throw tavrix::CUsageError("unknown feature type " + std::string(entry) +
                                      " (the types are 0 to 21)");
        return static_cast<unsigned char>(value);
    }
    for (int t = 0; t < kFeatureTypeCount; ++t)
        if (SameNameIgnoringCase(entry, kFeatureNames[t])) return static_cast<unsigned char>(t);
    throw tavrix::CUsageError("unknown feature type \"" + std::string(entry) + "\"");
}

}  // namespace

const char* const kFeatureNames[kFeatureTypeCount] = {
    "ContourFFT", "Loci81",        "Loci144",     "Loci256",     "Moment", "Moment7",
    "Profile",    "ProfileDif",    "Projection",  "Size",        "Zoning", "ZernikeMoment",
    "Gradient",   "Gradient_Gray", "WDC_Binary1", "WDC_Binary2", "Kirsch", "WDC",
    "GradientSR", "Cavity",        "Gabor",       "RLD"};

CFeatureExtractor::CFeatureExtractor()
    : m_pfnMethods{&CFeatureExtractor::ContourFFT,  &CFeatureExtractor::Loci81,
                   &CFeatureExtractor::Loci144,     &CFeatureExtractor::Loci256,
                   &CFeatureExtractor::Moment,      &CFeatureExtractor::Moment7,
                   &CFeatureExtractor::Profile,     &CFeatureExtractor::ProfileDif,
                   &CFeatureExtractor::Projection,  &CFeatureExtractor::Size,
                   &CFeatureExtractor::Zoning,      &CFeatureExtractor::ZernikeMoment,
                   &CFeatureExtractor::Gradient,    &CFeatureExtractor::Gradient_Gray,
                   &CFeatureExtractor::WDC_Binary1, &CFeatureExtractor::WDC_Binary2,
                   &CFeatureExtractor::Kirsch,      &CFeatureExtractor::WDC,
                   &CFeatureExtractor::GradientSR,  &CFeatureExtractor::Cavity,
                   &CFeatureExtractor::Gabor,       &CFeatureExtractor::RLD},
      m_vTypes(2) {
    RequireAllocated(m_vBuffer.init(kFeatureBufferSize));
}

// Delegates first, so that the method table and the buffer exist before the list is checked.
CFeatureExtractor::CFeatureExtractor(const std::vector<unsigned char>& types, float scale)
    : CFeatureExtractor() {
    SetTypes(types);
    m_fScale = scale;
}

void CFeatureExtractor::SetTypes(const std::vector<unsigned char>& types) {
    CheckFits(TotalValueCount(types), kFeatureBufferSize);
    // The new list is completed before the move, so a failure up to that point leaves m_vTypes
    // unchanged.
    CVector<unsigned char> list(static_cast<int>(types.size()));
    std::copy(types.begin(), types.end(), list.begin());
    m_vTypes = std::move(list);
}

void CFeatureExtractor::Extract(CMatrix<unsigned char>* region) {
    const int L = m_vTypes.size();
    // Checked again because the list and buffer are public fields. The INT16_MAX cap keeps
    // m_nCount, a 16-bit index, from overflowing.
    CheckFits(TotalValueCount(m_vTypes), std::min(m_vBuffer.size(), INT16_MAX));
    m_nCount = 0;
    // The zeros are needed: some methods add to their block, and others leave part or all of it
    // unwritten.
    std::fill(m_vBuffer.begin(), m_vBuffer.end(), 0.0);
    for (int k = 0; k < L; ++k) {
        const int t = m_vTypes[k];
        // The method finds its block through m_nCount, which must therefore not advance until the
        // block is normalised.
        const int n = (this->*m_pfnMethods[t])(region);
        assert(n == kValueCounts[t]);
        double* block = m_vBuffer.begin() + m_nCount;
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += block[i] * block[i];
        // The 1 keeps an all-zero block from dividing by zero. With scale 1 and L = 2, a block (3,
        // 4) has c = sqrt(26), about 5.1, and becomes about (0.29, 0.39).
        const double c = std::sqrt(1 + sum);
        for (int i = 0; i < n; ++i) block[i] = m_fScale * block[i] / (c * L);
        m_nCount = static_cast<std::int16_t>(m_nCount + n);
    }
}

double* CFeatureExtractor::Block(int n) {
    // At index 900 a block of 100 still fits in 1000 values; at 901 it throws.
    if (m_nCount < 0 || m_nCount + n > m_vBuffer.size())
        throw tavrix::CTavrixError("feature buffer of " + std::to_string(m_vBuffer.size()) +
                                   " values has no room for " + std::to_string(n) +
                                   " values at index " + std::to_string(m_nCount));
    return m_vBuffer.begin() + m_nCount;
}

// Returning 100 still reserves the block, so later blocks keep their positions.
std::int32_t CFeatureExtractor::ContourFFT(CMatrix<unsigned char>*) {
    return 100;
}

int FeatureValueCount(int type) {
    if (type < 0 || type >= kFeatureTypeCount)
        throw tavrix::CUsageError("unknown feature type " + std::to_string(type) +
                                  " (the types are 0 to 21)");
    return kValueCounts[type];
}

std::vector<unsigned char> ParseFeatureTypes(std::string_view list) {
    std::vector<unsigned char> types;
    // A wholly blank list gets its own message here instead of the one for an empty entry.
    if (Trim(list).empty()) throw tavrix::CUsageError("the feature type list is empty");
    for (;;) {
        const auto comma = list.find(',');
        // Without a comma, substr takes the whole rest. After a trailing comma, as in "1,", the
        // rest is empty and is refused as an empty entry.
        types.push_back(ParseFeatureType(Trim(list.substr(0, comma))));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    CheckFits(TotalValueCount(types), kFeatureBufferSize);
    return types;
}

}  // namespace tavrix
