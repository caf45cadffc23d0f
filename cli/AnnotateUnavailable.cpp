// Stand-in used when the program is built without Qt: --annotate reports that it cannot draw.
#include "cli/Annotate.h"

bool AnnotatePage(const CTavrixDocCore&, const std::string&, std::string* why) {
    if (why) *why = "this build of tavrix cannot draw pages (built without Qt)";
    return false;
}
