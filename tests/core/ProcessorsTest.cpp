// The processors a process may use: cgroup quotas read from hand-made cgroup trees (v2 and
// v1, limits on an ancestor, no limit, damaged files), and the affinity mask narrowed the
// way taskset does it.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Processors.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace tavrix;

namespace {

// Checks the processor count from two sides: quotas read from cgroup files, and the affinity mask
// of the calling thread. The cgroup cases write a small tree under the test directory, pass that
// directory as the root and compare the limit, where 0 stands for no limit. The affinity test
// works on the real process, so it saves the mask first and puts it back after each narrowing.
class CgroupTree : public tavrix::test::CTestDirectory {
  protected:
    void Put(const std::string& relative, const std::string& text) const {
        // The relative path must not begin with a slash, since joining an absolute path would
        // discard m_dir.
        const fs::path p = m_dir / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
};

}  // namespace

TEST_F(CgroupTree, QuotasOfBothVersions) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        // The limit is quota divided by period, rounded up: 150000 / 100000 gives 2 and 5000 /
        // 100000 gives 1. With 800000 on the job and 300000 on its parent, the smaller result, 3,
        // holds.
        int want;
    } cases[] = {
        {"no cgroup file", {}, 0},
        {"v2 without a limit",
         {{"proc/self/cgroup", "0::/work.slice/job\n"},
          {"sys/fs/cgroup/work.slice/job/cpu.max", "max 100000\n"}},
         0},
        {"v2 one and a half processors",
         {{"proc/self/cgroup", "0::/work.slice/job\n"},
          {"sys/fs/cgroup/work.slice/job/cpu.max", "150000 100000\n"}},
         2},
        {"v2 the lower limit of a parent",
         {{"proc/self/cgroup", "0::/work.slice/job\n"},
          {"sys/fs/cgroup/work.slice/job/cpu.max", "800000 100000\n"},
          {"sys/fs/cgroup/work.slice/cpu.max", "300000 100000\n"}},
         3},
        {"v2 in a namespace: the root's own file",
         {{"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/cpu.max", "200000 100000\n"}},
         2},
        {"v2 less than one processor", {{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/cpu.max", "5000 100000\n"}}, 1},
        {"v2 damaged", {{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/cpu.max", "lots\n"}}, 0},
        {"v1 quota",
         {{"proc/self/cgroup", "12:memory:/x\n4:cpu,cpuacct:/docker/abc\n"},
          {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "400000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
         4},
        {"v1 no quota (-1)",
         {{"proc/self/cgroup", "4:cpu:/g\n"},
          {"sys/fs/cgroup/cpu/g/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu/g/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1 cpuacct alone is not the cpu controller",
         {{"proc/self/cgroup", "4:cpuacct:/g\n"},
          {"sys/fs/cgroup/cpuacct/g/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpuacct/g/cpu.cfs_period_us", "100000\n"}},
         0},
    };
    for (const auto& c : cases) {
        // A cpu.max left by an earlier case could supply a limit where a later one expects 0, so
        // each case starts from an empty tree.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const auto& [path, text] : c.files) Put(path, text);
        EXPECT_EQ(CgroupProcessorLimit(m_dir.string()), c.want) << c.name;
    }
}

TEST(Processors, FollowTheAffinityMaskAsTasksetSetsIt) {
    cpu_set_t old;
    ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
    const int all = CPU_COUNT(&old);
    const int limit = CgroupProcessorLimit();
    // A limit of 0 must stay out of the minimum, or the expected count would be 0.
    EXPECT_EQ(AvailableProcessors(), limit ? std::min(all, limit) : all);
    // One CPU of the mask, then two where there are two: what `taskset -c N` does.
    std::vector<int> cpus;
    // The mask may have gaps: with CPUs 2 and 5 allowed, cpus holds 2 and 5, and the narrowed
    // masks use only those.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &old)) cpus.push_back(c);
    for (std::size_t take = 1; take <= std::min<std::size_t>(2, cpus.size()); ++take) {
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (std::size_t k = 0; k < take; ++k) CPU_SET(cpus[k], &narrow);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
        EXPECT_EQ(AvailableProcessors(), int(take));
        // The count above is an EXPECT, so even a wrong one reaches this line and later tests get
        // the full mask back.
        ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
    }
}
