/*
 * Draws a status line from two sources under one mutex: the conversion's calls update the counters
 * and redraw, and a ticker thread redraws every 500 ms so the clock keeps moving. The ticker
 * exists only when there is a stream to draw on. Finish and the destructor set FStopping, after
 * which Draw writes nothing, and the destructor then joins the ticker.
 */
#include "cli/ProgressDisplay.h"

#include "cli/PrintableText.h"

#include <algorithm>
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
    // Keeps 57 bytes plus "..." within 60; for a 100-byte name the cut starts at byte 43, then
    // moves past UTF-8 continuation bytes so no character is split.
    std::size_t Start = Name.size() - (MaxNameWidth - 3);
    while (Start < Name.size() && (static_cast<unsigned char>(Name[Start]) & 0xC0) == 0x80) ++Start;
    return "..." + Name.substr(Start);
}

}  // namespace

TProgressDisplay::TProgressDisplay(bool Wanted, std::size_t Total) : FTotal(Total) {
    // Without a terminal FOut stays null, so Start launches no ticker and every Draw returns at
    // once.
    if (Wanted && TESSORA_ISATTY(TESSORA_FILENO(stderr))) FOut = stderr;
    Start();
}

TProgressDisplay::TProgressDisplay(std::size_t Total, std::FILE* Out) : FOut(Out), FTotal(Total) { Start(); }

void TProgressDisplay::Start() {
    FStarted = std::chrono::steady_clock::now();
    // The thread captures this, so it must end before the members go; the destructor joins it.
    if (FOut) FTicker = std::thread([this] { Tick(); });
}

TProgressDisplay::~TProgressDisplay() {
    {
        std::lock_guard Guard(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    if (FTicker.joinable()) FTicker.join();
}

void TProgressDisplay::Tick() {
    std::unique_lock Guard(FLock);
    // The predicate ends the loop once FStopping is set; until a file has started there is no name
    // to show.
    while (!FWake.wait_for(Guard, std::chrono::milliseconds(500), [this] { return FStopping; }))
        if (!FCurrent.empty()) Draw();
}

void TProgressDisplay::FileStarted(const std::string& FileName) {
    std::lock_guard Guard(FLock);
    FCurrent = PrintableText(FileName);
    FFraction = 0;
    Draw();
}

void TProgressDisplay::FileProgress(double Fraction) {
    std::lock_guard Guard(FLock);
    FFraction = std::clamp(Fraction, 0.0, 1.0);
    Draw();
}

void TProgressDisplay::FileFinished() {
    std::lock_guard Guard(FLock);
    ++FDone;
    Draw();
}

void TProgressDisplay::Finish() {
    std::lock_guard Guard(FLock);
    FStopping = true;
    FWake.notify_all();
    if (!FOut) return;
    // Carriage return and erase-to-end-of-line leave an empty line with the cursor at its start.
    std::fputs("\r\033[K", FOut);
    std::fflush(FOut);
}

void TProgressDisplay::Draw() {
    if (!FOut || FStopping) return;
    const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - FStarted);
    // The percentage truncates, so 0.999 shows 99%; 125 seconds shows as 2:05.
    std::fprintf(FOut, "\r\033[K[%zu/%zu] %3d%% %s  %lld:%02lld", FDone, FTotal, int(FFraction * 100),
                 ShortenedName(FCurrent).c_str(), static_cast<long long>(Seconds.count() / 60),
                 static_cast<long long>(Seconds.count() % 60));
    std::fflush(FOut);
}
