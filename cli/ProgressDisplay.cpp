#include "cli/ProgressDisplay.h"

#include "cli/PrintableText.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#define TESSORA_ISATTY(fd) _isatty(fd)
#define TESSORA_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define TESSORA_ISATTY(fd) isatty(fd)
#define TESSORA_FILENO(f) fileno(f)
#endif

namespace {

constexpr std::size_t MaxNameWidth = 60;

// Keeps the end of a long path, which names the file, cut where a character starts.
std::string ShortenedName(const std::string& Name) {
    if (Name.size() <= MaxNameWidth) return Name;
    std::size_t Start = Name.size() - (MaxNameWidth - 3);
    while (Start < Name.size() && (static_cast<unsigned char>(Name[Start]) & 0xC0) == 0x80) ++Start;
    return "..." + Name.substr(Start);
}

}  // namespace

TProgressDisplay::TProgressDisplay(bool Wanted, std::size_t Total)
    : FEnabled(Wanted && TESSORA_ISATTY(TESSORA_FILENO(stderr))), FTotal(Total) {}

void TProgressDisplay::FileStarted(const std::string& FileName) {
    FCurrent = PrintableText(FileName);
    Draw();
}

void TProgressDisplay::FileFinished() {
    ++FDone;
    Draw();
}

void TProgressDisplay::Finish() {
    if (!FEnabled) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void TProgressDisplay::Draw() {
    if (!FEnabled) return;
    std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", FDone, FTotal, ShortenedName(FCurrent).c_str());
    std::fflush(stderr);
}
