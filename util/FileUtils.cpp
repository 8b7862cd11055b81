#include "util/FileUtils.h"

#include <cstdio>

char PathSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

std::string AddTrailingBackslash(const std::string& Path) {
    if (Path.empty() || Path.back() == PathSeparator()) return Path;
    return Path + PathSeparator();
}

void AppendLineToFile(const std::string& Line, const std::string& FileName) {
    std::FILE* f = std::fopen(FileName.c_str(), "ab");
    if (!f) return;
    std::fwrite(Line.data(), 1, Line.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    std::fclose(f);
}
