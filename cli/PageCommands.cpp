// tavrix regions / features / digits / letters: open a page, binarise it as the read
// commands do, and print regions, feature vectors or result lines.
#include "cli/PageCommands.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/Annotate.h"
#include "cli/BatchRead.h"
#include "cli/ExitCodes.h"
#include "cli/JsonText.h"
#include "core/Error.h"
#include "core/OutputFile.h"
#include "core/ImageOps.h"
#include "core/Labelling.h"
#include "diagnostics/Dumps.h"
#include "features/FeatureExtractor.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/Labels.h"
#include "shell/core/DocumentCore.h"

using namespace tavrix::cli;

namespace {

// Says on stderr why the picture at path could not be read.
void ReportUnreadableImage(const std::string& path, const CPageImage& image) {
    const std::string& why = image.LastError();
    std::cerr << "tavrix: cannot read image \"" << path
              << "\": " << (why.empty() ? "the file cannot be opened" : why) << '\n';
}

// Loads path or says why not on stderr and ends with the image exit code.
void LoadOrExit(CPageImage& image, const std::string& path) {
    if (!image.Load(path)) {
        ReportUnreadableImage(path, image);
        throw SExit{kExitImage};
    }
}

// The binary page and its regions, as the read commands see them before any merging.
struct SLabelledPage {
    CMatrix<unsigned char> binary;
    CVector<SRegion> regions;
};

SLabelledPage LabelPage(const std::string& path) {
    CPageImage image;
    LoadOrExit(image, path);
    SLabelledPage page;
    CMatrix<unsigned short> labels;
    if (!PrepareBinaryInput(image, page.binary, labels) || !LabelRegions(page.regions, labels))
        throw SExit{kExitFailure};
    return page;
}

CMatrix<unsigned char> CropRegion(CMatrix<unsigned char>& binary, const SRegion& r) {
    CMatrix<unsigned char> out;
    crop(binary, r.nX, r.nY, r.nX + r.nWidth, r.nY + r.nHeight, &out);
    return out;
}

// Writes lines straight to standard output; the document's clearing has nothing to undo.
class CStdoutLines : public IOutputLines {
  public:
    void AppendLine(const std::string& text) override { std::cout << text << '\n'; }
    void Clear() override {}
};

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
        SLabelledPage page = LabelPage(*image);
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

void AddFeaturesCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "features", "Print the feature vector of every region of IMAGE, one line each");
    auto image = std::make_shared<std::string>();
    auto types = std::make_shared<std::string>("1,12");
    auto scale = std::make_shared<float>(2.0f);
    cmd->add_option("IMAGE", *image, "Page image")->required();
    cmd->add_option("--types", *types, "Feature types, numbers or names, comma-separated")
        ->capture_default_str();
    cmd->add_option("--scale", *scale, "Block scale (a finite number above 0)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const double v = std::strtod(text.c_str(), nullptr);
                return std::isfinite(v) && v > 0 ? "" : "must be a finite number above 0";
            },
            "POSITIVE"))
        ->capture_default_str();
    cmd->callback([image, types, scale] {
        try {
            SetFeatureTypes(ParseFeatureTypes(*types));
        } catch (const tavrix::CTavrixError& e) {
            std::cerr << "tavrix: --types: " << e.what() << '\n';
            throw SExit{kExitUsage};
        }
        g_FeatureExtractor.m_fScale = *scale;
        SLabelledPage page = LabelPage(*image);
        std::string line;
        for (const SRegion& r : page.regions) {
            CMatrix<unsigned char> region = CropRegion(page.binary, r);
            g_FeatureExtractor.Extract(&region);
            line.clear();
            for (int i = 0; i < g_FeatureExtractor.m_nCount; ++i) {
                if (i) line += ' ';
                char value[32];
                std::snprintf(value, sizeof value, "%.9g", g_FeatureExtractor.m_vBuffer[i]);
                line += value;
            }
            std::cout << line << '\n';
        }
    });
}

