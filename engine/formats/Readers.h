/*
 * Declares the decoding entry points, one per reader. Each takes the whole file as bytes and fills
 * the TGraphic it is given. The readers shown set the graphic's kind and image, and the SVG reader
 * also attaches its vector drawing. Registry.cpp pairs each entry point with its file extensions,
 * and Signatures.cpp pairs some of them with a test of the file's first bytes.
 */
#pragma once
// Entry points of the image readers, one per file in this folder.
#include "engine/formats/FormatReader.h"

// Serves the bmp, msk, rle and dib rows of the registry.
void ReadBmp(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadIco(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadJpeg(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
// Serves the tga, vst, vda, win and icb rows.
void ReadTarga(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
// Its rows carry fkMultiImage.
void ReadTiff(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadPcx(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadSgi(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadPsd(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadPnm(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadGif(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadPng(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadEps(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadCut(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadCel(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadRla(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadWebp(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadSvg(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
void ReadPcd(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
// Metafiles register as vector formats but cannot become bitmaps.
void ReadMetafile(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
