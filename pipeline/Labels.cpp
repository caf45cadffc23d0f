// The read commands' label-table pointer and settings.
#include "pipeline/Labels.h"

namespace tavrix {

const char* const* g_pLabels = g_DigitLabels;
int g_nLabelCount = kDigitLabelCount;
int g_nNoiseThreshold = 5;

int Utf8Length(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace tavrix
