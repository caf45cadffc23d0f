// Room for a decode under an address-space limit (RLIMIT_AS).
//
// Under such a limit an allocation inside the picture decoders can fail, and Leptonica does
// not come through every such failure: a small allocation that fails while it makes a
// picture's header is followed through a null pointer. A decode therefore starts only when
// the room left under the limit holds what the decode needs, besides what the decodes
// running on other threads have claimed; otherwise it fails as out of memory
// (COutOfMemoryError) before the decoder is entered. Without a limit a claim costs one getrlimit
// call.
#pragma once

#include <cstdint>
#include <string>

namespace tavrix {

// What a decode that runs out of memory says.
inline constexpr const char* kDecodeOutOfMemory = "out of memory while decoding the picture";

// For a decoder call that gave no picture, with errno cleared before it: throws
// COutOfMemoryError (kDecodeOutOfMemory) when the decoder's allocation failed (ENOMEM).
void ThrowIfDecoderRanOutOfMemory();

// bytes in whole mebibytes, rounded, as the messages about memory give them ("12 MiB").
std::string Mebibytes(std::uint64_t bytes);

class CDecodeClaim {
  public:
    // Claims bytes for the decode now starting. Throws COutOfMemoryError ("out of memory
    // while decoding the picture: it needs about ...") when they are not there to claim.
    explicit CDecodeClaim(std::uint64_t bytes);
    ~CDecodeClaim();
    CDecodeClaim(const CDecodeClaim&) = delete;
    CDecodeClaim& operator=(const CDecodeClaim&) = delete;

    // The decoder's own small allocations (zlib's window, libpng's and libtiff's state,
    // the colormap) on top of the pixels.
    static constexpr std::uint64_t kDecoderBytes = std::uint64_t(4) << 20;

  private:
    std::uint64_t m_bytes = 0;
};

}  // namespace tavrix
