#include "engine/Resampler.h"

#include "engine/PixelVisibility.h"
#include "engine/TessoraError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#include <tmmintrin.h>
#endif

// Fixed-point layout: weights carry 14 fraction bits, the intermediate rows (after the
// horizontal pass) 6 fraction bits above the 8-bit range. Both passes round to nearest, so
// results stay within one step of an exact floating-point evaluation.
namespace {

template <class... TArgs> [[noreturn]] void FailResampling(TMsg Id, const TArgs&... Args) {
    throw ETessoraError(std::string(MessageText(TMsg::ResamplingLabel)) + ": " + Message(Id, Args...));
}

constexpr int WeightBits = 14;
constexpr int WeightOne = 1 << WeightBits;
constexpr int InterBits = 6;
constexpr int InterMax = 255 << InterBits;
// Upper bound of the sum of absolute weights of one output sample; keeps the 32-bit
// accumulators of both passes far from overflow.
constexpr int MaxAbsWeightSum = 7 * WeightOne;
constexpr int Lanes = 8;  // int16 values per SIMD register; tap counts and rows are padded to it

int RoundUp(int Value, int Multiple) { return (Value + Multiple - 1) / Multiple * Multiple; }

// Position -j reads j and n + j reads n - 1 - j, repeated for kernels wider than the axis.
int MirrorPosition(int j, int n) {
    if (n <= 1) return 0;
    while (j < 0 || j >= n) j = j < 0 ? -j : 2 * n - 1 - j;
    return j;
}

double Sinc(double X) {
    if (X == 0) return 1;
    X *= std::numbers::pi;
    return std::sin(X) / X;
}

// Weights of one axis: output i reads source positions First[i] .. First[i] + Count[i] - 1
// (before mirroring) with the fixed-point weights at Offset[i].
struct TAxisWeights {
    std::vector<int> First, Count, Offset;
    std::vector<std::int16_t> Weights;
};

// Normalises one output's weights by their sum and converts them to fixed point so that they
// add up to exactly one (flat areas stay flat).
void AppendQuantised(const std::vector<double>& W, double Sum, TAxisWeights& Axis) {
    if (!(std::fabs(Sum) > 1e-9)) FailResampling(TMsg::FilterWeightsCancelOut);
    std::vector<int> Q(W.size());
    int Total = 0, AbsTotal = 0;
    std::size_t Largest = 0;
    for (std::size_t k = 0; k < W.size(); ++k) {
        Q[k] = int(std::lround(W[k] / Sum * WeightOne));
        Total += Q[k];
        if (std::fabs(W[k]) > std::fabs(W[Largest])) Largest = k;
    }
    Q[Largest] += WeightOne - Total;
    for (int q : Q) {
        if (q < INT16_MIN || q > INT16_MAX) FailResampling(TMsg::FilterWeightOutOfRange);
        AbsTotal += std::abs(q);
    }
    if (AbsTotal > MaxAbsWeightSum) FailResampling(TMsg::FilterWeightsOutOfRange);
    Axis.Offset.push_back(int(Axis.Weights.size()));
    Axis.Weights.insert(Axis.Weights.end(), Q.begin(), Q.end());
}

TAxisWeights ComputeAxis(int OldSize, int NewSize, TStretchFilter Filter, double Support) {
    // Pixel centres map onto each other: output pixel i covers the source from i * Old / New
    // to (i + 1) * Old / New, so the picture keeps its edges and is scaled by New / Old.
    const double Scale = double(NewSize) / double(OldSize);
    if (!(Scale > 0)) FailResampling(TMsg::AxisHasNoPixels);
    const bool Reducing = Scale < 1;
    const double Width = Reducing ? Support / Scale : Support;
    const double FScale = Reducing ? 1 / Scale : 1;
    TAxisWeights Axis;
    std::vector<double> W;
    for (int i = 0; i < NewSize; ++i) {
        const double Center = (i + 0.5) / Scale - 0.5;
        int Left = int(std::floor(Center - Width));
        int Right = int(std::ceil(Center + Width));
        W.assign(std::size_t(Right - Left + 1), 0.0);
        double Sum = 0;
        for (int j = Left; j <= Right; ++j) {
            const double X = Center - j;
            const double Weight = Reducing ? FilterKernel(Filter, X / FScale) / FScale : FilterKernel(Filter, X);
            W[std::size_t(j - Left)] = Weight;
            Sum += Weight;
        }
        // Only the span between the first and last non-zero weight is kept.
        std::size_t Lo = 0, Hi = W.size();
        while (Lo < Hi && W[Lo] == 0) ++Lo;
        while (Hi > Lo && W[Hi - 1] == 0) --Hi;
        W.erase(W.begin() + std::ptrdiff_t(Hi), W.end());
        W.erase(W.begin(), W.begin() + std::ptrdiff_t(Lo));
        Left += int(Lo);
        AppendQuantised(W, Sum, Axis);
        Axis.First.push_back(Left);
        Axis.Count.push_back(int(W.size()));
    }
    return Axis;
}

// The same weights with every tap outside the axis added to the one of the pixel it mirrors,
// which gives the same sums without mirrored copies of the pixels; nothing when a folded
// weight does not fit 16 bits.
std::optional<TAxisWeights> FoldMirroredTaps(const TAxisWeights& Axis, int OldSize) {
    TAxisWeights Folded;
    std::vector<int> Sums;
    for (std::size_t i = 0; i < Axis.First.size(); ++i) {
        const auto Position = [&](int k) { return MirrorPosition(Axis.First[i] + k, OldSize); };
        int Lo = OldSize, Hi = -1;
        for (int k = 0; k < Axis.Count[i]; ++k) Lo = std::min(Lo, Position(k)), Hi = std::max(Hi, Position(k));
        Sums.assign(std::size_t(Hi - Lo + 1), 0);
        for (int k = 0; k < Axis.Count[i]; ++k)
            Sums[std::size_t(Position(k) - Lo)] += Axis.Weights[std::size_t(Axis.Offset[i] + k)];
        Folded.First.push_back(Lo);
        Folded.Count.push_back(Hi - Lo + 1);
        Folded.Offset.push_back(int(Folded.Weights.size()));
        for (int Sum : Sums) {
            if (Sum < INT16_MIN || Sum > INT16_MAX) return std::nullopt;
            Folded.Weights.push_back(std::int16_t(Sum));
        }
    }
    return Folded;
}

// The horizontal taps of every output column as dense runs over a row, each run padded with
// zero weights to whole SIMD registers. The row is padded on both sides with its mirrored
// pixels where the folded taps do not fit (PadLeft > 0), else only past its end for the
// zero weights of the last runs.
struct THorizontalPlan {
    int PadLeft = 0;
    int PaddedLength = 0;
    std::vector<int> SourceOfPadded;  // source column of every padded position
    std::vector<int> Start, Taps, Offset;
    std::vector<std::int16_t> Weights;
};

THorizontalPlan PlanHorizontal(const TAxisWeights& Unfolded, int OldSize) {
    const std::optional<TAxisWeights> Folded = FoldMirroredTaps(Unfolded, OldSize);
    const TAxisWeights& Axis = Folded ? *Folded : Unfolded;
    THorizontalPlan Plan;
    int MinFirst = 0, MaxEnd = OldSize;
    const std::size_t Outputs = Axis.First.size();
    for (std::size_t i = 0; i < Outputs; ++i) {
        MinFirst = std::min(MinFirst, Axis.First[i]);
        MaxEnd = std::max(MaxEnd, Axis.First[i] + RoundUp(Axis.Count[i], Lanes));
    }
    Plan.PadLeft = -MinFirst;
    Plan.PaddedLength = Plan.PadLeft + MaxEnd;
    Plan.SourceOfPadded.resize(std::size_t(Plan.PaddedLength));
    for (int k = 0; k < Plan.PaddedLength; ++k)
        Plan.SourceOfPadded[std::size_t(k)] = MirrorPosition(k - Plan.PadLeft, OldSize);
    for (std::size_t i = 0; i < Outputs; ++i) {
        const int Taps = RoundUp(Axis.Count[i], Lanes);
        Plan.Start.push_back(Axis.First[i] + Plan.PadLeft);
        Plan.Taps.push_back(Taps);
        Plan.Offset.push_back(int(Plan.Weights.size()));
        const auto From = Axis.Weights.begin() + Axis.Offset[i];
        Plan.Weights.insert(Plan.Weights.end(), From, From + Axis.Count[i]);
        Plan.Weights.resize(Plan.Weights.size() + std::size_t(Taps - Axis.Count[i]), 0);
    }
    return Plan;
}

// The vertical taps of every output row as (source row, weight) pairs, mirrored, padded to an
// even count so that two rows are always combined at once.
struct TVerticalPlan {
    std::vector<int> Offset, Count;
    std::vector<int> Rows;
    std::vector<std::int16_t> Weights;
};

TVerticalPlan PlanVertical(const TAxisWeights& Axis, int OldSize) {
    TVerticalPlan Plan;
    for (std::size_t i = 0; i < Axis.First.size(); ++i) {
        Plan.Offset.push_back(int(Plan.Rows.size()));
        for (int k = 0; k < Axis.Count[i]; ++k) {
            Plan.Rows.push_back(MirrorPosition(Axis.First[i] + k, OldSize));
            Plan.Weights.push_back(Axis.Weights[std::size_t(Axis.Offset[i] + k)]);
        }
        if ((Plan.Rows.size() - std::size_t(Plan.Offset.back())) % 2 != 0) {
            Plan.Rows.push_back(Plan.Rows.back());
            Plan.Weights.push_back(0);
        }
        Plan.Count.push_back(int(Plan.Rows.size()) - Plan.Offset.back());
    }
    return Plan;
}

void DeinterleaveScalar(const std::uint8_t* Row, int Width, int BytesPerPixel, std::int16_t* B, std::int16_t* G,
                        std::int16_t* R) {
    for (int x = 0; x < Width; ++x, Row += BytesPerPixel) B[x] = Row[0], G[x] = Row[1], R[x] = Row[2];
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TESSORA_HAVE_SSSE3_PATH 1
// Byte-shuffle masks that pick, for each channel, its bytes out of each of the Bpp registers
// that hold 16 pixels.
template <int Bpp> struct TShuffleMasks {
    alignas(16) std::int8_t Mask[3][Bpp][16];
    TShuffleMasks() {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < Bpp; ++v)
                for (int p = 0; p < 16; ++p) {
                    const int Byte = p * Bpp + c;
                    Mask[c][v][p] = std::int8_t(Byte / 16 == v ? Byte % 16 : -1);
                }
    }
};

// Splits 16 pixels at a time with byte shuffles.
template <int Bpp>
__attribute__((target("ssse3"))) void DeinterleaveSsse3(const std::uint8_t* Row, int Width, std::int16_t* B,
                                                        std::int16_t* G, std::int16_t* R) {
    static const TShuffleMasks<Bpp> Masks;
    __m128i M[3][Bpp];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < Bpp; ++v) M[c][v] = _mm_load_si128(reinterpret_cast<const __m128i*>(Masks.Mask[c][v]));
    std::int16_t* const Out[3] = {B, G, R};
    const __m128i Zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= Width; x += 16) {
        __m128i In[Bpp];
        for (int v = 0; v < Bpp; ++v)
            In[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + std::size_t(x) * Bpp + 16 * v));
        for (int c = 0; c < 3; ++c) {
            __m128i Channel = _mm_shuffle_epi8(In[0], M[c][0]);
            for (int v = 1; v < Bpp; ++v) Channel = _mm_or_si128(Channel, _mm_shuffle_epi8(In[v], M[c][v]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Out[c] + x), _mm_unpacklo_epi8(Channel, Zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Out[c] + x + 8), _mm_unpackhi_epi8(Channel, Zero));
        }
    }
    DeinterleaveScalar(Row + std::size_t(x) * Bpp, Width - x, Bpp, B + x, G + x, R + x);
}

