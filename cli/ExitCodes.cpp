// The one mapping from a failure to its exit code and message.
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
    } catch (const CUsageError& e) {
        message = MessageLine(e.what());
        return kExitUsage;
    } catch (const CImageError& e) {
        message = MessageLine(e.what());
        return kExitImage;
    } catch (const CModelSetError& e) {
        message = MessageLine(e.what());
        return kExitModels;
    } catch (const CDatasetError& e) {
        message = MessageLine(e.what());
        return kExitData;
    } catch (...) {  // output errors, out of memory, failures of no kind
        message = MessageLine(CurrentExceptionText());
        return kExitFailure;
    }
}

}  // namespace tavrix::cli
