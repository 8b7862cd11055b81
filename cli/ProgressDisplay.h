#pragma once
// One status line on stderr while a run goes on: files done of the total and the file being
// converted. Shown only when stderr is a terminal; the caller serialises the calls.
#include <cstddef>
#include <string>

class TProgressDisplay {
public:
    // Wanted: the user did not ask for quiet; the line still needs a terminal.
    TProgressDisplay(bool Wanted, std::size_t Total);
    void FileStarted(const std::string& FileName);
    void FileFinished();
    // Clears the line so that later messages start at the left margin.
    void Finish();

private:
    void Draw();

    bool FEnabled;
    std::size_t FTotal;
    std::size_t FDone = 0;
    std::string FCurrent;
};
