// tavrix eval: loads the set of the kind, runs every sample of the files through it the way
// a page region goes, and prints accuracy, per-class accuracy, the confusion matrix and the
// speed (text, or one JSON object).
#include "cli/EvalCommand.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "cli/ExitCodes.h"
#include "formats/JsonText.h"
#include "cli/TrainCommand.h"
#include "core/Errors.h"
#include "core/OutputFile.h"
#include "pipeline/ModelSearch.h"
#include "training/Evaluation.h"
#include "training/Trainer.h"

namespace tavrix::cli {
using namespace tavrix::cli;

namespace {

// The set file: --models names the file itself or the directory holding it (anything but a
// directory is taken as the file, and checked when read); without it the read commands'
// search path is used.
std::string SetPath(const std::string& models, ESetKind kind) {
    std::error_code ec;
    if (!models.empty() && !std::filesystem::is_directory(models, ec)) return models;
    return FindModelFile(ModelSearchPath(models), SetFileName(kind));
}

}  // namespace

void RunEval(const SEvalCommandOptions& c) {
    const ESetKind kind = c.kind == "letters" ? ESetKind::Letters : ESetKind::Digits;
    const std::string path = SetPath(c.models, kind);
    // Where a set of the search path was looked for, after the message of its failure.
    std::error_code ec;
    const bool searched = c.models.empty() || std::filesystem::is_directory(c.models, ec);
    const std::string help =
        searched ? ModelSearchHelp(ModelSearchPath(c.models), SetFileName(kind)) : "";
    // The message's first line gets "tavrix: " where it is printed; the help's lines carry it.
    auto withHelp = [&](const std::string& text) {
        return help.empty() ? text : text + '\n' + help.substr(0, help.size() - 1);
    };
    if (const std::string why = RegularFileProblem(path); !why.empty())
        throw CModelSetError(withHelp("eval: cannot read the model set \"" + path + "\": " + why));
    CMCS set;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CModelSetError(
            withHelp("eval: cannot open the model set \"" + path + "\": " + std::strerror(errno)));
    try {
        set.Read(in);
    } catch (const CModelSetError& e) {
        throw CModelSetError(
            withHelp("eval: the model set \"" + path + "\" is damaged: " + e.what()));
    }
    CMCS other;
    const bool digits = kind == ESetKind::Digits;
    CPageReader reader(digits ? set : other, digits ? other : set);
    reader.AdoptSetFeatures(digits ? EReadCommand::Digits : EReadCommand::Characters);
    const std::string misfit = set.CheckFor(
        path, reader.Setup(digits ? EReadCommand::Digits : EReadCommand::Characters).featureCount,
        ClassCount(kind));
    if (!misfit.empty()) throw CModelSetError(misfit);
    const std::vector<SSample> samples = ReadDatasetFiles(c.data, kind);
    CProgress progress;
    const SEvalReport report = EvaluateSet(reader, samples, kind, &progress, c.jobs);
    if (c.json) {
        nlohmann::json j = EvalReportJson(report);
        j["models"] = path;
        j["kind"] = c.kind;
        std::cout << formats::JsonText(j) << '\n';
    } else {
        std::cout << "model set " << path << "\n" << FormatEvalReport(report);
    }
}

}  // namespace tavrix::cli
