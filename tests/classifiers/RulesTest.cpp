// The combination rules on sets of constant-output members: the worked values of the
// weighted and average rules (early stop above 0.9, ties), vote and best, the confidence
// against a sort-based reference, and sets that must report no class.
#include <algorithm>
#include <cmath>

#include "SetFixture.h"

using namespace tavrix;

namespace {

// Confidence the obvious way: the three largest positive values, sorted.
double ReferenceConfidence(std::vector<double> v) {
    std::vector<double> pos;
    for (const double d : v)
        if (d > 0) pos.push_back(d);
    std::sort(pos.rbegin(), pos.rend());
    // Padding with zeros lets short inputs use the same formula: {0.6} gives 0.6 * (0.6 - 0) * (1
    // - 0) = 0.36.
    pos.resize(std::max<std::size_t>(pos.size(), 3), 0.0);
    return pos[0] * (pos[0] - pos[1]) * (1 - pos[2]);
}

// The members give constant outputs, so these values do not influence any expected result; they
// only supply enough inputs.
const double kX[2] = {0.25, -0.5};

}  // namespace

using Rules = ErrorHookTest;

TEST(Confidence, WorkedValuesAndReference) {
    // The first case is 0.6 * (0.6 - 0.3) * (1 - 0.2) = 0.144. A tie for the largest value makes
    // the middle factor 0, and negative values count as absent.
    struct Case {
        std::vector<double> v;
        double expected;
    } cases[] = {
        {{0.3, 0.6, 0.2}, 0.144}, {{0.95, 0.97, 0.10}, 0.97 * 0.02 * 0.90},
        {{0.5, 0.8, 0.8}, 0.0},   {{0.6}, 0.36},
        {{0.0, -0.2, 0.4}, 0.16}, {{0.1, 0.2, 0.3, 0.4, 0.9, 0.05}, 0.9 * 0.5 * 0.7},
    };
    for (const Case& c : cases) {
        const double got = CMCS::ComputeConfidence(c.v.data(), int(c.v.size()));
        EXPECT_NEAR(got, c.expected, 1e-12) << ::testing::PrintToString(c.v);
        EXPECT_NEAR(got, ReferenceConfidence(c.v), 1e-15) << ::testing::PrintToString(c.v);
    }
    // Repeated values in every position against the reference.
    const double pool[] = {0.0, 0.2, 0.2, 0.5, 0.9, -0.1};
    std::vector<double> v(pool, pool + 6);
    // next_permutation walks upwards from the current order, so it reaches every arrangement only
    // when it starts from the sorted one. The repeated 0.2 leaves 6! / 2 = 360 of them.
    std::sort(v.begin(), v.end());
    do {
        EXPECT_NEAR(CMCS::ComputeConfidence(v.data(), 6), ReferenceConfidence(v), 1e-15)
            << ::testing::PrintToString(v);
    } while (std::next_permutation(v.begin(), v.end()));
}

TEST_F(Rules, WeightedWorkedCase) {
    // Equal error rates give equal weights, so the combined vector is the plain mean (0.3, 0.6,
    // 0.2).
    CMCS set;
    AddConstantMembers(set, 2, {{{0.2, 0.7, 0.1}, 0.5}, {{0.4, 0.5, 0.3}, 0.5}});
    set.SetLabels({"a", "b", "c"});
    for (const int slot : {1, 2}) {
        SClassifierResult r;
        set.Combine(slot, kX, &r);
        EXPECT_EQ(r.classIndex, 1);
        EXPECT_NEAR(r.output, 0.6, 1e-12);
        EXPECT_NEAR(r.confidence, 0.144, 1e-12);
        EXPECT_STREQ(r.label, "b");
        // The result points at the shared buffer instead of owning a copy, so it has to be read
        // before another combination overwrites it. The assertion also keeps the reads below from
        // following a wrong pointer.
        ASSERT_EQ(r.outputs, g_dCombined);
        EXPECT_NEAR(r.outputs[0], 0.3, 1e-12);
        EXPECT_NEAR(r.outputs[2], 0.2, 1e-12);
    }
    EXPECT_EQ(set.m_Rules[1], set.m_Rules[2]);
}

