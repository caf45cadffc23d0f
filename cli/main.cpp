// tavrix: the command-line face of the recogniser. Subcommands read pages (digits, letters),
// show what the recogniser sees (regions, features) and make and measure model sets (train,
// eval). Results go to stdout, messages to stderr; the exit code says what went wrong.
//
// Every failure ends here, through ExitCodeFor (cli/ExitCodes.cpp), the one place that
// turns an exception into its message and exit code. Standard output and standard error are checked
// before the exit: a run whose output was lost (a full disk, a closed descriptor) fails with
// exit 1. A reader that closes the pipe early (`tavrix digits page.png | head`) ends the program
// quietly through SIGPIPE, as other command-line tools do.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "cli/CommandLine.h"
#include "cli/ExitCodes.h"
#include "core/Errors.h"
#include "core/HugeArena.h"
#include "core/OutputFile.h"

using namespace tavrix;

using namespace tavrix::cli;

namespace {

// Writes line straight to descriptor 2, for the last messages, which must not depend on
// the state of std::cerr.
void WriteStderr(const std::string& line) {
    std::cerr.flush();
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
}

void PrintMessage(std::string_view text) {
    WriteStderr(MessageLine(text));
}

// The exit code of failure, its message on stderr.
int Report(std::exception_ptr failure) {
    std::string message;
    const int code = ExitCodeFor(failure, message);
    WriteStderr(message);
    return code;
}

// An exception that escapes a worker thread or a noexcept function still gets its message
// and exit 1 instead of an abort.
[[noreturn]] void OnTerminate() {
    RemoveTemporaryOutputs();  // no destructor runs from here on
    const std::exception_ptr failure = std::current_exception();
    const int code = failure ? Report(failure) : kExitFailure;
    if (!failure) PrintMessage("stopped by an internal error");
    std::_Exit(code == kExitOk ? kExitFailure : code);
}

// Exit 1 with a message when standard output or standard error could not be written.
int CheckOutputs(int code) {
    std::cout.flush();
    const bool outLost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    const int outErrno = errno;
    std::cerr.flush();
    const bool errLost = !std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr);
    if (outLost) {
        PrintMessage(std::string("cannot write the standard output: ") +
                     std::strerror(outErrno ? outErrno : EIO));
        return code == kExitOk ? kExitFailure : code;
    }
    if (errLost && code == kExitOk) return kExitFailure;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const CHugePageHeap heap;
    std::set_terminate(OnTerminate);
    // A closed pipe ends the program quietly even when the parent ignored SIGPIPE; a file
    // that reaches the size limit is a write error with a message, not a silent death.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_IGN);
    int code;
    try {
        code = RunCommandLine(argc, argv);
    } catch (...) {
        code = Report(std::current_exception());
    }
    return CheckOutputs(code);
}
