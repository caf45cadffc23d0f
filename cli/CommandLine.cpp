// The command tree of tavrix, built here alone so that the command-line parser's header is
// compiled once: each subcommand's options are bound to the plain struct its Run function
// takes (cli/PageCommands.h, cli/TrainCommand.h, cli/EvalCommand.h).
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/BatchRead.h"
#include "cli/EvalCommand.h"
#include "cli/ExitCodes.h"
#include "cli/OptionsFile.h"
#include "cli/PageCommands.h"
#include "cli/QuantiseCommand.h"
#include "cli/StageCommand.h"
#include "cli/TrainCommand.h"
#include "core/PageImage.h"
#include "features/FeatureExtractor.h"
#include "training/Trainer.h"

namespace tavrix::cli {

using namespace tavrix::cli;

namespace {

// An output name that is empty would be silently ignored or name no file: refused.
const CLI::Validator kNonEmptyName(
    [](std::string& text) -> std::string { return text.empty() ? "needs a file name" : ""; },
    "FILE");

// The record formats of the read commands (cli/Formats.h), checked as the line is parsed so
// that a bad one in an options file is reported with its place.
const CLI::Validator kOutputFormat(
    [](std::string& text) -> std::string {
        // The parsed enum value is dropped: this check gives only a verdict, and an empty result
        // means the text passes. The option keeps the text itself, so "tsv" passes unchanged,
        // while a name ParseOutputFormat refuses comes back in quotes with the list of names it
        // takes.
        EOutputFormat format;
        return ParseOutputFormat(text, &format)
                   ? ""
                   : "\"" + text + "\" is not one of " + OutputFormatNames();
    },
    "FORMAT");

// A subcommand's run, a bad option value it finds reported as the parser's own.
template <typename Run>
auto Checked(Run run) {
    // The returned callable owns a copy of run, so it can outlive the function that registers it.
    // Command callbacks run inside app.parse, so a ValidationError thrown here lands in
    // RunCommandLine's ParseError handler, is printed with the option's name and ends as
    // kExitUsage. Other exceptions pass through as they are.
    return [run] {
        try {
            run();
        } catch (const COptionError& e) {
            throw CLI::ValidationError(e.Option(), e.Text());
        }
    };
}

// The arguments train and eval share: the kind of set (digits or letters) and the sample
// files.
void AddKindAndData(CLI::App& cmd, std::string& kind, std::vector<std::string>& data) {
    // kind and data are bound by reference and written while parsing, so they must live as long as
    // cmd. The callers pass fields of a shared struct that the command's callback keeps alive.
    cmd.add_option("KIND", kind, "digits or letters")
        ->required()
        ->check(CLI::IsMember({"digits", "letters"}));
    cmd.add_option("--data", data, "Sample files (digit or letter layout)")->required();
}

// The number of threads or images at once of a command (0, not given: one per processor
// the process may use, core/Processors.h).
void AddJobsOption(CLI::App& cmd, unsigned& jobs, const std::string& help) {
    // The range starts at 1, so a typed 0 is refused and a 0 in the field can only mean that the
    // option was not given. No default is captured for the help, which would show that 0; the help
    // text says in words what happens instead.
    cmd.add_option("--jobs,-j", jobs, help)->check(CLI::Range(1u, 1024u));
}

// Declared ahead because AddRegionsCommand uses both before their definitions, which stand with
// the options of the read commands.
void AddPreparationOptions(CLI::App& cmd, tavrix::SReadOptions& read);
void AddJoinStrokesOption(CLI::App& cmd, tavrix::SReadOptions& read);

void AddRegionsCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "regions",
        "Binarise IMAGE and print its regions, one line each: x y width height pixels label");
    // The options below store references into this struct, and they are filled in after this
    // function has returned. The callback's copy of the shared pointer keeps the struct alive
    // until the command has run, so a callback that captured a plain reference to a local would
    // read freed memory. The other commands built here follow the same pattern.
    auto o = std::make_shared<SRegionsOptions>();
    cmd->add_option("IMAGE", o->image, "Page image")->required();
    cmd->add_option("--dump", o->dumpDir, "Also write each region's crop as DIR/region-K.png")
        ->check(kNonEmptyName)
        ->configurable(false);
    AddPreparationOptions(*cmd, o->read);
    AddJoinStrokesOption(*cmd, o->read);
    cmd->callback([o] { RunRegions(*o); });
}

void AddFeaturesCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "features",
        "Print the feature vector of every region of IMAGE, one line each; or write the "
        "feature vectors of dataset files (--data), one labelled row per sample; or list the "
        "feature types (--list-types)");
    auto o = std::make_shared<SFeaturesOptions>();
    // IMAGE is not marked required, because --data and --list-types each do without one. The
    // parser therefore accepts a line with none of the three, or with several, and the choice
    // between them is left to RunFeatures.
    cmd->add_option("IMAGE", o->image, "Page image");
    cmd->add_option("--types", o->types,
                    "Feature types, numbers or names (any case), comma-separated")
        ->capture_default_str();
    cmd->add_option("--scale", o->scale, "Block scale (a finite number above 0)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // A validator sees the text before it is converted to the bound field. strtod
                // gives 0 for text that starts with no number, so "abc" fails the test above 0
                // just as "-1" does; "nan" and "inf" fail isfinite, and so does "1e999", which
                // overflows to infinity.
                const double v = std::strtod(text.c_str(), nullptr);
                return std::isfinite(v) && v > 0 ? "" : "must be a finite number above 0";
            },
            "POSITIVE"))
        ->capture_default_str();
    cmd->add_option("--data", o->data,
                    "Dataset files (digit or letter layout): one row per sample, the label "
                    "first, instead of the regions of an IMAGE")
        ->configurable(false);
    cmd->add_option("-o,--output", o->output,
                    "With --data: write to FILE, .npy (float64, samples x (1 + values)) or "
                    "CSV with a header (any other name); default: CSV on standard output")
        ->check(kNonEmptyName)
        ->configurable(false);
    cmd->add_flag("--list-types", o->listTypes,
                  "Print the number, name and value count of each of the 22 feature types")
        ->configurable(false);
    cmd->callback([o] { RunFeatures(*o); });
}

// The options of how a page becomes ink and regions, for the read commands and regions:
// binarisation and form lines.
void AddPreparationOptions(CLI::App& cmd, tavrix::SReadOptions& read) {
    cmd.add_option_function<std::string>(
           "--threshold",
           [&read](const std::string& text) {
               // ParseThreshold reports bad text with the program's own exception, which
               // RunCommandLine does not catch. Turned into a ValidationError, it is printed and
               // ends as kExitUsage when it comes from the command line, and in ApplySettings it
               // takes the branch that puts the place in the options file before the message.
               try {
                   read.threshold = tavrix::ParseThreshold(text);
               } catch (const tavrix::CTavrixError& e) {
                   throw CLI::ValidationError("--threshold", e.what());
               }
           },
           "Binarisation: auto (the default: the level 180 where it serves the page, else "
           "normalised), a lightness level N (0-255; pixels at or below it are ink), "
           "normalised (the paper's lightness divided out, for faint ink, tinted paper, uneven "
           "light, noisy scans), otsu or sauvola (adaptive levels)")
        ->type_name("auto|N|normalised|otsu|sauvola");
    // The pointer is kept so that --keep-lines can exclude this option. The exclusion holds both
    // ways: the parser refuses both on one command line, and Decided uses the same link when one
    // of them comes from an options file. With neither given, lineRemoval keeps the value it was
    // built with.
    CLI::Option* remove = cmd.add_flag_callback(
        "--remove-lines", [&read] { read.lineRemoval = tavrix::ELineRemoval::Remove; },
        "Erase form lines (box outlines, grids, underlines, table rules) even where the page "
        "seems to have none, and lone lines only a little longer than its characters (by "
        "default the lines of a page that has them are erased)");
    cmd.add_flag_callback("--keep-lines",
                          [&read] { read.lineRemoval = tavrix::ELineRemoval::Keep; },
                          "Leave form lines on the page")
        ->excludes(remove);
    cmd.add_option("--dpi", read.dpi,
                   "Resolution the pages of a PDF are rendered at (default: that of the "
                   "scanned image a page holds, 300 for a page that holds none)")
        ->type_name("N")
        ->check(CLI::Range(10.0, 2400.0));
}

// --join-strokes[=on|off|auto] of the digit reads and regions (bare: on).
void AddJoinStrokesOption(CLI::App& cmd, tavrix::SReadOptions& read) {
    // add_flag needs a string to bind to, but nobody reads this one; the setting is made by the
    // function given to each. "{on}" is the value a bare --join-strokes takes, so the bare flag
    // and --join-strokes=on follow the same path.
    auto text = std::make_shared<std::string>();
    cmd.add_flag("--join-strokes{on}", *text,
                 "Digits: join the strokes of one handwritten digit that lie within one "
                 "character's cell into one region (=on, =off, or =auto: where the page is a "
                 "grid of boxes, the default)")
        ->check(CLI::IsMember({"on", "off", "auto"}, CLI::ignore_case))
        ->each([text, &read](const std::string& value) {
            (void)text;  // the flag's value lives as long as the parser holds this function
            // This runs as one of the option's validators, after the IsMember check has passed.
            // That check ignores case but does not rewrite the value, so "AUTO" arrives here as
            // typed and not as "auto".
            read.joinStrokes = tavrix::ParseJoinStrokes(value);
        });
}