namespace {

nlohmann::json RegionsJson(const CTavrixDocCore& doc) {
    nlohmann::json regions = nlohmann::json::array();
    for (int k = 0; k < doc.m_vRegions.size(); ++k) {
        const SRegion& r = doc.m_vRegions[k];
        const SClassifierResult& res = doc.m_vResults[k];
        const bool noise = r.nPixels < g_nNoiseThreshold;
        nlohmann::json j = {{"x", r.nX},           {"y", r.nY},           {"width", r.nWidth},
                            {"height", r.nHeight}, {"pixels", r.nPixels}, {"noise", noise}};
        if (noise) {
            j["class"] = j["label"] = j["confidence"] = j["output"] = nullptr;
        } else {
            j["class"] = res.nClass;
            const char* label = LabelFor(res.nClass);
            j["label"] = label ? nlohmann::json(label) : nlohmann::json(nullptr);
            j["confidence"] = res.dConfidence;
            j["output"] = res.dOutput;
        }
        regions.push_back(std::move(j));
    }
    return regions;
}

struct SReadOptions {
    std::vector<std::string> images;
    std::string modelsDir;
    std::string annotate;
    bool json = false;
    std::string format;
    std::string filesFrom;
    int jobs = 0;
};

// Every read without --annotate: the batch conventions of cli/BatchRead.h.
void RunBatch(EReadCommand command, const SReadOptions& opt) {
    SBatchOptions batch;
    batch.images = opt.images;
    batch.filesFrom = opt.filesFrom;
    batch.jobs = opt.jobs;
    if (opt.json) batch.format = EOutputFormat::Json;
    if (!opt.format.empty() && !ParseOutputFormat(opt.format, &batch.format)) {
        std::cerr << "tavrix: --format: \"" << opt.format
                  << "\" is not one of text, json, tsv, alto\n";
        throw SExit{kExitUsage};
    }
    if (opt.json && batch.format != EOutputFormat::Json) {
        std::cerr << "tavrix: --json and --format " << opt.format << " disagree\n";
        throw SExit{kExitUsage};
    }
    tavrix::CPageReader reader;
    const std::string error = reader.Load(ModelSearchPath(opt.modelsDir));
    if (!error.empty()) {
        std::cerr << error << '\n';
        throw SExit{kExitModels};
    }
    const int status = RunBatchRead(reader, command, batch, std::cin, std::cout, std::cerr);
    if (status != kExitOk) throw SExit{status};
}

void RunRead(EReadCommand command, const SReadOptions& opt) {
    if (opt.annotate.empty()) return RunBatch(command, opt);
    if (!opt.filesFrom.empty() || !opt.format.empty()) {
        std::cerr << "tavrix: --annotate reads one IMAGE, without --files-from or --format\n";
        throw SExit{kExitUsage};
    }
    if (!opt.annotate.empty() && opt.images.size() != 1) {
        std::cerr << "tavrix: --annotate needs exactly one IMAGE\n";
        throw SExit{kExitUsage};
    }
    tavrix::RefuseOutputOverInput(opt.annotate, "--annotate", opt.images);
    CStdoutLines stdoutLines;
    COutputLineList collected;
    IOutputLines* out = opt.json ? static_cast<IOutputLines*>(&collected) : &stdoutLines;
    CTavrixDocCore doc(out, ModelSearchPath(opt.modelsDir));
    if (!doc.ModelsLoaded()) throw SExit{kExitModels};

    int status = kExitOk;
    for (const std::string& path : opt.images) {
        if (!opt.json && opt.images.size() > 1) std::cout << "==> " << path << " <==\n";
        if (!doc.OnOpenDocument(path) || !doc.m_image.IsValid()) {
            ReportUnreadableImage(path, doc.m_image);
            status = kExitImage;
            continue;
        }
        const int width = doc.m_image.GetWidth(), height = doc.m_image.GetHeight();
        if (command == EReadCommand::Digits)
            doc.OnReadDigits();
        else
            doc.OnReadCharacters();
        if (opt.json) {
            nlohmann::json obj = {
                {"image", path},
                {"command", command == EReadCommand::Digits ? "digits" : "letters"},
                {"width", width},
                {"height", height},
                {"regions", RegionsJson(doc)}};
            std::cout << JsonText(obj) << '\n';
        }
        if (!opt.annotate.empty()) {
            std::string why;
            if (!AnnotatePage(doc, opt.annotate, &why)) {
                std::cerr << "tavrix: --annotate: " << why << '\n';
                status = kExitFailure;
            }
        }
    }
    std::cout.flush();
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
        auto opt = std::make_shared<SReadOptions>();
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
        cmd->add_option("--jobs", opt->jobs,
                        "Threads reading pages at once (default: one per core); the output is "
                        "in input order whatever the number")
            ->check(CLI::NonNegativeNumber);
        cmd->add_option("--models", opt->modelsDir,
                        "Directory holding DigitsFa.MCS and CharsFa.MCS (default: the current "
                        "directory, then the program's directory, then the installed data)");
        cmd->add_flag("--json", opt->json, "The same as --format json");
        cmd->add_option("--annotate", opt->annotate,
                        "Also draw the page with its labels into OUT.png (one IMAGE only)");
        cmd->callback([command, opt] { RunRead(command, *opt); });
    }
}
