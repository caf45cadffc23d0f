// Exit codes of the tavrix command, from the table of the error kinds (core/ErrorKinds.h),
// and the mapping from a failure to its code and message.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "core/ErrorKinds.h"

namespace tavrix::cli {
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = ExitCodeOf(EErrorKind::Usage);            // 2: bad arguments
inline constexpr int kExitImage = ExitCodeOf(EErrorKind::UnreadableImage);  // 3: an image
inline constexpr int kExitModels = ExitCodeOf(EErrorKind::ModelSet);        // 4: a model set
inline constexpr int kExitData = ExitCodeOf(EErrorKind::Dataset);           // 5: a dataset
inline constexpr int kExitFailure = ExitCodeOf(EErrorKind::Failure);        // 1: anything else

// Thrown by a subcommand to end the program with code when it has already said why on
// stderr (a read of several images, some of which failed).
struct SExit {
    int code;
};

// The exit code of failure (SExit's code, or the table's code of its kind) and its message
// line for stderr, "tavrix: " and the text and a newline; empty for SExit.
int ExitCodeFor(std::exception_ptr failure, std::string& message);

// "tavrix: text" and a newline; a text that already starts with the program's name, or is
// one of the system's own "ERROR >> " messages, is kept as it is.
std::string MessageLine(std::string_view text);
}  // namespace tavrix::cli
