// tavrix regions / features / digits / letters: open a page, binarise it as the read
// commands do, and print regions, feature vectors or result lines. The read commands are
// batches (cli/BatchRead.h): one loaded reader, worker threads, output in input order.
#include "cli/PageCommands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Annotate.h"
#include "cli/BatchRead.h"
#include "cli/ExitCodes.h"
#include "core/Error.h"
#include "core/Errors.h"
#include "core/ImageOps.h"
#include "core/LabelTables.h"
#include "core/OutputFile.h"
#include "diagnostics/Dumps.h"
#include "features/FeatureExtractor.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"
#include "training/FeatureExport.h"
#include "training/SampleFile.h"

using namespace tavrix::cli;
using tavrix::CPageReader;
using tavrix::SPageResult;
using tavrix::SRegionResult;

namespace {

// Why the picture at path could not be read, as the message on stderr says it.
std::string UnreadableImage(const std::string& path, const CPageImage& image) {
    const std::string& why = image.LastError();
    return "tavrix: cannot read image \"" + path +
           "\": " + (why.empty() ? "the file cannot be opened" : why);
}

// Loads path; false when the file cannot be opened or decoded. The file is opened by the
// picture alone: a pipe or FIFO can be read only once.
bool LoadImage(CPageImage& image, const std::string& path) {
    return image.Load(path);
}

// Loads path; throws CImageError saying why not.
void LoadOrThrow(CPageImage& image, const std::string& path) {
    if (!LoadImage(image, path)) throw tavrix::CImageError(UnreadableImage(path, image));
}

// The binary page and its regions before any merging, as the digit reads see them.
tavrix::SPreparedPage LabelPage(const CPageReader& reader, const std::string& path) {
    CPageImage image;
    LoadOrThrow(image, path);
    tavrix::SPreparedPage page;
    if (!reader.Prepare(EReadCommand::Digits, image, &page))
        throw tavrix::CTavrixError("\"" + path + "\": the page cannot be prepared for reading");
    return page;
}

CMatrix<unsigned char> CropRegion(CMatrix<unsigned char>& binary, const SRegion& r) {
    CMatrix<unsigned char> out;
    crop(binary, r.nX, r.nY, r.nX + r.nWidth, r.nY + r.nHeight, &out);
    return out;
}

}  // namespace

void AddRegionsCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "regions",
        "Binarise IMAGE and print its regions, one line each: x y width height pixels label");
    auto image = std::make_shared<std::string>();
    auto dumpDir = std::make_shared<std::string>();
    cmd->add_option("IMAGE", *image, "Page image")->required();
    cmd->add_option("--dump", *dumpDir, "Also write each region's crop as DIR/region-K.png");
    cmd->callback([image, dumpDir] {
        const CPageReader reader;
        tavrix::SPreparedPage page = LabelPage(reader, *image);
        if (!dumpDir->empty()) {
            std::error_code ec;
            std::filesystem::create_directories(*dumpDir, ec);
        }
        for (int k = 0; k < page.regions.size(); ++k) {
            const SRegion& r = page.regions[k];
            std::cout << fmt::format("{} {} {} {} {} {}\n", r.nX, r.nY, r.nWidth, r.nHeight,
                                     r.nPixels, r.nLabel);
            if (!dumpDir->empty()) {
                const std::string file = fmt::format("{}/region-{}.png", *dumpDir, k);
                tavrix::RefuseOutputOverInput(file, "--dump", {*image});
                saveAsPicture(CropRegion(page.binary, r), file);
            }
        }
    });
}

