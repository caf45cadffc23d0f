// The result line of a classified region and its optional parts: the mark of a rejected
// region (confidence below the level the user chose, for a person to check) and the best
// classes with their combined outputs.
//
//          7) Confidence = 0.912
//          ٧) Confidence = 0.412 REJECTED
//          7) Confidence = 0.912 | 7 0.931, 1 0.040, 9 0.011
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/ReadCommands.h"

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

// The result line of one classified region: its class right-aligned in six characters, then
// ") Confidence = " and the confidence with three decimals. Digits show the class index
// ("%6d) Confidence = %5.3f"); letters, and digits when digitsByLabel (shown in a chosen
// script), show the label, counted in code points. label is optional: null for a class
// outside the label table, shown as "?".
std::string FormatResultLine(EReadCommand command, int nClass, const char* label,
                             double confidence, bool digitsByLabel = false);

}  // namespace tavrix

#include <fmt/format.h>

template <typename LabelOf>
std::string tavrix::TopClassesText(const std::vector<std::pair<int, double>>& top, LabelOf labels) {
    std::string text = " |";
    for (std::size_t i = 0; i < top.size(); ++i)
        text += fmt::format("{} {} {:.3f}", i ? "," : "", labels(top[i].first), top[i].second);
    return text;
}
