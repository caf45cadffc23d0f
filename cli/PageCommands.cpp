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
#include "core/OutputFile.h"
#include "core/ImageOps.h"
#include "diagnostics/Dumps.h"
#include "features/FeatureExtractor.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"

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

nlohmann::json RegionsJson(const SPageResult& page) {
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
        regions.push_back(std::move(j));
    }
    return regions;
}

struct SReadCommandOptions {
    std::vector<std::string> images;
    std::string modelsDir;
    std::string annotate;
    bool json = false;
    unsigned jobs = 0;  // 0: one per hardware thread
};

// What reading one image gives: the text for standard output, the message for standard
// error, the exit status it asks for and, for --annotate, the page as read.
struct SPageOutput {
    std::string out;
    std::string err;
    int status = kExitOk;
    CPageImage image;
    SPageResult page;
};

SPageOutput ReadOne(const CPageReader& reader, EReadCommand command,
                    const SReadCommandOptions& opt, const std::string& path, bool keepPage) {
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
    if (!reader.Read(command, image, &page)) {  // the allocation failure has been reported
        o.err = "tavrix: not enough memory to read \"" + path + "\"\n";
        o.status = kExitFailure;
        return o;
    }
    if (opt.json) {
        const nlohmann::json obj = {
            {"image", path},
            {"command", command == EReadCommand::Digits ? "digits" : "letters"},
            {"width", page.width},
            {"height", page.height},
            {"regions", RegionsJson(page)}};
        o.out += JsonText(obj);
        o.out += '\n';
    } else {
        COutputLineList lines;
        tavrix::AppendResultLines(page, lines);
        for (const std::string& line : lines.m_lines) {
            o.out += line;
            o.out += '\n';
        }
    }
    if (keepPage) {
        o.image = std::move(image);
        o.page = std::move(page);
    }
    return o;
}

// The same as ReadOne, with every exception of the read turned into a failed page.
SPageOutput ReadOneSafely(const CPageReader& reader, EReadCommand command,
                          const SReadCommandOptions& opt, const std::string& path,
                          bool keepPage) {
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
    const std::string error = reader.Load(ModelSearchPath(opt.modelsDir));
    if (!error.empty()) {
        std::cerr << error << '\n';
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
        cmd->callback([command, opt] { RunRead(command, *opt); });
    }
}
