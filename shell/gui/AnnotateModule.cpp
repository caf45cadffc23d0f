// The drawing module of the command line's --annotate: the annotated picture of a page read by
// the reader (boxes coloured by confidence, labels and confidences), rendered off screen.
// The entry is a C function: no exception crosses it, the failure comes back as its text.
#include "core/Errors.h"
#include "pipeline/PageAnnotation.h"
#include "shell/gui/AnnotatedPage.h"

using namespace tavrix;

extern "C" __attribute__((visibility("default"))) bool tavrix_annotate_page(
    const CPageImage* image, const tavrix::SPageResult* page, const char* path, std::string* why) {
    static_assert(std::is_same_v<decltype(&tavrix_annotate_page), tavrix::AnnotateEntry>);
    try {
        tavrix::SaveAnnotatedReadPage(*image, *page, path);
        return true;
    } catch (...) {
        if (why) *why = tavrix::CurrentExceptionText();
        return false;
    }
}
