// How many processors this process may keep busy: the CPUs of its affinity mask (what
// taskset and cpusets allow) and its cgroup's CPU quota (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us / cpu.cfs_period_us, the lowest along the cgroup's ancestors), not all the
// machine's cores. The default thread count of every command that reads in parallel.
#pragma once

#include <string>

namespace tavrix {

// min(CPUs of the affinity mask, the quota rounded up), at least 1. Read anew at each call.
int AvailableProcessors();

// The CPU quota of the cgroups of the process, in whole processors rounded up (150000 of a
// 100000 period is 2), or 0 when there is none. root is the file system root ("/" for this
// machine; a test gives a folder holding proc/self/cgroup and sys/fs/cgroup/...). Files that
// are missing or unreadable count as no limit.
int CgroupProcessorLimit(const std::string& root = "/");

}  // namespace tavrix