// The same shuffles on 32 pixels at a time: each half of a register holds 16 of them.
template <int Bpp>
__attribute__((target("avx2"))) void DeinterleaveAvx2(const std::uint8_t* Row, int Width, std::int16_t* B,
                                                      std::int16_t* G, std::int16_t* R) {
    static const TShuffleMasks<Bpp> Masks;
    __m256i M[3][Bpp];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < Bpp; ++v)
            M[c][v] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(Masks.Mask[c][v])));
    std::int16_t* const Out[3] = {B, G, R};
    const auto Load = [Row](int Pixel, int v) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + std::size_t(Pixel) * Bpp + 16 * v));
    };
    int x = 0;
    for (; x + 32 <= Width; x += 32) {
        __m256i In[Bpp];
        for (int v = 0; v < Bpp; ++v)
            In[v] = _mm256_inserti128_si256(_mm256_castsi128_si256(Load(x, v)), Load(x + 16, v), 1);
        for (int c = 0; c < 3; ++c) {
            __m256i Channel = _mm256_shuffle_epi8(In[0], M[c][0]);
            for (int v = 1; v < Bpp; ++v) Channel = _mm256_or_si256(Channel, _mm256_shuffle_epi8(In[v], M[c][v]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out[c] + x),
                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(Channel)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out[c] + x + 16),
                                _mm256_cvtepu8_epi16(_mm256_extracti128_si256(Channel, 1)));
        }
    }
    DeinterleaveSsse3<Bpp>(Row + std::size_t(x) * Bpp, Width - x, B + x, G + x, R + x);
}
#endif

