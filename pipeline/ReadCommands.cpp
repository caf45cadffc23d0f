// Read Digits and Read Characters.
#include "pipeline/ReadCommands.h"

#include <fmt/format.h>

#include "classifiers/ConvGrid.h"
#include "classifiers/ModelSet.h"
#include "core/ImageOps.h"
#include "features/FeatureExtractor.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/Labels.h"
#include "pipeline/LetterMerging.h"

// Reads one page into regions and a classifier result per region, writing a line for each as it
// goes. RunReadCommand first sets the shared label table, label count and noise threshold for the
// command, then makes the binary image and labels its regions, and lastly crops, extracts and
// classifies them one by one. Entry k of results belongs to entry k of regions, noise included.
std::string FormatResultLine(EReadCommand command, const SClassifierResult& result) {
    if (command == EReadCommand::Digits)
        return fmt::format("{:6d}) Confidence = {:5.3f}", result.nClass, result.dConfidence);
    const bool known = result.nClass >= 0 && result.nClass < kLetterLabelCount;
    const std::string label = known ? g_LetterLabels[result.nClass] : "?";
    // The pad comes from Utf8Length rather than the byte count: length 1 gives five spaces. The
    // max stops a label longer than six from giving a negative count, which std::string would take
    // as a huge size.
    const int pad = std::max(0, 6 - Utf8Length(label));
    return fmt::format("{}{}) Confidence = {:5.3f}", std::string(pad, ' '), label,
                       result.dConfidence);
}

bool RunReadCommand(EReadCommand command, CPageImage& image, CVector<SRegion>& regions,
                    CVector<SClassifierResult>& results, IOutputLines& out) {
    const bool digits = command == EReadCommand::Digits;
    g_pLabels = digits ? g_DigitLabels : g_LetterLabels;
    g_nLabelCount = digits ? kDigitLabelCount : kLetterLabelCount;
    g_nNoiseThreshold = digits ? 5 : 12;

    CMatrix<unsigned char> binary;
    CMatrix<unsigned short> labels;
    if (!PrepareBinaryInput(image, binary, labels)) return false;

    if (digits) {
        if (!LabelRegions(regions, labels)) return false;
    } else {
        CVector<SRegion> all;
        if (!LabelRegions(all, labels)) return false;
        const int merged = MergeLetterParts(all);
        // Parts merged into another letter stay in all with a negative nStatus, so the copy below
        // must meet exactly this many others: 10 regions with 3 merged leave 7 slots.
        if (!regions.init(all.size() - merged)) return false;
        int k = 0;
        for (const SRegion& r : all)
            if (r.nStatus >= 0) regions[k++] = r;
    }
    if (!results.init(regions.size())) return false;

    CMCS& set = digits ? g_DigitsSet : g_CharsSet;
    std::vector<double> input;  // features and grid, for sets with convolutional members
    for (int k = 0; k < regions.size(); ++k) {
        const SRegion& r = regions[k];
        // The comparison is strict: a digit region of 5 pixels is classified, one of 4 is noise.
        if (r.nPixels < g_nNoiseThreshold) {
            results[k] = SClassifierResult{-1, -1.0, "", 0.0, nullptr};
            out.AppendLine(kNoiseLine);
            continue;
        }
        CMatrix<unsigned char> region;
        crop(binary, r.nX, r.nY, r.nX + r.nWidth, r.nY + r.nHeight, &region);
        g_FeatureExtractor.Extract(&region);
        set.CombineWeighted(SetInput(set, region, g_FeatureExtractor.m_vBuffer.m_pData, input),
                            &results[k]);
        results[k].pOutputs = nullptr;  // points into a buffer the next region overwrites
        out.AppendLine(FormatResultLine(command, results[k]));
    }
    return true;
}
