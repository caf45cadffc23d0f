// Optional parts of the program (the page-drawing module, the network training module) are
// shared objects opened only when a command needs them, so the program itself maps none of
// their libraries.
#pragma once

#include <string>

namespace tavrix {

// Opens the module file beside the program (../lib/tavrix, the layout of the build tree and
// of an installation), else in the installed library directory, and returns its entry
// symbol; loaded once by the caller, never unloaded. On failure returns null with *why set:
// "the <what> \"FILE\" cannot be loaded: ..." or "... has no entry ...", or, when no
// candidate file exists, missing followed by the directories tried.
void* LoadModuleEntry(const char* file, const char* entry, const std::string& what,
                      const std::string& missing, std::string* why);

}  // namespace tavrix