// Blue, green and red of 24- or 32-bit pixels into three planes.
void Deinterleave(const std::uint8_t* Row, int Width, int BytesPerPixel, std::int16_t* B, std::int16_t* G,
                  std::int16_t* R) {
#if defined(TESSORA_HAVE_SSSE3_PATH)
    static const bool HaveAvx2 = __builtin_cpu_supports("avx2");
    static const bool HaveSsse3 = __builtin_cpu_supports("ssse3");
    if (HaveAvx2) {
        if (BytesPerPixel == 3) return DeinterleaveAvx2<3>(Row, Width, B, G, R);
        return DeinterleaveAvx2<4>(Row, Width, B, G, R);
    }
    if (HaveSsse3) {
        if (BytesPerPixel == 3) return DeinterleaveSsse3<3>(Row, Width, B, G, R);
        return DeinterleaveSsse3<4>(Row, Width, B, G, R);
    }
#endif
    DeinterleaveScalar(Row, Width, BytesPerPixel, B, G, R);
}

std::uint8_t ExpandComponent(unsigned Value, int Bits) {
    const unsigned V = 256 * Value / ((1u << Bits) - 1);
    return std::uint8_t(V > 255 ? 255 : V);
}

// Reads row Y of any pixel format as blue, green and red samples into three planes.
class TRowReader {
public:
    explicit TRowReader(const TBitmap& Source) : FSource(Source) {
        const TPalette& Palette = Source.Palette();
        for (std::size_t i = 0; i < Palette.size() && i < 256; ++i) {
            FBlue[i] = Palette[i].peBlue;
            FGreen[i] = Palette[i].peGreen;
            FRed[i] = Palette[i].peRed;
        }
    }

    void Read(int Y, std::int16_t* B, std::int16_t* G, std::int16_t* R) const {
        const std::uint8_t* Row = FSource.ScanLine(Y);
        const int Width = FSource.Width();
        switch (FSource.PixelFormat()) {
        case pf24bit: Deinterleave(Row, Width, 3, B, G, R); break;
        case pf1bit:
        case pf4bit:
        case pf8bit:
            for (int x = 0; x < Width; ++x) {
                const unsigned i = Index(Row, x);
                B[x] = FBlue[i], G[x] = FGreen[i], R[x] = FRed[i];
            }
            break;
        case pf15bit:
        case pf16bit: {
            const bool Is16 = FSource.PixelFormat() == pf16bit;
            for (int x = 0; x < Width; ++x) {
                const unsigned W = unsigned(Row[2 * x]) | unsigned(Row[2 * x + 1]) << 8;
                B[x] = ExpandComponent(W & 31, 5);
                G[x] = Is16 ? ExpandComponent((W >> 5) & 63, 6) : ExpandComponent((W >> 5) & 31, 5);
                R[x] = ExpandComponent(Is16 ? (W >> 11) & 31 : (W >> 10) & 31, 5);
            }
            break;
        }
        default:  // 32-bit storage: blue, green, red, alpha
            Deinterleave(Row, Width, 4, B, G, R);
            break;
        }
    }

private:
    unsigned Index(const std::uint8_t* Row, int X) const {
        switch (FSource.PixelFormat()) {
        case pf1bit: return RowBit(Row, X);
        case pf4bit: return (X & 1) ? Row[X >> 1] & 0x0Fu : unsigned(Row[X >> 1] >> 4);
        default: return Row[X];
        }
    }

