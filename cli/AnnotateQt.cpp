// --annotate through the window program's paint routine, rendered off screen.
#include "cli/Annotate.h"
#include "shell/gui/DocumentPainter.h"

bool AnnotatePage(const CTavrixDocCore& doc, const std::string& path, std::string* why) {
    return tavrix::SaveAnnotatedPage(doc, path, why);
}
