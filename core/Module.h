// Optional parts of the program (the page-drawing module, the network training module) are
// shared objects opened only when a command needs them, so the program itself maps none of
// their libraries.
#pragma once

#include <string>

namespace tavrix {

// A module's entry symbol, or null and why it cannot be had.
struct SModuleEntry {
    void* entry = nullptr;
    std::string why;
};

// Opens the module file beside the program (../lib/tavrix, the layout of the build tree and
// of an installation), else in the installed library directory, and returns its entry
// symbol; the caller loads it once (a function-local constant) and never unloads it. On
// failure the entry is null and why says: "the <what> \"FILE\" cannot be loaded: ..." or
// "... has no entry ...", or, when no candidate file exists, missing followed by the
// directories tried.
SModuleEntry LoadModuleEntry(const char* file, const char* entry, const std::string& what,
                             const std::string& missing);

}  // namespace tavrix
