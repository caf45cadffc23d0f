// read-digits MODELS_DIR IMAGE: the digit lines of IMAGE, read with the sets in MODELS_DIR.
#include <cstdio>
#include <string>

#include "core/Errors.h"
#include "pipeline/PageReader.h"

// Takes the run through sets, picture, reading and printing, and stops at the first step that
// fails, each with its own exit code: 2 for the arguments, 4 for the sets, 3 for the picture, 1
// for the reading.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read-digits MODELS_DIR IMAGE\n");
        return 2;
    }
    tavrix::CPageReader reader;
    // Failure here is a non-empty text, while the picture's Load below throws.
    const std::string error = reader.Load({argv[1]});
    if (!error.empty()) {
        std::fprintf(stderr, "read-digits: %s\n", error.c_str());
        return 4;
    }
    tavrix::CPageImage image;
    try {
        image.Load(argv[2]);
    } catch (const tavrix::CImageError& e) {
        std::fprintf(stderr, "read-digits: %s\n", e.what());
        return 3;
    }
    tavrix::SPageResult page;
    if (!reader.Read(tavrix::EReadCommand::Digits, image, &page)) return 1;
    tavrix::COutputLineList lines;
    tavrix::AppendResultLines(page, lines);
    for (const std::string& line : lines.m_lines) std::printf("%s\n", line.c_str());
    return 0;
}
