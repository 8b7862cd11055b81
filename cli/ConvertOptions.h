#pragma once
// The options of "tessora-cli convert" and their parser.
#include "engine/gTessoraTypes.h"
#include "engine/srGraphics.h"

#include <stdexcept>
#include <string>
#include <vector>

struct TConvertOptions {
    TSizeArray Sizes{{64, 64}, {48, 48}, {32, 32}, {24, 24}, {16, 16}};
    TDstPixels Depths{dp32bit};
    TTransparencySettings Transparency{tmLeftTop, clBlack};
    TStretchFilter Filter = sfMitchell;
    bool ShrinkToFit = true;
    bool ZoomToFit = true;
    std::string OutputFolder;
    bool SeparateFiles = false;
    bool OneFile = true;
    bool Overwrite = true;
    std::string ProgressLog;
    int Jobs = 1;
    bool Quiet = false;
    std::vector<std::string> Files;
};

// A command line that cannot be used; the message says what is wrong.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after "convert"; throws EUsageError.
TConvertOptions ParseConvertOptions(const std::vector<std::string>& Args);
