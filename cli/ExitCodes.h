// Exit codes of the tavrix command, and the one mapping from a failure to its code.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tavrix::cli {
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;    // bad arguments
inline constexpr int kExitImage = 3;    // an image could not be read or decoded
inline constexpr int kExitModels = 4;   // a model set is missing or damaged
inline constexpr int kExitData = 5;     // a dataset file is missing or damaged
inline constexpr int kExitFailure = 1;  // anything else (out of memory, cannot write)

// Thrown by a subcommand to end the program with code when it has already said why on
// stderr (a read of several images, some of which failed).
struct SExit {
    int code;
};

// The exit code of failure (an exception: the error kinds of core/Errors.h, SExit,
// allocation failures, anything else) and its message line for stderr, "tavrix: " and the
// text and a newline; empty for SExit.
int ExitCodeFor(std::exception_ptr failure, std::string& message);

// "tavrix: text" and a newline; a text that already starts with the program's name, or is
// one of the system's own "ERROR >> " messages, is kept as it is.
std::string MessageLine(std::string_view text);
}  // namespace tavrix::cli
