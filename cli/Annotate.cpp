// --annotate: finds the drawing module beside the program (../lib/tavrix, the layout of the
// build tree and of an installation) or in the installed library directory, and calls it.
#include "cli/Annotate.h"

#include "core/Errors.h"
#include "core/Module.h"
#include "core/OutputFile.h"
#include "pipeline/PageAnnotation.h"

namespace tavrix::cli {

void AnnotatePage(const CPageImage& image, const tavrix::SPageResult& page,
                  const std::string& path) {
    // Loaded once; never unloaded.
    static const tavrix::SModuleEntry kModule = tavrix::LoadModuleEntry(
        tavrix::kAnnotateModuleFile, tavrix::kAnnotateEntryName, "drawing module",
        "this installation of tavrix cannot draw pages: the drawing module (built with the "
        "desktop program, in the Debian package tavrix-gui) is not in ");
    const auto entry = reinterpret_cast<tavrix::AnnotateEntry>(kModule.entry);
    if (!entry) throw tavrix::COutputError(kModule.why);
    // Drawn into the temporary file of a safe output file, which then replaces the target.
    tavrix::COutputFile file(path);
    std::string why;
    if (!entry(&image, &page, file.TempPath().c_str(), &why)) {
        // The painter's message names the file it wrote: say the target's name instead.
        for (std::size_t at; (at = why.find(file.TempPath())) != std::string::npos;)
            why.replace(at, file.TempPath().size(), path);
        throw tavrix::COutputError(why);
    }
    file.Commit();
}

}  // namespace tavrix::cli