// The options for real pages and forms: the preparation, rejection, alternatives, reading
// order, strings and the digit script.
void AddFormOptions(CLI::App& cmd, SReadCommandOptions& opt) {
    AddPreparationOptions(cmd, opt.read);
    cmd.add_option_function<double>(
           "--reject-below",
           [&opt](double level) {
               // Two settings change together: the level that the reader applies and the flag that
               // makes the output show rejection. The flag is needed because the level alone
               // cannot tell whether the option was given: --reject-below 0 is in range and still
               // turns the rejection output on. --top and --digits pair a reader setting with an
               // output flag in the same way.
               opt.read.rejectBelow = level;
               opt.shown.rejection = true;
           },
           "Mark regions whose confidence is below C as rejected, for a person to check "
           "(tavrix eval prints the error-reject table to choose C)")
        ->type_name("C")
        ->check(CLI::Range(0.0, 1.0));
    cmd.add_option_function<int>(
           "--top",
           [&opt](int k) {
               opt.read.topClasses = k;
               opt.shown.top = true;
           },
           "Also give the K best classes of each region with their combined outputs")
        ->type_name("K")
        ->check(CLI::Range(1, 255));
    cmd.add_option_function<std::string>(
           "--order",
           [&opt](const std::string& order) {
               // The check below admits two words, so anything but "reading" is "labelling" here.
               // Both fields are assigned either way, which makes an explicit labelling order
               // switch the line output off as well.
               opt.read.readingOrder = order == "reading";
               opt.shown.lines = opt.read.readingOrder;
           },
           "Region order: labelling (default) or reading (text lines from the top, digits "
           "from the left, letters from the right)")
        ->check(CLI::IsMember({"labelling", "reading"}));
    cmd.add_flag_callback(
        "--strings", [&opt] { opt.shown.strings = opt.shown.lines = opt.read.readingOrder = true; },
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

void AddReadCommand(CLI::App& app, EReadCommand command) {
    // One builder serves both read commands, and this flag picks the name, the help text and,
    // further down, the stroke option. Any command value other than Digits is built as "letters".
    const bool digits = command == EReadCommand::Digits;
    auto* cmd =
        app.add_subcommand(digits ? "digits" : "letters",
                           digits ? "Read the handwritten or printed Persian digits of each IMAGE"
                                  : "Read the isolated Persian letters of each IMAGE");
    auto opt = std::make_shared<SReadCommandOptions>();
    // Not required here, since --files-from may supply all the inputs. A line with neither gets
    // through the parser, and the batch reader answers it as unusable arguments.
    cmd->add_option("IMAGE", opt->images,
                    "Page images; every page of a multi-page file is read; \"-\" reads one "
                    "image from standard input");
    cmd->add_option("--files-from", opt->filesFrom,
                    "Also read the images listed in FILE, one path a line (\"-\": standard "
                    "input), after the IMAGE arguments, as the list is read")
        ->configurable(false);
    cmd->add_flag("-0,--null", opt->nulList,
                  "The --files-from list's paths end with NUL, not newline (find -print0)")
        ->configurable(false);
    cmd->add_option("--format", opt->format,
                    "text (result lines, the default), json (one JSON Lines record per "
                    "page, a failed page as a record with \"error\"), tsv (one row per "
                    "region), alto (one ALTO v4 document) or hocr (one hOCR 1.2 document)")
        ->check(kOutputFormat);
    cmd->add_option("--models", opt->modelsDir,
                    "Directory holding DigitsFa.MCS and CharsFa.MCS (default: the current "
                    "directory, then the program's directory, then the installed data)");
    // Barred from options files, and Decided relies on that: a count above 0 on --json can only
    // come from the command line, so it outranks a format setting in a file.
    cmd->add_flag("--json", opt->json, "The same as --format json")->configurable(false);
    cmd->add_option("--annotate", opt->annotate,
                    "Also draw the page with its labels into OUT.png (one IMAGE only)")
        ->check(kNonEmptyName)
        ->configurable(false);
    cmd->add_option("-o,--output", opt->output,
                    "Write the records to FILE instead of standard output (a temporary file "
                    "renamed over FILE when the batch is read; a failed run leaves FILE as it was)")
        ->check(kNonEmptyName)
        ->configurable(false);
    // The two flags write the opposite ends of one number, 1 and -1, and leave it alone when
    // absent, so the default can still depend on whether standard error is a terminal. As they
    // exclude each other, a "quiet = true" in an options file is passed over when --progress is on
    // the command line.
    auto* progress = cmd->add_flag_callback("--progress", [opt] { opt->progress = 1; },
                                            "Report progress on standard error (by default only "
                                            "when it is a terminal)");
    cmd->add_flag_callback("--quiet", [opt] { opt->progress = -1; }, "No progress report")
        ->excludes(progress);
    AddJobsOption(*cmd, opt->jobs,
                  "Images read at once (default: one per processor this process may use); the output is in "
                  "input order whatever the number");
    AddFormOptions(*cmd, *opt);
    if (digits) {
        // The digit default is set before parsing, so a value given on the command line or in a
        // file replaces it. The letters command neither changes its struct's default nor has the
        // option, so an unsectioned join-strokes setting in a file is skipped for letters, and one
        // under [letters] is an error.
        opt->read.joinStrokes = tavrix::EJoinStrokes::Automatic;
        AddJoinStrokesOption(*cmd, opt->read);
    }
    cmd->callback([command, opt] { RunRead(command, *opt); });
}

// The table of commands holds plain function pointers that take just the App, with no room for an
// EReadCommand. This function and the next one fix that argument.
void AddDigitsCommand(CLI::App& app) {
    AddReadCommand(app, EReadCommand::Digits);
}

void AddLettersCommand(CLI::App& app) {
    AddReadCommand(app, EReadCommand::Characters);
}

// The accuracy a chosen stage level may lose, of train and stage.
void AddStageToleranceOption(CLI::App& cmd, const char* name, double& percent) {
    // The value is a percentage and not a share: 0.5 allows a loss of half a percent, not of half
    // the samples. capture_default_str reads percent at this moment for the help text, so the
    // struct must already hold its default when this is called.
    cmd.add_option(name, percent,
                   "Accuracy on the validation samples, in percent, that the chosen stage level "
                   "may lose against the whole set")
        ->check(CLI::Range(0.0, 100.0))
        ->capture_default_str();
}

void AddTrainCommand(CLI::App& app) {
    auto c = std::make_shared<STrainCommandOptions>();
    auto* cmd = app.add_subcommand("train", "Train a model set from sample files");
    AddKindAndData(*cmd, c->kind, c->data);
    cmd->add_option("-o,--output", c->output, "The set file to write")
        ->required()
        ->check(kNonEmptyName);
    // Kept in a variable because --validation-data excludes it. The captured default of this
    // option is text for the help and does not count as giving it, so --validation-data alone is
    // accepted and an error needs both on the line.
    auto* fraction = cmd->add_option("--validation", c->validation,
                                     "Share of every class held out for validation")
                         ->check(CLI::Range(0.0, 1.0))
                         ->capture_default_str();
    cmd->add_option("--validation-data", c->validationData,
                    "Validation sample files (then all of --data trains)")
        ->excludes(fraction);
    // Taken as text because it has two forms, a bare count such as 5 or a list such as
    // mlp:5,cnn:2. Nothing is checked here, so a bad list is found when the command runs.
    cmd->add_option("--members", c->members,
                    "Perceptrons in the set, or members by kind: mlp:5,cnn:2 (cnn: "
                    "convolutional networks)")
        ->capture_default_str();
    // The delimiter splits "16,32,64" into three values, and the range is applied to each one
    // separately. How many values there are is not checked by the parser.
    cmd->add_option("--cnn-channels", c->cnnChannels,
                    "Channels of the networks' convolutions, one to four (16,32,64)")
        ->delimiter(',')
        ->check(CLI::Range(1, kMaxConvChannels));
    cmd->add_option("--cnn-hidden", c->cnnHidden, "Hidden units of each network")
        ->check(CLI::Range(1, kMaxConvHidden))
        ->capture_default_str();
    // The default depends on KIND, which is not known while the options are being built, so the
    // help states it in words and captures no value. --cnn-copies and --min-class do the same.
    cmd->add_option("--cnn-epochs", c->cnnEpochs,
                    "Epochs of each network (default: 12 for letters, 5 for digits)")
        ->check(CLI::Range(1, 1000));
    cmd->add_option("--cnn-copies", c->cnnCopies,
                    "Distorted copies of every training sample per network (default: 6 for "
                    "letters, 1 for digits)")
        ->check(CLI::Range(0, 100));
    // The range stops short of 1 so that the perceptrons keep some of the vote: at the upper end,
    // 0.99, a hundredth of the weight is left to them. 0 does not mean "no weight" but selects the
    // other rule named in the help.
    cmd->add_option("--cnn-share", c->cnnShare,
                    "Share of the vote weight the networks get beside perceptrons (0: ln(1/e) "
                    "of each member's error, like the perceptrons)")
        ->check(CLI::Range(0.0, 0.99))
        ->capture_default_str();
    cmd->add_option("--hidden", c->hidden, "Hidden neurons of each perceptron")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    cmd->add_option("--epochs", c->epochs, "Epoch limit of each perceptron")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    cmd->add_option("--jobs", c->jobs,
                    "Perceptrons trained at once, and threads of network training (default: "
                    "perceptrons, at most 6; 4 for networks)")
        ->check(CLI::Range(1, 64));
    cmd->add_option("--seed", c->seed, "Seed of weights, orders, distortions and the split")
        ->capture_default_str();
    cmd->add_option("--copies", c->copies,
                    "Distorted copies of every training sample per member (default 1)")
        ->check(CLI::Range(0, 100));
    cmd->add_option("--min-class", c->minClass,
                    "Smaller classes get more copies until they have this many samples per "
                    "member (default: 600 for letters, 0 for digits)")
        ->check(CLI::Range(0, 1000000));
    cmd->add_option("--types", c->types,
                    "Feature types of the perceptrons, numbers or names (any case), "
                    "comma-separated; stored in the set, which the read commands then read "
                    "with")
        ->capture_default_str();
    // Narrower than --scale of the features command, which takes any finite number above 0: here
    // 0.0005 is refused, there it is accepted. This value is stored in the set and so decides how
    // later reads compute their features.
    cmd->add_option("--scale", c->scale, "Block scale of the features, stored in the set")
        ->check(CLI::Range(0.001f, 1000.0f))
        ->capture_default_str();
    cmd->add_option("--learning-rate", c->learningRate, "Starting learning rate")
        ->check(CLI::Range(0.0001, 10.0))
        ->capture_default_str();
    cmd->add_flag("--stages", c->stages,
                  "Make the perceptrons a first stage: the whole set reads only the regions "
                  "whose perceptron confidence is below a level chosen on the validation "
                  "samples (needs perceptrons and networks)");
    AddStageToleranceOption(*cmd, "--stage-tolerance", c->stageTolerance);
    // Wrapped in Checked because some values can be judged only once the command runs. A
    // COptionError raised by RunTrain then appears as a usage error that names the option, like
    // one found while parsing.
    cmd->callback(Checked([c] { RunTrain(*c); }));
}

void AddEvalCommand(CLI::App& app) {
    auto c = std::make_shared<SEvalCommandOptions>();
    auto* cmd = app.add_subcommand("eval", "Measure a model set on sample files");
    AddKindAndData(*cmd, c->kind, c->data);
    cmd->add_option("--models", c->models,
                    "The set file, or the directory holding DigitsFa.MCS / CharsFa.MCS "
                    "(default: the search path of the read commands)");
    cmd->add_flag("--json", c->json, "One JSON object instead of the text report");
    AddJobsOption(*cmd, c->jobs, "Threads that read the samples (default: one per processor this process may use)");
    cmd->callback([c] { RunEval(*c); });
}

void AddQuantiseCommand(CLI::App& app) {
    auto c = std::make_shared<SQuantiseOptions>();
    auto* cmd = app.add_subcommand(
        "quantise", "Write a model set with its networks in 8-bit integer form");
    cmd->add_option("SET", c->input, "The model set file")->required();
    cmd->add_option("-o,--output", c->output, "The set file to write")
        ->required()
        ->check(kNonEmptyName);
    cmd->add_option("--data", c->data,
                    "Sample files whose grids set the networks' activation ranges (the "
                    "training files serve)")
        ->required();
    cmd->add_option("--samples", c->samples, "Calibration samples, taken evenly through the files")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    cmd->callback([c] { RunQuantise(*c); });
}

void AddStageCommand(CLI::App& app) {
    auto c = std::make_shared<SStageOptions>();
    auto* cmd = app.add_subcommand(
        "stage", "Write a model set whose perceptrons answer first, the whole set only where "
                 "they are unsure");
    cmd->add_option("SET", c->input, "The model set file")->required();
    cmd->add_option("-o,--output", c->output, "The set file to write")
        ->required()
        ->check(kNonEmptyName);
    // Neither this option nor --level is required, and they do not exclude each other, so the
    // parser accepts both, one or none of them. What each combination means is decided in
    // RunStage.
    cmd->add_option("--validation-data", c->validationData,
                    "Validation sample files (never trained on) that choose the level");
    cmd->add_option("--level", c->level,
                    "The first stage's confidence below which a region goes on to the whole "
                    "set (default: chosen on the validation samples)")
        ->check(CLI::Range(0.0, 1.0));
    // The upper bound is one less than the largest set, because a first stage holding every member
    // would leave nothing for the whole set to add. The parser does not know the size of SET, so
    // for a smaller set this range is only an outer limit.
    cmd->add_option("--first", c->first,
                    "Members of the first stage (default: the leading perceptrons)")
        ->check(CLI::Range(1, kMaxSetMembers - 1));
    AddStageToleranceOption(*cmd, "--tolerance", c->tolerance);
    cmd->callback([c] { RunStage(*c); });
}

// The commands in the order of the help text.
struct SCommand {
    // The name must equal the one that add registers, since RunCommandLine and ApplyOptionsFiles
    // look the new subcommand up by it. readsPages gives a command --memory-budget and --options,
    // makes its name a section of options files and has those files applied before it runs; a new
    // page command needs it true.
    const char* name;
    void (*add)(CLI::App&);
    bool readsPages;
};
constexpr SCommand kCommands[] = {
    {"digits", AddDigitsCommand, true},   {"letters", AddLettersCommand, true},
    {"regions", AddRegionsCommand, true}, {"features", AddFeaturesCommand, true},
    {"train", AddTrainCommand, false},    {"eval", AddEvalCommand, false},
    {"quantise", AddQuantiseCommand, false},
    {"stage", AddStageCommand, false},
};

// What every command that reads pages takes beside its own options, used once the command
// line and the options files are read.
struct SPageRun {
    double memoryBudget = 0;  // MiB; 0: the default
    std::string optionsFile;
};

// The options go on each reading command, not on the app, so they are written after the command's
// name and memory-budget can be set in a file. --options itself cannot, so a file cannot name
// another file. The commands share one run, which works because just one of them is chosen.
void AddPageRunOptions(CLI::App& cmd, SPageRun& run) {
    cmd.add_option("--memory-budget", run.memoryBudget,
                   "Memory that reading one page may take, in MiB (default 1024); a page whose "
                   "header asks for more is refused")
        ->check(CLI::Range(1.0, 1048576.0));
    cmd.add_option("--options", run.optionsFile,
                   "Read options from FILE, lines KEY = VALUE (KEY: the long name of an option "
                   "of this help, without --), under [digits], [letters], [regions] or "
                   "[features] for one command only; FILE wins over the user's options file "
                   "$XDG_CONFIG_HOME/tavrix/options (~/.config/tavrix/options), the command "
                   "line over both")
        ->check(kNonEmptyName)
        ->configurable(false);
}

// An option a file may set: a named one that does not only name this run's inputs or
// outputs.
bool FileMaySet(const CLI::App& cmd, const CLI::Option* op) {
    // op may be null, as the lookup gives null for an unknown key. Positional arguments such as
    // IMAGE have no long name and fail here, options marked configurable(false) fail on the first
    // test, and --help is left out by comparing pointers.
    return op && op->get_configurable() && !op->get_lnames().empty() && op != cmd.get_help_ptr();
}

// Whether op already has its value when a file's setting comes: given on the command line or
// by a file that wins, or an option it excludes (--remove-lines, --keep-lines) is; --json
// on the command line decides the format too. The option that decided it (op or the
// other), or null.
const CLI::Option* Decided(const CLI::App& cmd, const CLI::Option* op) {
    // A value set by an earlier file raises the count just as the command line does, so applying
    // files from the strongest to the weakest is enough to give them their order.
    if (op->count() > 0) return op;
    for (const CLI::Option* other : op->get_excludes())
        if (other->count() > 0) return other;
    if (op->get_name() == "--format") {
        const CLI::Option* json = cmd.get_option_no_throw("--json");
        if (json && json->count() > 0) return json;
    }
    return nullptr;
}

// Sets cmd's options from file's settings for it: those of its section, then those before
// any section that name one of its options. A setting never replaces a value given on the
// command line or by a file applied before; two settings of one place that exclude each
// other are an error.
void ApplySettings(const SOptionsFile& file, CLI::App& cmd) {
    // Remembers which setting of this file gave an option its value, so that a conflict inside the
    // file can be told from a value that came from elsewhere. The pointers go into file.settings,
    // which must not change during the call.
    std::map<const CLI::Option*, const SOptionSetting*> setHere;
    // The command's own section goes first because the first value set stays. With "top = 3"
    // before any section and "top = 5" under [digits], digits gets 5 wherever the two lines stand
    // in the file.
    for (const bool own : {true, false}) {
        const std::string section = own ? cmd.get_name() : "";
        for (const SOptionSetting& s : file.settings) {
            if (s.section != section) continue;
            CLI::Option* op = cmd.get_option_no_throw("--" + s.key);
            if (!FileMaySet(cmd, op)) continue;
            if (const CLI::Option* by = Decided(cmd, op)) {
                const auto here = setHere.find(by);
                // Suppose [digits] sets remove-lines and then keep-lines: at the second, by is
                // --remove-lines, found in setHere with the same section, and the conflict is
                // reported with both lines. If remove-lines stands under [digits] and keep-lines
                // before any section, the sections differ and the weaker setting is just skipped.
                // A key repeated in one section has by equal to op, so its first value stays.
                if (by != op && here != setHere.end() && here->second->section == s.section)
                    throw tavrix::CUsageError(Where(file, s.line) + s.key + ": not with " +
                                              here->second->key + " (line " +
                                              std::to_string(here->second->line) + ")");
                continue;
            }
            try {
                // The parser has already finished, so the value is put through by hand: add_result
                // stores the text, and run_callback applies the checks, the conversion and the
                // option's own function. A file value is thus held to the same ranges as a typed
                // one. Without the second call the text would be stored and the bound field left
                // unchanged.
                op->add_result(s.value);
                op->run_callback();
            } catch (const CLI::Error& e) {
                throw tavrix::CUsageError(Where(file, s.line) + e.what());
            } catch (const tavrix::CTavrixError& e) {
                throw tavrix::CUsageError(Where(file, s.line) + s.key + ": " + e.what());
            }
            setHere[op] = &s;
        }
    }
}

// Every setting's key must name an option a file may set: of its command, or of at least one
// reading command for a setting before any section.
void CheckKeys(const SOptionsFile& file, const std::vector<CLI::App*>& commands) {
    for (const SOptionSetting& s : file.settings) {
        // Two answers are kept so that the message can tell an unknown key from a known one barred
        // from files. An unsectioned "top = 3" passes because digits has --top, although regions
        // does not; the same line under [regions] is an error. "data = x" is known through
        // features but not settable.
        bool known = false, settable = false;
        for (const CLI::App* cmd : commands) {
            if (!s.section.empty() && cmd->get_name() != s.section) continue;
            const CLI::Option* op = cmd->get_option_no_throw("--" + s.key);
            known = known || op;
            settable = settable || FileMaySet(*cmd, op);
        }
        const std::string where = Where(file, s.line) + s.key + ": ";
        if (!known)
            throw tavrix::CUsageError(
                where + (s.section.empty() ? "no reading command has an option --" + s.key
                                           : "tavrix " + s.section + " has no option --" + s.key));
        if (!settable)
            throw tavrix::CUsageError(where + "--" + s.key + " cannot be set in an options file");
    }
}

// The names of the commands that read pages, the sections an options file may have.
const std::vector<std::string>& ReadingCommandNames() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const SCommand& c : kCommands)
            if (c.readsPages) v.push_back(c.name);
        return v;
    }();
    return names;
}

