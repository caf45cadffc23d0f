// Error-reject rows from samples sorted by confidence.
#include "training/ErrorReject.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrix {

// Turns scored samples into rows that pair a share to reject with a confidence level and the error
// left among the rest. Sorting puts the least confident first, so each target becomes a cut
// position k, and a suffix count of wrong classes gives the error beyond it. The two functions
// below render these rows.
std::vector<SRejectRow> ErrorRejectTable(std::vector<SScoredSample> samples,
                                         const std::vector<double>& targets) {
    // The order among equal confidences does not matter, since a cut never falls between them.
    std::sort(samples.begin(), samples.end(), [](const SScoredSample& a, const SScoredSample& b) {
        return a.confidence < b.confidence;
    });
    const std::size_t n = samples.size();
    // wrongFrom[i]: wrong classes among samples i .. n-1.
    std::vector<std::size_t> wrongFrom(n + 1, 0);
    for (std::size_t i = n; i-- > 0;)
        wrongFrom[i] = wrongFrom[i + 1] + (samples[i].correct ? 0 : 1);

    std::vector<SRejectRow> rows;
    for (double target : targets) {
        SRejectRow row;
        row.target = target;
        if (n == 0) {
            rows.push_back(row);
            continue;
        }
        // The first kept sample: at least ceil(target n) go, and none of equal confidence
        // to the last one rejected stays.
        std::size_t k = std::size_t(std::ceil(target * double(n) - 1e-9));
        // Taking off 1e-9 keeps a product just above a whole number from rejecting one sample
        // more. With n = 150, target 0.01 gives ceil(1.5) = 2.
        k = std::min(k, n);
        if (k > 0) {
            // For confidences 0.2, 0.4, 0.4, 0.9 and target 0.5, k goes from 2 to 3, the level is
            // 0.9 and the rejected share 0.75.
            const double last = samples[k - 1].confidence;
            while (k < n && samples[k].confidence <= last) ++k;
            // Rejection is strictly below the level, so when no sample is kept the level must lie
            // just above the last confidence.
            row.level = k < n ? samples[k].confidence
                              : std::nextafter(last, std::numeric_limits<double>::infinity());
        }
        row.rejected = double(k) / double(n);
        row.error = k < n ? double(wrongFrom[k]) / double(n - k) : 0.0;
        rows.push_back(row);
    }
    return rows;
}

std::string FormatErrorRejectTable(const std::vector<SRejectRow>& rows) {
    std::string text = "error-reject (--reject-below LEVEL):\n";
    for (const SRejectRow& r : rows)
        text +=
            fmt::format("  reject {:4.1f} %: below {:.4f} ({:5.2f} % rejected), error {:.2f} %\n",
                        100.0 * r.target, r.level, 100.0 * r.rejected, 100.0 * r.error);
    return text;
}

// Shares stay fractions and levels keep full precision here, while the text shows percentages and
// four decimals.
nlohmann::json ErrorRejectJson(const std::vector<SRejectRow>& rows) {
    nlohmann::json out = nlohmann::json::array();
    for (const SRejectRow& r : rows)
        out.push_back({{"target", r.target},
                       {"level", r.level},
                       {"rejected", r.rejected},
                       {"error", r.error}});
    return out;
}

}  // namespace tavrix
