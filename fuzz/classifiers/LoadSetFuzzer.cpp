// Fuzz target for the "MCS 1.0" reader: any bytes either load a set that classifies with
// every rule and survives Save -> Load -> Save byte for byte, or leave the set empty.
// Convolutional records ('C') are covered beside the perceptrons' (see the mixed seed).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "classifiers/ConvGrid.h"
#include "classifiers/ModelSet.h"
#include "core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        tavrix::SetErrorHandler([](std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    CMCS set;
    const int rc = set.LoadSet(in, "fuzz.MCS");
    if (rc < 1) {
        if (set.m_nMembers != 0 || set.m_vLabels.size() != 0) std::abort();
        return 0;
    }
    std::vector<double> x(std::size_t(SetInputCount(set)), 0.5);
    SClassifierResult r;
    for (int slot = 0; slot < 5; ++slot) {
        set.Combine(slot, x.data(), &r);
        if (r.nClass >= set.m_nClasses || !r.pszLabel) std::abort();
    }
    std::ostringstream first(std::ios::binary);
    if (!set.SaveSet(first, "first")) std::abort();
    CMCS again;
    std::istringstream back(first.str(), std::ios::binary);
    if (again.LoadSet(back, "again") != set.m_nMembers) std::abort();
    std::ostringstream second(std::ios::binary);
    if (!again.SaveSet(second, "second") || second.str() != first.str()) std::abort();
    return 0;
}