namespace {

// The feature vectors of the samples of dataset files, one labelled row per sample, as CSV
// (to standard output without -o, or to a .csv file) or as a .npy file.
void WriteDatasetFeatures(const std::vector<std::string>& files,
                          const std::vector<unsigned char>& types, float scale,
                          const std::string& output) {
#ifdef TAVRIX_HAVE_TRAINING
    std::vector<tavrix::SSample> samples;
    for (const std::string& file : files) {
        try {
            std::vector<tavrix::SSample> part = tavrix::ReadSampleFile(file);
            for (tavrix::SSample& s : part) samples.push_back(std::move(s));
        } catch (const tavrix::CTavrixError& e) {
            std::cerr << "tavrix: " << e.what() << '\n';
            throw SExit{kExitData};
        }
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
#else
    (void)files, (void)types, (void)scale, (void)output;
    std::cerr << "tavrix: this build reads no dataset files\n";
    throw SExit{kExitUsage};
#endif
}

}  // namespace

void AddFeaturesCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "features",
        "Print the feature vector of every region of IMAGE, one line each; or write the "
        "feature vectors of dataset files (--data), one labelled row per sample; or list the "
        "feature types (--list-types)");
    struct SOptions {
        std::string image;
        std::string types = "1,12";
        float scale = 2.0f;
        std::vector<std::string> data;
        std::string output;
        bool listTypes = false;
    };
    auto o = std::make_shared<SOptions>();
    cmd->add_option("IMAGE", o->image, "Page image");
    cmd->add_option("--types", o->types,
                    "Feature types, numbers or names (any case), comma-separated")
        ->capture_default_str();
    cmd->add_option("--scale", o->scale, "Block scale (a finite number above 0)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const double v = std::strtod(text.c_str(), nullptr);
                return std::isfinite(v) && v > 0 ? "" : "must be a finite number above 0";
            },
            "POSITIVE"))
        ->capture_default_str();
    cmd->add_option("--data", o->data,
                    "Dataset files (digit or letter layout): one row per sample, the label "
                    "first, instead of the regions of an IMAGE");
    cmd->add_option("-o,--output", o->output,
                    "With --data: write to FILE, .npy (float64, samples x (1 + values)) or "
                    "CSV with a header (any other name); default: CSV on standard output");
    cmd->add_flag("--list-types", o->listTypes,
                  "Print the number, name and value count of each of the 22 feature types");
    cmd->callback([o] {
        if (o->listTypes) {
#ifdef TAVRIX_HAVE_TRAINING
            std::cout << tavrix::FeatureTypesListing();
#else
            for (int t = 0; t < kFeatureTypeCount; ++t)
                std::cout << t << ' ' << g_FeatureNames[t] << ' ' << FeatureValueCount(t) << '\n';
#endif
            return;
        }
        if (o->data.empty() == o->image.empty()) {
            std::cerr << "tavrix: features: give either IMAGE or --data FILE...\n";
            throw SExit{kExitUsage};
        }
        if (!o->output.empty() && o->data.empty()) {
            std::cerr << "tavrix: features: --output goes with --data\n";
            throw SExit{kExitUsage};
        }
        std::vector<unsigned char> types;
        CPageReader reader;
        try {
            types = ParseFeatureTypes(o->types);
            reader.SetFeatures(EReadCommand::Digits, types, o->scale);
        } catch (const tavrix::CTavrixError& e) {
            throw tavrix::CUsageError(std::string("--types: ") + e.what());
        }
        if (!o->data.empty()) {
            tavrix::RefuseOutputOverInput(o->output, "--output", o->data);
            WriteDatasetFeatures(o->data, types, o->scale, o->output);
            return;
        }
        tavrix::SPreparedPage page = LabelPage(reader, o->image);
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
    });
}

