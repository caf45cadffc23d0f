// Batch throughput: 1,000 pages (copies of the sample pages, one of them damaged) through
// `tavrix digits --json --files-from -` with one thread and with every core; Python threads
// on one reader over 200 pages; a local Dask cluster of 1, 2, 4 and 8 workers over the 1,000
// pages. Counters: pages per second. The pages are made once in a temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>


namespace fs = std::filesystem;

namespace {

constexpr int kPages = 1000;

struct SPageDir {
    fs::path dir;
    fs::path all;    // the 1,000 pages, in find's order
    fs::path first;  // the first 200 readable ones
    SPageDir() {
        dir = fs::temp_directory_path() / ("tavrix-bench-batch-" + std::to_string(getpid()));
        fs::create_directories(dir / "pages");
        const fs::path samples = TAVRIX_SAMPLES_DIR;
        const char* sources[] = {"digits-page-1.png", "digits-page-2.png", "letters-page-1.png"};
        for (int k = 0; k < kPages; ++k) {
            const fs::path page = dir / "pages" / ("page-" + std::to_string(k) + ".png");
            if (k == 500) {
                // A damaged page: the first 600 bytes of a real one.
                std::ifstream in(samples / sources[0], std::ios::binary);
                std::string head(600, '\0');
                in.read(head.data(), head.size());
                std::ofstream(page, std::ios::binary) << head;
            } else {
                fs::copy_file(samples / sources[k % 3], page, fs::copy_options::overwrite_existing);
            }
        }
        all = dir / "all.txt";
        first = dir / "first.txt";
        Shell("find '" + (dir / "pages").string() + "' -name '*.png' > '" + all.string() + "'");
        Shell("grep -v 'page-500.png' '" + all.string() + "' | head -200 > '" + first.string() + "'");
    }
    ~SPageDir() { fs::remove_all(dir); }
    static int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }
};

SPageDir& Pages() {
    static SPageDir pages;
    return pages;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// find DIR -name '*.png' | tavrix digits --json --files-from - --jobs N; checks that there
// is one record per page and exactly one error record.
void BM_CommandLineFilesFrom(benchmark::State& state) {
    SPageDir& pages = Pages();
    const int jobs = state.range(0) ? int(state.range(0)) : int(std::thread::hardware_concurrency());
    const fs::path out = pages.dir / "out.jsonl";
    const std::string cmd = "find '" + (pages.dir / "pages").string() + "' -name '*.png' | '" TAVRIX_EXE
                            "' digits --json --files-from - --jobs " + std::to_string(jobs) +
                            " > '" + out.string() + "' 2>/dev/null";
    for (auto _ : state) std::system(cmd.c_str());
    const std::string text = Slurp(out);
    const long lines = std::count(text.begin(), text.end(), '\n');
    std::size_t errors = 0;
    for (std::size_t at = 0; (at = text.find("\"error\":", at)) != std::string::npos; ++at) ++errors;
    if (lines != kPages || errors != 1) state.SkipWithError("not 1,000 records with one error");
    state.counters["jobs"] = jobs;
    state.counters["pages/s"] = benchmark::Counter(double(kPages) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommandLineFilesFrom)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A Python script's own measurement of its reading, as the iteration time.
double RunTimedScript(const std::string& script, const std::string& args) {
    const std::string cmd = "PYTHONPATH='" TAVRIX_PYTHON_DIR "' timeout 900 /usr/bin/python3 '" TAVRIX_BENCH_SCRIPTS "/" +
                            script + "' " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    pclose(p);
    return seconds;
}

void BM_PythonThreadsOneReader(benchmark::State& state) {
    SPageDir& pages = Pages();
    for (auto _ : state) {
        const double s = RunTimedScript("threads.py", std::to_string(state.range(0)) + " '" +
                                                          pages.first.string() + "'");
        if (s <= 0) {
            state.SkipWithError("the Python script failed");
            break;
        }
        state.SetIterationTime(s);
    }
    state.counters["pages/s"] = benchmark::Counter(200.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PythonThreadsOneReader)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DaskLocalCluster(benchmark::State& state) {
    SPageDir& pages = Pages();
    for (auto _ : state) {
        const double s = RunTimedScript("dask_local.py", std::to_string(state.range(0)) + " '" +
                                                             pages.all.string() + "'");
        if (s <= 0) {
            state.SkipWithError("the Dask script failed");
            break;
        }
        state.SetIterationTime(s);
    }
    state.counters["pages/s"] = benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DaskLocalCluster)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
