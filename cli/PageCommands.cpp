// tavrix regions / features / digits / letters: open a page, binarise it as the read
// commands do, and print regions, feature vectors or result lines. The read commands share
// one loaded reader among their worker threads and print every page's block in input order.
#include "cli/PageCommands.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "cli/Annotate.h"
#include "cli/ExitCodes.h"
#include "cli/JsonText.h"
#include "core/Error.h"
#include "core/ImageOps.h"
#include "core/LabelTables.h"
#include "core/OutputFile.h"
#include "diagnostics/Dumps.h"
#include "features/FeatureExtractor.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"
#include "pipeline/ResultText.h"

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

// Loads path; false when the file cannot be opened or decoded.
bool LoadImage(CPageImage& image, const std::string& path) {
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) return false;
    }
    return image.Load(path);
}

// Loads path or says why not on stderr and ends with the image exit code.
void LoadOrExit(CPageImage& image, const std::string& path) {
    if (!LoadImage(image, path)) {
        std::cerr << UnreadableImage(path, image) << '\n';
        throw SExit{kExitImage};
    }
}

// The binary page and its regions before any merging, as the digit reads see them.
tavrix::SPreparedPage LabelPage(const CPageReader& reader, const std::string& path) {
    CPageImage image;
    LoadOrExit(image, path);
    tavrix::SPreparedPage page;
    if (!reader.Prepare(EReadCommand::Digits, image, &page)) throw SExit{kExitFailure};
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
        CPageReader reader;
        try {
            reader.SetFeatures(EReadCommand::Digits, ParseFeatureTypes(*types), *scale);
        } catch (const tavrix::CTavrixError& e) {
            std::cerr << "tavrix: --types: " << e.what() << '\n';
            throw SExit{kExitUsage};
        }
        tavrix::SPreparedPage page = LabelPage(reader, *image);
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
    unsigned jobs = 0;  // 0: one per hardware thread
    // The reader's options and what the output shows of them.
    tavrix::SReadOptions read;
    bool digitsChosen = false;  // --digits given: digit lines show the label
    bool strings = false;       // --strings: one string per text line
};

// The label of class c as the result lines show it: the digit in the chosen script or the
// class number; the letter.
std::string ShownClass(EReadCommand command, const SReadCommandOptions& opt, int c) {
    if (command == EReadCommand::Digits) {
        const char* digit = tavrix::DigitLabel(c, opt.read.digitScript);
        return opt.digitsChosen && digit ? digit : std::to_string(c);
    }
    return c >= 0 && c < kLetterLabelCount ? g_LetterLabels[c] : "?";
}

// The result line of a region with what the options add: the label in the chosen script,
// the rejection mark and the best classes.
std::string ResultLine(EReadCommand command, const SReadCommandOptions& opt,
                       const SRegionResult& r) {
    if (r.noise) return kNoiseLine;
    std::string line = command == EReadCommand::Digits && opt.digitsChosen
                           ? tavrix::LabelledResultLine(r.label ? r.label : "?", r.dConfidence)
                           : tavrix::FormatResultLine(command, r);
    if (r.rejected) line += tavrix::kRejectedMark;
    if (!r.top.empty())
        line += tavrix::TopClassesText(r.top, [&](int c) { return ShownClass(command, opt, c); });
    return line;
}

nlohmann::json RegionsJson(const SPageResult& page, const SReadCommandOptions& opt) {
    nlohmann::json regions = nlohmann::json::array();
    for (const SRegionResult& res : page.regions) {
        const SRegion& r = res.region;
        nlohmann::json j = {{"x", r.nX},           {"y", r.nY},           {"width", r.nWidth},
                            {"height", r.nHeight}, {"pixels", r.nPixels}, {"noise", res.noise}};
        if (res.noise) {
            j["class"] = j["label"] = j["confidence"] = j["output"] = nullptr;
        } else {
            j["class"] = res.nClass;
            j["label"] = res.label ? nlohmann::json(res.label) : nlohmann::json(nullptr);
            j["confidence"] = res.dConfidence;
            j["output"] = res.dOutput;
        }
        // The options' fields, only when asked for, so the default record stays as it was.
        if (opt.read.dRejectBelow > 0) j["rejected"] = res.rejected;
        if (opt.read.nTopClasses > 0) {
            nlohmann::json top = nlohmann::json::array();
            for (const auto& [c, output] : res.top) {
                const char* label =
                    page.command == EReadCommand::Digits
                        ? tavrix::DigitLabel(c, opt.read.digitScript)
                        : (c >= 0 && c < kLetterLabelCount ? g_LetterLabels[c] : nullptr);
                top.push_back({{"class", c},
                               {"label", label ? nlohmann::json(label) : nlohmann::json()},
                               {"output", output}});
            }
            j["top"] = std::move(top);
        }
        if (opt.read.bReadingOrder) j["line"] = res.line;
        regions.push_back(std::move(j));
    }
    return regions;
}

