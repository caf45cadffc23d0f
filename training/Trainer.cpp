// Model-set training. The feature rows of every member live in one matrix shared by all
// training threads: the training samples first, then each member's distorted copies; a
// member's visiting order lists its rows only. Everything random is drawn from CRandom
// with seeds mixed from the run seed, so one command and seed give one file.
#include "training/Trainer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "classifiers/ConvGrid.h"
#include "classifiers/MLP.h"
#include "core/Errors.h"
#include "features/FeatureExtractor.h"
#include "training/Augment.h"
#include "training/FeatureTable.h"

namespace tavrix {
namespace {

using Clock = std::chrono::steady_clock;

// Trains perceptrons and networks, measures each on the validation samples, weights them and joins
// them in one set. TrainModelSet runs the steps in a fixed order: checks, feature rows,
// perceptrons, networks, validation inputs, members, description, stages, set error. Perceptrons
// train side by side from one shared SFeatureRows, while networks train one after another from
// grids of their own. Perceptrons take the first report slots and the first places in the set,
// networks those after them, and the stages rely on that order. Labels serve as indexes, so
// CheckLabels must pass first.
double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Swaps each place, from the last down, with one drawn from those not yet fixed. Three entries
// take two draws, from 0 .. 2 and then 0 .. 1; an empty or single-entry order takes none. Rows are
// only moved, so a member keeps exactly its own.
void Shuffle(CVector<int>& order, CRandom& rng) {
    for (int i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[int(rng.Below(std::uint32_t(i + 1)))]);
}

// The share of rows of X whose arg-max is not their label.
double ErrorRate(CMember& net, const CMatrix<double>& X, const std::vector<int>& labels) {
    // No labels counts as all wrong, which also avoids dividing by zero.
    if (labels.empty()) return 1.0;
    std::int64_t wrong = 0;
    for (int i = 0; i < X.m_nRows; ++i) wrong += net.Classify(X[i], nullptr, nullptr) != labels[i];
    return double(wrong) / double(labels.size());
}

// One distorted copy to make: the member it belongs to, its source sample and its number.
struct SCopy {
    int nMember, nSource, nCopy;
};

// Lists the copies by member, then sample, then copy number. This order fixes the row of each copy
// in the shared matrix: copy k of the plan becomes row train.size() + k. Without perceptrons the
// plan is empty.
std::vector<SCopy> PlanCopies(const std::vector<SSample>& train, const STrainOptions& o) {
    const int classes = ClassCount(o.kind);
    std::vector<int> perClass(std::size_t(classes), 0);
    for (const SSample& s : train) ++perClass[std::size_t(s.nLabel)];
    // Copies per sample of each class: the common number, raised for small classes.
    std::vector<int> copies(std::size_t(classes), o.augmentCopies);
    for (int k = 0; k < classes; ++k) {
        const int n = perClass[std::size_t(k)];
        // The division rounds up, so the class reaches minClassSamples. With 30 samples, 2 common
        // copies and a minimum of 200, 30 * 3 = 90 is too few; 229 / 30 - 1 gives 6 copies, and 30
        // * 7 = 210 rows. A class without samples is passed over, as nothing can be copied and n
        // divides.
        if (n > 0 && n * (1 + o.augmentCopies) < o.minClassSamples)
            copies[std::size_t(k)] = (o.minClassSamples + n - 1) / n - 1;
    }
    std::vector<SCopy> plan;
    for (int m = 0; m < o.members; ++m)
        for (int i = 0; i < int(train.size()); ++i)
            for (int c = 0; c < copies[std::size_t(train[std::size_t(i)].nLabel)]; ++c)
                plan.push_back({m, i, c});
    return plan;
}

// Makes the distorted images of plan on up to jobs threads (Augment is a pure function).
std::vector<CMatrix<unsigned char>> MakeCopies(const std::vector<SSample>& train,
                                               const std::vector<SCopy>& plan, std::uint32_t seed,
                                               int jobs) {
    // Sized before the threads start, so that each worker writes only to its own elements and no
    // lock is needed.
    std::vector<CMatrix<unsigned char>> images(plan.size());
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
        workers.emplace_back([&, w] {
            // Workers take every jobs-th copy: with 4 jobs, worker 1 makes copies 1, 5, 9 and so
            // on.
            for (std::size_t k = std::size_t(w); k < plan.size(); k += std::size_t(jobs)) {
                const SCopy& c = plan[k];
                // Each copy has its own generator, seeded from what it is and not from who makes
                // it, so the images are the same for any number of jobs.
                CRandom rng(MixSeed(seed, std::uint64_t(c.nMember) + 1, std::uint64_t(c.nCopy),
                                    std::uint64_t(c.nSource)));
                images[k] = Augment(train[std::size_t(c.nSource)].image, rng);
            }
        });
    // The workers use this function's locals by reference, so all must end before it returns.
    for (auto& t : workers) t.join();
    return images;
}

// Throws at the first option out of range. The real-valued ranges are written as conditions that
// must hold, so a NaN fails them too.
void CheckOptions(const STrainOptions& o) {
    const auto check = [](bool ok, const std::string& what) {
        if (!ok) throw CTavrixError(what);
    };
    check(o.members >= 0 && o.convMembers >= 0 && o.members + o.convMembers >= 1 &&
              o.members + o.convMembers <= kMaxSetMembers,
          fmt::format("the member count {} + {} is outside 1 .. {}", o.members, o.convMembers,
                      kMaxSetMembers));
    check(o.convCopies >= 0 && o.convCopies <= 100,
          fmt::format("the network copy count {} is outside 0 .. 100", o.convCopies));
    // A share of 1 is refused because AddMembers divides by 1 - convShare.
    check(o.convShare >= 0 && o.convShare < 1,
          fmt::format("the network share {} is outside [0, 1)", o.convShare));
    check(o.hidden >= 1 && o.hidden <= 65535,
          fmt::format("the hidden size {} is outside 1 .. 65535", o.hidden));
    check(o.epochs >= 1, fmt::format("the epoch count {} is below 1", o.epochs));
    check(o.jobs >= 1, fmt::format("the job count {} is below 1", o.jobs));
    check(o.augmentCopies >= 0 && o.augmentCopies <= 100,
          fmt::format("the copy count {} is outside 0 .. 100", o.augmentCopies));
    check(o.learningRate > 0 && o.learningRate <= 10,
          fmt::format("the learning rate {} is outside (0, 10]", o.learningRate));
    // The first stage is the perceptrons and the second the whole set, so a set of one sort alone
    // has nothing to split.
    check(!o.stages || (o.members > 0 && o.convMembers > 0),
          "stages need perceptrons (the first stage) and networks");
    check(o.stageTolerance >= 0 && o.stageTolerance <= 1,
          fmt::format("the stage tolerance {} is outside 0 .. 1", o.stageTolerance));
}

// Trains the networks of o one after another; each sees the training samples and its own
// distorted copies. Fills the networks' reports.
std::vector<std::unique_ptr<CConvNet>> TrainConvMembers(const std::vector<SSample>& train,
                                                        const SGridTable& validation,
                                                        const STrainOptions& o, int jobs,
                                                        std::vector<SMemberReport>& reports,
                                                        CProgress* progress) {
    std::vector<std::unique_ptr<CConvNet>> nets;
    for (int c = 0; c < o.convMembers; ++c) {
        const auto start = Clock::now();
        // Copies are numbered from 0x100 as members, so that network 0 mixes 0x101 into its image
        // seeds where perceptron 0 mixes 1, and gets other distortions.
        std::vector<SCopy> plan;
        for (int i = 0; i < int(train.size()); ++i)
            for (int k = 0; k < o.convCopies; ++k) plan.push_back({0x100 + c, i, k});
        if (progress)
            progress->Note(fmt::format("network {}: {} samples + {} distorted copies", c + 1,
                                       train.size(), plan.size()));
        SGridTable grids;
        // The undistorted samples go in first, then the copies in plan order, each with the label
        // of its source.
        for (const SSample& s : train) grids.Add(s.image, s.nLabel);
        {
            // The block frees the distorted images once their grids are added, before the long
            // training begins; the grid table must not point into them.
            const std::vector<CMatrix<unsigned char>> copies =
                MakeCopies(train, plan, o.seed, jobs);
            for (std::size_t k = 0; k < plan.size(); ++k)
                grids.Add(copies[k], train[std::size_t(plan[k].nSource)].nLabel);
        }
        SConvTrainOptions co = o.conv;
        // Only the seed differs from the common network options, so that networks of equal shape
        // do not start alike.
        co.seed = MixSeed(o.seed, 0xC0, std::uint64_t(c));
        // Networks report after the perceptrons: with 5 perceptrons, network 0 uses slot 5. The
        // reference stays valid because the vector got its full size beforehand.
        SMemberReport& r = reports[std::size_t(o.members + c)];
        auto net = TrainConvNet(
            grids, validation, ClassCount(o.kind), co, [&](int epoch, double loss, double e) {
                // Overwritten at each call, so the report ends with the last epoch announced. For
                // a network rmsError holds the loss.
                r.epochs = epoch;
                r.rmsError = loss;
                if (progress)
                    progress->Note(
                        fmt::format("network {}: epoch {}/{}, loss {:.4f}, validation "
                                    "error {:.2f}%, {}",
                                    c + 1, epoch, co.epochs, loss, 100 * e,
                                    CProgress::FormatSeconds(SecondsSince(start))));
            });
        net->SetName(fmt::format("{} network {}", SetKindName(o.kind), c + 1));
        net->SetFeatures({});
        // Counts the copies too: 1,000 samples with 2 copies each are reported as 3,000.
        r.trainSamples = int(grids.Count());
        r.seconds = SecondsSince(start);
        nets.push_back(std::move(net));
    }
    return nets;
}

// The perceptrons' feature rows: the training samples, then every member's distorted
// copies (T holds their one-hot targets, rows[m] the rows of member m); the validation
// samples apart. No features are made when the set has no perceptrons.
struct SFeatureRows {
    // X and T match row by row, as do Xv and validationLabels.
    CMatrix<double> X, T, Xv;
    std::vector<std::vector<int>> rows;
    std::vector<int> validationLabels;
};

// Puts all images in one list, extracts their features in one pass and gives each member the
// numbers of its rows. The nets read these matrices while they train, so the result must outlive
// the training.
SFeatureRows MakeFeatureRows(const std::vector<SSample>& train,
                             const std::vector<SSample>& validation, const STrainOptions& o,
                             int jobs, STrainReport& report, CProgress* progress) {
    const auto featureStart = Clock::now();
    SFeatureRows f;
    const std::vector<SCopy> plan = PlanCopies(train, o);
    report.copies = std::int64_t(plan.size());
    if (progress && !plan.empty())
        progress->Note(fmt::format("making {} distorted copies", plan.size()));
    const std::vector<CMatrix<unsigned char>> copies = MakeCopies(train, plan, o.seed, jobs);
    // Holds pointers into train and copies, neither of which may change until the features are
    // extracted.
    std::vector<const CMatrix<unsigned char>*> images;
    std::vector<int> labels;
    for (const SSample& s : train) images.push_back(&s.image), labels.push_back(s.nLabel);
    for (std::size_t k = 0; k < plan.size(); ++k)
        images.push_back(&copies[k]), labels.push_back(train[std::size_t(plan[k].nSource)].nLabel);
    // Rows are numbered with int from here on, so a larger list could not be addressed.
    if (images.size() > std::size_t(0x7FFFFFFF)) throw CTavrixError("too many training rows");
    const bool perceptrons = o.members > 0;
    if (perceptrons)
        f.X = ExtractFeatureRows(images, o.featureTypes, o.featureScale, progress,
                                 "training features");
    // The labels are gathered even without perceptrons, since the networks' errors and the set's
    // error are counted against them.
    std::vector<const CMatrix<unsigned char>*> validationImages;
    for (const SSample& s : validation)
        validationImages.push_back(&s.image), f.validationLabels.push_back(s.nLabel);
    if (perceptrons)
        f.Xv = ExtractFeatureRows(validationImages, o.featureTypes, o.featureScale, progress,
                                  "validation features");
    if (perceptrons && !f.T.init(f.X.m_nRows, ClassCount(o.kind), true))
        throw COutOfMemoryError("no memory for the targets");
    for (int i = 0; i < f.X.m_nRows; ++i) f.T(i, labels[std::size_t(i)]) = 1.0;
    report.featureSeconds = SecondsSince(featureStart);

    // Each member's rows: all training samples and its own copies.
    f.rows.resize(std::size_t(o.members));
    for (int m = 0; m < o.members; ++m)
        for (int i = 0; i < int(train.size()); ++i) f.rows[std::size_t(m)].push_back(i);
    // With 100 samples, 2 members and 1 copy each, member 0 gets rows 0 .. 99 and 100 .. 199,
    // member 1 gets 0 .. 99 and 200 .. 299.
    for (std::size_t k = 0; k < plan.size(); ++k)
        f.rows[std::size_t(plan[k].nMember)].push_back(int(train.size() + k));
    return f;
}

// Builds the perceptrons of o, each visiting its own rows in a fresh order every epoch, and
// trains them up to jobs at a time. Fills their reports, the error measured on Xv.
std::vector<std::unique_ptr<CMLP>> TrainPerceptrons(const SFeatureRows& f, const STrainOptions& o,
                                                    int jobs, STrainReport& report,
                                                    CProgress* progress) {
    // The nets and generators are declared before the handles, so when an exception unwinds, the
    // handles are destroyed first, while what the callbacks point to still exists.
    std::vector<std::unique_ptr<CMLP>> nets;
    std::vector<std::unique_ptr<CRandom>> orderRngs;
    std::vector<CTrainHandle> handles(std::size_t(o.members));
    std::vector<Clock::time_point> starts(std::size_t(o.members));
    const bool perceptrons = o.members > 0;
    if (progress && perceptrons) progress->BeginMembers(o.members, o.epochs);
    for (int m = 0; m < o.members; ++m) {
        auto net = std::make_unique<CMLP>();
        // The weight seed and the order seed below mix in different constants, so a member's start
        // and its visiting order come from separate streams.
        net->SetSeed(std::uint32_t(MixSeed(o.seed, 0x3E7, std::uint64_t(m))));
        SMLPParams params = kDefaultMLPParams;
        params.nHidden1 = o.hidden;
        params.dLearningRate = o.learningRate;
        net->SetParams(&params);
        net->SetName(fmt::format("{} member {}", SetKindName(o.kind), m + 1));
        const std::vector<int>& r = f.rows[std::size_t(m)];
        RequireAllocated(net->m_vOrder.init(int(r.size())));
        std::copy(r.begin(), r.end(), net->m_vOrder.begin());
        orderRngs.push_back(std::make_unique<CRandom>(MixSeed(o.seed, 0x0DE5, std::uint64_t(m))));
        // Sets the order of the first epoch; the callback makes each later one.
        Shuffle(net->m_vOrder, *orderRngs.back());
        // The callback keeps bare pointers. They stay good while the vectors grow, because the
        // objects themselves are held by unique_ptr and do not move.
        CMLP* p = net.get();
        CRandom* rng = orderRngs.back().get();
        net->m_fnProgress = [p, rng, m, progress, &f](int code, int value) {
            if (code != kProgressEpoch) return;
            const double e = ErrorRate(*p, f.Xv, f.validationLabels);
            if (progress) progress->MemberEpoch(m, value, p->m_dRmsError, e);
            // Shuffles the present order further with the member's own generator, so the sequence
            // of orders depends on the seed and not on how members overlap in time.
            Shuffle(p->m_vOrder, *rng);
        };
        nets.push_back(std::move(net));
    }
    // next counts the members started and running those not yet collected. With 5 members and 2
    // jobs, members 0 and 1 start, and member 2 waits until one of them is done.
    int next = 0, running = 0;
    std::vector<char> done(std::size_t(o.members), 0);
    while (next < o.members || running > 0) {
        while (next < o.members && running < jobs) {
            CMLP& net = *nets[std::size_t(next)];
            starts[std::size_t(next)] = Clock::now();
            if (progress) progress->MemberEpoch(next, 0, 0, 0);
            try {
                // All members get the whole X and T; what sets them apart is the order, whose
                // length is passed along.
                handles[std::size_t(next)] = net.Train(f.X, f.T, o.epochs, 0, net.m_vOrder.size());
            } catch (const COutOfMemoryError&) {
                // Passed on unchanged so that a caller can still tell lack of memory from other
                // failures, which are wrapped with the member's number.
                throw;
            } catch (...) {
                throw CTavrixError(fmt::format("member {}: training could not be started: {}",
                                               next + 1, CurrentExceptionText()));
            }
            ++next, ++running;
        }
        // Only started members have a handle to ask. The wait of up to 20 ms on each keeps the
        // loop from spinning, and members are collected in whatever order they finish.
        for (int m = 0; m < next; ++m) {
            if (done[std::size_t(m)] ||
                !handles[std::size_t(m)].WaitFor(std::chrono::milliseconds(20)))
                continue;
            done[std::size_t(m)] = 1;
            --running;
            CMLP& net = *nets[std::size_t(m)];
            // The thread is joined before the net's state, error and failure list are read.
            handles[std::size_t(m)].Join();
            if (net.m_nState != kStateTrained)
                throw CTavrixError(fmt::format(
                    "member {}: training failed{}", m + 1,
                    net.m_vTrainFailures.empty() ? "" : ": " + net.m_vTrainFailures.back()));
            SMemberReport& r = report.members[std::size_t(m)];
            r.trainSamples = net.m_vOrder.size();
            r.epochs = net.m_nEpochs;
            r.rmsError = net.m_dRmsError;
            r.seconds = SecondsSince(starts[std::size_t(m)]);
            // Measured on the finished net; AddMembers later turns this value into the member's
            // weight.
            r.error = ErrorRate(net, f.Xv, f.validationLabels);
            if (progress) progress->MemberDone(m, r.error);
        }
    }
    if (progress && perceptrons) progress->EndMembers();
    // The nets go on to live in the caller's set. Their callbacks refer to f and progress, which
    // may be gone by then, and the training matrices would only hold memory.
    for (auto& net : nets) {
        net->m_fnProgress = nullptr;
        net->m_X.release();
        net->m_T.release();
    }
    return nets;
}

// The rows the set's members read on the validation samples: a perceptron's features, then
// (when the set has networks) the sample's grid, which the networks find at nConvOffset.
struct SValidationInputs {
    std::vector<double> values;
    int nStride = 0, nConvOffset = 0;
    std::size_t nRows = 0;
    const double* Row(std::size_t i) const { return values.data() + i * std::size_t(nStride); }
};

// Lays out one row per validation sample for both sorts of member. With 337 features a network's
// grid starts at value 337; without perceptrons the offset is 0 and the row is the grid alone.
SValidationInputs ValidationInputs(const CMatrix<double>& Xv, const SGridTable& grids,
                                   bool networks) {
    SValidationInputs in;
    const int featureCount = Xv.m_nCols;
    in.nRows = std::size_t(grids.Count());
    in.nConvOffset = featureCount;
    in.nStride = featureCount + (networks ? kConvGridValues : 0);
    in.values.resize(in.nRows * std::size_t(in.nStride));
    for (std::size_t i = 0; i < in.nRows; ++i) {
        double* x = in.values.data() + i * std::size_t(in.nStride);
        // Without perceptrons Xv has no rows, so it must not be indexed.
        if (featureCount > 0) std::copy_n(Xv[int(i)], featureCount, x);
        if (networks) grids.Grid(std::int64_t(i), x + featureCount);
    }
    return in;
}

// Adds the members to set, weighted by ln(1/e), e floored at half a validation sample so
// that a member without validation errors gets a large but finite weight; networks beside
// perceptrons may get a fixed share of the weight instead.
void AddMembers(std::vector<std::unique_ptr<CMLP>> nets,
                std::vector<std::unique_ptr<CConvNet>> convs, const SValidationInputs& inputs,
                const std::vector<int>& labels, const STrainOptions& o, CMCS& set,
                STrainReport& report, CProgress* progress) {
    const int classes = ClassCount(o.kind);
    const std::size_t n = inputs.nRows;
    // With 1,000 validation samples the floor is 0.0005, and a faultless member weighs ln(2000),
    // about 7.6. The report keeps the unfloored error.
    const double floor = 0.5 / double(n);
    double perceptronWeights = 0.0;
    for (int m = 0; m < o.members; ++m) {
        CMLP& net = *nets[std::size_t(m)];
        net.SetError(std::max(report.members[std::size_t(m)].error, floor));
        net.SetWeight(VoteWeight(net.Error()));
        // Summed over all perceptrons before any network is weighted, because a fixed share is
        // worked out from the total.
        perceptronWeights += net.Weight();
        if (!set.AddMember(std::move(nets[std::size_t(m)])))
            throw CTavrixError(fmt::format("member {} cannot join the set", m + 1));
    }
    for (std::size_t c = 0; c < convs.size(); ++c) {
        CConvNet& net = *convs[c];
        std::int64_t wrong = 0;
        std::vector<double> out(n * std::size_t(classes));
        // Runs all rows in one call, so the network's input offset must already be set.
        net.ForwardBatch(inputs.Row(0), int(n), inputs.nStride, out.data(), classes);
        for (std::size_t i = 0; i < n; ++i) {
            const double* y = out.data() + i * std::size_t(classes);
            // Of equal highest outputs the first class wins.
            wrong += std::max_element(y, y + classes) - y != labels[i];
        }
        SMemberReport& r = report.members[std::size_t(o.members) + c];
        r.error = double(wrong) / double(n);
        if (progress)
            progress->Note(
                fmt::format("network {}: validation error {:.2f}%", c + 1, 100 * r.error));
        net.SetError(std::max(r.error, floor));
        // With a share of 0.6, perceptron weights summing to 20 and 2 networks, the networks get
        // 0.6 / 0.4 * 20 = 30 together, 15 each, and 30 of 50 is 0.6. A share of 0, or a set
        // without perceptrons, leaves each network weighted by its own error.
        net.SetWeight(o.convShare > 0 && o.members > 0
                          ? o.convShare / (1 - o.convShare) * perceptronWeights /
                                double(convs.size())
                          : VoteWeight(net.Error()));
        if (!set.AddMember(std::move(convs[c])))
            throw CTavrixError(fmt::format("network {} cannot join the set", c + 1));
    }
}

// The set's labels, the perceptrons' feature list and scale, and its title.
void DescribeSet(const STrainOptions& o, int featureCount, CMCS& set) {
    const int classes = ClassCount(o.kind);
    set.SetLabels(SetLabels(o.kind));
    // Built up in parts, for example "5 perceptrons 337-100-10, Loci81 + Gradient, 2 networks
    // 8-16-64"; a scale is named only when it is not the shipped one.
    std::string members;
    if (o.members > 0) {
        const std::vector<unsigned char>& types = o.featureTypes;
        RequireAllocated(set.m_vFeatures.init(int(types.size())));
        std::copy(types.begin(), types.end(), set.m_vFeatures.begin());
        set.m_fFeatureScale = o.featureScale;
        std::vector<std::string> names;
        for (unsigned char t : types) names.emplace_back(kFeatureNames[t]);
        members = fmt::format("{} perceptrons {}-{}-{}, {}", o.members, featureCount, o.hidden,
                              classes, fmt::join(names, " + "));
        if (o.featureScale != kShippedFeatureScale)
            members += fmt::format(" (scale {})", o.featureScale);
    }
    if (o.convMembers > 0)
        members += fmt::format("{}{} networks {}-{}", o.members > 0 ? ", " : "", o.convMembers,
                               fmt::join(o.conv.channels, "-"), o.conv.hidden);
    set.m_strTitle = fmt::format("Tavrix {}: {}, seed {}", SetKindName(o.kind), members, o.seed);
}

// The weighted rule's error rate on the validation samples.
double SetErrorRate(const CMCS& set, const SValidationInputs& inputs,
                    const std::vector<int>& labels) {
    constexpr ECombinationRule kWeightedRule = ECombinationRule::Weighted;
    // One scratch object serves all rows instead of a new one for each.
    CSetScratch scratch;
    std::int64_t wrong = 0;
    for (std::size_t i = 0; i < inputs.nRows; ++i) {
        SClassifierResult r;
        set.Combine(kWeightedRule, inputs.Row(i), &r, nullptr, &scratch);
        wrong += r.classIndex != labels[i];
    }
    return double(wrong) / double(inputs.nRows);
}

}  // namespace

// Throws at the first label outside 0 .. classes - 1, giving the record's index from 0. Later code
// uses labels as indexes without testing them again.
void CheckLabels(const std::vector<SSample>& samples, ESetKind kind, const std::string& file) {
    const int classes = ClassCount(kind);
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i].nLabel < 0 || samples[i].nLabel >= classes)
            throw CTavrixError(
                fmt::format("{}: record {}: label {} is not one of the {} {} classes", file, i,
                            samples[i].nLabel, classes, SetKindName(kind)));
}

