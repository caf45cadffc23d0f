// --annotate through the window program's paint routine, rendered off screen into the
// temporary file of a safe output file, which then replaces the target.
#include "cli/Annotate.h"
#include "core/OutputFile.h"
#include "shell/gui/DocumentPainter.h"

bool AnnotatePage(const CTavrixDocCore& doc, const std::string& path, std::string* why) {
    tavrix::COutputFile file(path);
    if (!tavrix::SaveAnnotatedPage(doc, file.TempPath(), why)) {
        // The painter's message names the file it wrote: say the target's name instead.
        if (why)
            for (std::size_t at; (at = why->find(file.TempPath())) != std::string::npos;)
                why->replace(at, file.TempPath().size(), path);
        return false;
    }
    file.Commit();
    return true;
}
