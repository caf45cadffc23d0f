// Label tables and names of the two set kinds.
#include "training/SetKind.h"

#include "core/LabelTables.h"

namespace tavrix {

// Each function tests only for Digits, so every other kind value gets the letters answer.
const char* SetKindName(ESetKind kind) {
    return kind == ESetKind::Digits ? "digits" : "letters";
}

const char* SetFileName(ESetKind kind) {
    return kind == ESetKind::Digits ? kDigitsSetFile : kCharsSetFile;
}

int ClassCount(ESetKind kind) {
    return kind == ESetKind::Digits ? kDigitLabelCount : kLetterLabelCount;
}

std::vector<std::string> SetLabels(ESetKind kind) {
    // The pointer pair copies a table into strings the caller owns; its length is the number
    // ClassCount returns.
    if (kind == ESetKind::Digits) return {kDigitLabels, kDigitLabels + kDigitLabelCount};
    return {kLetterLabels, kLetterLabels + kLetterLabelCount};
}

std::vector<unsigned char> ShippedFeatureTypes() {
    return {1, 12};
}

}  // namespace tavrix