std::vector<SSample> ReadLabelledSamples(const std::vector<std::string>& paths, ESetKind kind) {
    std::vector<SSample> all;
    for (const std::string& path : paths) {
        std::vector<SSample> samples = ReadSampleFile(path);
        // Checked file by file, before joining, so that the message names the right file and the
        // record's place in it.
        CheckLabels(samples, kind, path);
        std::move(samples.begin(), samples.end(), std::back_inserter(all));
    }
    return all;
}

// Draws the validation part class by class, so each class gives about the same fraction. Both
// outputs keep the samples in their original order, and all is left empty. Labels must not be
// negative, as they index byClass.
void SplitValidation(std::vector<SSample>&& all, double fraction, std::uint32_t seed,
                     std::vector<SSample>& train, std::vector<SSample>& validation) {
    // Written as a negated range so that a NaN is refused too.
    if (!(fraction >= 0 && fraction <= 1))
        throw CTavrixError(fmt::format("the validation fraction {} is outside 0 .. 1", fraction));
    int maxLabel = 0;
    for (const SSample& s : all) maxLabel = std::max(maxLabel, s.nLabel);
    std::vector<std::vector<int>> byClass(std::size_t(maxLabel) + 1);
    for (int i = 0; i < int(all.size()); ++i)
        byClass[std::size_t(all[std::size_t(i)].nLabel)].push_back(i);
    std::vector<char> held(all.size(), 0);
    for (std::size_t k = 0; k < byClass.size(); ++k) {
        std::vector<int>& idx = byClass[k];
        // With a generator per class, the draw in one class does not change when samples of
        // another are added.
        CRandom rng(MixSeed(seed, 0x5EED, k));
        for (int i = int(idx.size()) - 1; i > 0; --i)
            std::swap(idx[std::size_t(i)], idx[rng.Below(std::uint32_t(i + 1))]);
        // Halves round up: a quarter of 10 samples is 2.5 and takes 3, while a quarter of a single
        // sample takes none and leaves it for training. As fraction is at most 1, take cannot
        // exceed the class.
        const std::size_t take = std::size_t(std::llround(fraction * double(idx.size())));
        for (std::size_t j = 0; j < take; ++j) held[std::size_t(idx[j])] = 1;
    }
    train.clear();
    validation.clear();
    for (std::size_t i = 0; i < all.size(); ++i)
        (held[i] ? validation : train).push_back(std::move(all[i]));
    all.clear();
}

