// The result record of a classification and the arg-max of an output vector. The members
// of a model set are CMembers (Member.h).
#pragma once

#include <cstdint>

namespace tavrix {

// One recognition result. label is UTF-8 and points into the model set's label table
// (or at an empty string); outputs points at the combined output vector in the caller's
// buffer (see CMCS::ClassifyBatch), or is null for rules that produce no vector.
struct SClassifierResult {
    std::int32_t classIndex;
    double output;
    const char* label;
    double confidence;
    const double* outputs;
};

// The index of the largest of y[0..n-1], ties to the lowest (n >= 1; a NaN at y[0] wins).
inline int ArgMax(const double* y, int n) {
    int c = 0;
    for (int i = 1; i < n; ++i)
        if (y[i] > y[c]) c = i;
    return c;
}

}  // namespace tavrix
