// tavrix train: reads the sample files, holds out a validation part (a share of every class,
// or other files), trains the members in parallel with progress on stderr, writes the set
// and prints a summary of each member and of the set on stdout.
#include "cli/TrainCommand.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/CommandLine.h"
#include "core/Errors.h"
#include "core/OutputFile.h"
#include "core/TestFaults.h"
#include "features/FeatureExtractor.h"
#include "training/Trainer.h"

namespace tavrix::cli {

namespace {

// "5" (perceptrons) or a list of kinds with counts, "mlp:5,cnn:2"; throws COptionError.
void ParseMembers(const std::string& text, int& perceptrons, int& networks) {
    perceptrons = networks = 0;
    const auto count = [&text](const std::string& n) {
        std::size_t used = 0;
        int v = -1;
        try {
            v = std::stoi(n, &used);
        } catch (const std::exception&) {
        }
        if (used != n.size() || v < 0 || v > kMaxSetMembers)
            throw COptionError("--members",
                               "\"" + text + "\": \"" + n + "\" is not a count of 0 to 40");
        return v;
    };
    if (text.find(':') == std::string::npos) {
        perceptrons = count(text);
    } else {
        std::size_t at = 0;
        while (at <= text.size()) {
            const std::size_t end = std::min(text.find(',', at), text.size());
            const std::string item = text.substr(at, end - at);
            const std::size_t colon = item.find(':');
            const std::string kind = item.substr(0, colon);
            if (colon == std::string::npos || (kind != "mlp" && kind != "cnn"))
                throw COptionError("--members",
                                   "\"" + text + "\": \"" + item + "\" is not mlp:N or cnn:N");
            (kind == "mlp" ? perceptrons : networks) = count(item.substr(colon + 1));
            at = end + 1;
        }
    }
    if (perceptrons + networks < 1 || perceptrons + networks > kMaxSetMembers)
        throw COptionError("--members", "\"" + text + "\": a set holds 1 to 40 members");
}

}  // namespace

void RunTrain(const STrainCommandOptions& c) {
    STrainOptions o;
    o.kind = c.kind == "letters" ? ESetKind::Letters : ESetKind::Digits;
    ParseMembers(c.members, o.members, o.convMembers);
    o.hidden = c.hidden;
    o.epochs = c.epochs;
    o.jobs = c.jobs > 0 ? c.jobs : std::max(1, std::min(o.members, 6));
    o.conv.channels = c.cnnChannels;
    o.conv.hidden = c.cnnHidden;
    o.conv.epochs = c.cnnEpochs > 0 ? c.cnnEpochs : (o.kind == ESetKind::Letters ? 12 : 5);
    o.conv.threads = c.jobs > 0 ? c.jobs : 4;
    o.convCopies = c.cnnCopies >= 0 ? c.cnnCopies : (o.kind == ESetKind::Letters ? 6 : 1);
    o.convShare = c.cnnShare;
    o.seed = c.seed;
    o.learningRate = c.learningRate;
    try {
        o.featureTypes = ParseFeatureTypes(c.types);
    } catch (const CTavrixError& e) {
        throw COptionError("--types", e.what());
    }
    o.featureScale = c.scale;
    o.stages = c.stages;
    if (o.stages && (o.members == 0 || o.convMembers == 0))
        throw COptionError("--stages", "the first stage is the perceptrons and the second the "
                                       "networks: --members needs both (mlp:N,cnn:M)");
    o.stageTolerance = c.stageTolerance / 100.0;
    // Letters have two small classes: by default every letter class is brought to 600
    // samples a member with distorted copies.
    o.augmentCopies = c.copies >= 0 ? c.copies : 1;
    o.minClassSamples = c.minClass >= 0 ? c.minClass : (o.kind == ESetKind::Letters ? 600 : 0);

    // The output is checked before hours of training: it must not be one of the inputs and
    // must be a regular file in a directory that takes new files. The old set stays as it
    // is until the new one is complete on disk; the temporary file exists only while the set
    // is written.
    std::vector<std::string> inputs = c.data;
    inputs.insert(inputs.end(), c.validationData.begin(), c.validationData.end());
    RefuseOutputOverInput(c.output, "-o", inputs);
    COutputFile::CheckTarget(c.output);

    std::vector<SSample> train, validation;
    std::vector<SSample> all = ReadDatasetFiles(c.data, o.kind);
    if (!c.validationData.empty()) {
        train = std::move(all);
        validation = ReadDatasetFiles(c.validationData, o.kind);
    } else {
        SplitValidation(std::move(all), c.validation, c.seed, train, validation);
    }
    if (train.empty() || validation.empty())
        throw CUsageError(fmt::format("train: no {} samples ({} training, {} validation)",
                                      train.empty() ? "training" : "validation", train.size(),
                                      validation.size()));

    RaiseRequestedSignal("train");
    CProgress progress;
    CMCS set;
    const STrainReport report = TrainModelSet(train, validation, o, set, &progress);
    std::ostringstream bytes(std::ios::binary);
    try {
        set.SaveSet(bytes, c.output);
    } catch (const CModelSetError& e) {
        throw CTavrixError(
            fmt::format("train: the set for \"{}\" cannot be encoded: {}", c.output, e.what()));
    }
    COutputFile output(c.output);
    output.Write(bytes.view());
    output.Commit();
    std::cout << fmt::format(
        "{} set: {} members, {} training samples + {} distorted copies, {} validation samples\n",
        SetKindName(o.kind), o.members + o.convMembers, report.train, report.copies,
        report.validation);
    for (std::size_t m = 0; m < report.members.size(); ++m) {
        const SMemberReport& r = report.members[m];
        std::cout << fmt::format(
            "member {}: {} rows, {} epochs, rms {:.4f}, validation error {:.2f}%, {}\n", m + 1,
            r.trainSamples, r.epochs, r.rmsError, 100 * r.error,
            CProgress::FormatSeconds(r.seconds));
    }
    if (o.stages) {
        const SStageChoice& st = report.stages;
        std::cout << fmt::format(
            "stages: perceptrons first, level {:.6g}, {:.2f}% of the validation samples to the "
            "whole set\n",
            st.level, 100 * double(st.secondStage) / double(std::max<std::int64_t>(1, st.samples)));
    }
    std::cout << fmt::format(
        "set: validation accuracy {:.2f}%; features {}, training {}; written to {}\n",
        100 * (1 - report.setError), CProgress::FormatSeconds(report.featureSeconds),
        CProgress::FormatSeconds(report.trainSeconds), c.output);
}

std::vector<SSample> ReadDatasetFiles(const std::vector<std::string>& files, ESetKind kind) {
    try {
        return ReadLabelledSamples(files, kind);
    } catch (const CDatasetError&) {
        throw;
    } catch (const COutOfMemoryError&) {
        throw;
    } catch (const CTavrixError& e) {  // a label outside the kind's classes
        throw CDatasetError(e.what());
    }
}

std::vector<SSample> ReadSampleFiles(const std::vector<std::string>& files) {
    std::vector<SSample> all;
    for (const std::string& file : files) {
        std::vector<SSample> part = ReadSampleFile(file);
        std::move(part.begin(), part.end(), std::back_inserter(all));
    }
    return all;
}

void LoadCommandSet(const std::string& command, const std::string& path, CMCS& set) {
    if (const std::string why = RegularFileProblem(path); !why.empty())
        throw CModelSetError(command + ": cannot read the model set \"" + path + "\": " + why);
    try {
        set.LoadSet(path);
    } catch (const CModelSetError& e) {
        throw CModelSetError(command + ": " + e.what());
    }
}

}  // namespace tavrix::cli
