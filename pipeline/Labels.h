// The label table of the window's last read command and its noise threshold, as the
// document leaves them (views of its reader's setup; every result carries its own label),
// and the character count of a label.
#pragma once

#include <string>

#include "core/LabelTables.h"

namespace tavrix {

// The table of the last command and its entry count (digits before any command).
extern const char* const* g_pLabels;
extern int g_nLabelCount;
// The smallest pixel count a region needs to be classified: 5 for digits, 12 for letters.
extern int g_nNoiseThreshold;

// Number of characters (code points) of a UTF-8 text.
int Utf8Length(const std::string& text);

}  // namespace tavrix
