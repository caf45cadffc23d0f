// The error-reject table on ten samples worked out by hand, and an evaluation's samples.
#include <gtest/gtest.h>

#include <cmath>

#include "classifiers/ModelSet.h"
#include "tests/support/TestSets.h"
#include "training/ErrorReject.h"
#include "training/Evaluation.h"

using namespace tavrix;

TEST(ErrorRejectTable, LevelsSharesAndErrorsWorkedByHand) {
    // Sorted: 0.1 wrong, 0.2 wrong, 0.3 right, 0.3 wrong, 0.5 .. 0.8 right, 0.9 wrong, 0.95.
    const std::vector<SScoredSample> samples = {
        {0.9, false}, {0.3, true}, {0.1, false}, {0.5, true}, {0.95, true},
        {0.3, false}, {0.6, true}, {0.2, false}, {0.7, true}, {0.8, true}};
    const auto rows = ErrorRejectTable(samples, {0.0, 0.1, 0.25, 1.0});
    ASSERT_EQ(rows.size(), 4u);
    struct {
        double level, rejected, error;
    } want[] = {{0.0, 0.0, 4.0 / 10},  // nothing rejected
                {0.2, 0.1, 3.0 / 9},   // the 0.1 goes
                {0.5, 0.4, 1.0 / 6},   // three must go; the second 0.3 goes with the first
                {std::nextafter(0.95, 1.0), 1.0, 0.0}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].level, want[i].level) << i;
        EXPECT_DOUBLE_EQ(rows[i].rejected, want[i].rejected) << i;
        EXPECT_DOUBLE_EQ(rows[i].error, want[i].error) << i;
    }
    // Rejecting below the level rejects exactly the share the row reports.
    for (const SRejectRow& r : rows) {
        int below = 0;
        for (const SScoredSample& s : samples) below += s.confidence < r.level;
        EXPECT_DOUBLE_EQ(below / 10.0, r.rejected);
    }
}

TEST(ErrorRejectTable, NoSamplesAndText) {
    const auto rows = ErrorRejectTable({});
    ASSERT_EQ(rows.size(), kRejectShares.size());
    for (const SRejectRow& r : rows) EXPECT_EQ(r.error, 0.0);
    const std::string text =
        FormatErrorRejectTable(ErrorRejectTable({{0.25, false}, {0.5, true}}, {0.5}));
    EXPECT_NE(text.find("reject 50.0 %: below 0.5000 (50.00 % rejected), error 0.00 %"),
              std::string::npos)
        << text;
}

// An evaluation keeps each sample's confidence and correctness for the table: a set whose
// one member always answers class 3 is right exactly on the samples of class 3.
TEST(ErrorRejectTable, EvaluationKeepsEverySample) {
    CMCS set;
    std::vector<double> outputs(10, 0.01);
    outputs[3] = 0.8;
    ASSERT_TRUE(set.AddMember(MakeConstantMLP(337, outputs, 0.1)));
    std::vector<SSample> samples(4);
    for (int k = 0; k < 4; ++k) {
        samples[std::size_t(k)].nLabel = k + 2;  // classes 2, 3, 4, 5
        samples[std::size_t(k)].image.init(5, 4, true, 1);
    }
    const SEvalReport report = EvaluateSet(set, samples, ESetKind::Digits, nullptr);
    ASSERT_EQ(report.scored.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(report.scored[std::size_t(k)].correct, k == 1) << k;
    // m1 (m1 - m2) (1 - m3) of the constant outputs.
    EXPECT_NEAR(report.scored[0].confidence, 0.8 * (0.8 - 0.01) * (1 - 0.01), 1e-12);
    EXPECT_DOUBLE_EQ(EvalReportJson(report)["error_reject"][0]["error"].get<double>(), 0.75);
    EXPECT_NE(FormatEvalReport(report).find("reject  0.0 %: below 0.0000 ( 0.00 % rejected), "
                                            "error 75.00 %"),
              std::string::npos);
}
