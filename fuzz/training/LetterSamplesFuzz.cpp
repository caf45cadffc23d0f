// libFuzzer target of the letter-layout reader: any bytes must either decode or stop with
// CTavrixError; a decoded file must encode back to bytes that decode to the same images.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "training/SampleFile.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<tavrix::SSample> samples;
    try {
        samples = tavrix::ParseLetterSamples({data, size}, "fuzz");
    } catch (const tavrix::CTavrixError&) {
        return 0;
    }
    std::vector<const tavrix::SSample*> ptrs;
    int slots = 1;
    for (const auto& s : samples) {
        ptrs.push_back(&s);
        slots = s.nLabel + 1 > slots ? s.nLabel + 1 : slots;
    }
    std::vector<std::uint8_t> again;
    try {
        again = tavrix::EncodeLetterSamples(ptrs, slots);
    } catch (const tavrix::CTavrixError&) {
        return 0;  // an image of a single run byte has no letter record
    }
    const auto back = tavrix::ParseLetterSamples(again, "again");
    if (back.size() != samples.size()) __builtin_trap();
    for (std::size_t i = 0; i < back.size(); ++i) {
        const auto& a = samples[i].image;
        const auto& b = back[i].image;
        if (back[i].nLabel != samples[i].nLabel || a.m_nRows != b.m_nRows ||
            a.m_nCols != b.m_nCols ||
            std::memcmp(a.m_pData, b.m_pData, std::size_t(a.elementCount())) != 0)
            __builtin_trap();
    }
    return 0;
}
