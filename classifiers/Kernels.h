// The inner loops of the perceptron: the layer forward pass, the back-propagated sums and
// the momentum update of one weight row. Each keeps the plain order of its sums, so a
// build for wider vector units gives the same bits as the baseline one.
#pragma once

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
// four neurons' weights is read once for all panels; a column that is zero in every row of
// a panel adds nothing to its sums and is skipped (when all weights are finite).
void PanelForward(const double* W, const double* b, const double* in, double* out, int n,
                  int rows, int cols, double clamp);

// acc[j] += dv * w[j] for j < n.
void AddScaledRow(double* acc, const double* w, double dv, int n);

// delta = ed * a[j] + alpha * dw[j]; dw[j] = delta; w[j] += delta, for j < n.
void UpdateRow(double* w, double* dw, const double* a, double ed, double alpha, int n);

}  // namespace tavrix::kernels
