// The drawing module of the command line's --annotate: the annotated picture of a page read by
// the reader (boxes coloured by confidence, labels and confidences), rendered off screen.
#include "pipeline/PageAnnotation.h"
#include "shell/gui/AnnotatedPage.h"

using namespace tavrix;

extern "C" __attribute__((visibility("default"))) bool tavrix_annotate_page(
    const CPageImage* image, const tavrix::SPageResult* page, const char* path, std::string* why) {
    static_assert(std::is_same_v<decltype(&tavrix_annotate_page), tavrix::AnnotateEntry>);
    return tavrix::SaveAnnotatedReadPage(*image, *page, path, why);
}
