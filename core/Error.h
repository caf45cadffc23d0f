// The one error-reporting hook of the program. Every message the system shows to the user
// (allocation failures, unsupported pixel formats, missing model sets, training errors) goes
// through ReportError; the command line prints it on stderr, the window shows a dialog.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrix {

// Receives the text and the caption of one message. Must not throw.
using ErrorHandler = std::function<void(std::string_view text, std::string_view caption)>;

// Installs handler as the process-wide hook and returns the previous one. An empty handler
// restores the default, which writes "text" and a newline to stderr.
ErrorHandler SetErrorHandler(ErrorHandler handler);

// Passes text and caption to the installed hook.
void ReportError(std::string_view text, std::string_view caption);

// How many errors this thread has reported so far. A step that goes on after a report
// (a container that could not be allocated stays empty) compares the count before and
// after, so that a result made with the empty container is not taken for a good one.
unsigned ErrorsReportedOnThisThread();

// The base of the exceptions a user can cause (bad files, bad arguments). what() names the
// file or field that was wrong.
class CTavrixError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};


// Formats "%s Error Code: %d" with message and the code 0 and reports it under the caption
// "Error". Used for allocation failures and by the training code.
void ShowError(const char* message);

}  // namespace tavrix
