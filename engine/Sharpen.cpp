#include "engine/Sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

std::optional<TSharpenStep> SharpenStepFor(int Side, double Amount) {
    if (Side < 1 || Side > MaxSharpenedSide || !(Amount > 0)) return std::nullopt;
    // 0 at 16 px, 1 at 48 px: the smaller the icon, the more its filter softened.
    const double Large = std::clamp((Side - 16) / 32.0, 0.0, 1.0);
    return TSharpenStep{0.6 + 0.3 * Large, Amount * (1.2 - 0.7 * Large)};
}

void SharpenSmallImage(TBitmap& Image, int IconSide, double Amount) {
    const std::optional<TSharpenStep> Step = SharpenStepFor(IconSide, Amount);
    if (!Step || Image.Empty() || Image.PixelFormat() != pf32bit) return;
    const int W = Image.Width(), H = Image.Height();
    // A kernel of 2 sigma each side holds 95 % of the Gaussian's weight.
    const int R = int(std::ceil(2 * Step->Sigma));
    std::vector<double> Kernel(std::size_t(2 * R + 1));
    double Sum = 0;
    for (int i = -R; i <= R; ++i)
        Sum += Kernel[std::size_t(i + R)] = std::exp(-i * i / (2 * Step->Sigma * Step->Sigma));
    for (double& K : Kernel) K /= Sum;

    // Premultiplied colour and alpha, four planes of W x H. The blurred colour is the blurred
    // premultiplied colour over the blurred alpha: neighbours lend colour by how much they show,
    // so a clear neighbour pulls nothing towards black and a shape of one colour stays that colour.
    const std::size_t N = std::size_t(W) * std::size_t(H);
    std::vector<double> Pre(4 * N), Across(4 * N), Blurred(4 * N);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* Row = Image.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            const double A = Row[4 * x + 3] / 255.0;
            for (int c = 0; c < 3; ++c) Pre[c * N + std::size_t(y) * W + x] = Row[4 * x + c] * A;
            Pre[3 * N + std::size_t(y) * W + x] = A;
        }
    }
    // Separable, edges repeated.
    for (int c = 0; c < 4; ++c) {
        const double* P = Pre.data() + c * N;
        double* A = Across.data() + c * N;
        double* B = Blurred.data() + c * N;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double V = 0;
                for (int i = -R; i <= R; ++i)
                    V += Kernel[std::size_t(i + R)] * P[std::size_t(y) * W + std::size_t(std::clamp(x + i, 0, W - 1))];
                A[std::size_t(y) * W + x] = V;
            }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double V = 0;
                for (int i = -R; i <= R; ++i)
                    V += Kernel[std::size_t(i + R)] * A[std::size_t(std::clamp(y + i, 0, H - 1)) * W + x];
                B[std::size_t(y) * W + x] = V;
            }
    }
    for (int y = 0; y < H; ++y) {
        std::uint8_t* Row = Image.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            const std::size_t At = std::size_t(y) * W + x;
            const double Cover = Blurred[3 * N + At];
            if (Row[4 * x + 3] == 0 || Cover <= 0) continue;
            for (int c = 0; c < 3; ++c) {
                const double C = Row[4 * x + c];
                const double Sharp = C + Step->Strength * (C - Blurred[c * N + At] / Cover);
                Row[4 * x + c] = std::uint8_t(std::clamp(std::lround(Sharp), 0L, 255L));
            }
        }
    }
}
