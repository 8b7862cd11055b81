#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

class TTempFolder {
public:
    TTempFolder() {
        std::random_device Seed;
        FPath = std::filesystem::temp_directory_path() / ("tessora-test-" + std::to_string(Seed()));
        std::filesystem::create_directories(FPath);
    }
    ~TTempFolder() {
        std::error_code Error;
        std::filesystem::remove_all(FPath, Error);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // The folder with a trailing separator.
    std::string Prefix() const { return (FPath / "").string(); }

    // Writes Content to the relative path Name, creating its folders.
    std::filesystem::path Write(const std::string& Name, const std::string& Content = "x") const {
        const std::filesystem::path File = FPath / Name;
        std::filesystem::create_directories(File.parent_path());
        std::ofstream(File, std::ios::binary) << Content;
        return File;
    }

private:
    std::filesystem::path FPath;
};

// Restores the current folder of the process when it goes out of scope.
class TCurrentFolderGuard {
public:
    TCurrentFolderGuard() : FSaved(std::filesystem::current_path()) {}
    ~TCurrentFolderGuard() {
        std::error_code Error;
        std::filesystem::current_path(FSaved, Error);
    }

private:
    std::filesystem::path FSaved;
};

inline std::string ReadFile(const std::filesystem::path& File) {
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}
