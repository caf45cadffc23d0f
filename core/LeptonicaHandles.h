// Leptonica inside the page-image layer: the owning handle of a PIX and the one call that
// keeps the library's own messages off stderr. Included by core's sources and by what draws
// pages with Leptonica itself (tavrix-damage-page, the tests' page pictures); header only.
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
        // Also the lines it writes past the severity (its TIFF reader's "Bad file: ...").
        leptSetStderrHandler([](const char*) {});
        return true;
    }();
    (void)once;
}

// Turns pix upright as an orientation tag says (1 to 8: where the stored rows and columns
// are shown, as EXIF and TIFF define it); null when Leptonica cannot make the copy.
inline PixPtr Upright(PixPtr pix, int orientation) {
    PIX* p = pix.get();
    switch (orientation) {
        case 2:
            return PixPtr(pixFlipLR(nullptr, p));  // columns from the right
        case 3:
            return PixPtr(pixRotate180(nullptr, p));  // upside down
        case 4:
            return PixPtr(pixFlipTB(nullptr, p));  // rows from the bottom
        case 5: {                                  // rows are columns: transposed
            PixPtr turned(pixRotate90(p, 1));
            if (turned) pixFlipLR(turned.get(), turned.get());
            return turned;
        }
        case 6:
            return PixPtr(pixRotate90(p, 1));  // a quarter turn clockwise to show
        case 7: {                              // transposed the other way
            PixPtr turned(pixRotate90(p, 1));
            if (turned) pixFlipTB(turned.get(), turned.get());
            return turned;
        }
        case 8:
            return PixPtr(pixRotate90(p, -1));  // a quarter turn counter-clockwise
        default:
            return pix;
    }
}

// A TIFF page as Leptonica decodes it made upright. Leptonica applies a TIFF's orientation
// itself, rightly but for one case: an RGB page of orientation 8 comes back turned as for
// 6, half a turn from upright.
inline PixPtr UprightTiffPage(PixPtr pix, int orientation, int samplesPerPixel) {
    if (orientation == 8 && samplesPerPixel >= 3) return Upright(std::move(pix), 3);
    return pix;
}

}  // namespace tavrix::lept
