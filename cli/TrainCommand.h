// tavrix train digits|letters: trains a model set from sample files and writes it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "training/SampleFile.h"
#include "training/SetKind.h"

// Adds the train subcommand to app.
void AddTrainCommand(CLI::App& app);

// The samples of the sample files, labels checked against kind (train and eval). A missing
// or damaged file is reported on stderr and ends the program with the dataset exit code
// (throws tavrix::cli::SExit).
std::vector<tavrix::SSample> ReadDatasetFilesOrExit(const std::vector<std::string>& files,
                                                    tavrix::ESetKind kind);
