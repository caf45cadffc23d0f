// Writing an intermediate matrix to a file for inspection: an 8-bit grey picture (the file
// extension picks the format) or plain text, one line per matrix row.
#pragma once

#include <string>

#include "core/Matrix.h"

namespace tavrix {

// Every dump is written safely (core/OutputFile.h): the file at path is either as it was or
// the complete dump. Failures throw: CTavrixError for an empty matrix or a picture the
// encoder refuses, CUsageError for a path that is a directory or not a regular file,
// COutputError with the system's reason when the file cannot be written.

// Writes the matrix as a W x H grey picture. m_nImageType picks the grey mapping: 0 binary
// (1 black, 0 white), 1 grey levels as they are, -1 stretched from the minimum (white) to the
// maximum (black for a 0/1 matrix); other values leave the pixels white.
void saveAsPicture(const CMatrix<unsigned char>& matrix, const std::string& path);
void saveAsPicture(const CMatrix<float>& matrix, const std::string& path);
void saveAsPicture(const CMatrix<double>& matrix, const std::string& path);

// Writes every element with "%d " (bytes) or the given printf format (floats), rows from the
// top, each ending with "\n".
void saveAsText(const CMatrix<unsigned char>& matrix, const std::string& path);
void saveAsText(const CMatrix<float>& matrix, const std::string& path, const char* format);

}  // namespace tavrix
