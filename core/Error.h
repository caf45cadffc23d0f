// The base of the system's exceptions, and the window's message box. Failures travel as
// exceptions (core/Errors.h); the message box is where the window shows one it has caught
// and goes on from (a model set that is missing, a read that ran out of memory): only the
// window and its document call ReportError, never the code below them.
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

// The base of the exceptions a user can cause (bad files, bad arguments). what() names the
// file or field that was wrong.
class CTavrixError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "%s Error Code: %d" with message and the code 0: the classic text of the window's box
// for an allocation failure (core/ErrorKinds.h).
std::string ShowErrorText(const char* message);
// Reports ShowErrorText(message) under the caption "Error".
void ShowError(const char* message);
// Appends " Error Code: <code>" to text and reports it under caption: the training's box.
void ShowErrorW(const char* text, int code, const char* caption);

}  // namespace tavrix
