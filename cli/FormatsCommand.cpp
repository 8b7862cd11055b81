/*
 * Lists the registered file formats, one per line: each extension padded to a shared column, then
 * its description, plus a note when the format has no reader.
 */
#include "cli/Commands.h"

#include "engine/srGraphics.h"

#include <cstddef>
#include <iostream>

int RunFormatsCommand(const std::vector<std::string>& Args) {
    if (!Args.empty()) {
        std::cerr << "tessora-cli formats: takes no arguments\n";
        return ecUsage;
    }
    std::size_t Width = 0;
    for (const TFileFormat& Format : FileFormats()) Width = std::max(Width, Format.Extension.size());
    for (const TFileFormat& Format : FileFormats()) {
        // The padding is Width + 2 minus the extension's length; with "ico" and "jpeg", "ico" gets
        // 3 spaces and "jpeg" 2.
        std::cout << Format.Extension << std::string(Width + 2 - Format.Extension.size(), ' ')
                  << Format.DisplayDescription();
        if (!Format.Reader) std::cout << " (not readable)";
        std::cout << '\n';
    }
    return ecSuccess;
}
