// The kinds of failure, one exception type each. Below the programs every failure is one of
// these thrown (or std::bad_alloc): the system's own text, naming the file, record or field
// that was wrong. Each type's exit code, record kind, Python type and message box are in the
// one table of core/ErrorKinds.h. A plain CTavrixError is a failure of no particular kind.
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

// A page image file that is not there.
class CMissingFileError : public CImageError {
  public:
    using CImageError::CImageError;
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

// Storage that cannot be obtained: a container whose init failed, a working table. The
// same kind as std::bad_alloc, with a text.
class COutOfMemoryError : public CTavrixError {
  public:
    COutOfMemoryError() : CTavrixError("Memory allocation failure!") {}
    using CTavrixError::CTavrixError;
};

// Throws COutOfMemoryError when allocated is false: for the result of a container's init,
// which reports a failure by returning false.
inline void RequireAllocated(bool allocated) {
    if (!allocated) throw COutOfMemoryError();
}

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
