// The label tables that turn class indices into the characters shown to the user, and the
// two settings the read commands leave for the view.
#pragma once

#include <string>

inline constexpr int kDigitLabelCount = 10;
inline constexpr int kLetterLabelCount = 36;

// The Arabic-Indic digits U+0660 .. U+0669 (UTF-8).
extern const char* const g_DigitLabels[kDigitLabelCount];
// 32 letters, then the forms "ئـ", "آ", "هـ", "ـه" (UTF-8).
extern const char* const g_LetterLabels[kLetterLabelCount];

// The table of the last command and its entry count (digits before any command).
extern const char* const* g_pLabels;
extern int g_nLabelCount;
// The smallest pixel count a region needs to be classified: 5 for digits, 12 for letters.
extern int g_nNoiseThreshold;

// The entry of g_pLabels for class index nClass, or null when the index is outside it
// (a set without members reports class -1).
const char* LabelFor(int nClass);

// Number of characters (code points) of a UTF-8 text.
int Utf8Length(const std::string& text);