TEST_F(Rules, AveragingRulesStopAboveNinety) {
    struct Case {
        // In the first case the scan stops at class 0, because 0.95 is already above 0.9, although
        // class 1 has 0.97. The confidence still uses the whole vector, hence 0.97 * 0.02 * 0.90.
        // In the last case 0.85 does not stop the scan but 0.92 does, ahead of the larger 0.99.
        std::vector<double> averages;
        int classIndex;
        double confidence;
    } cases[] = {
        {{0.95, 0.97, 0.10}, 0, 0.97 * 0.02 * 0.90},
        {{0.5, 0.8, 0.8}, 1, 0.0},
        {{0.6}, 0, 0.36},
        {{0.1, 0.85, 0.92, 0.99}, 2, 0.99 * 0.07 * (1 - 0.85)},
    };
    for (const Case& c : cases) {
        // Two members whose average is c.averages, so both rules see the same vector.
        std::vector<double> lo(c.averages), hi(c.averages);
        for (std::size_t i = 0; i < lo.size(); ++i) {
            // The spread is limited so that both outputs stay within 0 .. 1: an average of 0.97
            // gets d = 0.03 and the pair 0.94 and 1.0.
            const double d = std::min(0.04, std::min(lo[i], 1 - lo[i]));
            lo[i] -= d;
            hi[i] += d;
        }
        CMCS set;
        AddConstantMembers(set, 2, {{lo, 0.3}, {hi, 0.3}});
        // Slot 1 is left out because it holds the same rule as slot 2.
        for (const int slot : {0, 2}) {
            SClassifierResult r;
            set.Combine(slot, kX, &r);
            const std::string what =
                ::testing::PrintToString(c.averages) + " slot " + std::to_string(slot);
            EXPECT_EQ(r.classIndex, c.classIndex) << what;
            // The output belongs to the chosen class and need not be the largest average: the
            // first case expects 0.95, not 0.97.
            EXPECT_NEAR(r.output, c.averages[c.classIndex], 1e-9) << what;
            EXPECT_NEAR(r.confidence, c.confidence, 1e-9) << what;
            for (std::size_t i = 0; i < c.averages.size(); ++i)
                EXPECT_NEAR(r.outputs[i], c.averages[i], 1e-9) << what << " class " << i;
        }
    }
}

TEST_F(Rules, MemberWithErrorOneDoesNotMoveWeightedAverage) {
    CMCS set;
    AddConstantMembers(set, 2, {{{0.2, 0.6, 0.3}, 0.25}, {{0.9, 0.1, 0.0}, 1.0}});
    // The weight is ln(1/e), which is 0 for e = 1, so the combined vector must equal the first
    // member's outputs.
    EXPECT_EQ(set.m_pMembers[1]->m_dWeight, 0.0);
    SClassifierResult r;
    set.CombineWeighted(kX, &r);
    EXPECT_EQ(r.classIndex, 1);
    EXPECT_NEAR(r.outputs[0], 0.2, 1e-12);
    EXPECT_NEAR(r.outputs[1], 0.6, 1e-12);
    EXPECT_NEAR(r.outputs[2], 0.3, 1e-12);
    // Unequal weights: ln 4 and ln 2.
    CMCS two;
    AddConstantMembers(two, 2, {{{0.2, 0.6}, 0.25}, {{0.8, 0.1}, 0.5}});
    two.CombineWeighted(kX, &r);
    // ln 4 is twice ln 2, so the first member counts double: class 0 gets (2 * 0.2 + 0.8) / 3 =
    // 0.4.
    const double w1 = std::log(4.0), w2 = std::log(2.0);
    EXPECT_NEAR(r.outputs[0], (0.2 * w1 + 0.8 * w2) / (w1 + w2), 1e-12);
    EXPECT_NEAR(r.outputs[1], (0.6 * w1 + 0.1 * w2) / (w1 + w2), 1e-12);
}

TEST_F(Rules, VotePicksLowestAmongEqualVotes) {
    // Votes (2, 2, 1).
    const std::vector<SConstantMember> members = {
        {{0.9, 0.1, 0.2}, 0.5}, {{0.6, 0.3, 0.1}, 0.5},  {{0.1, 0.8, 0.3}, 0.5},
        {{0.2, 0.7, 0.1}, 0.5}, {{0.3, 0.2, 0.95}, 0.5},
    };
    CMCS set;
    AddConstantMembers(set, 2, members);
    set.SetLabels({"zero", "one", "two"});
    SClassifierResult r;
    set.CombineVote(kX, &r);
    // Classes 0 and 1 have two votes each, and the lower index wins.
    EXPECT_EQ(r.classIndex, 0);
    EXPECT_STREQ(r.label, "zero");
    EXPECT_EQ(r.outputs, nullptr);
    // The output is the mean of the winning class over all five members, including the three that
    // voted otherwise: 2.1 / 5 = 0.42.
    EXPECT_NEAR(r.output, (0.9 + 0.6 + 0.1 + 0.2 + 0.3) / 5, 1e-12);
    EXPECT_EQ(r.confidence, r.output);
}

