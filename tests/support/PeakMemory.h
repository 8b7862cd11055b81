#pragma once
// The process's peak resident memory so far (Linux: VmHWM), for tests that bound what a
// piece of work may add to it.
#include <fstream>
#include <string>

inline long PeakMemoryKiB() {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind("VmHWM:", 0) == 0) return std::stol(Line.substr(6));
    return 0;
}
