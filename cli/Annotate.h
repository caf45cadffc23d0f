// Drawing a read page with its labels into a picture file (needs the window system's
// painter; without it the option reports that it is not available).
#pragma once

#include <string>

class CTavrixDocCore;

// Paints the document as the view does (no selection) into path. False with *why set when
// drawing is not available or the file cannot be written.
bool AnnotatePage(const CTavrixDocCore& doc, const std::string& path, std::string* why);
