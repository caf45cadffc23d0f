// The two recognition commands, Read Digits and Read Characters (the reader in
// pipeline/PageReader.h carries them out; their result lines: pipeline/ResultText.h).
#pragma once

namespace tavrix {

enum class EReadCommand { Digits, Characters };

// The line of a noise region: five spaces, then NOISE.
inline constexpr const char* kNoiseLine = "     NOISE";

}  // namespace tavrix