namespace {

struct SReadCommandOptions {
    std::vector<std::string> images;
    std::string modelsDir;
    std::string annotate;
    bool json = false;
    std::string format;
    std::string filesFrom;
    unsigned jobs = 0;  // 0: one per hardware thread
    // The reader's options and which of their results the output shows.
    tavrix::SReadOptions read;
    tavrix::format::SRecordOptions shown;
};

// The options for real pages and forms: binarisation, form lines, rejection, alternatives,
// reading order, strings and the digit script.
void AddFormOptions(CLI::App& cmd, SReadCommandOptions& opt) {
    cmd.add_option_function<std::string>(
           "--threshold",
           [&opt](const std::string& text) {
               try {
                   opt.read.threshold = tavrix::ParseThreshold(text);
               } catch (const tavrix::CTavrixError& e) {
                   throw CLI::ValidationError("--threshold", e.what());
               }
           },
           "Binarisation: a lightness level N (0-255; pixels at or below it are ink; default "
           "180), otsu or sauvola (adaptive, for faint ink, tinted paper, noisy scans)")
        ->type_name("N|otsu|sauvola");
    cmd.add_flag("--remove-lines", opt.read.bRemoveLines,
                 "Erase form lines (box outlines, underlines, table rules) before the page is "
                 "split into regions");
    cmd.add_option_function<double>(
           "--reject-below",
           [&opt](double level) {
               opt.read.dRejectBelow = level;
               opt.shown.rejection = true;
           },
           "Mark regions whose confidence is below C as rejected, for a person to check "
           "(tavrix eval prints the error-reject table to choose C)")
        ->type_name("C")
        ->check(CLI::Range(0.0, 1.0));
    cmd.add_option_function<int>(
           "--top",
           [&opt](int k) {
               opt.read.nTopClasses = k;
               opt.shown.top = true;
           },
           "Also give the K best classes of each region with their combined outputs")
        ->type_name("K")
        ->check(CLI::Range(1, 255));
    cmd.add_option_function<std::string>(
           "--order",
           [&opt](const std::string& order) {
               opt.read.bReadingOrder = order == "reading";
               opt.shown.lines = opt.read.bReadingOrder;
           },
           "Region order: labelling (default) or reading (text lines from the top, digits "
           "from the left, letters from the right)")
        ->check(CLI::IsMember({"labelling", "reading"}));
    cmd.add_flag_callback(
        "--strings",
        [&opt] { opt.shown.strings = opt.shown.lines = opt.read.bReadingOrder = true; },
        "Print each text line as one string (the digits of a number joined; a rejected "
        "region shows as ?); implies --order reading");
    cmd.add_option_function<std::string>(
           "--digits",
           [&opt](const std::string& script) {
               opt.read.digitScript = tavrix::ParseDigitScript(script);
               opt.shown.digitLabels = true;
           },
           "Digit labels in arabic (U+0660..U+0669, the default of the labels), persian "
           "(U+06F0..U+06F9) or ascii; the digit lines then show the label")
        ->check(CLI::IsMember({"arabic", "persian", "ascii"}, CLI::ignore_case));
}

// Every read goes through the batch of cli/BatchRead.h; --annotate draws its one page.
void RunRead(EReadCommand command, const SReadCommandOptions& opt) {
    SBatchOptions batch;
    batch.images = opt.images;
    batch.filesFrom = opt.filesFrom;
    batch.jobs = static_cast<int>(opt.jobs);
    batch.read = opt.read;
    batch.shown = opt.shown;
    if (opt.json) batch.format = EOutputFormat::Json;
    if (!opt.format.empty() && !ParseOutputFormat(opt.format, &batch.format)) {
        throw tavrix::CUsageError("--format: \"" + opt.format +
                                  "\" is not one of text, json, tsv, alto");
    }
    if (opt.json && batch.format != EOutputFormat::Json) {
        throw tavrix::CUsageError("--json and --format " + opt.format + " disagree");
    }
    int status = kExitOk;
    if (!opt.annotate.empty()) {
        if (opt.images.size() != 1 || !opt.filesFrom.empty()) {
            throw tavrix::CUsageError("--annotate needs exactly one IMAGE");
        }
        // The picture must not replace the page or a model set the read uses.
        std::vector<std::string> inputs = opt.images;
        const std::vector<std::string> searchPath = ModelSearchPath(opt.modelsDir);
        for (const char* set : {kDigitsSetFile, kCharsSetFile})
            inputs.push_back(FindModelFile(searchPath, set));
        tavrix::RefuseOutputOverInput(opt.annotate, "--annotate", inputs);
        batch.onPage = [&](int page, const CPageImage& image, const SPageResult& result) {
            if (page > 1) return;  // the first page of a multi-page file
            std::string why;
            if (!AnnotatePage(image, result, opt.annotate, &why)) {
                std::cerr << "tavrix: --annotate: " << why << '\n';
                status = kExitFailure;
            }
        };
    }
    CPageReader reader;
    const std::vector<std::string> searchPath = ModelSearchPath(opt.modelsDir);
    const std::string error = reader.Load(searchPath, command);
    if (!error.empty()) {
        // The help's lines carry the program's name themselves.
        const std::string help = ModelSearchHelp(searchPath, error);
        throw tavrix::CModelSetError(help.empty() ? error
                                                  : error + '\n' + help.substr(0, help.size() - 1));
    }
    status = std::max(status, RunBatchRead(reader, command, batch, std::cin, std::cout, std::cerr));
    if (status != kExitOk) throw SExit{status};
}

}  // namespace

void AddReadCommands(CLI::App& app) {
    for (EReadCommand command : {EReadCommand::Digits, EReadCommand::Characters}) {
        const bool digits = command == EReadCommand::Digits;
        auto* cmd = app.add_subcommand(
            digits ? "digits" : "letters",
            digits ? "Read the handwritten or printed Persian digits of each IMAGE"
                   : "Read the isolated Persian letters of each IMAGE");
        auto opt = std::make_shared<SReadCommandOptions>();
        cmd->add_option("IMAGE", opt->images,
                        "Page images; every page of a multi-page file is read; \"-\" reads one "
                        "image from standard input");
        cmd->add_option("--files-from", opt->filesFrom,
                        "Also read the images listed in FILE, one path a line (\"-\": standard "
                        "input), after the IMAGE arguments");
        cmd->add_option("--format", opt->format,
                        "text (result lines, the default), json (one JSON Lines record per "
                        "page, a failed page as a record with \"error\"), tsv (one row per "
                        "region) or alto (one ALTO v4 document)");
        cmd->add_option("--models", opt->modelsDir,
                        "Directory holding DigitsFa.MCS and CharsFa.MCS (default: the current "
                        "directory, then the program's directory, then the installed data)");
        cmd->add_flag("--json", opt->json, "The same as --format json");
        cmd->add_option("--annotate", opt->annotate,
                        "Also draw the page with its labels into OUT.png (one IMAGE only)");
        cmd->add_option("--jobs,-j", opt->jobs,
                        "Images read at once (default: one per processor core); the output is "
                        "in input order whatever the number")
            ->check(CLI::Range(1u, 1024u));
        AddFormOptions(*cmd, *opt);
        cmd->callback([command, opt] { RunRead(command, *opt); });
    }
}
