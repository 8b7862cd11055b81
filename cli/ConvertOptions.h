#pragma once
// The options of "tessora-cli convert" and their parser.
#include "engine/gTessoraTypes.h"

#include <stdexcept>
#include <string>
#include <vector>

// The conversion's own settings, and what only the command line has around a run.
struct TConvertOptions {
    TConvertSettings Settings;
    std::string ProgressLog;
    int Jobs = 1;
    bool Quiet = false;
    std::vector<std::string> Files;
    // One line each about what the parser changed (a custom side clamped to 255).
    std::vector<std::string> Notes;
};

// A command line that cannot be used; the message says what is wrong.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after "convert"; throws EUsageError.
TConvertOptions ParseConvertOptions(const std::vector<std::string>& Args);
