// The two recognition commands, Read Digits and Read Characters, and their result lines
// (the reader in pipeline/PageReader.h carries them out).
#pragma once

#include <string>

#include "classifiers/Classifier.h"

namespace tavrix {

enum class EReadCommand { Digits, Characters };

// The line of a noise region: five spaces, then NOISE.
inline constexpr const char* kNoiseLine = "     NOISE";

// The result line of a classified region: "%6d) Confidence = %5.3f" with the class index for
// digits, the letter right-aligned in six characters for letters ("?" for a class outside
// the letter table).
std::string FormatResultLine(EReadCommand command, const SClassifierResult& result);

}  // namespace tavrix
