// One loaded reader shared by many threads: every thread reads the shipped pages over and
// over, with both commands, and each result must equal the one-thread read bit for bit.
// Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/PageReader.h"
#include "tests/support/PageLoad.h"

using namespace tavrix;

using tavrix::CPageReader;
using tavrix::SPageResult;

namespace {

// Reads each page with both commands once on the test's own thread to fix the expected results,
// then has eight threads repeat those reads through the same const reader and counts the results
// that differ. The reader is loaded, and the jobs and expected results filled, before the first
// thread starts; after that the threads only read them and write nothing shared but the two atomic
// counters. Each read builds its own image and result.
struct SJob {
    std::string path;
    EReadCommand command;
};

bool SameRead(const SPageResult& a, const SPageResult& b) {
    if (a.command != b.command || a.width != b.width || a.height != b.height ||
        a.regions.size() != b.regions.size())
        return false;
    for (std::size_t k = 0; k < a.regions.size(); ++k) {
        const tavrix::SRegionResult &x = a.regions[k], &y = b.regions[k];
        // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while a NaN matches the same
        // NaN. The sizes are compared before the data, so the length fits both vectors.
        if (std::memcmp(&x.region, &y.region, sizeof x.region) != 0 || x.noise != y.noise ||
            x.classIndex != y.classIndex || x.label != y.label ||
            std::memcmp(&x.output, &y.output, sizeof x.output) != 0 ||
            std::memcmp(&x.confidence, &y.confidence, sizeof x.confidence) != 0 ||
            x.outputs.size() != y.outputs.size() ||
            (!x.outputs.empty() && std::memcmp(x.outputs.data(), y.outputs.data(),
                                               x.outputs.size() * sizeof(double)) != 0))
            return false;
    }
    return true;
}

SPageResult ReadOnce(const CPageReader& reader, const SJob& job) {
    CPageImage image;
    SPageResult page;
    // A page that fails to load yields a result without regions, which the count check on the
    // expected results catches.
    if (tavrix::test::LoadError(image, job.path).empty()) reader.Read(job.command, image, page);
    return page;
}

}  // namespace

TEST(PageReaderThreads, ManyThreadsOnOneReaderReadAsOneThreadDoes) {
    CPageReader reader;
    ASSERT_NO_THROW(reader.Load({TAVRIX_MODELS_DIR}));
    std::vector<SJob> jobs;
    for (const char* file : {"digits-page-1.png", "digits-page-2.png", "letters-page-1.png"})
        for (EReadCommand command : {EReadCommand::Digits, EReadCommand::Characters})
            jobs.push_back({std::string(TAVRIX_SAMPLES_DIR) + "/" + file, command});
    std::vector<SPageResult> expected;
    for (const SJob& job : jobs) {
        expected.push_back(ReadOnce(reader, job));
        // Without this floor, reads that all came back empty would match each other and pass.
        ASSERT_GT(expected.back().regions.size(), 90u) << job.path;
    }

    constexpr int kThreads = 8, kRounds = 2;
    std::atomic<int> mismatches{0}, reads{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    // Each thread starts at a different job so that different pages and
                    // commands overlap.
                    const std::size_t j = (i + std::size_t(t)) % jobs.size();
                    // With six jobs, thread 7 starts at (0 + 7) % 6 = 1, alongside thread 1.
                    if (!SameRead(ReadOnce(reader, jobs[j]), expected[j])) ++mismatches;
                    ++reads;
                }
        });
    for (std::thread& th : threads) th.join();
    // 8 threads x 2 rounds x 6 jobs = 96 reads.
    EXPECT_EQ(reads.load(), kThreads * kRounds * int(jobs.size()));
    EXPECT_EQ(mismatches.load(), 0);
}
