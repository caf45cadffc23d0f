// The network training module: trains one convolutional member with libtorch - conv-BN-
// ReLU-pool per convolution, dropout, one hidden layer, one output per class; AdamW with a
// one-cycle learning rate, label smoothing, a random shift of every batch - and hands back
// its weights with batch normalisation folded into the convolutions. Sample orders and
// shifts come from the caller's generator, the library's own (dropout, initial weights) is
// seeded from the options and it runs on a fixed number of threads, so a run repeats on the
// same machine.
#include "training/ConvTrainModule.h"

#include <fmt/format.h>
#include <torch/torch.h>

#include <cmath>

namespace tavrix {

// OpenBLAS, when it is the system's BLAS, would start threads of its own inside the
// library's parallel loops; the library's threads are all the training gets.
extern "C" void openblas_set_num_threads(int) __attribute__((weak));

namespace {

struct SNetImpl : torch::nn::Module {
    std::vector<torch::nn::Conv2d> convs;
    std::vector<torch::nn::BatchNorm2d> norms;
    torch::nn::Dropout dropout{nullptr};
    torch::nn::Linear hidden{nullptr}, output{nullptr};

    SNetImpl(const SConvTrainOptions& o, int classes) {
        int in = 1;
        for (std::size_t k = 0; k < o.channels.size(); ++k) {
            const int c = o.channels[k];
            convs.push_back(register_module(
                fmt::format("conv{}", k),
                torch::nn::Conv2d(torch::nn::Conv2dOptions(in, c, 3).padding(1).bias(false))));
            norms.push_back(register_module(fmt::format("norm{}", k), torch::nn::BatchNorm2d(c)));
            in = c;
        }
        const int side = kConvGridSide >> o.channels.size();
        dropout = register_module("dropout", torch::nn::Dropout(o.dropout));
        hidden = register_module("hidden", torch::nn::Linear(in * side * side, o.hidden));
        output = register_module("output", torch::nn::Linear(o.hidden, classes));
    }

