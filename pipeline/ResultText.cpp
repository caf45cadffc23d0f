// Result lines, their rejection marks and best classes.
#include "pipeline/ResultText.h"

#include <algorithm>
#include <numeric>

#include "pipeline/Labels.h"

namespace tavrix {

// Ranks class outputs from the highest down, and formats a class with its confidence as a result
// line whose number or label is right-aligned in six columns.
std::vector<std::pair<int, double>> TopClasses(std::span<const double> outputs, int k) {
    std::vector<int> order(outputs.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable over ascending indices, so equal outputs keep the lower class first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return outputs[std::size_t(a)] > outputs[std::size_t(b)];
    });
    // A negative k must become 0 before the unsigned cast, or it would turn huge and keep every
    // class.
    order.resize(std::min<std::size_t>(order.size(), std::size_t(std::max(k, 0))));
    std::vector<std::pair<int, double>> top;
    for (int c : order) top.emplace_back(c, outputs[std::size_t(c)]);
    return top;
}

std::string FormatResultLine(EReadCommand command, int nClass, const char* label,
                             double confidence, bool digitsByLabel) {
    if (command == EReadCommand::Digits && !digitsByLabel)
        return fmt::format("{:6d}) Confidence = {:5.3f}", nClass, confidence);
    const std::string shown = label ? label : "?";
    // A label of length 1 gets 5 spaces, in line with the six-wide number above; one longer than 6
    // gets none and is not cut.
    const int pad = std::max(0, 6 - Utf8Length(shown));
    return fmt::format("{}{}) Confidence = {:5.3f}", std::string(std::size_t(pad), ' '), shown,
                       confidence);
}

}  // namespace tavrix
