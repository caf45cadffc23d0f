// Readers of the two handwriting sample layouts used for training: the digit layout (a
// 1,024-byte header, then records of one byte mark, label, size and run-length rows) and the
// letter layout ("CDB 5.0" header with a slot table, then records of 16-bit fields). Both are
// outside input: every count, size and run is checked against the file and the row width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Matrix.h"

namespace tavrix {

// One stored sample: its class label and its image, 1 = ink, 0 = background, with the
// size the record gives (not trimmed to the ink).
struct SSample {
    int nLabel = 0;
    CMatrix<unsigned char> image;
};

enum class ESampleLayout { Digits, Letters };

// The largest record the readers accept, in either direction (the datasets' samples are far
// smaller; a record claiming more is damaged).
inline constexpr int kMaxSampleSide = 2048;

// Decodes a whole digit-layout file held in memory. name is used in messages only.
// Throws CDatasetError naming the record (its index and file offset) and the field on any
// inconsistency: short header, unknown image type, bad record mark, label outside the
// 128-entry count table, runs that do not add up to the row width, a byte count that does
// not match the decoded rows, a record count or per-label count that disagrees with the
// records, bytes after the last record.
std::vector<SSample> ParseDigitSamples(std::span<const std::uint8_t> bytes, std::string_view name);

// Decodes a whole letter-layout file held in memory, with the same checks. A record ends
// where its rows end; its stored byte count must be that length or two less (the dataset's
// writer stores two less throughout).
std::vector<SSample> ParseLetterSamples(std::span<const std::uint8_t> bytes, std::string_view name);

// The layout of a file held in memory: Letters when it starts with "CDB 5.0", else Digits.
ESampleLayout DetectSampleLayout(std::span<const std::uint8_t> bytes);

// The bytes of the regular file at path, at most as many as its size when opened. Throws
// CDatasetError with the system's reason when it cannot be opened or read, and when it is a
// directory, a device, a FIFO or a socket (so /dev/zero is refused, not read forever).
std::vector<std::uint8_t> ReadRegularFile(const std::string& path);

// Reads the file at path and decodes it in the layout its first bytes show (stored in
// *layout when given). Throws CDatasetError when the file cannot be read or is damaged.
std::vector<SSample> ReadSampleFile(const std::string& path, ESampleLayout* layout = nullptr);

// Encoders of the two layouts, the exact inverse of the readers (the letter layout written
// with the stored count two less than the run bytes, as the dataset does). Used by the
// tools that split and extend datasets and by the tests. Labels must be below 128 (digits)
// or below slots (letters); images must be at most 255 (digits) or 65,535 (letters) wide
// and high; throws CTavrixError otherwise.
std::vector<std::uint8_t> EncodeDigitSamples(const std::vector<const SSample*>& samples);
std::vector<std::uint8_t> EncodeLetterSamples(const std::vector<const SSample*>& samples,
                                              int slots = 64);

// Writes bytes to path safely (see core/OutputFile.h); throws CTavrixError when the file
// cannot be written, and the old file is then as it was.
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tavrix
