// The two stages of a model set: a cheap first stage (the set's first members, e.g. its
// perceptrons) answers every region, and the whole set answers again only the regions whose
// first-stage confidence is below a stored level. The stage record ("STG 1.0") follows the
// title of the set file; a set without it reads and writes as a set without stages.
//
// The record, little-endian: the seven bytes "STG 1.0", u16 first-stage member count F
// (1 to the member count - 1: members 1 .. F in file order are the first stage, the others
// the second), f64 level (finite, 0 to 1), and nothing after it. A region goes on to the
// second stage when the weighted rule over the first F members gives it a confidence below
// the level; there the weighted rule over all members answers, the same bits as the whole
// set without stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tavrix {

class CMCS;
namespace io {
class CRecordReader;
class CRecordWriter;
}  // namespace io

// Completes the rows that go on to a set's second stage with the values only it reads (a
// grid the first stage does not read need not be made for every row): rows[j] is the batch
// index of the row at X + j * xStride, whose other values are there already.
using SecondStageRows =
    std::function<void(const int* rows, int n, double* X, std::ptrdiff_t xStride)>;

struct SSetStages {
    int nFirst = 0;       // members of the first stage; 0: the set has no stages
    double dLevel = 0.0;  // first-stage confidences below it go on to the second stage
};

// What is wrong with stages of nFirst members and level for set, "" when they fit: the count
// must be 1 .. members - 1, the level finite and within 0 .. 1, the first stage's weights
// must not sum to 0 (its weighted rule would answer nothing).
std::string StageProblem(const CMCS& set, int nFirst, double level);

// Reads the stage record at r's position when bytes are left after the title, into set's
// m_Stages; nothing when the file ends there. Throws CTavrixError naming the field
// ("stage record: level 1.5 is outside 0 to 1") when the bytes are no valid stage record.
void ReadStageRecord(io::CRecordReader& r, std::istream& in, CMCS& set);
// Writes set's stage record (nothing for a set without stages).
void WriteStageRecord(io::CRecordWriter& w, const CMCS& set);

// One validation sample as the two stages see it.
struct SStageSample {
    double firstConfidence = 0.0;  // the first stage's confidence
    bool firstRight = false;       // the first stage's class is the sample's
    bool fullRight = false;        // the whole set's class is the sample's
};

struct SStageChoice {
    double level = 0.0;
    std::int64_t samples = 0;
    std::int64_t secondStage = 0;  // samples below the level
    std::int64_t right = 0;        // right with the stages at the level
    std::int64_t fullRight = 0;    // right with the whole set on every sample
};

// The staged reading of samples at level: how many go on and how many are right.
SStageChoice MeasureStageLevel(const std::vector<SStageSample>& samples, double level);

// The level chosen for samples: the lowest level at which the staged reading is right on at
// least as many samples as the whole set less tolerance (a share of the samples, 0.0001 for
// 0.01%). The candidate levels are 0 (no sample goes on), every first-stage confidence of a
// sample (those below it go on) and 1 (every sample whose confidence is below 1 goes on);
// when none of them is within the tolerance, 1.
SStageChoice ChooseStageLevel(const std::vector<SStageSample>& samples, double tolerance);

// The two stages' answers on n input rows with their labels: the weighted rule over the
// first nFirst members and over all members (without set's own stages), in batches.
std::vector<SStageSample> ScoreStages(const CMCS& set, int nFirst, const double* X, int n,
                                      std::ptrdiff_t xStride, const int* labels);

}  // namespace tavrix