    const TBitmap& FSource;
    // Entries past the palette read as black.
    std::uint8_t FBlue[256] = {}, FGreen[256] = {}, FRed[256] = {};
};

// Weighted sums of Channels planes, each read from its own pointer, over Taps values (a
// multiple of Lanes).
template <int Channels>
void Dot(const std::int16_t* W, const std::int16_t* const* Planes, int Taps, std::int32_t* Sum) {
#if defined(__SSE2__)
    // The plane pointers are copied so that they stay in registers in the unrolled loop.
    __m128i S[Channels];
    const std::int16_t* P[Channels];
    for (int c = 0; c < Channels; ++c) S[c] = _mm_setzero_si128(), P[c] = Planes[c];
    for (int k = 0; k < Taps; k += Lanes) {
        const __m128i Wk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(W + k));
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c)
            S[c] = _mm_add_epi32(S[c], _mm_madd_epi16(Wk, _mm_loadu_si128(reinterpret_cast<const __m128i*>(P[c] + k))));
    }
    for (int c = 0; c < Channels; ++c) {
        alignas(16) std::int32_t Lane[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(Lane), S[c]);
        Sum[c] = Lane[0] + Lane[1] + Lane[2] + Lane[3];
    }
#else
    for (int c = 0; c < Channels; ++c) {
        Sum[c] = 0;
        for (int k = 0; k < Taps; ++k) Sum[c] += W[k] * Planes[c][k];
    }
#endif
}

// Acc[i] += W0 * Row0[i] + W1 * Row1[i] for Length values (a multiple of Lanes).
void AccumulateRows(std::int32_t* Acc, const std::int16_t* Row0, std::int16_t W0, const std::int16_t* Row1,
                    std::int16_t W1, int Length) {
#if defined(__SSE2__)
    const __m128i Pair = _mm_set1_epi32(int(std::uint32_t(std::uint16_t(W0)) | std::uint32_t(std::uint16_t(W1)) << 16));
    for (int i = 0; i < Length; i += Lanes) {
        const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row0 + i));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row1 + i));
        __m128i* Out = reinterpret_cast<__m128i*>(Acc + i);
        _mm_storeu_si128(Out, _mm_add_epi32(_mm_loadu_si128(Out), _mm_madd_epi16(_mm_unpacklo_epi16(A, B), Pair)));
        _mm_storeu_si128(Out + 1,
                         _mm_add_epi32(_mm_loadu_si128(Out + 1), _mm_madd_epi16(_mm_unpackhi_epi16(A, B), Pair)));
    }
#else
    for (int i = 0; i < Length; ++i) Acc[i] += W0 * Row0[i] + W1 * Row1[i];
#endif
}

int ClampInt(int Value, int Lo, int Hi) { return Value < Lo ? Lo : Value > Hi ? Hi : Value; }

using TDot = void (*)(const std::int16_t* W, const std::int16_t* const* Planes, int Taps, std::int32_t* Sum);

// Every output of a row from its padded planes: each output's Channels samples in turn, OutStride
// apart, scaled from InputBits fraction bits above the 8-bit range to InterBits, clamped.
template <int Channels, int OutStride, TDot DotOf>
inline void FilterOutputs(const THorizontalPlan& Plan, const std::int16_t* const* Planes, std::int16_t* Out,
                          int InputBits) {
    const int Shift = WeightBits - InterBits + InputBits;
    const int Half = 1 << (Shift - 1);
    const std::size_t Outputs = Plan.Start.size();
    for (std::size_t x = 0; x < Outputs; ++x) {
        const std::int16_t* At[Channels];
        for (int c = 0; c < Channels; ++c) At[c] = Planes[c] + Plan.Start[x];
        std::int32_t Sum[Channels];
        DotOf(Plan.Weights.data() + Plan.Offset[x], At, Plan.Taps[x], Sum);
        for (int c = 0; c < Channels; ++c)
            Out[OutStride * x + c] = std::int16_t(ClampInt((Sum[c] + Half) >> Shift, 0, InterMax));
    }
}

#if defined(TESSORA_HAVE_SSSE3_PATH)
#define TESSORA_HAVE_AVX2_PATH 1
// Dot with 16 values a step (integer sums, so the same results), the last 8 on their own.
template <int Channels>
__attribute__((target("avx2"))) void DotAvx2(const std::int16_t* W, const std::int16_t* const* Planes, int Taps,
                                             std::int32_t* Sum) {
    // As in Dot, the plane pointers are copied so that they stay in registers.
    __m256i S[Channels];
    const std::int16_t* P[Channels];
    for (int c = 0; c < Channels; ++c) S[c] = _mm256_setzero_si256(), P[c] = Planes[c];
    int k = 0;
    for (; k + 2 * Lanes <= Taps; k += 2 * Lanes) {
        const __m256i Wk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(W + k));
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c)
            S[c] = _mm256_add_epi32(
                S[c], _mm256_madd_epi16(Wk, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P[c] + k))));
    }
    for (int c = 0; c < Channels; ++c) {
        __m128i Half = _mm_add_epi32(_mm256_castsi256_si128(S[c]), _mm256_extracti128_si256(S[c], 1));
        if (k < Taps)
            Half =
                _mm_add_epi32(Half, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(W + k)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(Planes[c] + k))));
        Half = _mm_add_epi32(Half, _mm_shuffle_epi32(Half, 0x4E));
        Half = _mm_add_epi32(Half, _mm_shuffle_epi32(Half, 0xB1));
        Sum[c] = _mm_cvtsi128_si32(Half);
    }
}