STrainReport TrainModelSet(const std::vector<SSample>& train,
                           const std::vector<SSample>& validation, const STrainOptions& o,
                           CMCS& set, CProgress* progress) {
    CheckOptions(o);
    if (train.empty()) throw CTavrixError("there are no training samples");
    if (validation.empty()) throw CTavrixError("there are no validation samples");
    CheckLabels(train, o.kind, "training samples");
    CheckLabels(validation, o.kind, "validation samples");
    // More perceptron jobs than members would stand idle, and at least 1 is needed when there are
    // none. The networks get o.jobs instead, since they train one at a time.
    const int jobs = std::max(1, std::min(o.jobs, o.members));
    STrainReport report;
    report.train = std::int64_t(train.size());
    report.validation = std::int64_t(validation.size());
    report.members.resize(std::size_t(o.members + o.convMembers));

    const SFeatureRows rows = MakeFeatureRows(train, validation, o, jobs, report, progress);
    const auto trainStart = Clock::now();
    std::vector<std::unique_ptr<CMLP>> nets = TrainPerceptrons(rows, o, jobs, report, progress);
    SGridTable validationGrids;
    for (const SSample& s : validation) validationGrids.Add(s.image, s.nLabel);
    std::vector<std::unique_ptr<CConvNet>> convs =
        TrainConvMembers(train, validationGrids, o, o.jobs, report.members, progress);
    const SValidationInputs inputs = ValidationInputs(rows.Xv, validationGrids, !convs.empty());
    // Must come before AddMembers, which runs the networks on these joint rows; in training they
    // saw grids alone.
    for (auto& net : convs) net->SetInputOffset(inputs.nConvOffset);
    report.trainSeconds = SecondsSince(trainStart);

    // Cleared only now, so a failure during training leaves the caller's set as it was.
    set.Clear();
    AddMembers(std::move(nets), std::move(convs), inputs, rows.validationLabels, o, set, report,
               progress);
    DescribeSet(o, rows.X.m_nCols, set);
    if (o.stages) {
        // Scored once all members have joined with their weights, since the second stage is the
        // whole set; the first o.members places are the perceptrons.
        const std::vector<SStageSample> scored =
            ScoreStages(set, o.members, inputs.Row(0), int(inputs.nRows), inputs.nStride,
                        rows.validationLabels.data());
        report.stages = ChooseStageLevel(scored, o.stageTolerance);
        set.SetStages(o.members, report.stages.level);
    }
    // Measured last, on the set in the state the caller receives it.
    report.setError = SetErrorRate(set, inputs, rows.validationLabels);
    return report;
}

}  // namespace tavrix
