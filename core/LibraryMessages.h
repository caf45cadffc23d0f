// The messages of the image libraries under Leptonica (libpng's "libpng error: ...",
// libjpeg's "Premature end of JPEG file"), kept off stderr: their errors, and libjpeg's
// first warning (which fails the read), are noted per thread for the message of the failed
// read that follows; libpng's warnings are dropped.
#pragma once

#include <string>

namespace tavrix::detail {

// Forgets what this thread's decoders said so far; called before a decode.
void ClearLibraryMessage();
// " (the PNG decoder: ...)" with the errors the decoders gave on this thread since the last
// clear (without one, libjpeg's warning), for the end of a failed read's message; "" when
// they gave none.
std::string LibraryMessageSuffix();

}  // namespace tavrix::detail
