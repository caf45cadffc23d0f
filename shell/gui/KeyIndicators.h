// The lock-key states for the status bar's CAP, NUM and SCRL fields. Qt does not report them,
// so on the X11 platform the keyboard's indicator lights are read through libX11 (loaded at
// run time); on other platforms all three read as off.
#pragma once

namespace tavrix {

struct SLockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// The current states, all false when they cannot be read.
SLockKeys QueryLockKeys();

}  // namespace tavrix
