// From the page picture to the two matrices the recognition reads: the library's threshold,
// the pixel rows turned into grey values (ImageToMatrix), the inversion to 1 = ink and the
// copy into the 16-bit matrix that the labelling overwrites (PrepareBinaryInput).
#pragma once

#include "core/Matrix.h"
#include "core/PageImage.h"

namespace tavrix {

// Fills matrix (height x width) from the picture's rows, the top line first. 24 bits: the
// rounded mean of the three bytes; 8 bits: the palette indices unchanged; 1 bit: 255 for
// pixels of the light palette entry, 0 for the dark one, whatever the palette order. Other
// depths throw CImageError ("Invalid Color Format"). Returns false when an argument is
// missing; throws COutOfMemoryError when the matrix cannot be allocated.
bool ImageToMatrix(const CPageImage* image, CMatrix<unsigned char>* matrix);

// Thresholds the picture in place at 180, converts it, and leaves in binary and labels the
// same 0/1 page (1 = ink, grey value below 127). Returns true; throws COutOfMemoryError
// when either matrix cannot be allocated.
bool PrepareBinaryInput(CPageImage& image, CMatrix<unsigned char>& binary,
                        CMatrix<unsigned short>& labels);

}  // namespace tavrix
