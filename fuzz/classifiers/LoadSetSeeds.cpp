// Writes small valid model-set files as the seed corpus of fuzz_loadset: constant members
// with labels, trained-shape members of two to four layers, a set mixing a perceptron with a
// small convolutional member, sets with quantised networks and a set with two stages.
#include <cstdio>
#include <filesystem>
#include <string>

#include "classifiers/ConvNet.h"
#include "classifiers/MLP.h"
#include "classifiers/ModelSet.h"
#include "classifiers/QuantConvNet.h"
#include "tests/support/TestSets.h"

using namespace tavrix;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_loadset_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = WriteConstantSet((dir / "constant.MCS").string(), 3,
                               {{{0.2, 0.7, 0.1}, 0.25}, {{0.4, 0.5, 0.3}, 0.5}},
                               {"\xD8\xA7", "", "\xDB\xB3"}, {1, 12}, "seed");
    const int shapes[][3] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
    for (int s = 0; s < 3; ++s) {
        CMCS set;
        for (int m = 0; m < 2; ++m) {
            auto mlp = std::make_unique<CMLP>();
            mlp->SetSeed(std::uint32_t(10 * s + m + 1));
            mlp->Create(5, shapes[s][0], shapes[s][1], shapes[s][2], 3);
            mlp->SetError(0.1 * (m + 1));
            mlp->SetWeight(VoteWeight(mlp->Error()));
            set.AddMember(std::move(mlp));
        }
        set.SetLabels({"a", "b", "c"});
        set.m_strTitle = "layers " + std::to_string(s + 2);
        set.SaveSet((dir / ("layers" + std::to_string(s + 2) + ".MCS")).string());
    }
    CMCS mixed;
    mixed.AddMember(MakeConstantMLP(3, {0.2, 0.7}, 0.25));
    auto conv = std::make_unique<CConvNet>();
    conv->Create(SConvShape{{2, 2}, 3, 2, 3});
    for (int i = 0; i < conv->BlockCount(); ++i)
        for (std::size_t k = 0; k < conv->Block(i).size(); ++k)
            conv->Block(i)[k] = float(int(k % 7) - 3) / 8.0f;
    conv->Prepare();
    conv->SetError(0.1);
    conv->SetWeight(1.5);
    mixed.AddMember(std::move(conv));
    mixed.SetLabels({"a", "b"});
    mixed.SaveSet((dir / "mixed.MCS").string());
    // A perceptron and a quantised network, then a set of two quantised networks alone (one
    // of three convolutions), their numbers spread over the ranges the reader checks.
    CMCS withQuant;
    withQuant.AddMember(MakeConstantMLP(3, {0.2, 0.7}, 0.25));
    withQuant.AddMember(MakeSpreadQuantNet(SConvShape{{2, 2}, 3, 2, 3}, 1));
    withQuant.SetLabels({"a", "b"});
    withQuant.SaveSet((dir / "quantised.MCS").string());
    CMCS quantOnly;
    quantOnly.AddMember(MakeSpreadQuantNet(SConvShape{{3, 2, 2}, 4, 3, 0}, 2));
    quantOnly.AddMember(MakeSpreadQuantNet(SConvShape{{2}, 2, 3, 0}, 3));
    quantOnly.SetLabels({"a", "b", "c"});
    quantOnly.SaveSet((dir / "quantised-only.MCS").string());
    // Two perceptrons as the first stage before a quantised network, at level 0.625.
    CMCS staged;
    staged.AddMember(MakeConstantMLP(3, {0.2, 0.7}, 0.25));
    staged.AddMember(MakeConstantMLP(3, {0.6, 0.3}, 0.1));
    staged.AddMember(MakeSpreadQuantNet(SConvShape{{2, 2}, 3, 2, 3}, 4));
    staged.SetLabels({"a", "b"});
    staged.SetStages(2, 0.625);
    staged.SaveSet((dir / "staged.MCS").string());
    return ok ? 0 : 1;
}
