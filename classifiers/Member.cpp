// What every member and every trainable member shares: the input description, the arg-max of
// the forward pass and the copies of the shared parts.
#include "classifiers/Member.h"

#include <algorithm>

#include "classifiers/Classifier.h"
#include "classifiers/ConvGrid.h"
#include "classifiers/Trainable.h"
#include "core/Errors.h"

namespace tavrix {

CMember::~CMember() = default;

// The count leaves the grid out, so members can be compared whatever they read: a grid member
// reports the values its grid follows, which is exactly its offset.
int CMember::FeatureValues() const {
    switch (Input()) {
        case EMemberInput::Features:
            return GetInputCount();
        case EMemberInput::Grid:
            return InputOffset();
        case EMemberInput::FeaturesAndGrid:
            break;
    }
    // A member never built has an input count of 0, and the subtraction would then go negative;
    // max turns that into 0.
    return std::max(0, GetInputCount() - kConvGridValues);
}

int CMember::Classify(const double* x, double* pMax, CVector<double>* pCopy) {
    const int n = GetOutputCount();
    if (n <= 0) return -1;
    const double* y = Forward(x);
    if (!y) return -1;
    const int c = ArgMax(y, n);
    if (pMax) *pMax = y[c];
    // The vector Forward returns is overwritten by the next call, so a caller who wants to keep it
    // gets a copy of its own.
    if (pCopy) {
        RequireAllocated(pCopy->init(n, false));
        std::copy(y, y + n, pCopy->m_pData);
    }
    return c;
}

void CMember::ForwardPanels(const double* X, int n, std::ptrdiff_t xStride,
                            const kernels::SPanelInput&, double* Y, std::ptrdiff_t yStride,
                            double* scratch) const {
    ForwardBatch(X, n, xStride, Y, yStride, scratch);
}

void CMember::CopyMemberPart(const CMember& src) {
    // Copying a member onto itself changes nothing, so it stops here.
    if (&src == this) return;
    m_dError = src.m_dError;
    m_dWeight = src.m_dWeight;
    m_strName = src.m_strName;
    m_vFeatures = src.m_vFeatures;
}

CTrainable::~CTrainable() = default;

void CTrainable::CopyTrainingPart(const CTrainable& src) {
    if (&src != this) {
        m_fnProgress = src.m_fnProgress;
        m_dRmsError = src.m_dRmsError;
        m_vOrder = src.m_vOrder;
    }
    // Set even for a self-copy. The source's state is not taken over, since it may say training or
    // stop for a thread that works on the source alone.
    m_nState = kStateReady;
}

}  // namespace tavrix
