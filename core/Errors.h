// The kinds of failure a user can cause, one exception type each. The computing code throws
// them with the system's own text (naming the file, record or field that was wrong); the
// command line turns each kind into its exit code in one place (cli/ExitCodes.cpp), the
// window shows the text through the error hook. A plain CTavrixError is a failure of no
// particular kind.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "core/Error.h"

namespace tavrix {

// A page image that cannot be opened, read or decoded.
class CImageError : public CTavrixError {
  public:
    using CTavrixError::CTavrixError;
};

// A model set that is missing, unreadable, damaged or unfit for the command.
class CModelSetError : public CTavrixError {
  public:
    using CTavrixError::CTavrixError;
};

// A sample file (dataset) that is missing, not a regular file or damaged.
class CDatasetError : public CTavrixError {
  public:
    using CTavrixError::CTavrixError;
};

// Arguments that cannot be used: a bad value, options that conflict, an output path that is
// one of the inputs or not a regular file.
class CUsageError : public CTavrixError {
  public:
    using CTavrixError::CTavrixError;
};

// An output that cannot be written: a file, standard output or standard error.
class COutputError : public CTavrixError {
  public:
    using CTavrixError::CTavrixError;
};

// The text of the exception being handled, for a catch (...) that reports it: what() of a
// standard exception, "out of memory" for an allocation failure, else a fixed description.
// Call only inside a handler.
inline std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that carries no description";
    }
}

}  // namespace tavrix
