// --annotate: finds the drawing module beside the program (../lib/tavrix, the layout of the
// build tree and of an installation) or in the installed library directory, and calls it.
#include "cli/Annotate.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "core/OutputFile.h"
#include "pipeline/PageAnnotation.h"

#ifndef TAVRIX_LIBDIR
#define TAVRIX_LIBDIR "/usr/local/lib"
#endif

namespace fs = std::filesystem;

namespace {

// The module's entry, or null with *why set. Loaded once; never unloaded.
tavrix::AnnotateEntry LoadEntry(std::string* why) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        candidates.push_back(exe.parent_path().parent_path() / "lib" / "tavrix" /
                             tavrix::kAnnotateModuleFile);
    candidates.push_back(fs::path(TAVRIX_LIBDIR) / "tavrix" / tavrix::kAnnotateModuleFile);
    std::string tried;
    for (const fs::path& file : candidates) {
        if (!fs::is_regular_file(file, ec)) {
            tried += (tried.empty() ? "" : ", ") + file.string();
            continue;
        }
        void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = ::dlerror();
            *why = "the drawing module \"" + file.string() +
                   "\" cannot be loaded: " + (error ? error : "unknown error");
            return nullptr;
        }
        if (void* entry = ::dlsym(module, tavrix::kAnnotateEntryName))
            return reinterpret_cast<tavrix::AnnotateEntry>(entry);
        *why = "the drawing module \"" + file.string() + "\" has no entry " +
               tavrix::kAnnotateEntryName;
        return nullptr;
    }
    *why = "this installation of tavrix cannot draw pages: the drawing module (built with the "
           "desktop program) is not in " +
           tried;
    return nullptr;
}

}  // namespace

bool AnnotatePage(const CPageImage& image, const tavrix::SPageResult& page,
                  const std::string& path, std::string* why) {
    static std::string loadError;
    static const tavrix::AnnotateEntry entry = LoadEntry(&loadError);
    if (!entry) {
        *why = loadError;
        return false;
    }
    // Drawn into the temporary file of a safe output file, which then replaces the target.
    tavrix::COutputFile file(path);
    if (!entry(&image, &page, file.TempPath().c_str(), why)) {
        // The painter's message names the file it wrote: say the target's name instead.
        for (std::size_t at; (at = why->find(file.TempPath())) != std::string::npos;)
            why->replace(at, file.TempPath().size(), path);
        return false;
    }
    file.Commit();
    return true;
}
