// tavrix-make-page: lays samples of a data file out on white pages, a fixed number to a
// page in a grid of equal cells with wide gaps, and writes each page (one bit per pixel,
// any format CPageImage saves) with a truth file: one line per place, in reading order
// (top to bottom, right to left as Persian is read), "class left top right bottom" of the
// cell that holds the sample.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <iostream>

#include "core/Error.h"
#include "core/PageImage.h"
#include "training/SampleFile.h"

using namespace tavrix;

namespace {

// Sets the pixel at column x, row y (from the top) of a one-bit page to black (index 0).
void SetInk(CPageImage& page, int x, int y) {
    std::uint8_t* row = page.GetBits(page.GetHeight() - 1 - std::uint32_t(y));
    row[x / 8] = std::uint8_t(row[x / 8] & ~(0x80 >> (x % 8)));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Lay out samples of a data file on white pages, with truth files"};
    std::string data, output;
    int first = 0, count = 100, columns = 10, pages = 1, stride = 1, gap = 40;
    app.add_option("--data", data, "Sample file (digit or letter layout)")->required();
    app.add_option("-o,--output", output,
                   "Page file name; {} is replaced by the page number (e.g. page-{}.png)")
        ->required();
    app.add_option("--first", first, "Index of the first sample")->capture_default_str();
    app.add_option("--stride", stride, "Take every stride-th sample")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--count", count, "Samples per page")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    app.add_option("--columns", columns, "Samples per row")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("--pages", pages, "Number of pages")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    app.add_option("--gap", gap, "White pixels between cells and around the page")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    std::vector<SSample> samples;
    try {
        samples = ReadSampleFile(data);
    } catch (const CTavrixError& e) {
        std::cerr << "tavrix-make-page: " << e.what() << '\n';
        return 5;
    }
    int cellW = 1, cellH = 1;
    for (const SSample& s : samples)
        cellW = std::max(cellW, s.image.m_nCols), cellH = std::max(cellH, s.image.m_nRows);
    const int rows = (count + columns - 1) / columns;
    const int width = gap + columns * (cellW + gap), height = gap + rows * (cellH + gap);
    std::size_t next = std::size_t(std::max(first, 0));
    for (int p = 0; p < pages; ++p) {
        CPageImage page;
        if (!page.Create(std::uint32_t(width), std::uint32_t(height), 1)) {
            std::cerr << "tavrix-make-page: cannot make a page of " << width << " x " << height
                      << '\n';
            return 1;
        }
        for (std::uint32_t y = 0; y < page.GetHeight(); ++y)
            std::fill_n(page.GetBits(y), page.GetEffWidth(), std::uint8_t(0xFF));
        std::string truth;
        int placed = 0;
        for (; placed < count && next < samples.size(); ++placed, next += std::size_t(stride)) {
            const SSample& s = samples[next];
            // Reading order: rows from the top, places in a row from the right.
            const int col = columns - 1 - placed % columns, row = placed / columns;
            const int left = gap + col * (cellW + gap), top = gap + row * (cellH + gap);
            const int x0 = left + (cellW - s.image.m_nCols) / 2;
            const int y0 = top + (cellH - s.image.m_nRows) / 2;
            for (int i = 0; i < s.image.m_nRows; ++i)
                for (int j = 0; j < s.image.m_nCols; ++j)
                    if (s.image(i, j)) SetInk(page, x0 + j, y0 + i);
            truth +=
                fmt::format("{} {} {} {} {}\n", s.nLabel, left, top, left + cellW, top + cellH);
        }
        if (placed == 0) break;
        std::string name = output;
        if (const auto at = name.find("{}"); at != std::string::npos)
            name.replace(at, 2, std::to_string(p + 1));
        if (!page.Save(name)) {
            std::cerr << "tavrix-make-page: " << page.LastError() << '\n';
            return 1;
        }
        const std::string truthName = name.substr(0, name.rfind('.')) + ".truth";
        std::ofstream(truthName) << truth;
        std::cout << name << ": " << placed << " samples, truth in " << truthName << '\n';
    }
    return 0;
}
