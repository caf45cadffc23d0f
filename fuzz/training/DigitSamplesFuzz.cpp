// libFuzzer target of the digit-layout reader: any bytes must either decode or stop with
// CTavrixError; decoded images must match the labels and sizes the reader promises.
#include <cstddef>
#include <cstdint>

#include "core/Error.h"
#include "training/SampleFile.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto samples = tavrix::ParseDigitSamples({data, size}, "fuzz");
        for (const auto& s : samples)
            if (s.nLabel < 0 || s.nLabel >= 128 || s.image.empty()) __builtin_trap();
    } catch (const tavrix::CTavrixError&) {
    }
    return 0;
}
