// tavrix train digits|letters: trains a model set from sample files and writes it.
#pragma once

#include <CLI/CLI.hpp>

// Adds the train subcommand to app.
void AddTrainCommand(CLI::App& app);
