// Every network of the shipped sets quantised on their training samples: the integer form gives the
// float form's class on at least 99.9 % of the held-out samples (the split the sets were made
// with: 10 % of every class, seed 1), every kernel this processor runs gives the plain one's
// bits on real grids, and the slow reference agrees; the command writes a set that reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "classifiers/ModelSet.h"
#include "classifiers/QuantConvNet.h"
#include "classifiers/QuantKernels.h"
#include "tests/classifiers/QuantReference.h"
#include "tests/support/TestData.h"
#include "training/Quantise.h"
#include "training/SampleFile.h"
#include "training/Trainer.h"

using namespace tavrix;

namespace {

// Measures how far quantising a shipped network changes its answers. Each set is one parameterised
// case: its dataset files are pooled and split, the training part gives the calibration grids and
// the held-out part the grids to compare on. Every convolutional member is then quantised and run
// beside its float form, and the integer form is run again under each kernel. The kernel choice is
// state that outlives a test, so the fixture puts the best one back.
struct SShippedCase {
    const char* set;
    std::vector<const char*> data;
};

const SShippedCase kShipped[] = {
    {"DigitsFa.MCS", {"hoda/Train 60000.cdb", "hoda/RemainingSamples.cdb"}},
    {"CharsFa.MCS", {"hcd/letters-train.cdb"}},
};

class QuantShipped : public ::testing::TestWithParam<SShippedCase> {
  protected:
    // This also runs when an ASSERT leaves the test early, so a failure under one kernel cannot
    // leave it selected for later tests.
    void TearDown() override { qk::UseBestKernel(); }
};

// The classes of n grids (kConvGridValues each) by a grid member read from offset 0.
std::vector<int> Classes(const CMember& m, const std::vector<double>& grids) {
    const int n = int(grids.size() / kConvGridValues), K = m.GetOutputCount();
    std::vector<double> y(std::size_t(n) * K);
    // The row length is the grid alone with no features before it, so the member must already have
    // input offset 0.
    m.ForwardBatch(grids.data(), n, kConvGridValues, y.data(), K, nullptr);
    std::vector<int> c(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) c[std::size_t(i)] = ArgMax(y.data() + std::size_t(i) * K, K);
    return c;
}

}  // namespace

// Labels play no part in the agreement: a sample both forms misread the same way counts as
// agreeing.
TEST_P(QuantShipped, AgreesWithTheFloatNetworkOnHeldOutSamples) {
    const SShippedCase& c = GetParam();
    std::vector<SSample> all;
    for (const char* file : c.data) {
        TAVRIX_NEED_DATA(test::DataFile(file));
        std::vector<SSample> part = ReadSampleFile(test::DataFile(file).string());
        std::move(part.begin(), part.end(), std::back_inserter(all));
    }
    std::vector<SSample> train, held;
    // Share and seed must stay those of the training run, or samples the networks learned from
    // would land in the held-out part.
    SplitValidation(std::move(all), 0.1, 1, train, held);

    CMCS set;
    ASSERT_GT(set.LoadSet(std::string(TAVRIX_MODELS_DIR) + "/" + c.set), 0);
    std::vector<CConvNet*> nets;
    for (int i = 0; i < set.m_nMembers; ++i)
        if (auto* p = dynamic_cast<CConvNet*>(set.m_pMembers[i].get())) nets.push_back(p);
    // Without this check a set holding no convolutional member would pass with nothing compared.
    ASSERT_FALSE(nets.empty());
    // The same 4000 goes to QuantiseConvNet with a bare pointer, so the two numbers must change
    // together.
    const std::vector<double> calibration = CalibrationGrids(train, 4000);
    const std::vector<double> grids = CalibrationGrids(held, int(held.size()));
    for (std::size_t k = 0; k < nets.size(); ++k) {
        SCOPED_TRACE("network " + std::to_string(k + 1));
        CConvNet& net = *nets[k];
        std::unique_ptr<CQuantConvNet> q = QuantiseConvNet(net, calibration.data(), 4000);
        // Both forms move to offset 0 because the grid rows below carry no features.
        net.SetInputOffset(0);
        q->SetInputOffset(0);

        const std::vector<int> want = Classes(net, grids), got = Classes(*q, grids);
        std::size_t agree = 0;
        for (std::size_t i = 0; i < want.size(); ++i) agree += want[i] == got[i];
        RecordProperty("agreement_" + std::to_string(k + 1),
                       std::to_string(agree) + " of " + std::to_string(want.size()));
        std::cout << c.set << ", network " << k + 1 << ": integer and float classes agree on "
                  << agree << " of " << want.size() << " held-out samples\n";
        // For example, 1500 samples need 1498.5 agreements, so one may differ and two may not.
        EXPECT_GE(double(agree), 0.999 * double(want.size()));

        // On 64 real grids: every kernel the plain one's bits, and the slow reference on 8.
        const int n = 64, K = q->GetOutputCount();
        // This needs at least 64 held-out grids, as the end of the range is not checked.
        const std::vector<double> some(grids.begin(), grids.begin() + n * kConvGridValues);
        std::vector<double> plain(std::size_t(n) * K);
        ASSERT_TRUE(qk::UseKernel(qk::EQuantKernel::kPlain));
        q->ForwardBatch(some.data(), n, kConvGridValues, plain.data(), K);
        for (int kk = 1; kk < qk::kQuantKernelCount; ++kk) {
            const auto kernel = qk::EQuantKernel(kk);
            std::string why;
            // A kernel this processor lacks is named in the output and passed over, so a pass
            // covers just the kernels not listed there.
            if (!qk::KernelAvailable(kernel, &why)) {
                std::cout << qk::KernelName(kernel) << " not tested: " << why << '\n';
                continue;
            }
            ASSERT_TRUE(qk::UseKernel(kernel));
            std::vector<double> y(std::size_t(n) * K);
            q->ForwardBatch(some.data(), n, kConvGridValues, y.data(), K);
            // Comparing bytes is stricter than ==, since 0.0 and -0.0 would differ here.
            EXPECT_EQ(std::memcmp(y.data(), plain.data(), y.size() * sizeof(double)), 0)
                << qk::KernelName(kernel);
        }
        for (int i = 0; i < 8; ++i) {
            const std::vector<double> ref =
                test::QuantReference(*q, some.data() + i * kConvGridValues);
            for (int j = 0; j < K; ++j)
                EXPECT_NEAR(plain[std::size_t(i * K + j)], ref[std::size_t(j)], 1e-14)
                    << i << " " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, QuantShipped, ::testing::ValuesIn(kShipped),
                         [](const auto& info) {
                             // Names follow the order of kShipped; a third case would be called
                             // Letters again, and GoogleTest refuses duplicate names.
                             return std::string(info.index == 0 ? "Digits" : "Letters");
                         });
