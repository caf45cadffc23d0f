// Extractors of their own on several threads at once, each with a different type list that
// together cover every feature family, give the vectors a single thread gives. The threads
// run first, so the tables some families build on first use are built under contention.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "FeatureTestImages.h"
#include "features/FeatureExtractor.h"

using namespace tavrix;

namespace {

using tavrix::test::FilledImage;
using tavrix::test::RandomGlyph;

using Vector = std::vector<double>;

Vector Extracted(CFeatureExtractor& fx, ByteImage& region) {
    fx.Extract(&region);
    return {fx.m_vBuffer.begin(), fx.m_vBuffer.begin() + fx.m_nCount};
}

TEST(ThreadsTest, ExtractorsOnManyThreadsMatchOneThread) {
    const std::vector<std::vector<unsigned char>> lists = {{1, 12},
                                                           {1, 12},
                                                           {2, 13, 19},
                                                           {3, 14, 4, 5},
                                                           {15, 16, 17, 6},
                                                           {18, 11, 7},
                                                           {20, 21, 8, 9, 10, 12},
                                                           {12, 1, 19, 21}};
    const float scales[] = {2.0f, 2.0f, 1.0f, 0.5f, 3.0f, 1.0f, 2.0f, 1.5f};
    std::mt19937 rng(29);
    std::vector<ByteImage> regions;
    regions.push_back(FilledImage(0, 0, 0));
    regions.push_back(FilledImage(1, 1, 1));
    regions.push_back(FilledImage(1, 17, 1));
    regions.push_back(FilledImage(23, 1, 1));
    for (auto [rows, cols] : {std::pair{40, 30}, {64, 64}, {12, 90}, {150, 70}, {33, 33}})
        regions.push_back(RandomGlyph(rng, rows, cols));

    constexpr int kRounds = 3;
    const int threads = static_cast<int>(lists.size());
    // got[t][round * regions + k]: thread t's vector of region k in that round.
    std::vector<std::vector<Vector>> got(threads);
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                CFeatureExtractor fx(lists[t], scales[t]);
                std::vector<ByteImage> own = regions;  // the methods take non-const regions
                for (int round = 0; round < kRounds; ++round)
                    for (ByteImage& region : own) got[t].push_back(Extracted(fx, region));
            });
        for (std::thread& th : pool) th.join();
    }
    for (int t = 0; t < threads; ++t) {
        CFeatureExtractor fx(lists[t], scales[t]);
        ASSERT_EQ(got[t].size(), kRounds * regions.size());
        for (std::size_t k = 0; k < regions.size(); ++k) {
            const Vector serial = Extracted(fx, regions[k]);
            for (int round = 0; round < kRounds; ++round)
                EXPECT_EQ(got[t][round * regions.size() + k], serial)
                    << "thread " << t << ", region " << k << ", round " << round;
        }
    }
}

}  // namespace
