#pragma once
// Runs the real tessora-cli binary from tests, each test in a folder of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct TCliResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline std::string ReadText(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Single-quotes a word for the shell that std::system starts.
inline std::string Quote(const std::string& Text) {
    std::string Q = "'";
    for (char c : Text) Q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return Q + "'";
}

class TCliTest : public ::testing::Test {
protected:
    explicit TCliTest(std::string FolderPrefix) : FPrefix(std::move(FolderPrefix)) {}

    void SetUp() override {
        // The process id keeps runs of the same test from two build trees at once apart.
        FDir = std::filesystem::u8path(::testing::TempDir()) /
               (FPrefix + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(getpid()));
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    // Runs tessora-cli with the words of Args, capturing both output streams.
    TCliResult RunCli(const std::vector<std::string>& Args) const {
        std::string Command = Quote(std::string(TESSORA_BIN_DIR) + "/tessora-cli");
        for (const std::string& A : Args) Command += " " + Quote(A);
        return RunCommand(Command);
    }

    // Runs a shell command line, capturing both output streams.
    TCliResult RunCommand(std::string Command) const {
        Command += " >" + Quote((FDir / "out.txt").string()) + " 2>" + Quote((FDir / "err.txt").string());
        const int Status = std::system(Command.c_str());
        TCliResult R;
        R.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        R.Out = ReadText(FDir / "out.txt");
        R.Err = ReadText(FDir / "err.txt");
        return R;
    }

    std::filesystem::path FDir;

private:
    std::string FPrefix;
};
