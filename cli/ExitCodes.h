// Exit codes of the tavrix command.
#pragma once

namespace tavrix::cli {
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;    // bad arguments
inline constexpr int kExitImage = 3;    // an image could not be read or decoded
inline constexpr int kExitModels = 4;   // a model set is missing or damaged
inline constexpr int kExitData = 5;     // a dataset file is missing or damaged
inline constexpr int kExitFailure = 1;  // anything else (out of memory, cannot write)

// Thrown by a subcommand to end the program with code and a message on stderr.
struct SExit {
    int code;
};
}  // namespace tavrix::cli