// What reading one image gives: the text for standard output, the message for standard
// error, the exit status it asks for and, for --annotate, the page as read.
struct SPageOutput {
    std::string out;
    std::string err;
    int status = kExitOk;
    CPageImage image;
    SPageResult page;
};

SPageOutput ReadOne(const CPageReader& reader, EReadCommand command, const SReadCommandOptions& opt,
                    const std::string& path, bool keepPage) {
    SPageOutput o;
    if (!opt.json && opt.images.size() > 1) o.out = "==> " + path + " <==\n";
    CPageImage image;
    errno = 0;
    if (!LoadImage(image, path)) {
        // The decoder's allocation failing is a memory failure, not a bad picture.
        if (errno == ENOMEM) throw std::bad_alloc();
        o.err = UnreadableImage(path, image) + '\n';
        o.status = kExitImage;
        return o;
    }
    SPageResult page;
    if (!reader.Read(command, image, &page, opt.read)) {  // the allocation failure is reported
        o.err = "tavrix: not enough memory to read \"" + path + "\"\n";
        o.status = kExitFailure;
        return o;
    }
    if (!page.warning.empty()) o.err += "tavrix: warning: \"" + path + "\": " + page.warning + '\n';
    const std::vector<std::string> strings =
        opt.strings ? tavrix::LineStrings(page) : std::vector<std::string>{};
    if (opt.json) {
        nlohmann::json obj = {{"image", path},
                              {"command", command == EReadCommand::Digits ? "digits" : "letters"},
                              {"width", page.width},
                              {"height", page.height},
                              {"regions", RegionsJson(page, opt)}};
        if (opt.strings) obj["strings"] = strings;
        if (!page.warning.empty()) obj["warning"] = page.warning;
        o.out += JsonText(obj);
        o.out += '\n';
    } else if (opt.strings) {
        for (const std::string& line : strings) o.out += line + '\n';
    } else {
        for (const SRegionResult& r : page.regions) o.out += ResultLine(command, opt, r) + '\n';
    }
    if (keepPage) {
        o.image = std::move(image);
        o.page = std::move(page);
    }
    return o;
}

// The same as ReadOne, with every exception of the read turned into a failed page.
SPageOutput ReadOneSafely(const CPageReader& reader, EReadCommand command,
                          const SReadCommandOptions& opt, const std::string& path, bool keepPage) {
    try {
        return ReadOne(reader, command, opt, path, keepPage);
    } catch (const std::bad_alloc&) {
        SPageOutput o;
        o.err = "tavrix: out of memory reading \"" + path + "\"\n";
        o.status = kExitFailure;
        return o;
    } catch (const std::exception& e) {
        SPageOutput o;
        o.err = "tavrix: \"" + path + "\": " + e.what() + '\n';
        o.status = kExitFailure;
        return o;
    }
}

// Reads every image with jobs threads sharing reader and hands each page's output to emit
// in input order, as soon as it and all before it are done.
template <typename Emit>
void ReadInOrder(const CPageReader& reader, EReadCommand command, const SReadCommandOptions& opt,
                 unsigned jobs, bool keepPages, Emit emit) {
    const std::size_t n = opt.images.size();
    if (jobs <= 1 || n <= 1) {
        for (std::size_t i = 0; i < n; ++i)
            emit(ReadOneSafely(reader, command, opt, opt.images[i], keepPages));
        return;
    }
    std::vector<std::optional<SPageOutput>> done(n);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < jobs; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < n;) {
                SPageOutput o = ReadOneSafely(reader, command, opt, opt.images[i], keepPages);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    done[i] = std::move(o);
                }
                ready.notify_all();
            }
        });
    for (std::size_t i = 0; i < n; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return done[i].has_value(); });
        SPageOutput o = std::move(*done[i]);
        done[i].reset();
        lock.unlock();
        emit(std::move(o));
    }
    for (std::thread& w : workers) w.join();
}

