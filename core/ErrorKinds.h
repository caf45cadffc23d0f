// The kinds of failure and the one table that says, for each, how the programs show it: the
// exit code of the command line, the kind named in the error records (JSON, TSV, ALTO), the
// Python exception type (with its base) and the message box of the window. Every program
// and every record format looks a failure up here; nothing else maps a failure to a code.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tavrix {

// One kind per exception type of core/Errors.h (std::bad_alloc is OutOfMemory too).
enum class EErrorKind {
    Failure,          // CTavrixError, or an exception of no kind of ours
    Usage,            // CUsageError
    UnreadableImage,  // CImageError
    MissingFile,      // CMissingFileError
    ModelSet,         // CModelSetError
    Dataset,          // CDatasetError
    Output,           // COutputError
    OutOfMemory,      // COutOfMemoryError, std::bad_alloc
};

struct SErrorKindInfo {
    EErrorKind kind;
    const char* exception;    // the C++ type, for the documentation and the tests
    int exitCode;             // of the tavrix command
    const char* record;       // the record's error kind
    const char* pythonName;   // the type in the tavrix module
    EErrorKind pythonParent;  // the tavrix base of that type (Failure: tavrix.Error itself)
    const char* pythonAlso;   // a built-in exception the type derives from too, or null
    const char* classicBox;   // or null; else the window shows "classicBox Error Code: 0"
                              // under "Error" (ShowError's box) instead of the text
};

// Every kind, in the order of EErrorKind; a type's Python base comes before it.
inline constexpr SErrorKindInfo kErrorKinds[] = {
    // kind, C++ type, exit, record kind, Python type, its tavrix base, built-in base, box
    {EErrorKind::Failure, "CTavrixError", 1, "failure", "Error", EErrorKind::Failure, nullptr,
     nullptr},
    {EErrorKind::Usage, "CUsageError", 2, "usage", "UsageError", EErrorKind::Failure, "ValueError",
     nullptr},
    {EErrorKind::UnreadableImage, "CImageError", 3, "unreadable image", "ImageError",
     EErrorKind::Failure, "OSError", nullptr},
    {EErrorKind::MissingFile, "CMissingFileError", 3, "missing file", "MissingFileError",
     EErrorKind::UnreadableImage, "FileNotFoundError", nullptr},
    {EErrorKind::ModelSet, "CModelSetError", 4, "model set", "ModelSetError", EErrorKind::Failure,
     "ValueError", nullptr},
    {EErrorKind::Dataset, "CDatasetError", 5, "dataset", "DatasetError", EErrorKind::Failure,
     "ValueError", nullptr},
    {EErrorKind::Output, "COutputError", 1, "output", "OutputError", EErrorKind::Failure, "OSError",
     nullptr},
    {EErrorKind::OutOfMemory, "COutOfMemoryError", 1, "out of memory", "OutOfMemoryError",
     EErrorKind::Failure, "MemoryError", "Memory allocation failure!"},
};

constexpr const SErrorKindInfo& ErrorKindInfo(EErrorKind kind) {
    return kErrorKinds[static_cast<int>(kind)];
}
constexpr int ExitCodeOf(EErrorKind kind) {
    return ErrorKindInfo(kind).exitCode;
}
// The record's name of kind: "missing file", "unreadable image", "out of memory", ...
constexpr const char* ErrorKindName(EErrorKind kind) {
    return ErrorKindInfo(kind).record;
}

// The kind of failure (std::bad_alloc: OutOfMemory; anything not ours: Failure).
EErrorKind ErrorKindOf(std::exception_ptr failure);

// Throws the exception type of kind with text.
[[noreturn]] void ThrowErrorOfKind(EErrorKind kind, const std::string& text);

// The text and caption of the window's message box for failure: its text under caption, or
// for a kind with a classic box (out of memory) ShowError's box, "Memory allocation
// failure! Error Code: 0" under "Error".
struct SErrorBox {
    std::string text;
    std::string caption;
};
SErrorBox ErrorBoxFor(std::exception_ptr failure, std::string_view caption);
// Shows ErrorBoxFor(failure, caption) in the window's message box (ReportError) and returns
// its text: for the window and its document, which go on after a failure they caught.
std::string ShowFailure(std::exception_ptr failure, std::string_view caption);

}  // namespace tavrix
