// Leptonica inside the page-image layer: the owning handle of a PIX and the one call that
// keeps the library's own messages off stderr. Included only by core's sources.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace tavrix::lept {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Silences Leptonica's messages (once per process; the program reports failures itself).
inline void QuietLeptonica() {
    static const bool once = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)once;
}

}  // namespace tavrix::lept
