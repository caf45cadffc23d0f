// The character count of a label. The label tables themselves are in core/LabelTables.h;
// a reader's are in its setup (CPageReader::Setup).
#pragma once

#include <string>

#include "core/LabelTables.h"

namespace tavrix {

// Number of characters (code points) of a UTF-8 text.
int Utf8Length(const std::string& text);

}  // namespace tavrix
