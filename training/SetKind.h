// The two kinds of model set the trainer makes: the digit set (10 classes, shown as the
// Arabic-Indic digits) and the letter set (36 classes, 32 letters and four letter forms),
// with the label tables, file names and class counts that go with each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

enum class ESetKind { Digits, Letters };

// "digits" or "letters".
const char* SetKindName(ESetKind kind);
// The set's file name: "DigitsFa.MCS" or "CharsFa.MCS".
const char* SetFileName(ESetKind kind);
// 10 or 36.
int ClassCount(ESetKind kind);
// The label table stored in the set (UTF-8): U+0660 .. U+0669 for digits; for letters the
// 32 letters in alphabet order, then "ئـ", "آ", "هـ", "ـه" (class index = label).
std::vector<std::string> SetLabels(ESetKind kind);
// The feature types every shipped set is trained on: "Loci81" then "Gradient".
std::vector<unsigned char> ShippedFeatureTypes();
// The block scale of the shipped configuration.
inline constexpr float kShippedFeatureScale = 2.0f;
// 81 + 256 values.
inline constexpr int kShippedFeatureCount = 337;

}  // namespace tavrix
