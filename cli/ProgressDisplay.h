#pragma once
// One status line on stderr while a run goes on: files done of the total, how far the file
// being converted is, its name and the run's time so far. The time goes on counting while
// one long file gives no report. Shown only when stderr is a terminal; thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class TProgressDisplay {
public:
    // Wanted: the user did not ask for quiet; the line still needs a terminal.
    TProgressDisplay(bool Wanted, std::size_t Total);
    // Draws on Out whatever it is (for tests).
    TProgressDisplay(std::size_t Total, std::FILE* Out);
    ~TProgressDisplay();
    TProgressDisplay(const TProgressDisplay&) = delete;
    TProgressDisplay& operator=(const TProgressDisplay&) = delete;

    void FileStarted(const std::string& FileName);
    // Fraction: how much of the current file is done, 0 to 1.
    void FileProgress(double Fraction);
    void FileFinished();
    // Clears the line so that later messages start at the left margin.
    void Finish();

private:
    void Start();
    void Draw();  // FLock held
    void Tick();

    std::FILE* FOut = nullptr;  // none: not shown
    std::size_t FTotal;
    std::size_t FDone = 0;
    std::string FCurrent;
    double FFraction = 0;
    std::chrono::steady_clock::time_point FStarted;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStopping = false;
    std::thread FTicker;
};
