// The processors of this process: sched_getaffinity for the mask (sized for machines of
// more than 1024 CPUs), then the quota of every cgroup from the process's own up to the root
// of the hierarchy, as /proc/self/cgroup names it.
#include "core/Processors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace tavrix {
namespace {

namespace fs = std::filesystem;

int AffinityCount() {
    for (int n = 1024; n <= (1 << 20); n *= 4) {
        cpu_set_t* set = CPU_ALLOC(n);
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(n);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return count;
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;  // EINVAL: the mask is larger than n
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The first line of a file, or "" when it cannot be read.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Processors of a quota (rounded up), 0 for none or a value that is not one.
int FromQuota(double quota, double period) {
    if (!(quota > 0) || !(period > 0)) return 0;
    return std::max(1, int(std::ceil(quota / period - 1e-9)));
}

int Lower(int a, int b) {
    if (a == 0) return b;
    if (b == 0) return a;
    return std::min(a, b);
}

// The lowest limit along dir and its parents up to top, limit(dir) reading one folder.
template <typename Limit>
int AlongAncestors(const fs::path& top, fs::path dir, Limit limit) {
    int lowest = 0;
    for (;;) {
        lowest = Lower(lowest, limit(dir));
        if (dir == top || !dir.has_relative_path() || dir.parent_path() == dir) break;
        const fs::path up = dir.parent_path();
        if (up.native().size() < top.native().size()) break;
        dir = up;
    }
    return lowest;
}

int V2Limit(const fs::path& dir) {
    std::istringstream in(FirstLine(dir / "cpu.max"));
    std::string quota;
    double period = 0;
    if (!(in >> quota >> period) || quota == "max") return 0;
    try {
        return FromQuota(std::stod(quota), period);
    } catch (const std::exception&) {
        return 0;
    }
}

int V1Limit(const fs::path& dir) {
    try {
        const std::string q = FirstLine(dir / "cpu.cfs_quota_us");
        const std::string p = FirstLine(dir / "cpu.cfs_period_us");
        if (q.empty() || p.empty()) return 0;
        return FromQuota(std::stod(q), std::stod(p));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int CgroupProcessorLimit(const std::string& root) {
    const fs::path base = fs::path(root) / "sys/fs/cgroup";
    std::ifstream in(fs::path(root) / "proc/self/cgroup");
    int lowest = 0;
    std::string line;
    while (std::getline(in, line)) {
        // "hierarchy:controllers:path"; v2 has hierarchy 0 and no controllers.
        const std::size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const fs::path path = fs::path(line.substr(b + 1)).relative_path();
        if (line.compare(0, a, "0") == 0 && controllers.empty()) {
            lowest = Lower(lowest, AlongAncestors(base, base / path, V2Limit));
            continue;
        }
        std::vector<std::string> names;
        std::stringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');) names.push_back(c);
        if (std::find(names.begin(), names.end(), "cpu") == names.end()) continue;
        // The v1 cpu hierarchy is mounted under its controllers' names, or as "cpu".
        for (const fs::path& mount : {base / controllers, base / "cpu"}) {
            const int limit = AlongAncestors(mount, mount / path, V1Limit);
            if (limit) {
                lowest = Lower(lowest, limit);
                break;
            }
        }
    }
    return lowest;
}

int AvailableProcessors() {
    return std::max(1, Lower(AffinityCount(), CgroupProcessorLimit("/")));
}

}  // namespace tavrix
