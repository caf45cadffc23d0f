/*
 * Tries a short list of paths for a shared object in order and resolves one symbol in it. The
 * first path that is a regular file settles the result: if it does not load or lacks the symbol,
 * that is the failure returned, and later paths are not tried.
 */
#include "core/Module.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#ifndef TAVRIX_MODULEDIR
#define TAVRIX_MODULEDIR "/usr/local/lib/tavrix"
#endif
#ifndef TAVRIX_MODULE_RELDIR
#define TAVRIX_MODULE_RELDIR "lib/tavrix"
#endif

namespace tavrix {

SModuleEntry LoadModuleEntry(const char* file, const char* entry, const std::string& what,
                             const std::string& missing) {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    std::error_code ec;
    // With ec passed, a failed read does not throw, and only TAVRIX_MODULEDIR is searched. A
    // program at /opt/t/bin/x looks first in /opt/t/lib/tavrix.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Beside the program: the build tree's lib/tavrix, and the installed tree's own folder
        // (the same unless the installation moved it, as the packages do).
        candidates.push_back(exe.parent_path().parent_path() / "lib" / "tavrix" / file);
        if (fs::path(TAVRIX_MODULE_RELDIR) != fs::path("lib/tavrix"))
            candidates.push_back(exe.parent_path().parent_path() / TAVRIX_MODULE_RELDIR / file);
    }
    candidates.push_back(fs::path(TAVRIX_MODULEDIR) / file);
    std::string tried;
    for (const fs::path& path : candidates) {
        if (!fs::is_regular_file(path, ec)) {
            tried += (tried.empty() ? "" : ", ") + path.string();
            continue;
        }
        // RTLD_NOW makes an unresolved function fail here, where it can be reported, not at its
        // first call.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = ::dlerror();
            return {nullptr, "the " + what + " \"" + path.string() +
                                 "\" cannot be loaded: " + (error ? error : "unknown error")};
        }
        if (void* symbol = ::dlsym(module, entry)) return {symbol, {}};
        return {nullptr, "the " + what + " \"" + path.string() + "\" has no entry " + entry};
    }
    return {nullptr, missing + tried};
}

}  // namespace tavrix
