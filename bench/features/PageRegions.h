// The regions a read classifies on a page picture, for the benchmarks: the page prepared as
// the page reader prepares it (thresholded, labelled, letters' parts joined), the noise
// regions left out, each region cropped from the one-bit page.
#pragma once

#include <string>
#include <vector>

#include "core/ImageOps.h"
#include "core/PageImage.h"
#include "pipeline/PageReader.h"
#include "tests/support/PageLoad.h"

namespace tavrix::bench {

// Empty when the picture cannot be read.
inline std::vector<ByteImage> PageRegions(const std::string& path, EReadCommand command) {
    std::vector<ByteImage> out;
    CPageImage image;
    const CPageReader reader;
    SPreparedPage page;
    if (!tavrix::test::LoadError(image, path).empty() || !reader.Prepare(command, image, page))
        return out;
    for (const SRegion& r : page.regions) {
        if (r.pixels < reader.Setup(command).noiseThreshold) continue;
        ByteImage region;
        Crop(page.binary, r.x, r.y, r.x + r.width, r.y + r.height, &region);
        out.push_back(std::move(region));
    }
    return out;
}

}  // namespace tavrix::bench
