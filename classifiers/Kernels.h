// The inner loops of the perceptron: the layer forward pass, the back-propagated sums and
// the momentum update of one weight row. Each keeps the plain order of its sums, so a
// build for wider vector units gives the same bits as the baseline one.
#pragma once

#include <cstddef>
#include <vector>

namespace tavrix::kernels {

// out[j] = logistic(sum_i W[j][i] a[i] + b[j]) for the rows j = rowBegin .. rowEnd-1 of a
// row-major W of cols columns, brought into [clamp, 1 - clamp] when clamp != 0. Sums run
// i = 0 .. cols-1, then the bias is added.
void LayerForward(const double* W, const double* a, const double* b, double* out, int rowBegin,
                  int rowEnd, int cols, double clamp);

// Inputs side by side: a panel holds kPanelRows input rows of one layer, value i of row t
// at p[i * kPanelRows + t]; a layer of n values over nPanels panels takes
// nPanels * n * kPanelRows doubles, panel after panel.
inline constexpr int kPanelRows = 8;

// LayerForward for each of the n input rows held in ceil(n / kPanelRows) panels of cols
// values at in (the rows past n of the last panel zero): the output panels at out (rows
// values each) receive, for row t of each panel and every neuron j < rows, the value
// LayerForward gives for that row alone: the same products, summed in the same order and
// then clamped the same way, so the bits agree; the rows past n come out zero. Each group of
// six neurons' weights (four or fewer at the layer's end) is read once for all panels; a column that is zero in every row of
// a panel adds nothing to its sums and is skipped (when all weights are finite).
void PanelForward(const double* W, const double* b, const double* in, double* out, int n,
                  int rows, int cols, double clamp);

// A layer's input in panels, with the columns of each panel that take part in its sums. A
// column whose kPanelRows values are all zero adds w * 0 = +-0 to every sum, and a sum that
// starts at +0 never becomes -0 (x + -x is +0), so leaving it out changes no bit; that holds
// for finite weights only (Inf * 0 is NaN), so a group of neurons with a weight that is not
// finite sums over the whole panel. Made once, it serves every layer that reads the same
// rows: the first layers of all the perceptrons of a model set.
struct SPanelInput {
    int n = 0;        // input rows
    int cols = 0;     // values per row
    int nPanels = 0;  // ceil(n / kPanelRows)
    const double* pPanels = nullptr;    // the whole panels (see above), panel after panel
    std::vector<double> ownPanels;      // their storage when made from rows
    std::vector<int> index;             // panel q's columns at index[q * cols ..]
    std::vector<int> count;             // how many columns each panel keeps
    std::vector<double> packed;         // the kept columns' values, panel q at q * cols * 8
    std::vector<const double*> values;  // panel q's kept columns: packed, or the panel itself
    std::vector<const int*> which;      // their inputs: index, or all for a whole panel
    std::vector<int> all;               // 0 .. cols-1
    std::vector<double> zeroRow;        // cols zeros: the rows past n
};

// Makes in from the n >= 1 rows of cols values at X + r * xStride in one pass: each value is
// written into its panel (the rows past n of the last panel zero) and, unless its column is
// zero in every row of the panel, beside the panel's other kept columns.
void PreparePanels(const double* X, int n, std::ptrdiff_t xStride, int cols, SPanelInput& in);

// PanelForward of a prepared input (in.cols columns, in.n rows).
void PanelForward(const double* W, const double* b, const SPanelInput& in, double* out, int rows,
                  double clamp);

// acc[j] += dv * w[j] for j < n.
void AddScaledRow(double* acc, const double* w, double dv, int n);

// delta = ed * a[j] + alpha * dw[j]; dw[j] = delta; w[j] += delta, for j < n.
void UpdateRow(double* w, double* dw, const double* a, double ed, double alpha, int n);

}  // namespace tavrix::kernels
