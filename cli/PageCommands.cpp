// tavrix regions / features / digits / letters: open a page, binarise it as the read
// commands do, and print regions, feature vectors or result lines. The read commands are
// batches (cli/BatchRead.h): one loaded reader, worker threads, output in input order. The
// options come from cli/CommandLine.cpp.
#include "cli/PageCommands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Annotate.h"
#include "cli/BatchRead.h"
#include "cli/ExitCodes.h"
#include "cli/TrainCommand.h"
#include "core/Error.h"
#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "core/ImageOps.h"
#include "core/LabelTables.h"
#include "core/MultiPageImage.h"
#include "core/OutputFile.h"
#include "diagnostics/Dumps.h"
#include "features/FeatureExtractor.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"
#include "training/FeatureExport.h"
#include "training/SampleFile.h"

namespace tavrix::cli {

using namespace tavrix::cli;
using tavrix::CPageReader;
using tavrix::SPageResult;
using tavrix::SRegionResult;

namespace {

// Loads path (the first page of a multi-page file or a PDF); throws CImageError naming path
// and saying why not, as the message on stderr says it. The file is opened by the picture
// alone: a pipe or FIFO can be read only once.
void LoadOrThrow(CPageImage& image, const std::string& path) {
    try {
        tavrix::LoadPageImage(path, 0, image);
    } catch (const tavrix::CImageError& e) {  // of its kind still: missing or unreadable
        tavrix::ThrowErrorOfKind(tavrix::ErrorKindOf(std::current_exception()),
                                 "tavrix: cannot read image \"" + path + "\": " + e.what());
    }
}

// The binary page and its regions before any letter merging, as the digit reads with options
// see them.
tavrix::SPreparedPage LabelPage(const CPageReader& reader, const std::string& path,
                                const tavrix::SReadOptions& options = {}) {
    CPageImage image;
    LoadOrThrow(image, path);
    tavrix::SPreparedPage page;
    if (!reader.Prepare(EReadCommand::Digits, image, page, options))
        throw tavrix::CTavrixError("\"" + path + "\": the page cannot be prepared for reading");
    return page;
}

CMatrix<unsigned char> CropRegion(CMatrix<unsigned char>& binary, const SRegion& r) {
    CMatrix<unsigned char> out;
    Crop(binary, r.x, r.y, r.x + r.width, r.y + r.height, &out);
    return out;
}

}  // namespace

void RunRegions(const SRegionsOptions& o) {
    const CPageReader reader;
    tavrix::SPreparedPage page = LabelPage(reader, o.image, o.read);
    if (!o.dumpDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.dumpDir, ec);
    }
    for (int k = 0; k < page.regions.size(); ++k) {
        const SRegion& r = page.regions[k];
        std::cout << fmt::format("{} {} {} {} {} {}\n", r.x, r.y, r.width, r.height, r.pixels,
                                 r.label);
        if (!o.dumpDir.empty()) {
            const std::string file = fmt::format("{}/region-{}.png", o.dumpDir, k);
            tavrix::RefuseOutputOverInput(file, "--dump", {o.image});
            saveAsPicture(CropRegion(page.binary, r), file);
        }
    }
}

namespace {

// The feature vectors of the samples of dataset files, one labelled row per sample, as CSV
// (to standard output without -o, or to a .csv file) or as a .npy file.
void WriteDatasetFeatures(const std::vector<std::string>& files,
                          const std::vector<unsigned char>& types, float scale,
                          const std::string& output) {
    std::vector<tavrix::SSample> samples;
    try {
        samples = ReadSampleFiles(files);
    } catch (const tavrix::CDatasetError& e) {
        std::cerr << "tavrix: " << e.what() << '\n';
        throw SExit{kExitData};
    }
    const tavrix::SFeatureRows rows = tavrix::DatasetFeatures(samples, types, scale);
    std::ostringstream text;
    const bool npy = output.size() > 4 && output.compare(output.size() - 4, 4, ".npy") == 0;
    if (npy)
        tavrix::WriteFeatureNpy(text, rows);
    else
        tavrix::WriteFeatureCsv(text, rows);
    if (output.empty())
        std::cout << text.str();
    else
        tavrix::WriteFileSafely(output, text.str());
}

}  // namespace

void RunFeatures(const SFeaturesOptions& o) {
    if (o.listTypes) {
        std::cout << tavrix::FeatureTypesListing();
        return;
    }
    if (o.data.empty() == o.image.empty()) {
        std::cerr << "tavrix: features: give either IMAGE or --data FILE...\n";
        throw SExit{kExitUsage};
    }
    if (!o.output.empty() && o.data.empty()) {
        std::cerr << "tavrix: features: --output goes with --data\n";
        throw SExit{kExitUsage};
    }
    std::vector<unsigned char> types;
    CPageReader reader;
    try {
        types = ParseFeatureTypes(o.types);
        reader.SetFeatures(EReadCommand::Digits, types, o.scale);
    } catch (const tavrix::CTavrixError& e) {
        throw tavrix::CUsageError(std::string("--types: ") + e.what());
    }
    if (!o.data.empty()) {
        tavrix::RefuseOutputOverInput(o.output, "--output", o.data);
        WriteDatasetFeatures(o.data, types, o.scale, o.output);
        return;
    }
    tavrix::SPreparedPage page = LabelPage(reader, o.image);
    const int n = reader.RowLength(EReadCommand::Digits);
    std::vector<double> values(static_cast<std::size_t>(n));
    std::string line;
    for (const SRegion& r : page.regions) {
        CMatrix<unsigned char> region = CropRegion(page.binary, r);
        reader.Extract(EReadCommand::Digits, region, values.data());
        line.clear();
        for (int i = 0; i < n; ++i) {
            if (i) line += ' ';
            char value[32];
            std::snprintf(value, sizeof value, "%.9g", values[std::size_t(i)]);
            line += value;
        }
        std::cout << line << '\n';
    }
}

