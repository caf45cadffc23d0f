// The three digit tables.
#include "pipeline/DigitScript.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "core/AsciiLower.h"
#include "core/Errors.h"
#include "core/LabelTables.h"

namespace tavrix {

namespace {

// Translates between script names and EDigitScript, and turns class numbers into label text.
// ParseDigitScript compares its input with what DigitScriptName returns, so both directions share
// one spelling. ClassLabel passes digit reads to DigitLabel and looks letters up itself; either
// way a class outside the table gives null.
const char* const kPersianDigits[kDigitLabelCount] = {
    "\u06F0", "\u06F1", "\u06F2", "\u06F3", "\u06F4",
    "\u06F5", "\u06F6", "\u06F7", "\u06F8", "\u06F9",
};
const char* const kAsciiDigits[kDigitLabelCount] = {"0", "1", "2", "3", "4",
                                                    "5", "6", "7", "8", "9"};

}  // namespace

EDigitScript ParseDigitScript(const std::string& text) {
    const std::string lower = AsciiLower(text);
    // A script left out of this list would have a name but could not be parsed.
    for (EDigitScript s : {EDigitScript::Arabic, EDigitScript::Persian, EDigitScript::Ascii})
        if (lower == DigitScriptName(s)) return s;
    throw CUsageError(fmt::format("\"{}\" is not a digit script: arabic, persian or ascii", text));
}

const char* DigitScriptName(EDigitScript script) {
    switch (script) {
        case EDigitScript::Persian:
            return "persian";
        case EDigitScript::Ascii:
            return "ascii";
        // Arabic has no case of its own here or in DigitLabel, so a new enumerator without one
        // would silently behave as Arabic.
        default:
            return "arabic";
    }
}

const char* DigitLabel(int nClass, EDigitScript script) {
    if (nClass < 0 || nClass >= kDigitLabelCount) return nullptr;
    switch (script) {
        case EDigitScript::Persian:
            return kPersianDigits[nClass];
        case EDigitScript::Ascii:
            return kAsciiDigits[nClass];
        default:
            return kDigitLabels[nClass];
    }
}

const char* ClassLabel(bool digits, int nClass, EDigitScript script) {
    if (digits) return DigitLabel(nClass, script);
    // Letters have one table, so script has no effect here.
    return nClass >= 0 && nClass < kLetterLabelCount ? kLetterLabels[nClass] : nullptr;
}

}  // namespace tavrix