// Reads the options file given with --options (if any), then the user's, and sets the options
// of running that the command line left; each file's settings are checked for every reading
// command, the others built here for that alone.
void ApplyOptionsFiles(CLI::App& running, const std::string& given) {
    // The order of this list is the order of precedence: ApplySettings does not replace a value,
    // so the file given with --options has to be applied before the user's own.
    std::vector<SOptionsFile> files;  // the first wins
    if (!given.empty()) files.push_back(ReadOptionsFile(given, false, ReadingCommandNames()));
    if (const std::string user = UserOptionsPath(); !user.empty())
        files.push_back(ReadOptionsFile(user, true, ReadingCommandNames()));
    // Settings are the sole reason to build the other reading commands below, so a run without any
    // returns before that cost.
    std::erase_if(files, [](const SOptionsFile& f) { return f.settings.empty(); });
    if (files.empty()) return;
    // This app is never parsed, so its commands' callbacks do not run; it exists to have the
    // settings tried on real options. With "top = 500" under [digits], even a regions run stops
    // with an error, since the value is outside 1 to 255. unused takes the page options of these
    // commands and keeps them out of the real run.
    CLI::App others;
    SPageRun unused;
    std::vector<CLI::App*> commands{&running};
    for (const SCommand& c : kCommands) {
        if (!c.readsPages || running.get_name() == c.name) continue;
        c.add(others);
        commands.push_back(others.get_subcommand(c.name));
        AddPageRunOptions(*commands.back(), unused);
    }
    // Each file is checked in full before it is applied, so a misspelt key is reported ahead of a
    // bad value in the same file. The second file is looked at after the first has been applied.
    for (const SOptionsFile& file : files) {
        CheckKeys(file, commands);
        for (CLI::App* cmd : commands) ApplySettings(file, *cmd);
    }
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    CLI::App app{"tavrix: reads isolated Persian digits and letters from page images"};
    app.set_version_flag("--version", "tavrix 2.0");
    app.require_subcommand(1);
    app.footer(
        "Exit codes:\n"
        "  0  success\n"
        "  1  any other failure (out of memory, an output that cannot be written)\n"
        "  2  bad usage (unknown option, missing argument, bad value, an output that is an "
        "input)\n"
        "  3  an image could not be read or decoded (in a batch: at least one page; the others\n"
        "     are read, and with --json the failed page's record holds \"error\")\n"
        "  4  a model set (DigitsFa.MCS, CharsFa.MCS) is missing or damaged\n"
        "  5  a dataset file is missing or damaged\n"
        "\n"
        "Options files:\n"
        "  The reading commands (digits, letters, regions, features) take an option from the\n"
        "  command line, else from the file of --options FILE, else from the user's file\n"
        "  $XDG_CONFIG_HOME/tavrix/options (~/.config/tavrix/options without XDG_CONFIG_HOME).\n"
        "  A file holds lines KEY = VALUE, KEY the long name of an option without \"--\"\n"
        "  (threshold = normalised, reject-below = 0.5, remove-lines = true); settings under\n"
        "  [digits], [letters], [regions] or [features] are for that command alone, those\n"
        "  before any section for every command that has the option; # starts a comment. The\n"
        "  inputs and outputs (IMAGE, --files-from, -0, --annotate, -o, --dump, --data,\n"
        "  --list-types) and --json are given on the command line only.\n");
    // Building a command's options takes a good part of a short run's time: a run whose first
    // word names a command builds that command alone, `tavrix --version` none, anything else
    // (help, a missing or unknown command) all of them.
    const SCommand* named = nullptr;
    // Only the first argument is compared. The pointer goes into kCommands itself, so the loop
    // below can recognise the same entry by its address.
    for (const SCommand& c : kCommands)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0) named = &c;
    const bool versionOnly = argc == 2 && std::strcmp(argv[1], "--version") == 0;
    std::string names;
    SPageRun pageRun;
    // The name is added before the skip, so names lists all the commands even when one alone is
    // built. For "tavrix digits page.png", the digits entry is the only one whose add function
    // runs.
    for (const SCommand& c : kCommands) {
        names += (names.empty() ? "" : ", ") + std::string(c.name);
        if (versionOnly || (named && named != &c)) continue;
        c.add(app);
        if (c.readsPages) AddPageRunOptions(*app.get_subcommand(c.name), pageRun);
    }
    // Before the command runs: its options from the options files, the page memory.
    app.parse_complete_callback([&app, &pageRun] {
        // This hook runs after the command line is parsed and before the chosen command's
        // callback, which is the last moment at which a file's settings can still reach that
        // command. The list can be empty, and then front() must not be used.
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        if (chosen.empty()) return;
        const auto& reading = ReadingCommandNames();
        if (std::find(reading.begin(), reading.end(), chosen.front()->get_name()) == reading.end())
            return;
        // Must come before the budget is read, because memory-budget may itself be set in one of
        // the files. Errors raised here are not parser errors, so they leave RunCommandLine as
        // exceptions for its caller.
        ApplyOptionsFiles(*chosen.front(), pageRun.optionsFile);
        // 0 means that neither the command line nor a file gave a value, since the option accepts
        // nothing below 1, and the built-in budget then stays. MiB become bytes: 1.5 gives
        // 1572864, and the largest value, 1048576, gives 2 to the power 40, which fits in 64 bits.
        if (pageRun.memoryBudget > 0)
            CPageImage::SetMemoryBudget(std::uint64_t(pageRun.memoryBudget * (1 << 20)));
    });
    // A first word that names no command is said to be one (the parser would only ask for
    // a command).
    if (argc > 1 && argv[1][0] != '-' && !named) {
        std::cerr << MessageLine(std::string("unknown command \"") + argv[1] +
                                 "\"; the commands are " + names);
        return kExitUsage;
    }
    try {
        // The whole run happens in this call: parsing, the options files, then the command's
        // callback. Returning normally therefore means that the command ended without an
        // exception. The handler below takes parser errors alone; a failure of the command itself
        // passes on to the caller.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asking for help or the version also arrives as an exception, with code 0, and exit
        // prints the text. The parser has a different nonzero code for each kind of mistake, and
        // these are all reduced to kExitUsage, the one documented in the footer.
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }
    return kExitOk;
}

}  // namespace tavrix::cli