template <int Channels, int OutStride>
__attribute__((target("avx2"))) void FilterOutputsAvx2(const THorizontalPlan& Plan, const std::int16_t* const* Planes,
                                                       std::int16_t* Out, int InputBits) {
    FilterOutputs<Channels, OutStride, DotAvx2<Channels>>(Plan, Planes, Out, InputBits);
}
#endif

// The horizontal pass of one row: Planes[c] point at the row's padded samples as Plan counts
// them (source column 0 at Plan.PadLeft).
template <int Channels, int OutStride = Channels>
void FilterRow(const THorizontalPlan& Plan, const std::int16_t* const* Planes, std::int16_t* Out, int InputBits = 0) {
#if defined(TESSORA_HAVE_AVX2_PATH)
    static const bool HaveAvx2 = __builtin_cpu_supports("avx2");
    if (HaveAvx2) return FilterOutputsAvx2<Channels, OutStride>(Plan, Planes, Out, InputBits);
#endif
    FilterOutputs<Channels, OutStride, Dot<Channels>>(Plan, Planes, Out, InputBits);
}

// Padded rows of Channels planes for the horizontal pass; a row's samples go in at Row(c).
template <int Channels> class TPaddedPlanes {
public:
    explicit TPaddedPlanes(const THorizontalPlan& Plan)
        // Slack of one register lets readers write whole groups of samples past the row.
        : FPlan(Plan), FLength(std::size_t(Plan.PaddedLength) + Lanes), FData(Channels * FLength) {}

    std::int16_t* Row(int c) { return FData.data() + std::size_t(c) * FLength + FPlan.PadLeft; }

    // Fills the mirrored padding around the Width samples of every plane, then filters them
    // into Out: each output's Channels samples in turn, with InterBits extra fraction bits,
    // clamped to the 8-bit range.
    void Filter(int Width, std::int16_t* Out) {
        const THorizontalPlan& Plan = FPlan;
        const auto MirrorInto = [&](int From, int To) {
            for (int c = 0; c < Channels; ++c) {
                std::int16_t* P = FData.data() + std::size_t(c) * FLength;
                for (int k = From; k < To; ++k) P[k] = P[Plan.PadLeft + Plan.SourceOfPadded[std::size_t(k)]];
            }
        };
        MirrorInto(0, Plan.PadLeft);
        MirrorInto(Plan.PadLeft + Width, Plan.PaddedLength);
        const std::int16_t* Planes[Channels];
        for (int c = 0; c < Channels; ++c) Planes[c] = FData.data() + std::size_t(c) * FLength;
        FilterRow<Channels>(Plan, Planes, Out);
    }

private:
    const THorizontalPlan& FPlan;
    std::size_t FLength;
    std::vector<std::int16_t> FData;
};

// The last step of the vertical pass: an accumulated sum back to an 8-bit level.
std::uint8_t FinalLevel(std::int32_t Acc) {
    constexpr int Shift = WeightBits + InterBits;
    constexpr int Half = 1 << (Shift - 1);
    return std::uint8_t(ClampInt((Acc + Half) >> Shift, 0, 255));
}

// Second pass: the intermediate rows combined vertically; StoreRow(y, Acc) receives the
// accumulated sums of every output row.
template <typename TStoreRow>
void FilterColumns(const std::vector<std::int16_t>& Inter, int RowLength, const TVerticalPlan& Plan, int NewHeight,
                   TStoreRow StoreRow) {
    std::vector<std::int32_t> Acc(static_cast<std::size_t>(RowLength));
    for (int y = 0; y < NewHeight; ++y) {
        std::fill(Acc.begin(), Acc.end(), 0);
        const int First = Plan.Offset[std::size_t(y)];
        for (int k = First; k < First + Plan.Count[std::size_t(y)]; k += 2) {
            const std::int16_t* Row0 = Inter.data() + std::size_t(Plan.Rows[std::size_t(k)]) * std::size_t(RowLength);
            const std::int16_t* Row1 =
                Inter.data() + std::size_t(Plan.Rows[std::size_t(k + 1)]) * std::size_t(RowLength);
            AccumulateRows(Acc.data(), Row0, Plan.Weights[std::size_t(k)], Row1, Plan.Weights[std::size_t(k + 1)],
                           RowLength);
        }
        StoreRow(y, Acc.data());
    }
}

// Intermediate rows of Channels samples per output column, padded to whole registers.
std::vector<std::int16_t> InterRows(int SourceHeight, int RowLength) {
    const std::uint64_t Bytes = std::uint64_t(SourceHeight) * std::uint64_t(RowLength) * sizeof(std::int16_t);
    if (Bytes > (std::uint64_t(1) << 31)) FailResampling(TMsg::ImageTooLargeToFilter);
    return std::vector<std::int16_t>(std::size_t(SourceHeight) * std::size_t(RowLength), 0);
}

}  // namespace

double FilterSupport(TStretchFilter Filter) {
    switch (Filter) {
    case sfBox: return 0.5;
    case sfTriangle:
    case sfHermite: return 1.0;
    case sfBell: return 1.5;
    case sfSpline:
    case sfMitchell: return 2.0;
    case sfLanczos3: return 3.0;
    default: return 0.0;
    }
}

