// The faults of TAVRIX_TEST_FAULT.
#include "core/TestFaults.h"

#include <csignal>
#include <cstdlib>

#include "core/ErrorKinds.h"

namespace tavrix {

namespace {
// Supplies the requested fault's text to the queries below; an unset variable and a build without
// the hooks both give an empty text.
std::string_view Fault() {
#ifdef TAVRIX_TEST_HOOKS
    const char* fault = std::getenv("TAVRIX_TEST_FAULT");
    return fault ? fault : "";
#else
    return "";
#endif
}
}  // namespace

bool TestFaultRequested(std::string_view name) {
    // Without the first test, an empty name would match when no fault is set.
    return !name.empty() && Fault() == name;
}

std::string TestFaultArgument(std::string_view prefix) {
    const std::string_view fault = Fault();
    return fault.starts_with(prefix) ? std::string(fault.substr(prefix.size())) : std::string();
}

void RaiseRequestedSignal(std::string_view point) {
    // For point "train" and the variable "train-signal:15", sig is "15".
    const std::string sig = TestFaultArgument(std::string(point) + "-signal:");
    if (!sig.empty()) std::raise(std::atoi(sig.c_str()));
}

namespace detail {
void ThrowRequestedReadFault() {
    const std::string kind = TestFaultArgument("read:");
    if (kind.empty()) return;
    // A kind that matches no record throws nothing here.
    for (const SErrorKindInfo& k : kErrorKinds)
        if (kind == k.record) ThrowErrorOfKind(k.kind, "test fault: " + kind);
}

bool LargeAllocationsFail() {
    // Fixed at the first call, so later changes to the environment have no effect.
    static const bool fail = TestFaultRequested("large-alloc");
    return fail;
}
}  // namespace detail

}  // namespace tavrix