TEST_F(Rules, BestFollowsFirstOfEqualMaxima) {
    // Both members peak at 0.8 but in different classes, so the answer shows which member the rule
    // follows.
    std::vector<double> a(6, 0.1), b(6, 0.1);
    a[2] = 0.8;
    b[5] = 0.8;
    CMCS set;
    AddConstantMembers(set, 2, {{a, 0.5}, {b, 0.5}});
    SClassifierResult r;
    set.CombineBest(kX, &r);
    EXPECT_EQ(r.classIndex, 2);
    EXPECT_NEAR(r.output, 0.8, 1e-12);
    EXPECT_EQ(r.confidence, r.output);
    EXPECT_EQ(r.outputs, nullptr);
    EXPECT_STREQ(r.label, "");  // no labels
    // With a larger maximum the second member must win, which rules out a rule that simply keeps
    // the first one.
    b[5] = 0.85;
    CMCS other;
    AddConstantMembers(other, 2, {{a, 0.5}, {b, 0.5}});
    other.CombineBest(kX, &r);
    EXPECT_EQ(r.classIndex, 5);
}

TEST_F(Rules, SetsWithoutAnswerReportNoClass) {
    CMCS empty;
    CMCS unweighted;  // every member has e = 1: the weights sum to 0
    AddConstantMembers(unweighted, 2, {{{0.3, 0.7}, 1.0}, {{0.5, 0.3}, 1.0}});
    EXPECT_EQ(unweighted.m_dWeightSum, 0.0);
    for (int slot = 0; slot < 5; ++slot) {
        // The fields start with values that differ from the expected ones, so a field the rule
        // leaves untouched fails the checks below.
        SClassifierResult r{5, 2.0, nullptr, 3.0, kX};
        empty.Combine(slot, kX, &r);
        EXPECT_EQ(r.classIndex, -1) << slot;
        EXPECT_EQ(r.output, -1.0) << slot;
        EXPECT_STREQ(r.label, "") << slot;
        EXPECT_EQ(r.outputs, nullptr) << slot;
        EXPECT_EQ(r.confidence, 0.0) << slot;
    }
    SClassifierResult r;
    unweighted.CombineWeighted(kX, &r);
    EXPECT_EQ(r.classIndex, -1);
    EXPECT_STREQ(r.label, "");
    EXPECT_EQ(r.outputs, nullptr);
    // Dividing by a weight sum of 0 would give NaN here.
    EXPECT_TRUE(std::isfinite(r.confidence));
    unweighted.CombineAverage(kX, &r);  // the plain average still answers
    // The averages are (0.4, 0.5), because this rule does not use the error rates.
    EXPECT_EQ(r.classIndex, 1);
}

TEST_F(Rules, LargeClassCountsStayInsideTheBuffer) {
    // Members with as many outputs as a set may hold; the combined vector spans them all.
    std::vector<double> outputs(kMaxSetClasses, 0.25);
    // The peak sits in the last class, so the scan has to reach the end of the vector, and 0.75 is
    // too small to trigger the early stop.
    outputs[kMaxSetClasses - 1] = 0.75;
    CMCS set;
    // Both members have identical outputs, so their different weights cannot move the expected
    // 0.75.
    AddConstantMembers(set, 1, {{outputs, 0.5}, {outputs, 0.4}});
    EXPECT_EQ(set.m_nClasses, kMaxSetClasses);
    SClassifierResult r;
    set.CombineWeighted(kX, &r);
    EXPECT_EQ(r.classIndex, kMaxSetClasses - 1);
    EXPECT_NEAR(r.outputs[kMaxSetClasses - 1], 0.75, 1e-12);
    set.CombineAverage(kX, &r);
    EXPECT_EQ(r.classIndex, kMaxSetClasses - 1);
}
