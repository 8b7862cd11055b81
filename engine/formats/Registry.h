#pragma once
// The format registry: one entry per file extension, with its descriptions, kinds and reader.
// A new format is a reader file in this folder, its entry point in Readers.h and its rows in
// Registry.cpp.
#include "engine/formats/FormatReader.h"

#include <string>
#include <vector>

// Kinds of a registered format (a set of flags).
enum TFormatKind : unsigned {
    fkRaster = 1,
    fkVector = 2,
    fkLayered = 4,
    fkMultiImage = 8,
    fkAnimated = 16,
    fkAll = 31
};

struct TFileFormat {
    std::string Extension;         // lower case, without the dot
    std::string ClassDescription;  // the reader's description
    std::string Description;       // the entry's own description, or empty
    unsigned Kinds = fkRaster;
    TGraphicReader Reader = nullptr;  // none: loading fails with "Unsupported file format"
    const std::string& DisplayDescription() const { return Description.empty() ? ClassDescription : Description; }
};

// The registry, in registration order.
const std::vector<TFileFormat>& FileFormats();