double FilterKernel(TStretchFilter Filter, double X) {
    const double A = std::fabs(X);
    switch (Filter) {
    case sfBox: return X > -0.5 && X <= 0.5 ? 1.0 : 0.0;
    case sfTriangle: return A < 1 ? 1 - A : 0.0;
    case sfHermite: return A < 1 ? (2 * A - 3) * A * A + 1 : 0.0;
    case sfBell:
        if (A < 0.5) return 0.75 - A * A;
        if (A < 1.5) return 0.5 * (A - 1.5) * (A - 1.5);
        return 0.0;
    case sfSpline:
        if (A < 1) return 0.5 * A * A * A - A * A + 2.0 / 3.0;
        if (A < 2) return (2 - A) * (2 - A) * (2 - A) / 6;
        return 0.0;
    case sfLanczos3: return A < 3 ? Sinc(X) * Sinc(X / 3) : 0.0;
    case sfMitchell:
        if (A < 1) return (7 * A * A * A - 12 * A * A + 16.0 / 3.0) / 6;
        if (A < 2) return (-7.0 / 3.0 * A * A * A + 12 * A * A - 20 * A + 32.0 / 3.0) / 6;
        return 0.0;
    default: return 0.0;
    }
}

struct TResampler::TPlans {
    THorizontalPlan Horizontal;
    TVerticalPlan Vertical;
};

TResampler::TResampler(int OldWidth, int OldHeight, int NewWidth, int NewHeight, TStretchFilter Filter, double Radius)
    : FOldWidth(OldWidth), FOldHeight(OldHeight), FNewWidth(NewWidth), FNewHeight(NewHeight) {
    if (Filter == sfNONE || FilterSupport(Filter) == 0) FailResampling(TMsg::NoFilterChosen);
    CheckBitmapLimits(NewWidth, NewHeight);
    if (OldWidth <= 0 || OldHeight <= 0 || NewWidth <= 0 || NewHeight <= 0) return;
    const double Support = Radius > 0 ? Radius : FilterSupport(Filter);
    FPlans = std::make_unique<const TPlans>(
        TPlans{PlanHorizontal(ComputeAxis(OldWidth, NewWidth, Filter, Support), OldWidth),
               PlanVertical(ComputeAxis(OldHeight, NewHeight, Filter, Support), OldHeight)});
}

TResampler::~TResampler() = default;
TResampler::TResampler(TResampler&&) noexcept = default;
TResampler& TResampler::operator=(TResampler&&) noexcept = default;

void TResampler::CheckSource(const TBitmap& Source) const {
    if (!Fits(Source))
        FailResampling(TMsg::ImageDoesNotFitPlan, Source.Width(), Source.Height(), FOldWidth, FOldHeight);
}

TBitmap TResampler::Resample(const TBitmap& Source) const {
    CheckSource(Source);
    TBitmap Target(FNewWidth, FNewHeight, pf32bit);
    if (!FPlans) return Target;
    const int RowLength = RoundUp(3 * FNewWidth, Lanes);
    std::vector<std::int16_t> Inter = InterRows(FOldHeight, RowLength);
    const TRowReader Reader(Source);
    TPaddedPlanes<3> Planes(FPlans->Horizontal);
    for (int y = 0; y < FOldHeight; ++y) {
        Reader.Read(y, Planes.Row(0), Planes.Row(1), Planes.Row(2));
        Planes.Filter(FOldWidth, Inter.data() + std::size_t(y) * std::size_t(RowLength));
    }
    FilterColumns(Inter, RowLength, FPlans->Vertical, FNewHeight, [&](int y, const std::int32_t* Acc) {
        std::uint8_t* Out = Target.ScanLine(y);
        for (int x = 0; x < FNewWidth; ++x, Out += 4) {
            for (int c = 0; c < 3; ++c) Out[c] = FinalLevel(Acc[3 * x + c]);
            Out[3] = 0;
        }
    });
    return Target;
}

TBitmap ResampleBitmap(const TBitmap& Source, int NewWidth, int NewHeight, TStretchFilter Filter, double Radius) {
    return TResampler(Source.Width(), Source.Height(), NewWidth, NewHeight, Filter, Radius).Resample(Source);
}

