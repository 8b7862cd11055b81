// Kodak Photo CD images (pcd): the 768 x 512 base image, stored as pairs of luma rows with
// one row of each half-resolution chroma channel, turned upright as the disc says.
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ReaderSupport;

namespace {

constexpr std::size_t PcdSignatureAt = 0x800;
constexpr std::size_t PcdRotationAt = 0xE02;
constexpr std::size_t PcdBaseImageAt = 0x30000;
constexpr int PcdBaseWidth = 768;
constexpr int PcdBaseHeight = 512;

std::uint8_t Clamp(double V) { return std::uint8_t(std::lround(std::clamp(V, 0.0, 255.0))); }

// Photo YCC to red, green, blue.
void YccToRgb(std::uint8_t Y, std::uint8_t C1, std::uint8_t C2, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B) {
    const double L = 1.3584 * Y;
    const double Chroma1 = 2.2179 * (C1 - 156.0);
    const double Chroma2 = 1.8215 * (C2 - 137.0);
    R = Clamp(L + Chroma2);
    G = Clamp(L - 0.194 * Chroma1 - 0.509 * Chroma2);
    B = Clamp(L + Chroma1);
}

}  // namespace

void ReadPcd(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Photo CD");
    if (Size < PcdRotationAt + 1 || std::memcmp(Data + PcdSignatureAt, "PCD_IPI", 7) != 0)
        R.Fail(TMsg::NotPhotoCdImage);
    // 0: upright; 1: turned 90 degrees clockwise on the disc; 2: upside down; 3: turned 90
    // degrees anticlockwise.
    const int Rotation = Data[PcdRotationAt] & 3;
    const std::uint64_t Need = std::uint64_t(PcdBaseWidth) * PcdBaseHeight * 3 / 2;
    if (Size < PcdBaseImageAt || Size - PcdBaseImageAt < Need) R.Fail(TMsg::ImageDataTruncated);

    const bool Sideways = Rotation == 1 || Rotation == 3;
    TBitmap Image = MakeBitmap(Sideways ? PcdBaseHeight : PcdBaseWidth, Sideways ? PcdBaseWidth : PcdBaseHeight,
                               pf24bit, "Photo CD");
    const std::uint8_t* P = Data + PcdBaseImageAt;
    for (int Pair = 0; Pair < PcdBaseHeight / 2; ++Pair) {
        const std::uint8_t* Luma = P;
        const std::uint8_t* C1 = P + 2 * PcdBaseWidth;
        const std::uint8_t* C2 = C1 + PcdBaseWidth / 2;
        P = C2 + PcdBaseWidth / 2;
        for (int Sub = 0; Sub < 2; ++Sub) {
            const int Y = 2 * Pair + Sub;
            for (int X = 0; X < PcdBaseWidth; ++X) {
                std::uint8_t Red, Green, Blue;
                YccToRgb(Luma[Sub * PcdBaseWidth + X], C1[X / 2], C2[X / 2], Red, Green, Blue);
                int Tx = X, Ty = Y;
                switch (Rotation) {
                case 1: Tx = Y, Ty = PcdBaseWidth - 1 - X; break;  // turn back anticlockwise
                case 2: Tx = PcdBaseWidth - 1 - X, Ty = PcdBaseHeight - 1 - Y; break;
                case 3: Tx = PcdBaseHeight - 1 - Y, Ty = X; break;  // turn back clockwise
                default: break;
                }
                PutBGR(Image.ScanLine(Ty), Tx, Red, Green, Blue);
            }
        }
    }
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
