// Running a program of the build as a user would, from a directory of the test's own, with
// its output and errors kept apart.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "support/TextFiles.h"

namespace tavrix::test {

struct SRun {
    int code;  // the exit code, or -1 when the program did not exit (a signal)
    std::string out;
    std::string err;
};

// Runs exe with args (shell words) in dir, standard input from stdinFile or /dev/null.
inline SRun RunProgram(const std::filesystem::path& dir, const std::string& exe,
                       const std::string& args, const std::filesystem::path& stdinFile = {}) {
    const std::filesystem::path out = dir / ".stdout", err = dir / ".stderr";
    std::string cmd = "cd '" + dir.string() + "' && '" + exe + "' " + args;
    cmd += stdinFile.empty() ? " </dev/null" : " <'" + stdinFile.string() + "'";
    cmd += " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    SRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

}  // namespace tavrix::test