    torch::Tensor forward(torch::Tensor x) {
        for (std::size_t k = 0; k < convs.size(); ++k)
            x = torch::max_pool2d(torch::relu(norms[k]->forward(convs[k]->forward(x))), 2);
        x = dropout->forward(x.flatten(1));
        return output->forward(torch::relu(hidden->forward(x)));
    }
};

// The grids of rows idx as a float batch [n, 1, 32, 32].
torch::Tensor Batch(const SGridTable& t, const std::vector<std::int64_t>& idx, std::size_t from,
                    std::size_t to) {
    torch::Tensor b =
        torch::empty({std::int64_t(to - from), 1, kConvGridSide, kConvGridSide}, torch::kUInt8);
    std::uint8_t* p = b.data_ptr<std::uint8_t>();
    for (std::size_t k = from; k < to; ++k)
        std::copy_n(t.values.data() + idx[k] * kConvGridValues, kConvGridValues,
                    p + (k - from) * kConvGridValues);
    return b.to(torch::kFloat32).div_(16.0f);
}

// The batch moved by (dx, dy) pixels, the uncovered border blank.
torch::Tensor Shift(const torch::Tensor& x, int dx, int dy, int pad) {
    const torch::Tensor p = torch::constant_pad_nd(x, {pad, pad, pad, pad}, 0.0);
    return p.slice(2, pad - dy, pad - dy + kConvGridSide)
        .slice(3, pad - dx, pad - dx + kConvGridSide)
        .contiguous();
}

// One-cycle schedule: cosine rise from max/25 to max over the first 30% of the steps, then
// cosine fall to max/1e4.
double OneCycle(double max, std::int64_t step, std::int64_t total) {
    const double rise = 0.3 * double(total);
    const double lo = max / 25.0, end = max / 1e4;
    auto cosine = [](double a, double b, double t) {
        return b + (a - b) * (1 + std::cos(M_PI * t)) / 2;
    };
    if (double(step) < rise) return cosine(lo, max, double(step) / rise);
    return cosine(max, end, (double(step) - rise) / std::max(1.0, double(total) - rise));
}

double ValidationError(SNetImpl& net, const SGridTable& v) {
    if (v.Count() == 0) return 1.0;
    torch::NoGradGuard guard;
    net.eval();
    std::vector<std::int64_t> idx(std::size_t(v.Count()));
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = std::int64_t(i);
    std::int64_t wrong = 0;
    for (std::size_t from = 0; from < idx.size(); from += 512) {
        const std::size_t to = std::min(idx.size(), from + 512);
        const torch::Tensor pred = net.forward(Batch(v, idx, from, to)).argmax(1);
        const auto* p = pred.data_ptr<std::int64_t>();
        for (std::size_t k = from; k < to; ++k) wrong += p[k - from] != v.labels[k];
    }
    net.train();
    return double(wrong) / double(v.Count());
}

std::vector<float> ToFloats(const torch::Tensor& t) {
    const torch::Tensor c = t.detach().to(torch::kFloat32).contiguous();
    return std::vector<float>(c.data_ptr<float>(), c.data_ptr<float>() + c.numel());
}

// Trains the network and fills call->blocks; failures of the library become call->error.
void Train(SConvTrainCall& call) {
    const SGridTable& train = *call.train;
    const SGridTable& validation = *call.validation;
    const SConvTrainOptions& o = *call.options;
    const int classes = call.classes;
    if (openblas_set_num_threads) openblas_set_num_threads(1);
    torch::set_num_threads(o.threads);
    torch::manual_seed(o.seed);
    SNetImpl net(o, classes);
    net.train();
    torch::optim::AdamW opt(
        net.parameters(),
        torch::optim::AdamWOptions(o.maxLearningRate).weight_decay(o.weightDecay));
    std::vector<std::int64_t> order(std::size_t(train.Count()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::int64_t(i);
    const std::int64_t perEpoch = (train.Count() + o.batch - 1) / o.batch;
    const std::int64_t total = perEpoch * o.epochs;
    std::int64_t step = 0;
    const torch::Tensor allLabels =
        torch::tensor(std::vector<std::int64_t>(train.labels.begin(), train.labels.end()));
    for (int epoch = 1; epoch <= o.epochs; ++epoch) {
        for (std::size_t i = order.size() - 1; i > 0; --i)
            std::swap(order[i], order[call.below(std::uint32_t(i + 1))]);
        double lossSum = 0.0;
        for (std::size_t from = 0; from < order.size(); from += std::size_t(o.batch)) {
            const std::size_t to = std::min(order.size(), from + std::size_t(o.batch));
            torch::Tensor x = Batch(train, order, from, to);
            if (o.shift > 0) {
                const int dx = int(call.below(std::uint32_t(2 * o.shift + 1))) - o.shift;
                const int dy = int(call.below(std::uint32_t(2 * o.shift + 1))) - o.shift;
                x = Shift(x, dx, dy, o.shift);
            }
            const torch::Tensor idx = torch::tensor(std::vector<std::int64_t>(
                order.begin() + std::ptrdiff_t(from), order.begin() + std::ptrdiff_t(to)));
            const torch::Tensor y = allLabels.index_select(0, idx);
            for (auto& g : opt.param_groups())
                static_cast<torch::optim::AdamWOptions&>(g.options())
                    .lr(OneCycle(o.maxLearningRate, step, total));
            opt.zero_grad();
            const torch::Tensor loss = torch::nn::functional::cross_entropy(
                net.forward(x), y,
                torch::nn::functional::CrossEntropyFuncOptions().label_smoothing(o.labelSmoothing));
            loss.backward();
            opt.step();
            lossSum += loss.item<double>() * double(to - from);
            ++step;
        }
        if (call.report && *call.report)
            (*call.report)(epoch, lossSum / double(train.Count()),
                           ValidationError(net, validation));
    }

    // Batch normalisation folded into the convolutions: w' = w s, b' = beta - mean s with
    // s = gamma / sqrt(var + eps).
    torch::NoGradGuard guard;
    call.blocks.clear();
    for (std::size_t k = 0; k < net.convs.size(); ++k) {
        const auto& bn = net.norms[k];
        const torch::Tensor s = bn->weight / torch::sqrt(bn->running_var + bn->options.eps());
        call.blocks.push_back(ToFloats(net.convs[k]->weight * s.view({-1, 1, 1, 1})));
        call.blocks.push_back(ToFloats(bn->bias - bn->running_mean * s));
    }
    call.blocks.push_back(ToFloats(net.hidden->weight));
    call.blocks.push_back(ToFloats(net.hidden->bias));
    call.blocks.push_back(ToFloats(net.output->weight));
    call.blocks.push_back(ToFloats(net.output->bias));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool tavrix_train_conv_net(SConvTrainCall* call) {
    try {
        Train(*call);
        return true;
    } catch (const std::exception& e) {
        call->error = e.what();
        return false;
    }
}

}  // namespace tavrix
