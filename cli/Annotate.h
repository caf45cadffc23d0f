// Drawing a read page with its labels into a picture file, through the drawing module that
// is loaded only when a command asks for it.
#pragma once

#include <string>

#include "core/PageImage.h"
#include "pipeline/PageReader.h"

namespace tavrix::cli {

// Paints image (as read) with the labels of page into path, as the window shows it. False
// with *why set when the drawing module cannot be found or loaded (this build or
// installation has no window program) or the file cannot be written.
bool AnnotatePage(const CPageImage& image, const tavrix::SPageResult& page, const std::string& path,
                  std::string* why);

}  // namespace tavrix::cli
