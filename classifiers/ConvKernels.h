// The inner loops of the convolutional member: the 3 x 3 convolution over zero-padded
// planes, pooling with bias and ReLU, and dense layers over a block of rows. Each output
// value adds its products in one fixed order (input channel, kernel row, kernel column;
// or input index), so the AVX2 variant, chosen at load time, gives the same bits as the
// plain one.
#pragma once

namespace tavrix::convk {

// out[o][y][x] = sum over c, ky, kx of w[o][c][ky][kx] * in[c][y + ky][x + kx] for the
// S x S output planes o < nOut; in holds nIn planes of (S + 2) x (S + 2) values whose
// border is zero.
void Conv3x3(const float* in, int nIn, int S, const float* w, int nOut, float* out);

// dst plane o, row y, column x (at dst + o * dstPlane + (y + pad) * dstPitch + x + pad) =
// max(0, max over the 2 x 2 block of conv[o] + bias[o]) for the (S/2) x (S/2) pooled
// outputs of nOut planes of S x S values.
void PoolBiasRelu(const float* conv, int nOut, int S, const float* bias, float* dst, int dstPlane,
                  int dstPitch, int pad);

// out[r][j] = sum over i of WT[i][j] x[r][i] (i from 0 up) + b[j], then max(0, .) when relu,
// for rows r < nRows of nIn inputs and nOut outputs.
void DenseT(const float* WT, const float* b, const float* x, int nRows, int nIn, int nOut,
            float* out, bool relu);

// Makes the kernels use the plain variant even where AVX2 is available (for tests that
// compare both); false restores the choice made at load time.
void ForcePlain(bool plain);
// Whether the AVX2 variant of the convolution is in use.
bool UsingAvx2();

}  // namespace tavrix::convk
