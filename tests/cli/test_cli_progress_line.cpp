#include "cli/ProgressDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string Written(std::FILE* File) {
    std::fflush(File);
    std::rewind(File);
    std::string Text;
    for (int C; (C = std::fgetc(File)) != EOF;) Text += char(C);
    return Text;
}

// On a terminal the line tells how far the current file is, and keeps the run's time moving
// while a long file gives no report.
TEST(ProgressLine, ShowsProgressWithinAFileAndKeepsTicking) {
    std::FILE* Out = std::tmpfile();
    ASSERT_NE(Out, nullptr);
    {
        TProgressDisplay Line(3, Out);
        Line.FileStarted("big.png");
        Line.FileProgress(0.4);
        const std::string AtReport = Written(Out);
        EXPECT_NE(AtReport.find("[0/3]  40% big.png  0:00"), std::string::npos) << AtReport;
        // No report comes; the line is drawn again on its own.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Written(Out).size() == AtReport.size() && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_GT(Written(Out).size(), AtReport.size());
        Line.FileFinished();
        Line.Finish();
        const std::string End = Written(Out);
        EXPECT_EQ(End.substr(End.size() - 4), "\r\033[K");  // later messages start at the margin
    }
    std::fclose(Out);
}

}  // namespace
