// Evaluation of a model set on samples and its text and JSON reports.
#include "training/Evaluation.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <tuple>

#include "classifiers/ConvGrid.h"
#include "core/Error.h"
#include "training/FeatureTable.h"
#include "training/Trainer.h"

namespace tavrix {

std::int64_t SEvalReport::ClassTotal(int k) const {
    std::int64_t n = 0;
    for (std::int64_t v : confusion[std::size_t(k)]) n += v;
    return n;
}

double SEvalReport::ClassAccuracy(int k) const {
    const std::int64_t n = ClassTotal(k);
    return n ? double(confusion[std::size_t(k)][std::size_t(k)]) / double(n) : 0.0;
}

SEvalReport EvaluateSet(CMCS& set, const std::vector<SSample>& samples, ESetKind kind,
                        CProgress* progress) {
    if (set.m_nMembers < 1) throw CTavrixError("the model set has no members");
    CheckLabels(samples, kind, "evaluation samples");
    SEvalReport report;
    report.nClasses = ClassCount(kind);
    report.labels = SetLabels(kind);
    report.confusion.assign(std::size_t(report.nClasses),
                            std::vector<std::int64_t>(std::size_t(report.nClasses) + 1, 0));
    std::vector<double> x(kShippedFeatureCount), input;
    const auto start = std::chrono::steady_clock::now();
    {
        CShippedFeatures features;
        const std::int64_t n = std::int64_t(samples.size());
        for (std::int64_t i = 0; i < n; ++i) {
            if (progress) progress->Task("evaluation", i, n);
            const SSample& s = samples[std::size_t(i)];
            features.Extract(s.image, x.data());
            SClassifierResult r;
            set.CombineWeighted(SetInput(set, s.image, x.data(), input), &r);
            const int predicted =
                r.nClass >= 0 && r.nClass < report.nClasses ? r.nClass : report.nClasses;
            ++report.confusion[std::size_t(s.nLabel)][std::size_t(predicted)];
            report.nCorrect += predicted == s.nLabel;
        }
        if (progress) progress->Task("evaluation", n, n);
        report.nSamples = n;
    }
    report.dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string FormatEvalReport(const SEvalReport& r) {
    std::string out = fmt::format("accuracy {:.2f}% ({} of {} samples), {:.0f} samples a second\n",
                                  100 * r.Accuracy(), r.nCorrect, r.nSamples, r.SamplesPerSecond());
    out += "per class:\n";
    for (int k = 0; k < r.nClasses; ++k)
        out += fmt::format("  {:>2} {}  {:6.2f}%  of {}\n", k, r.labels[std::size_t(k)],
                           100 * r.ClassAccuracy(k), r.ClassTotal(k));
    std::vector<std::tuple<std::int64_t, int, int>> errors;
    for (int t = 0; t < r.nClasses; ++t)
        for (int p = 0; p <= r.nClasses; ++p)
            if (p != t && r.confusion[std::size_t(t)][std::size_t(p)] > 0)
                errors.emplace_back(r.confusion[std::size_t(t)][std::size_t(p)], t, p);
    std::sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b) : a < b;
    });
    out += "most frequent confusions (true -> read):\n";
    for (std::size_t k = 0; k < std::min<std::size_t>(errors.size(), 10); ++k) {
        const auto [n, t, p] = errors[k];
        out += fmt::format("  {:>2} {} -> {}  {} times\n", t, r.labels[std::size_t(t)],
                           p < r.nClasses ? fmt::format("{:>2} {}", p, r.labels[std::size_t(p)])
                                          : std::string("none"),
                           n);
    }
    out += "confusion matrix (rows: true class, columns: class read, last: none):\n    ";
    for (int p = 0; p <= r.nClasses; ++p)
        out += fmt::format("{:>5}", p < r.nClasses ? fmt::format("{}", p) : "-");
    out += '\n';
    for (int t = 0; t < r.nClasses; ++t) {
        out += fmt::format("{:>4}", t);
        for (std::int64_t v : r.confusion[std::size_t(t)]) out += fmt::format("{:>5}", v);
        out += '\n';
    }
    return out;
}

nlohmann::json EvalReportJson(const SEvalReport& r) {
    nlohmann::json perClass = nlohmann::json::array();
    for (int k = 0; k < r.nClasses; ++k)
        perClass.push_back({{"class", k},
                            {"label", r.labels[std::size_t(k)]},
                            {"samples", r.ClassTotal(k)},
                            {"accuracy", r.ClassAccuracy(k)}});
    return {{"accuracy", r.Accuracy()},
            {"samples", r.nSamples},
            {"correct", r.nCorrect},
            {"seconds", r.dSeconds},
            {"samples_per_second", r.SamplesPerSecond()},
            {"per_class", perClass},
            {"confusion", r.confusion}};
}

}  // namespace tavrix
