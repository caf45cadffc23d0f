// The check of a loaded set against the reader that feeds it (input and output counts,
// finite weights, biases and error rates, with the file, member and field named), and an
// error rate stored as NaN or below the floor, read from a set file and used.
#include <cmath>
#include <limits>

#include "SetFixture.h"
#include "classifiers/ConvNet.h"
#include "classifiers/MLP.h"

using namespace tavrix;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Two constant members (4 inputs, 3 classes, no hidden layer), then one with a hidden
// layer of 5 (member 3), then a convolutional member reading its grid after 4 values.
void FillCheckedSet(CMCS& set) {
    AddConstantMembers(set, 4, {{{0.1, 0.7, 0.2}, 0.25}, {{0.3, 0.4, 0.9}, 0.5}});
    auto mlp = std::make_unique<CMLP>();
    mlp->SetSeed(2u);
    ASSERT_TRUE(mlp->Create(4, 5, 0, 0, 3));
    mlp->m_dError = 0.1;
    ASSERT_TRUE(set.AddMember(std::move(mlp)));
    auto conv = std::make_unique<CConvNet>();
    ASSERT_TRUE(conv->Create(SConvShape{{2}, 3, 3, 4}));
    conv->m_dError = 0.2;
    conv->m_dWeight = 1.0;
    ASSERT_TRUE(set.AddMember(std::move(conv)));
}

CMLP& Perceptron(CMCS& set, int member) {
    return dynamic_cast<CMLP&>(*set.m_pMembers[member - 1]);
}

}  // namespace

TEST(SetCheck, NamesTheFileMemberAndField) {
    struct Case {
        const char* what;
        void (*damage)(CMCS&);
        int nFeatures, nClasses;
        const char* message;  // after "ERROR >> File \"D.MCS\": "
    } cases[] = {
        {"a sound set", [](CMCS&) {}, 4, 3, ""},
        {"more feature values", [](CMCS&) {}, 5, 3,
         "member 1 takes 4 inputs, the features give 5."},
        {"another label table", [](CMCS&) {}, 4, 10,
         "member 1 gives 3 outputs, the label table has 10 classes."},
        {"NaN weight", [](CMCS& s) { Perceptron(s, 2).m_W[0](1, 2) = kNaN; }, 4, 3,
         "member 2 holds a weight that is not finite (layer 1, neuron 2, input 3)."},
        {"infinite bias", [](CMCS& s) { Perceptron(s, 1).m_B[0][2] = kInf; }, 4, 3,
         "member 1 holds a bias that is not finite (layer 1, neuron 3)."},
        {"weight of the second layer", [](CMCS& s) { Perceptron(s, 3).m_W[1](2, 4) = -kInf; }, 4, 3,
         "member 3 holds a weight that is not finite (layer 2, neuron 3, input 5)."},
        {"NaN error rate", [](CMCS& s) { s.m_pMembers[1]->m_dError = kNaN; }, 4, 3,
         "member 2 stores an error rate that is not a finite number."},
        {"infinite error rate", [](CMCS& s) { s.m_pMembers[0]->m_dError = kInf; }, 4, 3,
         "member 1 stores an error rate that is not a finite number."},
        {"NaN in the grid reader",
         [](CMCS& s) {
             auto& conv = dynamic_cast<CConvNet&>(*s.m_pMembers[3]);
             conv.Block(0)[5] = float(kNaN);
             conv.Prepare();
         },
         4, 3, "member 4 holds a weight that is not finite (block 1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMCS set;
        FillCheckedSet(set);
        c.damage(set);
        const std::string want =
            *c.message ? std::string("ERROR >> File \"D.MCS\": ") + c.message : "";
        EXPECT_EQ(set.CheckFor("D.MCS", c.nFeatures, c.nClasses), want);
        if (want.empty()) {
            EXPECT_NO_THROW(set.RequireFor("D.MCS", c.nFeatures, c.nClasses));
        } else {
            try {
                set.RequireFor("D.MCS", c.nFeatures, c.nClasses);
                ADD_FAILURE() << "no exception";
            } catch (const tavrix::CTavrixError& e) {
                EXPECT_EQ(e.what(), want);
            }
        }
    }
    // A grid reader expecting other feature values is named as such.
    CMCS grid;
    auto conv = std::make_unique<CConvNet>();
    ASSERT_TRUE(conv->Create(SConvShape{{2}, 3, 3, 4}));
    ASSERT_TRUE(grid.AddMember(std::move(conv)));
    EXPECT_EQ(grid.CheckFor("C.MCS", 3, 3),
              "ERROR >> File \"C.MCS\": member 1 reads its grid after 4 feature values, the "
              "features give 3.");
    EXPECT_EQ(CMCS().CheckFor("E.MCS", 4, 3), "ERROR >> File \"E.MCS\": the set has no members.");
}

using SetCheckFile = ErrorHookTest;

// The loader takes non-finite weights as stored; the check is what refuses them.
TEST_F(SetCheckFile, ALoadedSetWithANaNWeightIsRefusedByTheCheck) {
    CMCS set;
    AddConstantMembers(set, 4, {{{0.1, 0.7, 0.2}, 0.25}, {{0.3, 0.4, 0.9}, 0.5}});
    Perceptron(set, 2).m_W[0](0, 0) = kNaN;
    CMCS loaded;
    ASSERT_EQ(LoadSetFromString(loaded, SaveSetToString(set), "DigitsFa.MCS"), 2);
    EXPECT_EQ(loaded.CheckFor("DigitsFa.MCS", 4, 3),
              "ERROR >> File \"DigitsFa.MCS\": member 2 holds a weight that is not finite "
              "(layer 1, neuron 1, input 1).");
}

// A member's record stores e; its vote weight is ln(1/e) with e raised to 1e-6 when it is
// smaller or NaN. Member 1 gives (0.2, 0.7), member 2 (0.9, 0.1) with e = 0.5, so with
// w1 = ln(1e6) = 13.815510557964274 and w2 = ln 2 the weighted rule gives class 1 with
// (0.7 w1 + 0.1 w2) / (w1 + w2) = 0.671335163057043.
TEST_F(SetCheckFile, ANaNOrTooSmallErrorRateInAFileVotesWithTheFloor) {
    for (const double e : {kNaN, 0.0, 1e-9, -0.5}) {
        SCOPED_TRACE(e);
        const std::string bytes =
            HandMadeSet({ConstantRecord(2, {0.2, 0.7}, e), ConstantRecord(2, {0.9, 0.1}, 0.5)}, 2,
                        {{'a'}, {'b'}}, {});
        CMCS set;
        ASSERT_EQ(LoadSetFromString(set, bytes), 2);
        EXPECT_DOUBLE_EQ(set.m_pMembers[0]->m_dWeight, 13.815510557964274);
        const double x[2] = {0.5, 0.5};
        SClassifierResult r;
        double v[2];
        set.Combine(1, x, &r, v);
        EXPECT_EQ(r.classIndex, 1);
        EXPECT_STREQ(r.label, "b");
        EXPECT_NEAR(r.output, 0.671335163057043, 1e-12);
        EXPECT_NEAR(v[0], 0.23344230976678312, 1e-12);
    }
    EXPECT_TRUE(m_messages.empty());
}
