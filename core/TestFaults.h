// Faults that a test asks for through the environment variable TAVRIX_TEST_FAULT, honoured
// only by builds with the test hooks (TAVRIX_TEST_HOOKS); other builds never fail on purpose.
//     interrupt-write, interrupt-commit, fail-commit  the safe file writer (core/OutputFile.h)
//     large-alloc     every matrix or vector block of kLargeAllocationBytes or more fails
//     POINT-signal:N  the program raises signal N at POINT ("train": the training starts,
//                     its samples read), as an outside kill at that moment would
//     read:KIND       reading a page throws the exception of KIND, named as in the error
//                     records ("out of memory", "usage", ...; core/ErrorKinds.h)
//     batch-state     a batch's worker thread runs out of memory for the batch's own state
//                     after reading an input (cli/BatchRead.cpp)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrix {

// True when TAVRIX_TEST_FAULT is name.
bool TestFaultRequested(std::string_view name);
// What follows prefix in TAVRIX_TEST_FAULT, or "" when it does not start with prefix.
std::string TestFaultArgument(std::string_view prefix);

// Raises the signal of the "POINT-signal:N" fault when point is POINT.
void RaiseRequestedSignal(std::string_view point);

namespace detail {
inline constexpr std::size_t kLargeAllocationBytes = std::size_t(1) << 20;
// True when the "large-alloc" fault was asked for (read once per process).
bool LargeAllocationsFail();
// Throws the exception of KIND ("test fault: KIND") when the "read:KIND" fault was asked
// for; CPageReader::Read calls it first.
void ThrowRequestedReadFault();
// True when a container block of bytes is to fail: the "large-alloc" fault.
inline bool AllocationFaultFor(std::size_t bytes) {
#ifdef TAVRIX_TEST_HOOKS
    return bytes >= kLargeAllocationBytes && LargeAllocationsFail();
#else
    (void)bytes;
    return false;
#endif
}
}  // namespace detail

}  // namespace tavrix
