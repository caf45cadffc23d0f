// The digit and letter label tables.
#include "core/LabelTables.h"

namespace tavrix {

const char* const kDigitLabels[kDigitLabelCount] = {
    "\u0660", "\u0661", "\u0662", "\u0663", "\u0664",
    "\u0665", "\u0666", "\u0667", "\u0668", "\u0669",
};

const char* const kLetterLabels[kLetterLabelCount] = {
    "\u0627", "\u0628", "\u067E",       "\u062A", "\u062B",       "\u062C",
    "\u0686", "\u062D", "\u062E",       "\u062F", "\u0630",       "\u0631",
    "\u0632", "\u0698", "\u0633",       "\u0634", "\u0635",       "\u0636",
    "\u0637", "\u0638", "\u0639",       "\u063A", "\u0641",       "\u0642",
    "\u06A9", "\u06AF", "\u0644",       "\u0645", "\u0646",       "\u0648",
    "\u0647", "\u06CC", "\u0626\u0640", "\u0622", "\u0647\u0640", "\u0640\u0647",
};

}  // namespace tavrix
