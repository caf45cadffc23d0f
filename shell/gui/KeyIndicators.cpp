// Lock keys from the X keyboard extension: XkbGetIndicatorState gives one bit per indicator
// light, Caps Lock in bit 0, Num Lock in bit 1 and Scroll Lock in bit 2. The display is opened
// once, on first use, and kept for the life of the process.
#include "shell/gui/KeyIndicators.h"

#include <dlfcn.h>

#include <QGuiApplication>

namespace tavrix {

namespace {

using OpenDisplayFn = void* (*)(const char*);
using GetIndicatorStateFn = int (*)(void*, unsigned int, unsigned int*);
constexpr unsigned int kXkbUseCoreKbd = 0x0100;

struct SXkb {
    void* display = nullptr;
    GetIndicatorStateFn getState = nullptr;
};

const SXkb& Xkb() {
    static const SXkb xkb = [] {
        SXkb result;
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return result;
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!lib) return result;
        auto open = reinterpret_cast<OpenDisplayFn>(dlsym(lib, "XOpenDisplay"));
        auto getState = reinterpret_cast<GetIndicatorStateFn>(dlsym(lib, "XkbGetIndicatorState"));
        if (!open || !getState) return result;
        result.display = open(nullptr);
        if (result.display) result.getState = getState;
        return result;
    }();
    return xkb;
}

}  // namespace

SLockKeys QueryLockKeys() {
    SLockKeys keys;
    const SXkb& xkb = Xkb();
    unsigned int state = 0;
    if (!xkb.getState || xkb.getState(xkb.display, kXkbUseCoreKbd, &state) != 0) return keys;
    keys.caps = state & 1u;
    keys.num = state & 2u;
    keys.scroll = state & 4u;
    return keys;
}

}  // namespace tavrix
