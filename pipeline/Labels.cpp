// The character count of a label.
#include "pipeline/Labels.h"

namespace tavrix {

int Utf8Length(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace tavrix
