// Saving replaces a file safely whatever its name, keeps what the replaced file was (its
// permission bits, a symbolic link), and leaves no temporary file behind, even when the
// process is ended by a signal in the middle of saving.
#include "util/SafeSave.h"
#include "util/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Save(const fs::path& Target, const std::string& Text) {
    SaveFileReplacing(Target, reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size());
}

std::string Read(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& Folder) {
    std::vector<std::string> Result;
    for (const auto& Entry : fs::directory_iterator(Folder)) Result.push_back(Entry.path().filename().string());
    std::sort(Result.begin(), Result.end());
    return Result;
}

}  // namespace

// File names of up to 255 bytes are legal; the temporary name must not add to them.
TEST(SafeSave, LongestLegalNamesAreSavedAndReplaced) {
    const TTempFolder Folder;
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckLength = [&](const std::size_t Length) {
        const fs::path Target = Folder.Path() / (std::string(Length - 4, 'n') + ".ico");
        ASSERT_NO_THROW(Save(Target, "first"));
        ASSERT_NO_THROW(Save(Target, "second"));
        EXPECT_EQ(Read(Target), "second");
    };
    for (const std::size_t Length : {246u, 255u}) {
        SCOPED_TRACE("name of " + std::to_string(Length) + " bytes");
        CheckLength(Length);
    }
    EXPECT_EQ(Names(Folder.Path()).size(), 2u);
}

TEST(SafeSave, AReplacedFileKeepsItsPermissionBitsAndANewOneGetsTheUsualOnes) {
    const TTempFolder Folder;
    const fs::path Private = Folder.Path() / "private.ico";
    Save(Private, "old");
    fs::permissions(Private, fs::perms::owner_read | fs::perms::owner_write);
    Save(Private, "new");
    EXPECT_EQ(Read(Private), "new");
    EXPECT_EQ(fs::status(Private).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const mode_t Umask = umask(022);
    Save(Folder.Path() / "fresh.ico", "x");
    umask(Umask);
    EXPECT_EQ(fs::status(Folder.Path() / "fresh.ico").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Saving to a symbolic link writes its target, relative or through a chain, and a link whose
// target is missing creates that target.
TEST(SafeSave, ASymbolicLinkIsWrittenThroughToItsTarget) {
    const TTempFolder Folder;
    fs::create_directory(Folder.Path() / "real");
    Save(Folder.Path() / "real" / "app.ico", "old");
    fs::create_symlink("real/app.ico", Folder.Path() / "link.ico");
    fs::create_symlink("link.ico", Folder.Path() / "chain.ico");
    fs::create_symlink("real/missing.ico", Folder.Path() / "dangling.ico");

    Save(Folder.Path() / "chain.ico", "new");
    Save(Folder.Path() / "dangling.ico", "made");

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Folder.Path() / "link.ico")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Folder.Path() / "chain.ico")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Folder.Path() / "dangling.ico")));
    EXPECT_EQ(Read(Folder.Path() / "real" / "app.ico"), "new");
    EXPECT_EQ(Read(Folder.Path() / "real" / "missing.ico"), "made");
    EXPECT_EQ(Names(Folder.Path() / "real"), (std::vector<std::string>{"app.ico", "missing.ico"}));
}

TEST(SafeSave, AFailedSaveNamesItsStepAndLeavesTheFolderAsItWas) {
    const TTempFolder Folder;
    fs::create_directory(Folder.Path() / "taken.ico");  // a folder cannot be replaced by a file
    try {
        Save(Folder.Path() / "taken.ico", "data");
        ADD_FAILURE() << "a folder was replaced";
    } catch (const ESaveFailed& E) {
        EXPECT_EQ(E.Step(), TUtilMsg::CannotReplaceFile);
        EXPECT_EQ(E.Describe("taken.ico"), "Cannot replace file \"taken.ico\": it is a folder");
    }
    try {
        Save(Folder.Path() / "no-such-folder" / "x.ico", "data");
        ADD_FAILURE() << "a file was made in a missing folder";
    } catch (const ESaveFailed& E) {
        EXPECT_EQ(E.Step(), TUtilMsg::CannotCreateFile);
        EXPECT_EQ(E.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_EQ(Names(Folder.Path()), std::vector<std::string>{"taken.ico"});
}

// A device, a pipe or a folder named as the output, directly or through a link, is refused
// with the reason and stays what it was: renaming over it would put a file in its place.
TEST(SafeSave, WhatIsNotARegularFileIsNeverReplaced) {
    const TTempFolder Folder;
    const fs::path Fifo = Folder.Path() / "pipe.ico", Dir = Folder.Path() / "folder.ico";
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    fs::create_directory(Dir);
    fs::create_symlink(Fifo, Folder.Path() / "to-pipe.ico");
    fs::create_symlink("/dev/null", Folder.Path() / "to-null.ico");
    const std::pair<const char*, const char*> Cases[] = {{"pipe.ico", "it is not a regular file"},
                                                         {"to-pipe.ico", "it is not a regular file"},
                                                         {"to-null.ico", "it is not a regular file"},
                                                         {"folder.ico", "it is a folder"}};
    for (const auto& [Name, Reason] : Cases) {
        SCOPED_TRACE(Name);
        try {
            Save(Folder.Path() / Name, "data");
            ADD_FAILURE() << "saved";
        } catch (const ESaveFailed& E) {
            EXPECT_EQ(E.Step(), TUtilMsg::CannotReplaceFile);
            EXPECT_EQ(E.Reason(), Reason);
        }
    }
    EXPECT_TRUE(fs::is_fifo(Fifo));
    EXPECT_TRUE(fs::is_directory(Dir));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(Names(Folder.Path()), (std::vector<std::string>{"folder.ico", "pipe.ico", "to-null.ico", "to-pipe.ico"}));
}

// A child process saves 4 MB files over and over and is ended by SIGINT or SIGTERM at varied
// moments: the folder then holds at most the complete target, never a temporary file.
TEST(SafeSave, AProcessEndedBySignalsWhileSavingLeavesNoTemporaryFile) {
    const TTempFolder Folder;
    const fs::path Target = Folder.Path() / "icon.ico";
    const std::string Data(4u << 20, 'd');
    for (int Round = 0; Round < 12; ++Round) {
        const int Signal = Round % 2 ? SIGTERM : SIGINT;
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            for (;;) Save(Target, Data);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * Round));
        kill(Child, Signal);
        int Status = 0;
        waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFSIGNALED(Status));
        EXPECT_EQ(WTERMSIG(Status), Signal);
        for (const std::string& Name : Names(Folder.Path())) {
            EXPECT_EQ(Name, "icon.ico") << "round " << Round;
            EXPECT_EQ(fs::file_size(Folder.Path() / Name), Data.size());
        }
    }
}