// A stream buffer writing through a safe output file. A failed write fails the stream
// (checked by the caller), and the buffer keeps its message, which the stream would drop.
class COutputFileBuf : public std::streambuf {
  public:
    explicit COutputFileBuf(tavrix::COutputFile& file) : m_file(file) {
        setp(m_buffer, m_buffer + sizeof m_buffer);
    }
    ~COutputFileBuf() override = default;
    // Why a write failed ("\"FILE\": cannot write: No space left on device"), or "".
    const std::string& Error() const { return m_error; }

  protected:
    int overflow(int c) override {
        if (sync() != 0) return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = char(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const std::ptrdiff_t n = pptr() - pbase();
        if (n > 0 && m_error.empty()) {
            try {
                m_file.Write(std::string_view(pbase(), std::size_t(n)));
            } catch (const tavrix::COutputError& e) {
                m_error = e.what();
            }
        }
        setp(m_buffer, m_buffer + sizeof m_buffer);
        return m_error.empty() ? 0 : -1;
    }

  private:
    tavrix::COutputFile& m_file;
    std::string m_error;
    char m_buffer[1 << 16];
};

// Every read goes through the batch of cli/BatchRead.h; --annotate draws its one page.
void RunRead(EReadCommand command, const SReadCommandOptions& opt) {
    SBatchOptions batch;
    batch.images = opt.images;
    batch.filesFrom = opt.filesFrom;
    batch.nulList = opt.nulList;
    batch.progress = opt.progress;
    batch.jobs = static_cast<int>(opt.jobs);
    batch.read = opt.read;
    batch.shown = opt.shown;
    if (opt.json) batch.format = EOutputFormat::Json;
    if (!opt.format.empty() && !ParseOutputFormat(opt.format, &batch.format)) {
        throw tavrix::CUsageError("--format: \"" + opt.format + "\" is not one of " +
                                  OutputFormatNames());
    }
    if (opt.json && batch.format != EOutputFormat::Json) {
        throw tavrix::CUsageError("--json and --format " + opt.format + " disagree");
    }
    int status = kExitOk;
    const std::vector<std::string> searchPath = ModelSearchPath(opt.modelsDir);
    // An output given with option must not replace one of inputs or a model set the read uses.
    auto refuseOverInputs = [&](const std::string& output, const char* option,
                                std::vector<std::string> inputs) {
        for (const char* set : {kDigitsSetFile, kCharsSetFile})
            inputs.push_back(FindModelFile(searchPath, set));
        tavrix::RefuseOutputOverInput(output, option, inputs);
    };
    if (!opt.annotate.empty()) {
        if (opt.images.size() != 1 || !opt.filesFrom.empty()) {
            throw tavrix::CUsageError("--annotate needs exactly one IMAGE");
        }
        // The picture must not replace the page.
        refuseOverInputs(opt.annotate, "--annotate", opt.images);
        batch.onPage = [&](int page, const CPageImage& image, const SPageResult& result) {
            if (page > 1) return;  // the first page of a multi-page file
            // The read's results stand when the picture cannot be drawn.
            try {
                AnnotatePage(image, result, opt.annotate);
            } catch (const tavrix::CTavrixError& e) {
                std::cerr << "tavrix: --annotate: " << e.what() << '\n';
                status = kExitFailure;
            }
        };
    }
    if (!opt.output.empty()) {
        // The records must not replace a page, the list or the picture.
        std::vector<std::string> inputs = opt.images;
        if (!opt.filesFrom.empty() && opt.filesFrom != "-") inputs.push_back(opt.filesFrom);
        if (!opt.annotate.empty()) {
            inputs.push_back(opt.annotate);
            // Two outputs that are not there yet: the later one would replace the other.
            const auto resolved = [](const std::string& path) {
                std::error_code ec;
                const std::filesystem::path p =
                    std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
                return ec ? std::filesystem::path(path) : p;
            };
            if (resolved(opt.output) == resolved(opt.annotate))
                throw tavrix::CUsageError("-o \"" + opt.output + "\" and --annotate \"" +
                                          opt.annotate + "\" name the same file");
        }
        refuseOverInputs(opt.output, "-o", std::move(inputs));
    }
    CPageReader reader;
    try {
        reader.Load(searchPath, command);
    } catch (const tavrix::CModelSetError& e) {
        // The help's lines carry the program's name themselves.
        const std::string error = e.what();
        const std::string help = ModelSearchHelp(searchPath, SetFileName(command));
        throw tavrix::CModelSetError(help.empty() ? error
                                                  : error + '\n' + help.substr(0, help.size() - 1));
    }
    if (opt.output.empty()) {
        status = std::max(status, RunBatchRead(reader, command, batch, std::cin, std::cout, std::cerr));
    } else {
        // The records into a temporary file beside -o, renamed over it once the batch is
        // read (its pages read or given their error records); otherwise -o stays as it was.
        tavrix::COutputFile file(opt.output);
        COutputFileBuf buffer(file);
        std::ostream out(&buffer);
        const int code = RunBatchRead(reader, command, batch, std::cin, out, std::cerr);
        out.flush();
        if (!out)
            throw tavrix::COutputError(
                buffer.Error().empty() ? "cannot write \"" + opt.output + "\"" : buffer.Error());
        if (code == kExitOk || code == kExitImage) file.Commit();
        status = std::max(status, code);
    }
    if (status != kExitOk) throw SExit{status};
}

}  // namespace tavrix::cli
