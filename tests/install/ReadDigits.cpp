// read-digits MODELS_DIR IMAGE: the digit lines of IMAGE, read with the sets in MODELS_DIR.
#include <cstdio>
#include <string>

#include "core/ErrorKinds.h"
#include "core/Errors.h"
#include "pipeline/PageReader.h"

// Loads the model sets, then the picture, reads its digits with the default options and prints one
// result line per row of output. A wrong argument count ends with 2 before anything is loaded.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read-digits MODELS_DIR IMAGE\n");
        return 2;
    }
    try {
        tavrix::CPageReader reader;
        reader.Load({argv[1]});
        tavrix::CPageImage image;
        image.Load(argv[2]);
        tavrix::SPageResult page;
        reader.Read(tavrix::EReadCommand::Digits, image, &page);
        tavrix::COutputLineList lines;
        tavrix::AppendResultLines(page, lines);
        for (const std::string& line : lines.m_lines) std::printf("%s\n", line.c_str());
        return 0;
    } catch (...) {
        std::fprintf(stderr, "read-digits: %s\n", tavrix::CurrentExceptionText().c_str());
        // The exit code follows the kind of the exception, which std::current_exception can supply
        // only inside this handler.
        return tavrix::ExitCodeOf(tavrix::ErrorKindOf(std::current_exception()));
    }
}
