// tavrix stage: loads a set (digits or letters, told by its class count), makes its leading
// perceptrons the first stage with a level chosen on --validation-data (or --level), and
// writes the set safely to -o.
#include "cli/StageCommand.h"

#include <fmt/format.h>

#include <iostream>
#include <sstream>

#include "cli/TrainCommand.h"
#include "core/Errors.h"
#include "core/OutputFile.h"
#include "core/TestFaults.h"
#include "pipeline/PageReader.h"
#include "training/Staging.h"

namespace tavrix::cli {

void RunStage(const SStageOptions& c) {
    RefuseOutputOverInput(c.output, "-o", [&] {
        std::vector<std::string> inputs = c.validationData;
        inputs.push_back(c.input);
        return inputs;
    }());
    if (c.validationData.empty() && c.level < 0)
        throw CUsageError("stage: give --validation-data to choose the level, or --level");
    CMCS set;
    LoadCommandSet("stage", c.input, set);
    ESetKind kind;
    if (set.m_nClasses == ClassCount(ESetKind::Digits))
        kind = ESetKind::Digits;
    else if (set.m_nClasses == ClassCount(ESetKind::Letters))
        kind = ESetKind::Letters;
    else
        throw CModelSetError(fmt::format(
            "stage: the model set \"{}\" has {} classes, neither the {} digits nor the {} letters",
            c.input, set.m_nClasses, ClassCount(ESetKind::Digits), ClassCount(ESetKind::Letters)));
    {
        CMCS other;
        const bool digits = kind == ESetKind::Digits;
        const EReadCommand command = digits ? EReadCommand::Digits : EReadCommand::Characters;
        CPageReader reader(digits ? set : other, digits ? other : set);
        reader.AdoptSetFeatures(command);
        set.RequireFor(c.input, reader.Setup(command).featureCount, ClassCount(kind));
    }
    COutputFile::CheckTarget(c.output);
    const std::vector<SSample> samples = ReadDatasetFiles(c.validationData, kind);
    RaiseRequestedSignal("stage");
    SStagingOptions o;
    o.first = c.first;
    o.level = c.level;
    o.tolerance = c.tolerance / 100.0;
    const SStageChoice choice = StageSet(set, kind, samples, o);
    std::ostringstream bytes(std::ios::binary);
    set.SaveSet(bytes, c.output);  // throws when the set cannot be encoded
    // The temporary file is made only now, when the set is written.
    COutputFile output(c.output);
    output.Write(bytes.view());
    output.Commit();
    std::cout << fmt::format("first stage: members 1 to {} of {}; level {:.6g}\n",
                             set.m_Stages.nFirst, set.m_nMembers, choice.level);
    if (choice.samples > 0) {
        const double n = double(choice.samples);
        std::cout << fmt::format(
            "validation: {} samples, {:.2f}% to the second stage; accuracy {:.2f}% with the "
            "stages, {:.2f}% with the whole set on every sample\n",
            choice.samples, 100 * double(choice.secondStage) / n, 100 * double(choice.right) / n,
            100 * double(choice.fullRight) / n);
    }
    std::cout << "written to " << c.output << '\n';
}

}  // namespace tavrix::cli
