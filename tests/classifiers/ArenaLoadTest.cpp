// A model set loaded from a file whose size is known puts its members' weights in a
// huge-page arena; loaded from a stream of unknown size it uses the heap. Both give the
// same weights and the same outputs bit for bit, and clearing the set frees the arena.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classifiers/ConvNet.h"
#include "classifiers/MLP.h"
#include "classifiers/ModelSet.h"
#include "core/HugeArena.h"

using namespace tavrix;
using tavrix::detail::InArena;

namespace {

constexpr int kFeatures = 337;
constexpr int kClasses = 10;

// A stream buffer over bytes that cannot seek: the loader then knows no size.
class CNoSeekBuf : public std::stringbuf {
  public:
    explicit CNoSeekBuf(const std::string& s) : std::stringbuf(s, std::ios::in) {}

  protected:
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override {
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(off_type(-1)); }
};

// Two perceptrons 337 -> 300 -> 10 (about 1.6 MB of weights) and a network, random.
std::string RandomSetFile() {
    CMCS set;
    for (unsigned seed : {1u, 2u}) {
        auto mlp = std::make_unique<CMLP>();
        mlp->SetSeed(seed);
        EXPECT_TRUE(mlp->Create(kFeatures, 300, 0, 0, kClasses));
        mlp->m_dError = 0.05;
        EXPECT_TRUE(set.AddMember(std::move(mlp)));
    }
    auto conv = std::make_unique<CConvNet>();
    SConvShape shape;
    shape.channels = {8, 16};
    shape.nHidden = 64;
    shape.nOutputs = kClasses;
    shape.nInputOffset = kFeatures;
    EXPECT_TRUE(conv->Create(shape));
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-0.2f, 0.2f);
    for (int i = 0; i < conv->BlockCount(); ++i)
        for (float& v : conv->Block(i)) v = u(gen);
    conv->Prepare();
    conv->m_dError = 0.02;
    conv->m_dWeight = 2.0;
    EXPECT_TRUE(set.AddMember(std::move(conv)));
    set.SetLabels({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    std::ostringstream out(std::ios::binary);
    EXPECT_NO_THROW(set.SaveSet(out, "memory"));
    return out.str();
}

const double* FirstWeights(const CMCS& set, int member) {
    return dynamic_cast<const CMLP&>(*set.m_pMembers[member]).m_W[0].m_pData;
}

}  // namespace

TEST(ArenaLoad, SameWeightsAndOutputsWithAndWithoutTheArena) {
    const std::string bytes = RandomSetFile();
    ASSERT_GT(bytes.size(), std::size_t(1) << 20);
    const int before = tavrix::detail::g_nLiveArenas.load();

    CMCS sized, unsized;
    {
        std::istringstream in(bytes, std::ios::binary);
        ASSERT_EQ(sized.LoadSet(in, "sized"), 3);
    }
    {
        CNoSeekBuf buf(bytes);
        std::istream in(&buf);
        ASSERT_EQ(unsized.LoadSet(in, "unsized"), 3);
    }
    EXPECT_EQ(tavrix::detail::g_nLiveArenas.load(), before + 1);
    for (int m = 0; m < 2; ++m) {
        EXPECT_TRUE(InArena(FirstWeights(sized, m))) << m;
        EXPECT_FALSE(InArena(FirstWeights(unsized, m))) << m;
        const auto& a = dynamic_cast<const CMLP&>(*sized.m_pMembers[m]);
        const auto& b = dynamic_cast<const CMLP&>(*unsized.m_pMembers[m]);
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(a.m_W[k].elementCount(), b.m_W[k].elementCount());
            EXPECT_EQ(std::memcmp(a.m_W[k].m_pData, b.m_W[k].m_pData,
                                  std::size_t(a.m_W[k].elementCount()) * sizeof(double)),
                      0);
            EXPECT_EQ(std::memcmp(a.m_B[k].m_pData, b.m_B[k].m_pData,
                                  std::size_t(a.m_B[k].size()) * sizeof(double)),
                      0);
        }
    }
    const auto& ca = dynamic_cast<const CConvNet&>(*sized.m_pMembers[2]);
    const auto& cb = dynamic_cast<const CConvNet&>(*unsized.m_pMembers[2]);
    EXPECT_TRUE(InArena(ca.Block(2 * 2).data()));  // the hidden layer's weights
    EXPECT_FALSE(InArena(cb.Block(2 * 2).data()));
    for (int i = 0; i < ca.BlockCount(); ++i) EXPECT_TRUE(ca.Block(i) == cb.Block(i)) << i;

    // Rows of features and grids: every rule gives the same results, outputs bit for bit.
    const int rows = 3, width = kFeatures + kConvGridValues;
    std::vector<double> X(std::size_t(rows) * width);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double& x : X) x = u(gen);
    for (int slot = 0; slot < 5; ++slot) {
        std::vector<SClassifierResult> ra(rows), rb(rows);
        std::vector<double> oa(std::size_t(rows) * kClasses), ob(oa.size());
        sized.ClassifyBatch(slot, X.data(), rows, width, ra.data(), oa.data());
        unsized.ClassifyBatch(slot, X.data(), rows, width, rb.data(), ob.data());
        EXPECT_EQ(std::memcmp(oa.data(), ob.data(), oa.size() * sizeof(double)), 0) << slot;
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(ra[r].classIndex, rb[r].classIndex) << slot << " " << r;
            EXPECT_EQ(ra[r].confidence, rb[r].confidence) << slot << " " << r;
        }
    }

    // Loading again replaces the members and their arena; clearing frees it.
    {
        std::istringstream in(bytes, std::ios::binary);
        ASSERT_EQ(sized.LoadSet(in, "sized"), 3);
    }
    EXPECT_EQ(tavrix::detail::g_nLiveArenas.load(), before + 1);
    sized.Clear();
    EXPECT_EQ(tavrix::detail::g_nLiveArenas.load(), before);
}

TEST(ArenaLoad, AFailedLoadLeavesNoArena) {
    std::string bytes = RandomSetFile();
    bytes.resize(bytes.size() - 200);  // the labels and the end of the network are gone
    const int before = tavrix::detail::g_nLiveArenas.load();
    CMCS set;
    std::istringstream in(bytes, std::ios::binary);
    EXPECT_THROW(set.LoadSet(in, "short"), tavrix::CModelSetError);
    EXPECT_EQ(set.m_nMembers, 0);
    EXPECT_EQ(tavrix::detail::g_nLiveArenas.load(), before);
}
