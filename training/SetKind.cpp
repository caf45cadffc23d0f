// Label tables and names of the two set kinds.
#include "training/SetKind.h"

namespace tavrix {

const char* SetKindName(ESetKind kind) {
    return kind == ESetKind::Digits ? "digits" : "letters";
}

const char* SetFileName(ESetKind kind) {
    return kind == ESetKind::Digits ? "DigitsFa.MCS" : "CharsFa.MCS";
}

int ClassCount(ESetKind kind) {
    return kind == ESetKind::Digits ? 10 : 36;
}

std::vector<std::string> SetLabels(ESetKind kind) {
    if (kind == ESetKind::Digits) return {"٠", "١", "٢", "٣", "٤", "٥", "٦", "٧", "٨", "٩"};
    return {"ا", "ب", "پ", "ت", "ث", "ج", "چ", "ح", "خ",  "د", "ذ",  "ر",
            "ز", "ژ", "س", "ش", "ص", "ض", "ط", "ظ", "ع",  "غ", "ف",  "ق",
            "ک", "گ", "ل", "م", "ن", "و", "ه", "ی", "ئـ", "آ", "هـ", "ـه"};
}

std::vector<unsigned char> ShippedFeatureTypes() {
    return {1, 12};
}

}  // namespace tavrix
