// The command tree of tavrix: the one place that knows the command-line parser. The
// subcommands themselves run from plain structs of their options (cli/PageCommands.h,
// cli/TrainCommand.h, cli/EvalCommand.h).
#pragma once

#include <string>
#include <utility>

#include "core/Errors.h"

namespace tavrix::cli {

// A bad option value that a subcommand finds while it runs; reported like the parser's own
// checks of values: "OPTION: TEXT" and the hint to run with --help, exit 2.
class COptionError : public tavrix::CUsageError {
  public:
    COptionError(std::string option, const std::string& text)
        : CUsageError(option + ": " + text), m_option(std::move(option)), m_text(text) {}
    const std::string& Option() const { return m_option; }
    const std::string& Text() const { return m_text; }

  private:
    std::string m_option, m_text;
};

// Parses argv and runs the chosen subcommand. Returns 0, or the exit code of a command line
// that could not be parsed (its message already on stderr; --help and --version give 0); a
// failure of the subcommand comes out as its exception.
int RunCommandLine(int argc, char** argv);

}  // namespace tavrix::cli
