// The label tables that turn class indices into the characters shown to the user: the ten
// Arabic-Indic digits and the 36 Persian letters and letter forms (UTF-8). The read commands
// show them and the trainer stores them in the model sets it writes.
#pragma once

namespace tavrix {

inline constexpr int kDigitLabelCount = 10;
inline constexpr int kLetterLabelCount = 36;

// The Arabic-Indic digits U+0660 .. U+0669.
extern const char* const kDigitLabels[kDigitLabelCount];
// 32 letters, then the forms "ئـ", "آ", "هـ", "ـه".
extern const char* const kLetterLabels[kLetterLabelCount];

// The model-set files whose class indices these tables show.
inline constexpr const char* kDigitsSetFile = "DigitsFa.MCS";
inline constexpr const char* kCharsSetFile = "CharsFa.MCS";

}  // namespace tavrix
