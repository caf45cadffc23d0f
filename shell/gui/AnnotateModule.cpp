// The drawing module of the command line's --annotate: the window's paint routine on a page
// read by the reader, rendered off screen.
#include "pipeline/PageAnnotation.h"
#include "shell/gui/DocumentPainter.h"

extern "C" __attribute__((visibility("default"))) bool tavrix_annotate_page(
    const CPageImage* image, const tavrix::SPageResult* page, const char* path, std::string* why) {
    static_assert(std::is_same_v<decltype(&tavrix_annotate_page), tavrix::AnnotateEntry>);
    return tavrix::SaveAnnotatedPage(tavrix::PaintedPage(*image, *page), path, why);
}
