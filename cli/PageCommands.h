// The subcommands that work on page images: regions, features, digits, letters.
#pragma once

#include <CLI/CLI.hpp>

void AddRegionsCommand(CLI::App& app);
void AddFeaturesCommand(CLI::App& app);
void AddReadCommands(CLI::App& app);

