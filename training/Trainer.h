// Training of a model set: the samples are split into training and validation parts, each
// member gets the training samples plus distorted copies of its own (more for small
// classes), all feature vectors are computed once, and the members are trained in
// parallel, each with the perceptron's own training thread, in a sample order reshuffled
// after every epoch. Each member's error rate is measured on the validation samples, which
// no member trains on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classifiers/ModelSet.h"
#include "training/ConvTrainer.h"
#include "training/Progress.h"
#include "training/SampleFile.h"
#include "training/SetKind.h"

namespace tavrix {

struct STrainOptions {
    ESetKind kind = ESetKind::Digits;
    int members = 5;            // 1 .. 40
    int hidden = 150;           // neurons of the one hidden layer, 1 .. 65535
    int epochs = 30;            // epoch limit of every member
    int jobs = 5;               // members trained at the same time
    std::uint32_t seed = 1;     // weights, orders, distortions and the split follow from it
    int augmentCopies = 1;      // distorted copies of every training sample, per member
    int minClassSamples = 0;    // per member, a class with fewer samples (copies included)
                                // gets more distorted copies until it reaches this many
    double learningRate = 0.3;  // starting learning rate (decays as the perceptron's
                                // parameter block says)
    // Convolutional members, trained one after another after the perceptrons (which may
    // then be none), each on all training samples plus convCopies distorted copies of its
    // own of every sample.
    int convMembers = 0;  // 0 .. 40 - members
    int convCopies = 1;
    SConvTrainOptions conv;  // shape and training of each; its seed follows this seed
    // 0: every member weighs ln(1/e) of its validation error. Otherwise, in a set with
    // perceptrons, the networks together get this share (0 .. 1) of the weight sum, split
    // evenly; the weight is stored in each network's record.
    double convShare = 0.0;
    // The perceptrons' feature types and block scale, stored in the set.
    std::vector<unsigned char> featureTypes = ShippedFeatureTypes();
    float featureScale = kShippedFeatureScale;
    // Two stages (classifiers/Stages.h): the perceptrons first, the whole set on the
    // validation samples whose perceptron confidence is below a level, the lowest at which
    // the staged set is right on as many validation samples as the whole set less
    // stageTolerance of them (ChooseStageLevel). Needs perceptrons and networks.
    bool stages = false;
    double stageTolerance = 0.0001;
};

// Throws CTavrixError naming file when a sample's label is not a class of kind.
void CheckLabels(const std::vector<SSample>& samples, ESetKind kind, const std::string& file);

// The samples of the files (ReadSampleFile each, in order), their labels checked against
// kind. Throws CTavrixError naming the file.
std::vector<SSample> ReadLabelledSamples(const std::vector<std::string>& paths, ESetKind kind);

// Moves a share `fraction` (0 .. 1) of each class of all into validation, the samples drawn
// with seed, the rest into train, both in their original order.
void SplitValidation(std::vector<SSample>&& all, double fraction, std::uint32_t seed,
                     std::vector<SSample>& train, std::vector<SSample>& validation);

struct SMemberReport {
    int trainSamples = 0;  // rows it trained on (copies included)
    int epochs = 0;
    double rmsError = 0;  // of its last epoch
    double error = 0;     // error rate on the validation samples, as stored
    double seconds = 0;
};

struct STrainReport {
    std::vector<SMemberReport> members;  // perceptrons, then networks
    std::int64_t train = 0, copies = 0, validation = 0;
    double setError = 0;  // the weighted rule's error rate on the validation samples
    double featureSeconds = 0, trainSeconds = 0;
    SStageChoice stages;  // the level chosen and its figures when the set has stages
};

// Trains a set of options.members perceptrons and options.convMembers networks on train,
// measures them on validation and fills set (cleared first) with the members, the label
// table of the kind, the feature list {1, 12} (empty for networks only) and a title. Throws
// CTavrixError for bad options (ranges above), an empty training or validation part, or a member
// whose training fails.
STrainReport TrainModelSet(const std::vector<SSample>& train,
                           const std::vector<SSample>& validation, const STrainOptions& options,
                           CMCS& set, CProgress* progress);

}  // namespace tavrix
