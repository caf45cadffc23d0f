// The two recognition commands, Read Digits and Read Characters (the reader in
// pipeline/PageReader.h carries them out; their result lines: pipeline/ResultText.h).
#pragma once

#include "core/LabelTables.h"

namespace tavrix {

enum class EReadCommand { Digits, Characters };

// The file of the model set a command reads with ("DigitsFa.MCS", "CharsFa.MCS").
inline const char* SetFileName(EReadCommand command) {
    return command == EReadCommand::Digits ? kDigitsSetFile : kCharsSetFile;
}

// The line of a noise region: five spaces, then NOISE.
inline constexpr const char* kNoiseLine = "     NOISE";

}  // namespace tavrix
