// The entry point of the drawing module that --annotate loads on demand: the command line
// itself maps no window-system library, and the module (built with the desktop program)
// paints a read page as the window does.
#pragma once

#include <string>

#include "core/PageImage.h"
#include "pipeline/PageReader.h"

namespace tavrix {

// The module's file name and the C name of its entry.
inline constexpr const char* kAnnotateModuleFile = "libtavrix_annotate.so";
inline constexpr const char* kAnnotateEntryName = "tavrix_annotate_page";

// Draws image (as read) with the labels of page into the picture file path. Returns false
// with *why set (when given) when the file cannot be written.
using AnnotateEntry = bool (*)(const CPageImage* image, const SPageResult* page, const char* path,
                               std::string* why);

}  // namespace tavrix
