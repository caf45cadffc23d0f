// tavrix-make-page: lays samples of a data file out on white pages, a fixed number to a
// page in a grid of equal cells with wide gaps, and writes each page (one bit per pixel,
// any format CPageImage saves) with a truth file: one line per place, in reading order,
// "class left top right bottom" of the cell that holds the sample. --scale writes the page
// as a scanner at another resolution would (grey, anti-aliased) and the cells scaled alike.
#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/Error.h"
#include "core/PageImage.h"
#include "training/PageLayout.h"
#include "training/SampleFile.h"

using namespace tavrix;

namespace {

// The truth lines with the cells' corners scaled by factor.
std::string ScaleTruth(const std::string& truth, double factor) {
    std::istringstream in(truth);
    std::string out;
    int label = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    while (in >> label >> left >> top >> right >> bottom) {
        const auto at = [factor](double v) { return std::to_string(std::lround(v * factor)); };
        out += std::to_string(label) + ' ' + at(left) + ' ' + at(top) + ' ' + at(right) + ' ' +
               at(bottom) + '\n';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Lay out samples of a data file on white pages, with truth files"};
    std::string data, output;
    int first = 0, count = 100, pages = 1, stride = 1;
    SPageLayout layout;
    app.add_option("--data", data, "Sample file (digit or letter layout)")->required();
    app.add_option("-o,--output", output,
                   "Page file name; {} is replaced by the page number (e.g. page-{}.png)")
        ->required();
    app.add_option("--first", first, "Index of the first sample")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--stride", stride, "Take every stride-th sample")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--count", count, "Samples per page")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    app.add_option("--columns", layout.columns, "Samples per row")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("--pages", pages, "Number of pages at most")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    app.add_option("--gap", layout.gap, "White pixels between cells and around the page")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    double scale = 1.0;
    app.add_option("--scale", scale,
                   "Write the page scaled by this factor, in grey and anti-aliased (e.g. 0.45 "
                   "for a scan at 45% of the samples' resolution)")
        ->check(CLI::Range(0.05, 4.0));
    CLI11_PARSE(app, argc, argv);

    try {
        const std::vector<SSample> samples = ReadSampleFile(data);
        FitCells(layout, samples);
        std::size_t next = std::size_t(first);
        for (int p = 0; p < pages && next < samples.size(); ++p) {
            std::vector<const SSample*> chosen;
            for (; int(chosen.size()) < count && next < samples.size(); next += std::size_t(stride))
                chosen.push_back(&samples[next]);
            CPageImage page;
            std::string truth = LayOutPage(chosen, layout, page);
            if (scale != 1.0) {
                CPageImage scaled;
                page.Scale(scale, scaled);
                page = std::move(scaled);
                truth = ScaleTruth(truth, scale);
            }
            std::string name = output;
            if (const auto at = name.find("{}"); at != std::string::npos)
                name.replace(at, 2, std::to_string(p + 1));
            page.Save(name);
            const std::string truthName = TruthFileName(name);
            if (!(std::ofstream(truthName) << truth))
                throw CTavrixError("cannot write " + truthName);
            std::cout << name << ": " << chosen.size() << " samples, truth in " << truthName
                      << '\n';
        }
        return 0;
    } catch (const CTavrixError& e) {
        std::cerr << "tavrix-make-page: " << e.what() << '\n';
        return 5;
    }
}
