// Evaluation of a model set on samples and its text and JSON reports.
#include "training/Evaluation.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <tuple>

#include "core/Error.h"
#include "core/Processors.h"
#include "training/Augment.h"
#include "training/Trainer.h"

namespace tavrix {

// Runs labelled samples through a page reader's model set and turns the results into counts, then
// into a text or JSON report. The main EvaluateSet checks the set and the labels, lets worker
// threads fill two arrays indexed by sample, and builds the confusion matrix on the calling thread
// once they have joined. The overload for a bare set wraps it in a reader and calls the main one.
// Both report functions work from the finished SEvalReport, and class totals are summed from its
// confusion rows when asked for.
std::int64_t SEvalReport::ClassTotal(int k) const {
    std::int64_t n = 0;
    for (std::int64_t v : confusion[std::size_t(k)]) n += v;
    return n;
}

// The row total includes the extra last column, so samples given no class lower the accuracy. A
// row with 8 right, 1 wrong and 1 without a class gives 8 / 10 = 0.8; a class without samples
// gives 0.0 instead of dividing by zero.
double SEvalReport::ClassAccuracy(int k) const {
    const std::int64_t n = ClassTotal(k);
    return n ? double(confusion[std::size_t(k)][std::size_t(k)]) / double(n) : 0.0;
}

namespace {

EReadCommand CommandOf(ESetKind kind) {
    return kind == ESetKind::Digits ? EReadCommand::Digits : EReadCommand::Characters;
}

// Also the capacity of each thread's row, region and result buffers, so a batch may not hold more
// samples than this.
constexpr std::int64_t kEvalBatch = 256;

}  // namespace

SEvalReport EvaluateSet(const CPageReader& reader, const std::vector<SSample>& samples,
                        ESetKind kind, CProgress* progress, unsigned jobs) {
    const EReadCommand command = CommandOf(kind);
    if (reader.Set(command).m_nMembers < 1) throw CTavrixError("the model set has no members");
    // The labels later index the rows of the confusion matrix without another check, so a label
    // outside the classes has to be stopped here.
    CheckLabels(samples, kind, "evaluation samples");
    SEvalReport report;
    report.classes = ClassCount(kind);
    report.labels = SetLabels(kind);
    report.confusion.assign(std::size_t(report.classes),
                            std::vector<std::int64_t>(std::size_t(report.classes) + 1, 0));
    const std::int64_t n = std::int64_t(samples.size());
    // Both arrays have their full size before a thread starts. Each thread writes only the slots
    // of its own batches, so these writes need no lock.
    std::vector<int> predicted(std::size_t(n), -1);
    std::vector<double> confidence(std::size_t(n), 0.0);
    const auto start = std::chrono::steady_clock::now();

    // Batches of samples, handed out in order to the threads; each thread extracts a
    // batch's rows and classifies them together.
    const std::int64_t batches = (n + kEvalBatch - 1) / kEvalBatch;
    if (jobs == 0) jobs = unsigned(AvailableProcessors());
    // No more threads than batches: 600 samples make (600 + 255) / 256 = 3 batches, so 8 jobs
    // become 3. Without samples there are 0 batches, and the one job left ends at its first draw.
    jobs = unsigned(std::max<std::int64_t>(1, std::min<std::int64_t>(jobs, batches)));
    std::atomic<std::int64_t> nextBatch{0};
    std::mutex progressMutex;
    std::int64_t done = 0;
    std::exception_ptr failure;
    std::atomic<std::int64_t> secondStage{0};
    auto work = [&] {
        try {
            const std::ptrdiff_t stride = reader.RowLength(command);
            std::vector<double> X(std::size_t(kEvalBatch * stride));
            CTrimmedBatch regions{int(kEvalBatch)};
            std::vector<SRegionResult> results(static_cast<std::size_t>(kEvalBatch));
            // fetch_add gives each batch number to one thread; a thread stops when the number it
            // draws is batches or higher.
            for (std::int64_t b; (b = nextBatch.fetch_add(1)) < batches;) {
                const std::int64_t first = b * kEvalBatch;
                // The last batch may be short: of 600 samples, batch 2 starts at 512 and holds 88.
                const int count = int(std::min(kEvalBatch, n - first));
                int onward = 0;
                reader.ReadRows(command, regions.Take(samples, std::size_t(first), count), count,
                                X.data(), stride, results.data(), &onward);
                secondStage += onward;
                for (int r = 0; r < count; ++r) {
                    predicted[std::size_t(first + r)] = results[std::size_t(r)].classIndex;
                    confidence[std::size_t(first + r)] = results[std::size_t(r)].confidence;
                }
                std::lock_guard<std::mutex> lock(progressMutex);
                done += count;
                // A call with done == total ends the task's display, so that call is left to the
                // calling thread after the join. Calling under the lock keeps the counts arriving
                // in rising order.
                if (progress && done < n) progress->Task("evaluation", done, n);
            }
        } catch (...) {
            // An exception that left a thread function would end the program, so the first one is
            // kept and rethrown after the join. Setting nextBatch to batches makes the other
            // threads stop at their next draw; batches already begun are still finished.
            std::lock_guard<std::mutex> lock(progressMutex);
            if (!failure) failure = std::current_exception();
            nextBatch = batches;
        }
    };
    if (progress) progress->Task("evaluation", 0, n);
    if (jobs == 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(work);
        for (std::thread& t : threads) t.join();
    }
    if (failure) std::rethrow_exception(failure);
    if (progress) progress->Task("evaluation", n, n);

    for (std::int64_t i = 0; i < n; ++i) {
        const int label = samples[std::size_t(i)].nLabel;
        const int p = predicted[std::size_t(i)];
        // A class outside the table, such as the initial -1, goes to the extra column. That column
        // equals no checked label, so the sample counts as wrong: with 10 classes, -1 and 12 both
        // land in column 10.
        const int column = p >= 0 && p < report.classes ? p : report.classes;
        ++report.confusion[std::size_t(label)][std::size_t(column)];
        report.correct += column == label;
        report.scored.push_back({confidence[std::size_t(i)], column == label});
    }
    report.samples = n;
    // Without stages the field keeps its -1, which both reports take as the sign to leave the
    // second stage out.
    if (reader.Set(command).m_Stages.nFirst > 0) report.secondStage = secondStage;
    // Elapsed time from before the threads start to after the counting, not a sum over the
    // threads.
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

SEvalReport EvaluateSet(CMCS& set, const std::vector<SSample>& samples, ESetKind kind,
                        CProgress* progress) {
    // The reader takes a digit set and a character set; this empty one fills the place that kind
    // does not use. It is declared before the reader and so outlives it.
    CMCS other;
    const bool digits = kind == ESetKind::Digits;
    const CPageReader reader(digits ? set : other, digits ? other : set);
    return EvaluateSet(reader, samples, kind, progress, 1);
}

std::string FormatEvalReport(const SEvalReport& r) {
    std::string out = fmt::format("accuracy {:.2f}% ({} of {} samples), {:.0f} samples a second\n",
                                  100 * r.Accuracy(), r.correct, r.samples, r.SamplesPerSecond());
    if (r.secondStage >= 0)
        out += fmt::format("second stage {:.2f}% ({} of {} samples)\n", 100 * r.SecondStageShare(),
                           r.secondStage, r.samples);
    out += "per class:\n";
    for (int k = 0; k < r.classes; ++k)
        out += fmt::format("  {:>2} {}  {:6.2f}%  of {}\n", k, r.labels[std::size_t(k)],
                           100 * r.ClassAccuracy(k), r.ClassTotal(k));
    std::vector<std::tuple<std::int64_t, int, int>> errors;
    for (int t = 0; t < r.classes; ++t)
        for (int p = 0; p <= r.classes; ++p)
            if (p != t && r.confusion[std::size_t(t)][std::size_t(p)] > 0)
                errors.emplace_back(r.confusion[std::size_t(t)][std::size_t(p)], t, p);
    // Highest count first. Equal counts fall back to the tuple order, lower true class and then
    // lower class read, so (5, 1, 7) comes before (5, 2, 3).
    std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b) : a < b;
    });
    out += "most frequent confusions (true -> read):\n";
    for (std::size_t k = 0; k < std::min<std::size_t>(errors.size(), 10); ++k) {
        const auto [n, t, p] = errors[k];
        out += fmt::format("  {:>2} {} -> {}  {} times\n", t, r.labels[std::size_t(t)],
                           p < r.classes ? fmt::format("{:>2} {}", p, r.labels[std::size_t(p)])
                                         : std::string("none"),
                           n);
    }
    out += "confusion matrix (rows: true class, columns: class read, last: none):\n    ";
    for (int p = 0; p <= r.classes; ++p)
        out += fmt::format("{:>5}", p < r.classes ? fmt::format("{}", p) : "-");
    out += '\n';
    for (int t = 0; t < r.classes; ++t) {
        // Four places for the class, as wide as the blanks that open the heading line, then five
        // per count, so that the columns line up.
        out += fmt::format("{:>4}", t);
        for (std::int64_t v : r.confusion[std::size_t(t)]) out += fmt::format("{:>5}", v);
        out += '\n';
    }
    out += FormatErrorRejectTable(ErrorRejectTable(r.scored));
    return out;
}

nlohmann::json EvalReportJson(const SEvalReport& r) {
    nlohmann::json perClass = nlohmann::json::array();
    for (int k = 0; k < r.classes; ++k)
        perClass.push_back({{"class", k},
                            {"label", r.labels[std::size_t(k)]},
                            {"samples", r.ClassTotal(k)},
                            {"accuracy", r.ClassAccuracy(k)}});
    nlohmann::json j = {{"accuracy", r.Accuracy()},
                        {"samples", r.samples},
                        {"correct", r.correct},
                        {"seconds", r.seconds},
                        {"samples_per_second", r.SamplesPerSecond()},
                        {"per_class", perClass},
                        {"confusion", r.confusion},
                        {"error_reject", ErrorRejectJson(ErrorRejectTable(r.scored))}};
    if (r.secondStage >= 0)
        j["second_stage"] = {{"samples", r.secondStage}, {"share", r.SecondStageShare()}};
    return j;
}

}  // namespace tavrix
