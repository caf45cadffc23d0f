// Fuzz target for the "MCS 1.0" reader: any bytes either load a set that classifies with
// every rule (a batch of rows giving each row's one-row answer bit for bit, NaNs aside) and
// survives Save -> Load -> Save byte for byte, or leave the set empty. Convolutional records ('C')
// and quantised ones ('Q') are covered beside the perceptrons' (see the mixed and quantised
// seeds).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "classifiers/ConvGrid.h"
#include "classifiers/ModelSet.h"
#include "core/Errors.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    CMCS set;
    try {
        if (set.LoadSet(in, "fuzz.MCS") < 1) std::abort();
    } catch (const CModelSetError&) {
        if (set.m_nMembers != 0 || set.m_vLabels.size() != 0) std::abort();
        return 0;
    }
    const int nInputs = SetInputCount(set), K = set.m_nClasses;
    std::vector<double> x(std::size_t(nInputs), 0.5);
    SClassifierResult r;
    for (int slot = 0; slot < 5; ++slot) {
        set.Combine(slot, x.data(), &r);
        if (r.classIndex >= set.m_nClasses || !r.label) std::abort();
    }
    // A batch of three rows gives each row's one-row answer, bit for bit.
    constexpr int kRows = 3;
    std::vector<double> X(std::size_t(kRows) * nInputs);
    for (int i = 0; i < nInputs; ++i) {
        X[i] = 0.5;
        X[nInputs + i] = 0.0;
        X[2 * nInputs + i] = (i % 3) / 2.0;
    }
    std::vector<double> batch(std::size_t(kRows) * K), one(static_cast<std::size_t>(K));
    SClassifierResult rows[kRows];
    // Equal bits, or both NaN: where NaNs meet, which one's sign and payload come out may
    // differ between the two paths.
    auto same = [](double a, double b) {
        return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
    };
    for (int slot = 0; slot < 5; ++slot) {
        set.ClassifyBatch(slot, X.data(), kRows, nInputs, rows, batch.data());
        for (int k = 0; k < kRows; ++k) {
            set.Combine(slot, X.data() + std::size_t(k) * nInputs, &r, one.data());
            if (r.classIndex != rows[k].classIndex || !same(r.output, rows[k].output) ||
                !same(r.confidence, rows[k].confidence))
                std::abort();
            // A rule that gave no answer (no weight at all, say) leaves the output rows as they
            // were and points at none: there is nothing to compare.
            if ((r.outputs == nullptr) != (rows[k].outputs == nullptr)) std::abort();
            for (int c = 0; slot <= 2 && r.outputs && c < K; ++c)
                if (!same(one[std::size_t(c)], batch[std::size_t(k) * K + c])) std::abort();
        }
    }
    const std::string wrong = set.CheckFor("fuzz.MCS", SetGridOffset(set), K);
    if (!wrong.empty() && wrong.rfind("ERROR >> File \"fuzz.MCS\": ", 0) != 0) std::abort();
    // A set that loaded saves and loads again (any exception from here on is a finding).
    std::ostringstream first(std::ios::binary);
    set.SaveSet(first, "first");
    CMCS again;
    std::istringstream back(first.str(), std::ios::binary);
    if (again.LoadSet(back, "again") != set.m_nMembers) std::abort();
    std::ostringstream second(std::ios::binary);
    again.SaveSet(second, "second");
    if (second.str() != first.str()) std::abort();
    return 0;
}
