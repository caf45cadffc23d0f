// The optional parts of a result line: the mark of a rejected region (confidence below the
// level the user chose, for a person to check) and the best classes with their combined
// outputs.
//
//     ٧) Confidence = 0.412 REJECTED
//     7) Confidence = 0.912 | 7 0.931, 1 0.040, 9 0.011
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavrix {

// Appended to the result line of a rejected region.
inline constexpr const char* kRejectedMark = " REJECTED";

// A region is rejected when its confidence is below level (a level of 0 rejects nothing).
inline bool IsRejected(double confidence, double level) {
    return confidence < level;
}

// The k classes with the largest combined outputs, largest first (equal outputs: the lower
// class first), as (class, output) pairs; fewer when outputs has fewer entries.
std::vector<std::pair<int, double>> TopClasses(std::span<const double> outputs, int k);

// " | c1 o1, c2 o2, ..." with each class as labels(c) and each output with three decimals.
template <typename LabelOf>
std::string TopClassesText(const std::vector<std::pair<int, double>>& top, LabelOf labels);

// The label right-aligned in six characters (code points), then ") Confidence = " and the
// confidence with three decimals: the result line of the letters, and of the digits when
// they are shown in a chosen script.
std::string LabelledResultLine(const std::string& label, double confidence);

}  // namespace tavrix

#include <fmt/format.h>

template <typename LabelOf>
std::string tavrix::TopClassesText(const std::vector<std::pair<int, double>>& top, LabelOf labels) {
    std::string text = " |";
    for (std::size_t i = 0; i < top.size(); ++i)
        text += fmt::format("{} {} {:.3f}", i ? "," : "", labels(top[i].first), top[i].second);
    return text;
}
