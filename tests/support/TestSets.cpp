// Constant-output networks and set files of them, for tests with known answers.
#include "tests/support/TestSets.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "classifiers/ModelSet.h"

namespace tavrix {

// Builds networks whose answers are known beforehand and carries them into set files.
// WriteConstantSet gets one network per member from MakeConstantMLP, hands it to a CMCS and saves
// the set once labels, features and title are in place. CombineOne puts one vector through one
// rule of a set; MakeSpreadQuantNet stands apart and fills a quantised network by formula.
std::unique_ptr<CMLP> MakeConstantMLP(int nInputs, const std::vector<double>& outputs,
                                      double dError) {
    const int n = static_cast<int>(outputs.size());
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    for (const double p : outputs)
        if (!(p >= 0.0 && p <= 1.0)) return nullptr;
    auto mlp = std::make_unique<CMLP>();
    mlp->m_Params.nHidden1 = 0;
    if (!mlp->Create(nInputs, 0, 0, 0, n)) return nullptr;
    std::fill(mlp->m_W[0].m_pData, mlp->m_W[0].m_pData + mlp->m_W[0].elementCount(), 0.0);
    for (int c = 0; c < n; ++c) {
        const double p = outputs[c];
        // The log-odds undo the logistic function: p = 0.8 gives ln 4, about 1.386, which maps
        // back to 0.8. The ends are taken out first, since p = 1 would divide by zero.
        mlp->m_B[0][c] = p <= 0.0 ? -200.0 : p >= 1.0 ? 200.0 : std::log(p / (1.0 - p));
    }
    mlp->SetError(dError);
    mlp->SetWeight(VoteWeight(dError));
    return mlp;
}

std::unique_ptr<CQuantConvNet> MakeSpreadQuantNet(const SConvShape& shape, int seed) {
    auto q = std::make_unique<CQuantConvNet>();
    q->Create(shape);
    for (int l = 0; l < q->LayerCount(); ++l) {
        SQuantLayer& layer = q->Layer(l);
        // The remainder runs 0 .. 254, so -128 never appears; 37 shares no factor with 255, so 255
        // weights in a row take each value once.
        for (std::size_t k = 0; k < layer.weights.size(); ++k)
            layer.weights[k] = std::int8_t(int((k * 37 + std::size_t(seed)) % 255) - 127);
        for (std::size_t k = 0; k < layer.biases.size(); ++k)
            layer.biases[k] = std::int32_t(k * 1000) - 500;
        for (std::size_t k = 0; k < layer.multipliers.size(); ++k)
            layer.multipliers[k] = std::int32_t(1u << 30) + std::int32_t(k * 12345);
        for (std::size_t k = 0; k < layer.shifts.size(); ++k)
            layer.shifts[k] = std::uint8_t(36 + k % 3);
        for (std::size_t k = 0; k < layer.scales.size(); ++k)
            layer.scales[k] = 1e-3f * float(k + 1);
    }
    q->Prepare();
    q->SetError(0.05);
    q->SetWeight(1.0);
    return q;
}

bool WriteConstantSet(const std::string& path, int nInputs,
                      const std::vector<SConstantMember>& members,
                      const std::vector<std::string>& labels,
                      const std::vector<unsigned char>& features, const std::string& title) {
    CMCS set;
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto mlp = MakeConstantMLP(nInputs, members[i].outputs, members[i].dError);
        // A null network ends the check before the move, and either failure returns before
        // anything is saved.
        if (!mlp || !set.AddMember(std::move(mlp))) {
            std::cerr << "Model set \"" << path << "\" could not be written: member " << i
                      << " does not fit the set\n";
            return false;
        }
    }
    set.SetLabels(labels);
    set.m_vFeatures.init(static_cast<int>(features.size()));
    std::copy(features.begin(), features.end(), set.m_vFeatures.m_pData);
    set.m_strTitle = title;
    try {
        set.SaveSet(path);
        return true;
    } catch (const CTavrixError& e) {
        std::cerr << e.what() << '\n';
        return false;
    }
}

std::vector<double> CombineOne(const CMCS& set, int slot, const double* x, SClassifierResult* r) {
    // A negative class count would turn into a huge size. Returning the vector keeps its heap
    // block, so r->outputs stays valid while the caller holds the result.
    std::vector<double> outputs(std::size_t(std::max<int>(set.m_nClasses, 0)));
    set.Combine(CombinationRuleOfSlot(slot), x, r, outputs.data());
    return outputs;
}

}  // namespace tavrix
