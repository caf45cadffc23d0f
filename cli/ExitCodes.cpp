// A failure's exit code (from the table of the error kinds) and message.
#include "cli/ExitCodes.h"

#include <new>

#include "core/Errors.h"

namespace tavrix::cli {

std::string MessageLine(std::string_view text) {
    const bool asItIs = text.starts_with("tavrix: ") || text.starts_with("ERROR >> ");
    std::string line = asItIs ? "" : "tavrix: ";
    line += text;
    line += '\n';
    return line;
}

int ExitCodeFor(std::exception_ptr failure, std::string& message) {
    message.clear();
    try {
        std::rethrow_exception(failure);
    } catch (const SExit& e) {
        return e.code;
    } catch (...) {
        message = MessageLine(CurrentExceptionText());
    }
    return ExitCodeOf(ErrorKindOf(failure));
}

}  // namespace tavrix::cli