void RunRead(EReadCommand command, const SReadCommandOptions& opt) {
    if (!opt.annotate.empty() && opt.images.size() != 1) {
        std::cerr << "tavrix: --annotate needs exactly one IMAGE\n";
        throw SExit{kExitUsage};
    }
    tavrix::RefuseOutputOverInput(opt.annotate, "--annotate", opt.images);
    CPageReader reader;
    const std::vector<std::string> searchPath = ModelSearchPath(opt.modelsDir);
    const std::string error = reader.Load(searchPath);
    if (!error.empty()) {
        std::cerr << error << '\n' << ModelSearchHelp(searchPath, error);
        throw SExit{kExitModels};
    }
    unsigned jobs = opt.jobs ? opt.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, opt.images.size()));

    int status = kExitOk;
    const bool annotate = !opt.annotate.empty();
    ReadInOrder(reader, command, opt, jobs, annotate, [&](SPageOutput o) {
        std::cout << o.out;
        if (!o.err.empty()) {
            std::cout.flush();
            std::cerr << o.err;
        }
        if (o.status != kExitOk) status = o.status;
        if (annotate && o.status == kExitOk) {
            std::string why;
            if (!AnnotatePage(o.image, o.page, opt.annotate, &why)) {
                std::cerr << "tavrix: --annotate: " << why << '\n';
                status = kExitFailure;
            }
        }
    });
    std::cout.flush();
    if (status != kExitOk) throw SExit{status};
}

// The options for real pages and forms: binarisation, form lines, rejection, alternatives,
// reading order, strings and the digit script.
void AddFormOptions(CLI::App& cmd, SReadCommandOptions& opt) {
    auto* threshold = cmd.add_option_function<std::string>(
        "--threshold",
        [&opt](const std::string& text) {
            try {
                opt.read.threshold = tavrix::ParseThreshold(text);
            } catch (const tavrix::CTavrixError& e) {
                throw CLI::ValidationError("--threshold", e.what());
            }
        },
        "Binarisation: a lightness level N (0-255; pixels at or below it are ink; default "
        "180), otsu or sauvola (adaptive, for faint ink, tinted paper, noisy scans)");
    threshold->type_name("N|otsu|sauvola");
    cmd.add_flag("--remove-lines", opt.read.bRemoveLines,
                 "Erase form lines (box outlines, underlines, table rules) before the page is "
                 "split into regions");
    cmd.add_option("--reject-below", opt.read.dRejectBelow,
                   "Mark regions whose confidence is below C as rejected, for a person to check "
                   "(tavrix eval prints the error-reject table to choose C)")
        ->type_name("C")
        ->check(CLI::Range(0.0, 1.0));
    cmd.add_option("--top", opt.read.nTopClasses,
                   "Also give the K best classes of each region with their combined outputs")
        ->type_name("K")
        ->check(CLI::Range(1, 255));
    cmd.add_option_function<std::string>(
           "--order",
           [&opt](const std::string& order) { opt.read.bReadingOrder = order == "reading"; },
           "Region order: labelling (default) or reading (text lines from the top, digits "
           "from the left, letters from the right)")
        ->check(CLI::IsMember({"labelling", "reading"}));
    cmd.add_flag_callback(
        "--strings",
        [&opt] {
            opt.strings = true;
            opt.read.bReadingOrder = true;
        },
        "Print each text line as one string (the digits of a number joined; a rejected "
        "region shows as ?); implies --order reading");
    cmd.add_option_function<std::string>(
           "--digits",
           [&opt](const std::string& script) {
               opt.read.digitScript = tavrix::ParseDigitScript(script);
               opt.digitsChosen = true;
           },
           "Digit labels in arabic (U+0660..U+0669, the default of the labels), persian "
           "(U+06F0..U+06F9) or ascii; the digit lines then show the label")
        ->check(CLI::IsMember({"arabic", "persian", "ascii"}, CLI::ignore_case));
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
        cmd->add_option("IMAGE", opt->images, "Page images")->required();
        cmd->add_option("--models", opt->modelsDir,
                        "Directory holding DigitsFa.MCS and CharsFa.MCS (default: the current "
                        "directory, then the program's directory, then the installed data)");
        cmd->add_flag("--json", opt->json, "One JSON object per image instead of the result lines");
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
