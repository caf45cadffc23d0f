// Quantising a set's networks: the grids of calibration samples, then each network
// converted on them.
#include "training/Quantise.h"

#include <memory>

#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "classifiers/QuantConvNet.h"
#include "core/Error.h"

namespace tavrix {

// Picks calibration samples, lays their grids end to end in one vector, and replaces a set's
// networks by quantised ones made on them. Sample i * n / take is used for grid i, so 3 of 10
// samples are numbers 0, 3 and 6. QuantiseSet gets the number of grids back from the vector's
// length.
std::vector<double> CalibrationGrids(const std::vector<SSample>& samples, int nMax) {
    const std::size_t n = samples.size();
    const std::size_t take = nMax > 0 ? std::min(n, std::size_t(nMax)) : 0;
    std::vector<double> grids(take * kConvGridValues);
    for (std::size_t i = 0; i < take; ++i)
        MakeConvGrid(samples[i * n / take].image, grids.data() + i * kConvGridValues);
    return grids;
}

int QuantiseSet(CMCS& set, const std::vector<double>& grids) {
    const int n = int(grids.size() / kConvGridValues);
    // New networks are collected here first and put into the set only after the last conversion,
    // so an exception on the way leaves every member in place.
    std::vector<std::pair<int, std::unique_ptr<CQuantConvNet>>> made;
    for (int i = 0; i < set.m_nMembers; ++i)
        if (set.m_pMembers[i]->Kind() == kConvKind) {  // the kind byte names the type
            if (n < 1) throw CTavrixError("no calibration samples to quantise the networks on");
            const auto& net = static_cast<const CConvNet&>(*set.m_pMembers[i]);
            made.emplace_back(i, QuantiseConvNet(net, grids.data(), n));
        }
    for (auto& [slot, q] : made) set.m_pMembers[slot] = std::move(q);
    return int(made.size());
}

}  // namespace tavrix
