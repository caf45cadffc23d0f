// tavrix eval: loads the set of the kind, runs every sample of the files through it the way
// a page region goes, and prints accuracy, per-class accuracy, the confusion matrix and the
// speed (text, or one JSON object).
#include "cli/EvalCommand.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "classifiers/ConvGrid.h"
#include "cli/ExitCodes.h"
#include "cli/TrainCommand.h"
#include "core/Error.h"
#include "shell/core/DocumentCore.h"
#include "training/Evaluation.h"
#include "training/Trainer.h"

using namespace tavrix;
using namespace tavrix::cli;

namespace {

struct SEvalCommandOptions {
    std::string kind;
    std::vector<std::string> data;
    std::string models;
    bool json = false;
};

// The set file: --models names the file itself or the directory holding it; without it the
// read commands' search path is used.
std::string SetPath(const std::string& models, ESetKind kind) {
    if (!models.empty() && std::filesystem::is_regular_file(models)) return models;
    return FindModelFile(ModelSearchPath(models), SetFileName(kind));
}

void RunEval(const SEvalCommandOptions& c) {
    const ESetKind kind = c.kind == "letters" ? ESetKind::Letters : ESetKind::Digits;
    const std::string path = SetPath(c.models, kind);
    CMCS set;
    if (set.LoadSet(path) == -1) {
        std::cerr << "tavrix: eval: cannot open the model set \"" << path << "\"\n";
        throw SExit{kExitModels};
    }
    if (set.m_nMembers < 1) {
        std::cerr << "tavrix: eval: the model set \"" << path << "\" is damaged\n";
        throw SExit{kExitModels};
    }
    // The perceptrons read the shipped features; networks only, none.
    const int features = SetGridOffset(set);
    const bool networksOnly = features == 0 && SetReadsGrid(set);
    if (set.m_nClasses > ClassCount(kind) || (features != kShippedFeatureCount && !networksOnly)) {
        std::cerr << "tavrix: eval: the model set \"" << path << "\" has "
                  << features << " inputs and " << set.m_nClasses
                  << " classes; " << c.kind << " need " << kShippedFeatureCount
                  << " inputs and at most " << ClassCount(kind) << " classes\n";
        throw SExit{kExitModels};
    }
    const std::vector<SSample> samples = ReadDatasetFilesOrExit(c.data, kind);
    CProgress progress;
    const SEvalReport report = EvaluateSet(set, samples, kind, &progress);
    if (c.json) {
        nlohmann::json j = EvalReportJson(report);
        j["models"] = path;
        j["kind"] = c.kind;
        std::cout << j.dump() << '\n';
    } else {
        std::cout << "model set " << path << "\n" << FormatEvalReport(report);
    }
}

}  // namespace

void AddEvalCommand(CLI::App& app) {
    auto c = std::make_shared<SEvalCommandOptions>();
    auto* cmd = app.add_subcommand("eval", "Measure a model set on sample files");
    cmd->add_option("KIND", c->kind, "digits or letters")
        ->required()
        ->check(CLI::IsMember({"digits", "letters"}));
    cmd->add_option("--data", c->data, "Sample files (digit or letter layout)")->required();
    cmd->add_option("--models", c->models,
                    "The set file, or the directory holding DigitsFa.MCS / CharsFa.MCS "
                    "(default: the search path of the read commands)");
    cmd->add_flag("--json", c->json, "One JSON object instead of the text report");
    cmd->callback([c] { RunEval(*c); });
}
