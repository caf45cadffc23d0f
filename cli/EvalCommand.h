// tavrix eval digits|letters: measures a model set on sample files.
#pragma once

#include <CLI/CLI.hpp>

// Adds the eval subcommand to app.
void AddEvalCommand(CLI::App& app);