namespace {

// Samples with InterBits fraction bits above the 8-bit range (the intermediate rows' own
// scale): linear light, and colours weighted by visibility, need more than 8 bits.
constexpr int WideBits = InterBits;

// Linear light: sRGB levels decoded to wide linear values, and filtered ratios encoded back.
double SrgbToLinear(double V) { return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double V) { return V <= 0.0031308 ? V * 12.92 : 1.055 * std::pow(V, 1 / 2.4) - 0.055; }

const std::array<std::int16_t, 256>& LinearLevels() {
    static const std::array<std::int16_t, 256> Table = [] {
        std::array<std::int16_t, 256> T{};
        for (int i = 0; i < 256; ++i) T[std::size_t(i)] = std::int16_t(std::lround(SrgbToLinear(i / 255.0) * InterMax));
        return T;
    }();
    return Table;
}

std::uint8_t EncodeLinear(double Ratio) {
    return std::uint8_t(std::lround(255 * LinearToSrgb(std::clamp(Ratio, 0.0, 1.0))));
}

// One output size of a TVisibleResampler run: its horizontal plan, and for every pair of source
// rows (2p, 2p + 1) the output rows they add to with their two weights.
struct TSizeRun {
    struct TPairTap {
        int Row;
        std::int16_t W0, W1;
    };
    int NewWidth = 0, NewHeight = 0, RowLength = 0;
    THorizontalPlan Horizontal;
    std::vector<int> PairOffset;  // taps of pair p: Taps[PairOffset[p] .. PairOffset[p + 1])
    std::vector<TPairTap> Taps;
    std::vector<std::int16_t> Inter[2];  // the horizontally filtered rows of the current pair
    std::vector<std::int32_t> Acc;       // NewHeight rows of RowLength sums
};

// The vertical weights inverted: which output rows each pair of source rows adds to. Taps that
// mirror onto the same source row are summed while the sum fits 16 bits.
void PlanPairs(const TAxisWeights& Axis, int OldSize, TSizeRun& Run) {
    std::vector<std::vector<std::pair<int, int>>> ByRow;  // (output row, weight) of each source row
    ByRow.resize(std::size_t(OldSize));
    for (std::size_t i = 0; i < Axis.First.size(); ++i)
        for (int k = 0; k < Axis.Count[i]; ++k) {
            auto& Row = ByRow[std::size_t(MirrorPosition(Axis.First[i] + k, OldSize))];
            const int W = Axis.Weights[std::size_t(Axis.Offset[i] + k)];
            if (!Row.empty() && Row.back().first == int(i) && std::abs(Row.back().second + W) <= INT16_MAX)
                Row.back().second += W;
            else
                Row.emplace_back(int(i), W);
        }
    const int Pairs = (OldSize + 1) / 2;
    for (int p = 0; p < Pairs; ++p) {
        Run.PairOffset.push_back(int(Run.Taps.size()));
        const auto& Even = ByRow[std::size_t(2 * p)];
        static const std::vector<std::pair<int, int>> None;
        const auto& Odd = 2 * p + 1 < OldSize ? ByRow[std::size_t(2 * p + 1)] : None;
        // Both lists are in output order; a row in both gets one tap with both weights.
        std::size_t e = 0, o = 0;
        while (e < Even.size() || o < Odd.size()) {
            const bool TakeEven = o == Odd.size() || (e < Even.size() && Even[e].first <= Odd[o].first);
            const bool TakeOdd = e == Even.size() || (o < Odd.size() && Odd[o].first <= Even[e].first);
            const int Row = TakeEven ? Even[e].first : Odd[o].first;
            const std::int16_t W0 = TakeEven ? std::int16_t(Even[e++].second) : 0;
            const std::int16_t W1 = TakeOdd ? std::int16_t(Odd[o++].second) : 0;
            Run.Taps.push_back({Row, W0, W1});
        }
    }
    Run.PairOffset.push_back(int(Run.Taps.size()));
}

TSizeRun PlanSizeRun(int OldWidth, int OldHeight, TResampleSize Size, TStretchFilter Filter) {
    if (Filter == sfNONE || FilterSupport(Filter) == 0) FailResampling(TMsg::NoFilterChosen);
    CheckBitmapLimits(Size.Width, Size.Height);
    if (Size.Width <= 0 || Size.Height <= 0) FailResampling(TMsg::NewSizeHasNoPixels);
    TSizeRun Run;
    Run.NewWidth = Size.Width, Run.NewHeight = Size.Height;
    Run.RowLength = RoundUp(4 * Size.Width, Lanes);
    const double Support = FilterSupport(Filter);
    Run.Horizontal = PlanHorizontal(ComputeAxis(OldWidth, Size.Width, Filter, Support), OldWidth);
    PlanPairs(ComputeAxis(OldHeight, Size.Height, Filter, Support), OldHeight, Run);
    for (auto& Row : Run.Inter) Row.assign(std::size_t(Run.RowLength), 0);
    Run.Acc.assign(std::size_t(Size.Height) * std::size_t(Run.RowLength), 0);
    return Run;
}

// The four planes (blue, green, red, visibility) of one source row with room around it for every
// size's padding: source column 0 is at Origin, and positions before it and past the row's end
// hold the pixels they mirror.
class TSourceRow {
public:
    TSourceRow(const TBitmap& Source, const std::vector<TSizeRun>& Runs, std::optional<TColor> Key, bool LinearLight)
        : FReader(Source), FVisibility(Source, Key), FWidth(Source.Width()), FLinear(LinearLight) {
        int Right = FWidth;
        for (const TSizeRun& Run : Runs) {
            FOrigin = std::max(FOrigin, Run.Horizontal.PadLeft);
            Right = std::max(Right, Run.Horizontal.PaddedLength - Run.Horizontal.PadLeft);
        }
        // Slack of one register lets the row reader write whole groups of samples past the row.
        FLength = std::size_t(FOrigin + Right + Lanes);
        FData.assign(4 * FLength, 0);
        FAlpha.resize(std::size_t(FWidth));
        for (int k = -FOrigin; k < 0; ++k) FMirrored.emplace_back(k, MirrorPosition(k, FWidth));
        for (int k = FWidth; k < Right; ++k) FMirrored.emplace_back(k, MirrorPosition(k, FWidth));
    }

    // Fraction bits above the 8-bit range of the samples of the row read last: colours weighted
    // by visibility, and linear light, are kept at the intermediate rows' precision.
    int InputBits() const { return FWide ? WideBits : 0; }

    // Reads row Y; true when all its pixels are fully seen (the visibility plane is then unset).
    bool Read(int Y) {
        std::int16_t *B = Plane(0), *G = Plane(1), *R = Plane(2), *A = Plane(3);
        FReader.Read(Y, B, G, R);
        const bool Opaque = FVisibility.Row(Y, FAlpha.data());
        FWide = FLinear || !Opaque;
        if (FLinear) {
            const auto& Lin = LinearLevels();
            for (std::int16_t* P : {B, G, R})
                for (int x = 0; x < FWidth; ++x) P[x] = Lin[std::size_t(P[x])];
        } else if (FWide) {
            for (std::int16_t* P : {B, G, R})
                for (int x = 0; x < FWidth; ++x) P[x] = std::int16_t(P[x] << WideBits);
        }
        if (!Opaque) {
            // Colours times visibility (rounded), so the filter sums colour times how much is seen.
            for (std::int16_t* P : {B, G, R})
                for (int x = 0; x < FWidth; ++x) P[x] = std::int16_t((P[x] * FAlpha[std::size_t(x)] + 127) / 255);
            for (int x = 0; x < FWidth; ++x) A[x] = std::int16_t(FAlpha[std::size_t(x)] << WideBits);
        }
        for (int c = 0; c < (Opaque ? 3 : 4); ++c) {
            std::int16_t* P = Plane(c);
            for (const auto& [To, From] : FMirrored) P[To] = P[From];
        }
        return Opaque;
    }

