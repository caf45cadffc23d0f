// tavrix train digits|letters: trains a model set from sample files and writes it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "training/SampleFile.h"
#include "training/SetKind.h"

// Adds the train subcommand to app.
void AddTrainCommand(CLI::App& app);

// The samples of the sample files, labels checked against kind (train and eval). Throws
// CDatasetError naming the file when one is missing, not a regular file or damaged.
std::vector<tavrix::SSample> ReadDatasetFiles(const std::vector<std::string>& files,
                                              tavrix::ESetKind kind);
