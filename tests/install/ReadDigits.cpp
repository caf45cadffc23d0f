// read-digits MODELS_DIR IMAGE: the digit lines of IMAGE, read with MODELS_DIR/DigitsFa.MCS.
#include <cstdio>
#include <string>

#include "classifiers/ModelSet.h"
#include "core/LabelTables.h"
#include "features/FeatureExtractor.h"
#include "pipeline/ReadCommands.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read-digits MODELS_DIR IMAGE\n");
        return 2;
    }
    if (g_DigitsSet.LoadSet(std::string(argv[1]) + "/" + kDigitsSetFile) < 1) return 4;
    SetFeatureTypes({1, 12});
    g_FeatureExtractor.m_fScale = 2.0f;
    CPageImage image;
    if (!image.Load(argv[2])) {
        std::fprintf(stderr, "read-digits: %s\n", image.LastError().c_str());
        return 3;
    }
    CVector<SRegion> regions;
    CVector<SClassifierResult> results;
    COutputLineList lines;
    if (!RunReadCommand(EReadCommand::Digits, image, regions, results, lines)) return 1;
    for (const std::string& line : lines.m_lines) std::printf("%s\n", line.c_str());
    return 0;
}
