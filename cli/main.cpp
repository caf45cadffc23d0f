// tavrix: the command-line face of the recogniser. Subcommands read pages (digits, letters),
// show what the recogniser sees (regions, features) and make and measure model sets (train,
// eval). Results go to stdout, messages to stderr; the exit code says what went wrong.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/ExitCodes.h"
#include "cli/PageCommands.h"
#include "core/Error.h"
#if __has_include("cli/TrainCommand.h")
#include "cli/EvalCommand.h"
#include "cli/TrainCommand.h"
#define TAVRIX_HAVE_TRAINING 1
#endif

using namespace tavrix::cli;

int main(int argc, char** argv) {
    // Every message of the system (allocation failures, a model set that cannot be loaded)
    // goes to stderr as its own text.
    tavrix::SetErrorHandler(
        [](std::string_view text, std::string_view) { std::cerr << text << '\n'; });

    CLI::App app{"tavrix: reads isolated Persian digits and letters from page images"};
    app.set_version_flag("--version", "tavrix 2.0");
    app.require_subcommand(1);
    app.footer(
        "Exit codes:\n"
        "  0  success\n"
        "  1  any other failure (out of memory, an output file that cannot be written)\n"
        "  2  bad usage (unknown option, missing argument, bad value)\n"
        "  3  an image could not be read or decoded (in a batch: at least one page; the others\n"
        "     are read, and with --json the failed page's record holds \"error\")\n"
        "  4  a model set (DigitsFa.MCS, CharsFa.MCS) is missing or damaged\n"
        "  5  a dataset file is missing or damaged\n");
    AddReadCommands(app);
    AddRegionsCommand(app);
    AddFeaturesCommand(app);
#ifdef TAVRIX_HAVE_TRAINING
    AddTrainCommand(app);
    AddEvalCommand(app);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    } catch (const SExit& e) {
        return e.code;
    } catch (const tavrix::CTavrixError& e) {
        std::cerr << "tavrix: " << e.what() << '\n';
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        std::cerr << "tavrix: out of memory\n";
        return kExitFailure;
    }
    return kExitOk;
}
