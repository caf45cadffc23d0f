// The label table of the last read command and the two settings the read commands leave for
// the view (the tables themselves are in core/LabelTables.h).
#pragma once

#include <string>

#include "core/LabelTables.h"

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
