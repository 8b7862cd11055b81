#pragma once
// What reading one drawing may cost: the wall time of parsing it and of every render of it
// together, and the memory of the renderer process that does the work. Tests lower them.
#include "engine/formats/SvgRenderFrames.h"

#include <chrono>

struct TSvgLimits {
    std::chrono::milliseconds Time{5000};
    unsigned MemoryMiB = SvgRenderFrames::DefaultMemoryMiB;
    // Drawings with more elements than this are refused before anything parses them.
    unsigned MaxElements = 200000;
};

// The limits every drawing is read under.
TSvgLimits& SvgLimits();
