// The two recognition commands, Read Digits and Read Characters, and the line a noise region
// shows (the reader in pipeline/PageReader.h carries them out).
#pragma once

enum class EReadCommand { Digits, Characters };

// The line of a noise region: five spaces, then NOISE.
inline constexpr const char* kNoiseLine = "     NOISE";
