// Constant-output networks and set files of them, for tests with known answers.
#include "tests/support/TestSets.h"

#include <cmath>
#include <iostream>

#include "classifiers/ModelSet.h"

namespace tavrix {

std::unique_ptr<CMLP> MakeConstantMLP(int nInputs, const std::vector<double>& outputs,
                                      double dError) {
    const int n = static_cast<int>(outputs.size());
    for (const double p : outputs)
        if (!(p >= 0.0 && p <= 1.0)) return nullptr;
    auto mlp = std::make_unique<CMLP>();
    mlp->m_Params.nHidden1 = 0;
    if (!mlp->Create(nInputs, 0, 0, 0, n)) return nullptr;
    std::fill(mlp->m_W[0].m_pData, mlp->m_W[0].m_pData + mlp->m_W[0].elementCount(), 0.0);
    for (int c = 0; c < n; ++c) {
        const double p = outputs[c];
        mlp->m_B[0][c] = p <= 0.0 ? -200.0 : p >= 1.0 ? 200.0 : std::log(p / (1.0 - p));
    }
    mlp->SetError(dError);
    mlp->SetWeight(VoteWeight(dError));
    return mlp;
}

bool WriteConstantSet(const std::string& path, int nInputs,
                      const std::vector<SConstantMember>& members,
                      const std::vector<std::string>& labels,
                      const std::vector<unsigned char>& features, const std::string& title) {
    CMCS set;
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto mlp = MakeConstantMLP(nInputs, members[i].outputs, members[i].dError);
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

}  // namespace tavrix
