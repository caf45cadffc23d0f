// Per-thread scratch objects: one a thread and site, deleted when the thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/PerThread.h"

namespace {

std::atomic<int> g_made{0}, g_deleted{0};

struct SCounted {
    int uses = 0;
    SCounted() { ++g_made; }
    ~SCounted() { ++g_deleted; }
};
struct SOtherSite;

TEST(PerThread, OneObjectAThreadAndSiteDeletedWhenTheThreadEnds) {
    SCounted& mine = tavrix::PerThread<SCounted>();
    ++mine.uses;
    EXPECT_EQ(&tavrix::PerThread<SCounted>(), &mine);
    EXPECT_EQ(mine.uses, 1);
    SCounted& other = tavrix::PerThread<SCounted, SOtherSite>();
    EXPECT_NE(&other, &mine);

    const int made = g_made, deleted = g_deleted;
    const SCounted* theirs[2] = {};
    std::thread a([&] { theirs[0] = &tavrix::PerThread<SCounted>(); });
    a.join();
    std::thread b([&] {
        theirs[1] = &tavrix::PerThread<SCounted>();
        tavrix::PerThread<SCounted, SOtherSite>();
    });
    b.join();
    EXPECT_NE(theirs[0], &mine);
    EXPECT_NE(theirs[1], &mine);
    EXPECT_EQ(g_made - made, 3);
    EXPECT_EQ(g_deleted - deleted, 3);  // every object of the ended threads, and only those
    EXPECT_EQ(tavrix::PerThread<SCounted>().uses, 1);
}

}  // namespace
