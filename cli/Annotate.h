// Drawing a read page with its labels into a picture file, through the drawing module that
// is loaded only when a command asks for it.
#pragma once

#include <string>

#include "core/PageImage.h"
#include "pipeline/PageReader.h"

namespace tavrix::cli {

// Paints image (as read) with the labels of page into path, as the window shows it. Throws
// COutputError when the drawing module cannot be found or loaded (this build or
// installation has no window program) or the file cannot be written (the errors of
// COutputFile as they are).
void AnnotatePage(const CPageImage& image, const tavrix::SPageResult& page,
                  const std::string& path);

}  // namespace tavrix::cli
