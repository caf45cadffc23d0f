// A small stand-in for the tavrix program holding only the train and eval subcommands, so
// that their argument handling and exit codes can be tested on their own.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/EvalCommand.h"
#include "cli/ExitCodes.h"
#include "cli/TrainCommand.h"
#include "core/Error.h"

int main(int argc, char** argv) {
    CLI::App app{"train and eval"};
    app.require_subcommand(1);
    AddTrainCommand(app);
    AddEvalCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? tavrix::cli::kExitOk : tavrix::cli::kExitUsage;
    } catch (const tavrix::cli::SExit& e) {
        return e.code;
    } catch (const tavrix::CTavrixError& e) {
        std::cerr << "tavrix: " << e.what() << '\n';
        return tavrix::cli::kExitFailure;
    }
    return 0;
}
