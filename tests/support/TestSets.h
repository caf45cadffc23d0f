// Support for tests and tools that need model sets with known answers: networks whose
// outputs are the same chosen values for every input, and set files made of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classifiers/Classifier.h"
#include "classifiers/MLP.h"
#include "classifiers/QuantConvNet.h"

namespace tavrix {

class CMCS;

// A two-layer CMLP with nInputs inputs whose Forward gives outputs for every finite input:
// zero weights and biases ln(p / (1 - p)) (outputs of 0 and 1 come out exactly through the
// saturation bounds). Its error rate is dError and its weight ln(1/dError) as after Load.
// Returns null when nInputs or the output count is outside 1..65535 or an output lies
// outside [0, 1].
std::unique_ptr<CMLP> MakeConstantMLP(int nInputs, const std::vector<double>& outputs,
                                      double dError);

// A quantised network of shape whose numbers are spread over the ranges the reader checks
// (weights through -127 .. 127 from seed, biases, multipliers, shifts 36 .. 38 and scales),
// error rate 0.05, weight 1.
std::unique_ptr<CQuantConvNet> MakeSpreadQuantNet(const SConvShape& shape, int seed);

struct SConstantMember {
    std::vector<double> outputs;  // one per class, each in [0, 1]
    double dError;                // error rate stored in the record
};

// Writes an "MCS 1.0" file at path whose members are constant networks (all with the same
// output count), with the given labels (UTF-8, at most 24 UTF-16 units each), feature list
// and title. Returns false, saying why on stderr, when the members or labels do not fit the
// format or the file cannot be written.
bool WriteConstantSet(const std::string& path, int nInputs,
                      const std::vector<SConstantMember>& members,
                      const std::vector<std::string>& labels,
                      const std::vector<unsigned char>& features = {1, 12},
                      const std::string& title = "");

// One vector x through the rule of slot 0..4 of set into r (CMCS::Combine); the combined
// vector of rules 0-2 is kept in the returned buffer of set.m_nClasses values, at which
// r->outputs points.
std::vector<double> CombineOne(const CMCS& set, int slot, const double* x, SClassifierResult* r);

}  // namespace tavrix
