// Model sets with two stages: the stage record after the title (its bytes, the shipped sets
// and a set with quantised members round-tripping, damaged records refused naming the field),
// the staged weighted rule (the first stage's answer above the level, the whole set's below
// it, the second stage run on those rows alone) and the choice of the level on validation
// samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "SetFixture.h"
#include "classifiers/MLP.h"
#include "classifiers/Stages.h"
#include "tests/support/TextFiles.h"

using namespace tavrix;

namespace {

// The stage record as the format describes it, built byte by byte.
std::string StageRecord(std::uint16_t first, double level) {
    std::string b = "STG 1.0";
    AppendLE(b, first, 2);
    std::uint64_t bits;
    std::memcpy(&bits, &level, 8);
    AppendLE(b, bits, 8);
    return b;
}

// Two constant perceptrons of 3 inputs and a quantised network reading its grid after them.
void FillQuantisedSet(CMCS& set) {
    AddConstantMembers(set, 3, {{{0.2, 0.7}, 0.25}, {{0.6, 0.3}, 0.1}});
    ASSERT_TRUE(set.AddMember(MakeSpreadQuantNet(SConvShape{{2, 2}, 3, 2, 3}, 4)));
    set.SetLabels({"a", "b"});
    set.m_strTitle = "staged";
}

TEST(StageRecord, AStagedSetWithQuantisedMembersIsThePlainFileAndTheRecord) {
    CMCS set;
    FillQuantisedSet(set);
    const std::string plain = SaveSetToString(set);
    set.SetStages(2, 0.625);
    const std::string staged = SaveSetToString(set);
    EXPECT_EQ(staged, plain + StageRecord(2, 0.625));

    CMCS back;
    ASSERT_EQ(LoadSetFromString(back, staged), 3);
    EXPECT_EQ(back.m_Stages.nFirst, 2);
    EXPECT_EQ(back.m_Stages.dLevel, 0.625);
    EXPECT_EQ(SaveSetToString(back), staged);
    // A file without the record has no stages, and removing them gives the plain bytes.
    CMCS plainBack;
    ASSERT_EQ(LoadSetFromString(plainBack, plain), 3);
    EXPECT_EQ(plainBack.m_Stages.nFirst, 0);
    back.SetStages(0, 0.0);
    EXPECT_EQ(SaveSetToString(back), plain);
}

// The shipped sets have no stages and are written back as they are, and with stages they
// are the same bytes and the record.
TEST(StageRecord, ShippedSetsWithoutStagesRoundTripAsTheyAre) {
    for (const char* name : {"DigitsFa.MCS", "CharsFa.MCS", "mlp/DigitsFa.MCS"}) {
        const std::string path = std::string(TAVRIX_MODELS_DIR) + "/" + name;
        const std::string file = Slurp(path);
        CMCS set;
        ASSERT_GE(LoadSetFromString(set, file), 5) << name;
        EXPECT_EQ(set.m_Stages.nFirst, 0) << name;
        EXPECT_EQ(SaveSetToString(set), file) << name;
        set.SetStages(4, 0.75);
        EXPECT_EQ(SaveSetToString(set), file + StageRecord(4, 0.75)) << name;
    }
}

TEST(StageRecord, DamagedRecordsAreRefusedNamingTheField) {
    CMCS set;
    FillQuantisedSet(set);
    const std::string plain = SaveSetToString(set);
    const std::string good = StageRecord(2, 0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::string tail;
        const char* says;
    } cases[] = {
        {"STG 2.0" + good.substr(7), "the bytes after the title are not a stage record"},
        {"X", "stage record: magic: 7 entries of 1 bytes pass the end of the file"},
        {good.substr(0, 8), "stage record: first-stage member count"},
        {good.substr(0, 12), "stage record: level"},
        {StageRecord(0, 0.5), "stage record: first-stage member count 0 is outside 1 to 2"},
        {StageRecord(3, 0.5), "stage record: first-stage member count 3 is outside 1 to 2"},
        {StageRecord(2, -0.25), "stage record: level -0.25 is outside 0 to 1"},
        {StageRecord(2, 1.5), "stage record: level 1.5 is outside 0 to 1"},
        {StageRecord(2, nan), "stage record: level nan is outside 0 to 1"},
        {good + "x", "stage record: bytes follow it"},
    };
    for (const auto& c : cases) {
        CMCS loaded;
        const std::string why = LoadFailure(loaded, plain + c.tail, "Staged.MCS");
        EXPECT_NE(why.find("\"Staged.MCS\""), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.says << "\n" << why;
        EXPECT_EQ(loaded.m_nMembers, 0) << c.says;
    }

    // A first stage whose weights sum to 0 (error rate 1) would answer nothing.
    CMCS weightless;
    AddConstantMembers(weightless, 3, {{{0.2, 0.7}, 1.0}, {{0.6, 0.3}, 0.1}});
    const std::string bytes = SaveSetToString(weightless);
    CMCS loaded;
    EXPECT_NE(LoadFailure(loaded, bytes + StageRecord(1, 0.5))
                  .find("stage record: the first stage's member weights sum to 0"),
              std::string::npos);
    EXPECT_THROW(weightless.SetStages(1, 0.5), CUsageError);
    EXPECT_THROW(weightless.SetStages(2, 0.5), CUsageError);  // no second stage
}

// A perceptron of 2 inputs and 2 classes that gives (0.9, 0.1) where x0 = 0 and (0.6, 0.4)
// where x0 = 1, whatever x1 is.
std::unique_ptr<CMLP> UnsureWhereX0IsOne() {
    auto mlp = MakeConstantMLP(2, {0.9, 0.1}, 0.25);
    const auto logit = [](double p) { return std::log(p / (1 - p)); };
    mlp->m_W[0](0, 0) = logit(0.6) - logit(0.9);
    mlp->m_W[0](1, 0) = logit(0.4) - logit(0.1);
    return mlp;
}

// A constant member that counts the rows it is given.
class CCountingMLP : public CMLP {
  public:
    mutable std::atomic<int> m_nRows{0};
    void ForwardBatch(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                      std::ptrdiff_t yStride, double* scratch) const override {
        m_nRows += n;
        CMLP::ForwardBatch(X, n, xStride, Y, yStride, scratch);
    }
    void ForwardPanels(const double* X, int n, std::ptrdiff_t xStride,
                       const kernels::SPanelInput& in, double* Y, std::ptrdiff_t yStride,
                       double* scratch) const override {
        m_nRows += n;
        CMLP::ForwardPanels(X, n, xStride, in, Y, yStride, scratch);
    }
};

// Outputs (0.2, 0.8) for every row, error rate 0.1, as MakeConstantMLP makes them.
std::unique_ptr<CCountingMLP> CountingConstant() {
    auto c = std::make_unique<CCountingMLP>();
    c->m_Params.nHidden1 = 0;
    EXPECT_TRUE(c->Create(2, 0, 0, 0, 2));
    std::fill(c->m_W[0].m_pData, c->m_W[0].m_pData + c->m_W[0].elementCount(), 0.0);
    c->m_B[0][0] = std::log(0.2 / 0.8);
    c->m_B[0][1] = std::log(0.8 / 0.2);
    c->SetError(0.1);
    c->SetWeight(VoteWeight(0.1));
    return c;
}

TEST(StagedRule, AboveTheLevelTheFirstStageAnswersBelowItTheWholeSetOnTheseRowsAlone) {
    // Confidences of the first stage: 0.9 x 0.8 = 0.72 where x0 = 0, 0.6 x 0.2 = 0.12 where
    // x0 = 1. The whole set (weights ln 4 and ln 10) reads class 1 on both kinds of row:
    // x0 = 0 gives (0.9 ln 4 + 0.2 ln 10) / ln 40 = 0.463 for class 0; the first stage alone
    // reads class 0 there.
    CMCS staged, whole, firstOnly;
    auto counting = CountingConstant();
    CCountingMLP* second = counting.get();
    ASSERT_TRUE(staged.AddMember(UnsureWhereX0IsOne()));
    ASSERT_TRUE(staged.AddMember(std::move(counting)));
    ASSERT_TRUE(whole.AddMember(UnsureWhereX0IsOne()));
    ASSERT_TRUE(whole.AddMember(CountingConstant()));
    ASSERT_TRUE(firstOnly.AddMember(UnsureWhereX0IsOne()));
    staged.SetStages(1, 0.5);

    constexpr int n = 150;  // more than one block of CMCS::kBatchRows
    std::vector<double> X(2 * n);
    int unsure = 0;
    for (int r = 0; r < n; ++r) {
        X[2 * r] = (r * 7) % 3 == 1 ? 1.0 : 0.0;
        X[2 * r + 1] = r * 0.01;
        unsure += X[2 * r] == 1.0;
    }
    std::vector<SClassifierResult> got(n), full(n), first(n);
    std::vector<double> gotOut(2 * n), fullOut(2 * n), firstOut(2 * n);
    int onward = -1;
    staged.ClassifyBatch(ECombinationRule::Weighted, X.data(), n, 2, got.data(), gotOut.data(), nullptr, &onward);
    whole.ClassifyBatch(ECombinationRule::Weighted, X.data(), n, 2, full.data(), fullOut.data());
    firstOnly.ClassifyBatch(ECombinationRule::Weighted, X.data(), n, 2, first.data(), firstOut.data());
    EXPECT_EQ(onward, unsure);
    EXPECT_EQ(second->m_nRows, unsure);
    for (int r = 0; r < n; ++r) {
        const bool below = X[2 * r] == 1.0;
        const SClassifierResult& want = below ? full[r] : first[r];
        const double* wantOut = (below ? fullOut.data() : firstOut.data()) + 2 * r;
        EXPECT_EQ(got[r].classIndex, below ? 1 : 0) << r;
        EXPECT_EQ(got[r].classIndex, want.classIndex) << r;
        EXPECT_EQ(got[r].output, want.output) << r;
        EXPECT_EQ(got[r].confidence, want.confidence) << r;
        EXPECT_EQ(got[r].outputs, gotOut.data() + 2 * r) << r;
        EXPECT_EQ(gotOut[2 * r], wantOut[0]) << r;
        EXPECT_EQ(gotOut[2 * r + 1], wantOut[1]) << r;
    }

    // The one-row form reads through the stages too; level 0 sends no row on, level 1 every
    // row.
    SClassifierResult one;
    CombineOne(staged, 1, X.data(), &one);
    EXPECT_EQ(one.classIndex, 0);
    second->m_nRows = 0;
    staged.SetStages(1, 0.0);
    staged.ClassifyBatch(ECombinationRule::Weighted, X.data(), n, 2, got.data(), nullptr, nullptr, &onward);
    EXPECT_EQ(onward, 0);
    EXPECT_EQ(second->m_nRows, 0);
    staged.SetStages(1, 1.0);
    staged.ClassifyBatch(ECombinationRule::Weighted, X.data(), n, 2, got.data(), nullptr, nullptr, &onward);
    EXPECT_EQ(onward, n);
    EXPECT_EQ(second->m_nRows, n);
    for (int r = 0; r < n; ++r) EXPECT_EQ(got[r].confidence, full[r].confidence) << r;
}

// Samples of confidence c whose first stage and whole set are right (1) or wrong (0).
std::vector<SStageSample> Samples(const std::vector<std::tuple<double, bool, bool>>& list) {
    std::vector<SStageSample> out;
    for (const auto& [c, first, full] : list) out.push_back({c, first, full});
    return out;
}

TEST(StageLevel, TheLowestLevelWithinTheToleranceOfTheWholeSet) {
    // The whole set is right on 4 of 5; the first stage alone on 3 (0.2, 0.5, 0.9).
    const auto five = Samples({{0.3, false, true},
                               {0.1, false, true},
                               {0.9, true, true},
                               {0.5, true, false},
                               {0.2, true, true}});
    const struct {
        double tolerance;
        double level;
        std::int64_t onward, right;
    } cases[] = {
        // Level 0 and 0.1 keep 3 right; 0.2 sends 0.1 on: 4 right, the whole set's 4.
        {0.0, 0.2, 1, 4},
        // One sample of five may be lost: level 0 (none on) keeps 3.
        {0.2, 0.0, 0, 3},
        {1.0, 0.0, 0, 3},
    };
    for (const auto& c : cases) {
        const SStageChoice got = ChooseStageLevel(five, c.tolerance);
        EXPECT_EQ(got.level, c.level) << c.tolerance;
        EXPECT_EQ(got.secondStage, c.onward) << c.tolerance;
        EXPECT_EQ(got.right, c.right) << c.tolerance;
        EXPECT_EQ(got.fullRight, 4);
        EXPECT_EQ(got.samples, 5);
    }
    // Measured at a given level: 0.5 sends 0.1, 0.2, 0.3 on (right 3 of them by the whole
    // set), keeps 0.5 and 0.9 (right by the first stage): 5 right.
    const SStageChoice at = MeasureStageLevel(five, 0.5);
    EXPECT_EQ(at.secondStage, 3);
    EXPECT_EQ(at.right, 5);

    // Only sending every sample on matches the whole set: level 1. A sample of confidence 1
    // never goes on, so at level 1 it is still read by the first stage.
    const auto late = Samples({{0.4, false, true}, {0.8, false, true}});
    EXPECT_EQ(ChooseStageLevel(late, 0.0).level, 1.0);
    EXPECT_EQ(ChooseStageLevel(late, 0.0).secondStage, 2);
    const auto certain = Samples({{1.0, false, true}, {0.5, true, true}});
    const SStageChoice never = ChooseStageLevel(certain, 0.0);
    EXPECT_EQ(never.level, 1.0);
    EXPECT_EQ(never.secondStage, 1);
    EXPECT_EQ(never.right, 1);
    // Equal confidences go on together: level 0.3 sends neither of the two, 0.6 both.
    const auto tied = Samples({{0.3, false, true}, {0.3, false, true}, {0.6, true, true}});
    EXPECT_EQ(ChooseStageLevel(tied, 0.0).level, 0.6);
    EXPECT_EQ(ChooseStageLevel(tied, 0.0).secondStage, 2);
}

}  // namespace
