// The kind of a failure, and the exceptions and message boxes of the kinds.
#include "core/ErrorKinds.h"

#include <new>

#include "core/Errors.h"

namespace tavrix {

namespace {
// Checked at compile time because ErrorKindInfo indexes the table by the enum's value with no
// search. Row k must hold kind k and a parent no later than k: MissingFile, row 3, has
// UnreadableImage, row 2. Equality is allowed because Failure names itself as parent.
constexpr bool InEnumOrder() {
    for (int k = 0; k < int(std::size(kErrorKinds)); ++k)
        if (static_cast<int>(kErrorKinds[k].kind) != k ||
            static_cast<int>(kErrorKinds[k].pythonParent) > k)
            return false;
    return true;
}
static_assert(InEnumOrder(), "kErrorKinds is indexed by EErrorKind, bases first");
}  // namespace

EErrorKind ErrorKindOf(std::exception_ptr failure) {
    try {
        // Rethrowing lets the handlers sort by the exception's real type; a null pointer throws
        // nothing and ends as Failure.
        if (failure) std::rethrow_exception(failure);
    } catch (const CUsageError&) {
        return EErrorKind::Usage;
    } catch (const CMissingFileError&) {
        // This handler must come before the one for CImageError, its base, which would otherwise
        // catch it and record a missing file as "unreadable image".
        return EErrorKind::MissingFile;
    } catch (const CImageError&) {
        return EErrorKind::UnreadableImage;
    } catch (const CModelSetError&) {
        return EErrorKind::ModelSet;
    } catch (const CDatasetError&) {
        return EErrorKind::Dataset;
    } catch (const COutputError&) {
        return EErrorKind::Output;
    } catch (const COutOfMemoryError&) {
        return EErrorKind::OutOfMemory;
    } catch (const std::bad_alloc&) {
        return EErrorKind::OutOfMemory;
    } catch (...) {
    }
    return EErrorKind::Failure;
}

void ThrowErrorOfKind(EErrorKind kind, const std::string& text) {
    switch (kind) {
        case EErrorKind::Usage:
            throw CUsageError(text);
        case EErrorKind::UnreadableImage:
            throw CImageError(text);
        case EErrorKind::MissingFile:
            throw CMissingFileError(text);
        case EErrorKind::ModelSet:
            throw CModelSetError(text);
        case EErrorKind::Dataset:
            throw CDatasetError(text);
        case EErrorKind::Output:
            throw COutputError(text);
        case EErrorKind::OutOfMemory:
            throw COutOfMemoryError(text);
        case EErrorKind::Failure:
            // Leaves the switch for the plain CTavrixError below, which also ends the function for
            // a value outside the enum, as it must not return.
            break;
    }
    throw CTavrixError(text);
}

SErrorBox ErrorBoxFor(std::exception_ptr failure, std::string_view caption) {
    // For such a kind both the exception's own text and the given caption are dropped.
    if (const char* classic = ErrorKindInfo(ErrorKindOf(failure)).classicBox)
        return {ShowErrorText(classic), "Error"};
    std::string text;
    try {
        // CurrentExceptionText works only inside a handler, hence the rethrow. Here failure must
        // not be null, though ErrorKindOf accepts that.
        std::rethrow_exception(failure);
    } catch (...) {
        text = CurrentExceptionText();
    }
    return {std::move(text), std::string(caption)};
}

std::string ShowFailure(std::exception_ptr failure, std::string_view caption) {
    SErrorBox box = ErrorBoxFor(failure, caption);
    ReportError(box.text, box.caption);
    // The move comes after ReportError, which was given only views of the box's strings.
    return std::move(box.text);
}

}  // namespace tavrix
