// The scripts a digit label can be shown in: the Arabic-Indic digits of the label table
// (U+0660 .. U+0669, the default), the Extended Arabic-Indic digits that Persian text uses
// (U+06F0 .. U+06F9) and ASCII digits for databases and spreadsheets.
#pragma once

#include <string>

namespace tavrix {

enum class EDigitScript { Arabic, Persian, Ascii };

// "arabic", "persian" or "ascii" (any case). Throws CUsageError naming text.
EDigitScript ParseDigitScript(const std::string& text);
// The inverse of ParseDigitScript.
const char* DigitScriptName(EDigitScript script);

// The digit of class nClass (0 .. 9) in script (UTF-8), or null for any other class.
const char* DigitLabel(int nClass, EDigitScript script);

// The label of class nClass of a digit read (DigitLabel) or a letter read (the letter table);
// null outside the table.
const char* ClassLabel(bool digits, int nClass, EDigitScript script);

}  // namespace tavrix
