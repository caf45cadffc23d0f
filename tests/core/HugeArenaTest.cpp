// The huge-page arena under the containers: which blocks it takes, that they keep their
// values, and that its mapping goes when its scope has ended and its last block is given
// back, whichever thread gives it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>

#include "core/HugeArena.h"
#include "core/Matrix.h"
#include "core/Vector.h"

using namespace tavrix;
using tavrix::detail::InArena;

namespace {

constexpr std::int64_t kFourMB = std::int64_t(4) << 20;

int LiveArenas() {
    return tavrix::detail::g_nLiveArenas.load();
}

}  // namespace

TEST(HugeArena, TakesLargePlainBlocksOnItsThreadOnly) {
    const int before = LiveArenas();
    CMatrix<double> big;      // 1000 x 100 doubles: 800,000 bytes
    CVector<float> bigVec;    // 100,000 floats
    CVector<double> small;    // 100 doubles, under the block threshold
    CMatrix<double> other;    // made on another thread while the scope is open
    {
        const CHugeArenaScope arena(kFourMB);
        ASSERT_TRUE(arena.Mapped());
        EXPECT_EQ(LiveArenas(), before + 1);
        ASSERT_TRUE(big.init(1000, 100, false));
        ASSERT_TRUE(bigVec.init(100000));
        ASSERT_TRUE(small.init(100));
        std::thread([&] { ASSERT_TRUE(other.init(1000, 100, true)); }).join();
        EXPECT_TRUE(InArena(big.m_pData));
        EXPECT_TRUE(InArena(bigVec.m_pData));
        EXPECT_FALSE(InArena(small.m_pData));
        EXPECT_FALSE(InArena(other.m_pData));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.m_pData) % 64, 0u);
    }
    // The scope has ended; its blocks keep it alive and keep their values.
    EXPECT_EQ(LiveArenas(), before + 1);
    for (int i = 0; i < 1000; ++i)
        for (int j = 0; j < 100; ++j) big[i][j] = i * 100.0 + j;
    std::iota(bigVec.begin(), bigVec.end(), 0.0f);
    EXPECT_EQ(big[999][99], 99999.0);
    EXPECT_EQ(big.m_pRows[7].pRow, big[7]);
    EXPECT_EQ(bigVec[99999], 99999.0f);
    for (int i = 0; i < bigVec.size(); i += 997) EXPECT_EQ(bigVec[i], float(i));
    // A deep copy made outside the scope comes from the heap and holds the same values.
    const CMatrix<double> copy(big);
    EXPECT_FALSE(InArena(copy.m_pData));
    EXPECT_EQ(copy[512][3], big[512][3]);
    big.release();
    EXPECT_EQ(LiveArenas(), before + 1);
    // The last block, given back on another thread, takes the mapping with it.
    std::thread([&] { bigVec.release(); }).join();
    EXPECT_EQ(LiveArenas(), before);
}

TEST(HugeArena, AnEmptyScopeUnmapsAtItsEnd) {
    const int before = LiveArenas();
    {
        const CHugeArenaScope arena(kFourMB);
        CMatrix<double> m;
        ASSERT_TRUE(m.init(300, 300, true));
        EXPECT_TRUE(InArena(m.m_pData));
    }  // m is released before the scope ends
    EXPECT_EQ(LiveArenas(), before);
}

TEST(HugeArena, SmallOrFullArenasLeaveBlocksOnTheHeap) {
    const int before = LiveArenas();
    {
        // Below the smallest capacity nothing is mapped.
        const CHugeArenaScope tiny(tavrix::detail::kArenaMinCapacity - 1);
        EXPECT_FALSE(tiny.Mapped());
        CMatrix<double> m;
        ASSERT_TRUE(m.init(200, 200, true));
        EXPECT_FALSE(InArena(m.m_pData));
        EXPECT_EQ(LiveArenas(), before);
    }
    {
        // 1 MB asked for is half a huge page, so the arena is a whole one (2 MB). Blocks
        // that no longer fit go to the heap; those that do still come from the arena.
        const CHugeArenaScope arena(std::int64_t(1) << 20);
        ASSERT_TRUE(arena.Mapped());
        CVector<double> a, b, c;
        ASSERT_TRUE(a.init(200000));  // 1.6 MB
        ASSERT_TRUE(b.init(100000));  // 0.8 MB: past the 2 MB
        ASSERT_TRUE(c.init(40000));   // 0.32 MB: fits
        EXPECT_TRUE(InArena(a.m_pData));
        EXPECT_FALSE(InArena(b.m_pData));
        EXPECT_TRUE(InArena(c.m_pData));
        b[99999] = 1.5;
        c[39999] = 2.5;
        EXPECT_EQ(b[99999] + c[39999], 4.0);
    }
    EXPECT_EQ(LiveArenas(), before);
}

TEST(HugeArena, ScopesNestAndRestoreTheOuterOne) {
    const int before = LiveArenas();
    {
        const CHugeArenaScope outer(kFourMB);
        CMatrix<float> inOuter, inInner, afterInner;
        {
            const CHugeArenaScope inner(kFourMB);
            ASSERT_TRUE(inInner.init(500, 500));
            EXPECT_EQ(LiveArenas(), before + 2);
        }
        ASSERT_TRUE(afterInner.init(500, 500));
        ASSERT_TRUE(inOuter.init(500, 500));
        EXPECT_TRUE(InArena(inInner.m_pData));
        EXPECT_TRUE(InArena(afterInner.m_pData));
        inInner.release();
        EXPECT_EQ(LiveArenas(), before + 1);
    }
    EXPECT_EQ(LiveArenas(), before);
}

TEST(HugeArena, StandardAllocatorSharesTheArena) {
    const int before = LiveArenas();
    std::vector<float, CArenaAllocator<float>> v;
    {
        const CHugeArenaScope arena(kFourMB);
        v.assign(200000, 0.25f);
        EXPECT_TRUE(InArena(v.data()));
        std::vector<float, CArenaAllocator<float>> few(10, 1.0f);
        EXPECT_FALSE(InArena(few.data()));
    }
    EXPECT_EQ(v[199999], 0.25f);
    EXPECT_EQ(LiveArenas(), before + 1);
    decltype(v)().swap(v);
    EXPECT_EQ(LiveArenas(), before);
}
