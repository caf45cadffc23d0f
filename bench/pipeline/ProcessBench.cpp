// Whole processes, started and waited for as a user's shell does: the start of tavrix
// (--version; a 1 x 1 page with the digits' sets, the perceptron-only ones and the letters'
// set) beside the start of the Leptonica yardstick, tavrix digits on the 100-digit sample
// page beside the yardstick (decode, one bit, components) on the same page, tavrix digits
// over 200 pages with --jobs 1, 2, 4 and 8, and tavrix eval on the HODA training file; with
// TAVRIX_BENCH_MODELS, the page and an eval with the sets of that folder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/PageImage.h"

using namespace tavrix;

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kTavrix = TAVRIX_EXE;
const std::string kYardstick = TAVRIX_YARDSTICK_EXE;
const std::string kPage = std::string(TAVRIX_SAMPLES_DIR) + "/digits-page-1.png";
const std::string kMlpModels = TAVRIX_MLP_MODELS_DIR;

// Runs argv with standard output and error on /dev/null; the exit code, or -1.
int Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void RunProcess(benchmark::State& state, const std::vector<std::string>& argv) {
    if (Run(argv) != 0) return state.SkipWithError(("failed: " + argv[0]).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(Run(argv));
}

// A scratch directory with a 1 x 1 white page and 200 copies of the sample digit pages.
struct SPages {
    fs::path dir;
    std::string tiny;
    std::vector<std::string> pages;
    SPages() {
        dir = fs::temp_directory_path() / ("tavrix-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        CPageImage one;
        one.Create(1, 1, 8);
        one.GetBits(0)[0] = 255;
        tiny = (dir / "tiny.png").string();
        one.Save(tiny);
        for (int k = 0; k < 200; ++k) {
            const fs::path page = dir / ("page-" + std::to_string(k) + ".png");
            fs::copy_file(std::string(TAVRIX_SAMPLES_DIR) +
                              (k % 2 ? "/digits-page-2.png" : "/digits-page-1.png"),
                          page, fs::copy_options::overwrite_existing);
            pages.push_back(page.string());
        }
    }
    ~SPages() { fs::remove_all(dir); }
};

const SPages& Pages() {
    static const SPages pages;
    return pages;
}

void BM_StartVersion(benchmark::State& state) {
    RunProcess(state, {kTavrix, "--version"});
}
BENCHMARK(BM_StartVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of a start: Leptonica's program given no picture (it loads its libraries,
// fails to read /dev/null and ends).
void BM_LeptonicaYardstickStart(benchmark::State& state) {
    const std::vector<std::string> argv = {kYardstick, "/dev/null"};
    for (auto _ : state) benchmark::DoNotOptimize(Run(argv));
}
BENCHMARK(BM_LeptonicaYardstickStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 x 1 page with the shipped sets (start, load DigitsFa.MCS with its network, read) and
// with the perceptron-only sets of models/mlp.
void BM_StartTinyPage(benchmark::State& state) {
    RunProcess(state, {kTavrix, "digits", Pages().tiny});
}
BENCHMARK(BM_StartTinyPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartTinyPageMlp(benchmark::State& state) {
    RunProcess(state, {kTavrix, "digits", "--models", kMlpModels, Pages().tiny});
}
BENCHMARK(BM_StartTinyPageMlp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The letters' set, the largest (CharsFa.MCS, 3.6 MB: its arena is two huge pages).
void BM_StartTinyPageLetters(benchmark::State& state) {
    RunProcess(state, {kTavrix, "letters", Pages().tiny});
}
BENCHMARK(BM_StartTinyPageLetters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DigitsPage(benchmark::State& state) {
    RunProcess(state, {kTavrix, "digits", "--jobs", "1", kPage});
}
BENCHMARK(BM_DigitsPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DigitsPageMlp(benchmark::State& state) {
    RunProcess(state, {kTavrix, "digits", "--jobs", "1", "--models", kMlpModels, kPage});
}
BENCHMARK(BM_DigitsPageMlp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page with the sets of the folder TAVRIX_BENCH_MODELS names (e.g. the shipped sets
// quantised and given stages), beside the yardstick in the same run.
void BM_DigitsPageModels(benchmark::State& state) {
    const char* models = std::getenv("TAVRIX_BENCH_MODELS");
    if (!models) return state.SkipWithError("TAVRIX_BENCH_MODELS is not set");
    RunProcess(state, {kTavrix, "digits", "--jobs", "1", "--models", models, kPage});
}
BENCHMARK(BM_DigitsPageModels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LeptonicaYardstick(benchmark::State& state) {
    RunProcess(state, {kYardstick, kPage});
}
BENCHMARK(BM_LeptonicaYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 pages in one process with N threads; items are pages.
void BM_Jobs200Pages(benchmark::State& state) {
    std::vector<std::string> argv = {kTavrix, "digits", "--jobs",
                                     std::to_string(state.range(0))};
    argv.insert(argv.end(), Pages().pages.begin(), Pages().pages.end());
    RunProcess(state, argv);
    state.SetItemsProcessed(state.iterations() * std::int64_t(Pages().pages.size()));
}
BENCHMARK(BM_Jobs200Pages)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole eval process on the 60,000 training digits with all cores; items are samples.
void BM_EvalTrain60000(benchmark::State& state) {
    const std::string data = std::string(TAVRIX_TEST_DATA_DIR) + "/hoda/Train 60000.cdb";
    if (!fs::exists(data)) return state.SkipWithError("the HODA training file is absent");
    RunProcess(state, {kTavrix, "eval", "digits", "--data", data});
    state.SetItemsProcessed(state.iterations() * 60000);
}
BENCHMARK(BM_EvalTrain60000)->Unit(benchmark::kMillisecond)->UseRealTime();

// tavrix eval with the sets of TAVRIX_BENCH_MODELS on the sample file TAVRIX_BENCH_EVAL_DATA
// names (e.g. a training file of 74,519 digits), all cores; items are samples when
// TAVRIX_BENCH_EVAL_SAMPLES gives their count.
void BM_EvalModels(benchmark::State& state) {
    const char* models = std::getenv("TAVRIX_BENCH_MODELS");
    const char* data = std::getenv("TAVRIX_BENCH_EVAL_DATA");
    if (!models || !data)
        return state.SkipWithError("TAVRIX_BENCH_MODELS or TAVRIX_BENCH_EVAL_DATA is not set");
    const char* samples = std::getenv("TAVRIX_BENCH_EVAL_SAMPLES");
    RunProcess(state, {kTavrix, "eval", "digits", "--data", data, "--models", models});
    if (samples) state.SetItemsProcessed(state.iterations() * std::atoll(samples));
}
BENCHMARK(BM_EvalModels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