    // The planes as Plan counts positions (its column 0 at Plan.PadLeft).
    void PlanesFor(const THorizontalPlan& Plan, const std::int16_t* Planes[4]) {
        for (int c = 0; c < 4; ++c) Planes[c] = Plane(c) - Plan.PadLeft;
    }

private:
    std::int16_t* Plane(int c) { return FData.data() + std::size_t(c) * FLength + std::size_t(FOrigin); }

    TRowReader FReader;
    TPixelVisibility FVisibility;
    int FWidth;
    bool FLinear;
    bool FWide = false;
    int FOrigin = 0;
    std::size_t FLength = 0;
    std::vector<std::int16_t> FData;
    std::vector<std::uint8_t> FAlpha;
    std::vector<std::pair<int, int>> FMirrored;  // (position, the column it mirrors)
};

// The horizontal pass of the current row into a size's intermediate row: an opaque row needs
// no visibility plane, its visibility is full everywhere.
void FilterInto(TSourceRow& Row, bool Opaque, const TSizeRun& Run, std::int16_t* Out) {
    const std::int16_t* Planes[4];
    Row.PlanesFor(Run.Horizontal, Planes);
    if (Opaque) {
        FilterRow<3, 4>(Run.Horizontal, Planes, Out, Row.InputBits());
        for (int x = 0; x < Run.NewWidth; ++x) Out[4 * x + 3] = InterMax;
    } else {
        FilterRow<4, 4>(Run.Horizontal, Planes, Out, Row.InputBits());
    }
}

// A size's sums as straight colours and alpha: colours are divided by the filtered visibility
// at the accumulators' full precision; where that is 0 the pixel is 0 in all four bytes.
TBitmap FinishSize(const TSizeRun& Run, bool LinearLight) {
    TBitmap Target(Run.NewWidth, Run.NewHeight, pf32bit);
    for (int y = 0; y < Run.NewHeight; ++y) {
        const std::int32_t* Acc = Run.Acc.data() + std::size_t(y) * std::size_t(Run.RowLength);
        std::uint8_t* Out = Target.ScanLine(y);
        for (int x = 0; x < Run.NewWidth; ++x, Out += 4) {
            const std::int64_t Alpha = Acc[4 * x + 3];
            const std::uint8_t Level = FinalLevel(std::int32_t(Alpha));
            if (Alpha <= 0 || Level == 0) {
                std::memset(Out, 0, 4);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const std::int64_t Colour = std::max<std::int64_t>(Acc[4 * x + c], 0);
                Out[c] = LinearLight ? EncodeLinear(double(Colour) / double(Alpha))
                                     : std::uint8_t(std::min<std::int64_t>((Colour * 255 + Alpha / 2) / Alpha, 255));
            }
            Out[3] = Level;
        }
    }
    return Target;
}

}  // namespace

TVisibleResampler::TVisibleResampler(const TBitmap& Source, std::optional<TColor> Key, TStretchFilter Filter,
                                     bool LinearLight)
    : FSource(Source), FKey(Key), FFilter(Filter), FLinearLight(LinearLight) {}

std::vector<std::optional<TBitmap>> TVisibleResampler::Resample(const std::vector<TResampleSize>& Sizes) const {
    std::vector<std::optional<TBitmap>> Results(Sizes.size());
    if (FSource.Empty()) return Results;
    std::vector<TSizeRun> Runs;
    std::vector<std::size_t> ResultOf;
    for (std::size_t i = 0; i < Sizes.size(); ++i) {
        try {
            Runs.push_back(PlanSizeRun(FSource.Width(), FSource.Height(), Sizes[i], FFilter));
            ResultOf.push_back(i);
        } catch (const ETessoraError&) {
            // That size gets no result; the caller stretches it plainly.
        }
    }
    if (Runs.empty()) return Results;
    TSourceRow Row(FSource, Runs, FKey, FLinearLight);
    const int Height = FSource.Height();
    for (int y = 0; y < Height; y += 2) {
        const int Pair = y / 2;
        const bool Second = y + 1 < Height;
        for (int r = 0; r < (Second ? 2 : 1); ++r) {
            const bool Opaque = Row.Read(y + r);
            for (TSizeRun& Run : Runs) FilterInto(Row, Opaque, Run, Run.Inter[r].data());
        }
        for (TSizeRun& Run : Runs) {
            const std::int16_t* Odd = Run.Inter[Second ? 1 : 0].data();
            for (int t = Run.PairOffset[std::size_t(Pair)]; t < Run.PairOffset[std::size_t(Pair) + 1]; ++t) {
                const TSizeRun::TPairTap& Tap = Run.Taps[std::size_t(t)];
                AccumulateRows(Run.Acc.data() + std::size_t(Tap.Row) * std::size_t(Run.RowLength), Run.Inter[0].data(),
                               Tap.W0, Odd, Tap.W1, Run.RowLength);
            }
        }
    }
    for (std::size_t k = 0; k < Runs.size(); ++k) Results[ResultOf[k]] = FinishSize(Runs[k], FLinearLight);
    return Results;
}
