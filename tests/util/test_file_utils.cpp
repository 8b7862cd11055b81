#include "util/FileUtils.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

TEST(FileUtils, AddTrailingBackslash) {
    const std::string Sep(1, PathSeparator());
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash(Sep), Sep);  // a root stays as it is
    EXPECT_EQ(AddTrailingBackslash("out"), "out" + Sep);
    EXPECT_EQ(AddTrailingBackslash("out" + Sep), "out" + Sep);
}

// The one extension rule of every name comparison: the loader's format lookup, output
// names, folder scans and the GUI's file filters all go through it.
TEST(FileUtils, ExtensionOfTheLastNameOnly) {
    struct TCase {
        const char* Path;
        const char* Extension;
        const char* Lower;
        const char* Without;
    };
    const TCase Cases[] = {
        {"photo.PNG", ".PNG", ".png", "photo"},
        {"dir/archive.tar.Gz", ".Gz", ".gz", "dir/archive.tar"},
        {"dir.d/file", "", "", "dir.d/file"},  // a dot in a folder name is no extension
        {"dir/.png", ".png", ".png", "dir/"},  // a leading dot counts
        {"name.", ".", ".", "name"},
        {"", "", "", ""},
        {"/", "", "", "/"},
        {"dir/PIC.\xc3\x84"
         "BC",
         ".\xc3\x84"
         "BC",
         ".\xc3\x84"
         "bc",
         "dir/PIC"},  // only ASCII letters fold
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Path);
        EXPECT_EQ(C.Extension, FileExtension(C.Path));
        EXPECT_EQ(C.Lower, LowerFileExtension(C.Path));
        EXPECT_EQ(C.Without, WithoutFileExtension(C.Path));
    }
#ifdef _WIN32
    EXPECT_EQ("", FileExtension("dir.d\\file"));
#else
    // A backslash is part of a name here, not a separator.
    EXPECT_EQ(".d\\file", FileExtension("dir.d\\file"));
#endif
}

TEST(FileUtils, AppendLineToFileCreatesThenAppendsWithCrLf) {
    TTempFolder Temp;
    const fs::path Log = Temp.Path() / "progressLog.txt";
    AppendLineToFile("first", Log.string());
    AppendLineToFile("", Log.string());
    AppendLineToFile("third", Log.string());
    EXPECT_EQ(ReadFile(Log), "first\r\n\r\nthird\r\n");
    // A file that can be neither opened nor created drops the line quietly.
    EXPECT_NO_THROW(AppendLineToFile("lost", (Temp.Path() / "missing" / "log.txt").string()));
    EXPECT_FALSE(fs::exists(Temp.Path() / "missing"));
}

TEST(FileUtils, AppFolderHoldsTheRunningProgram) {
    const std::string Folder = GetAppFolder();
    ASSERT_FALSE(Folder.empty());
    EXPECT_EQ(Folder.back(), PathSeparator());
    EXPECT_EQ(fs::path(GetExecutablePath()).parent_path(), fs::path(Folder).parent_path());
    EXPECT_TRUE(fs::exists(GetExecutablePath()));
}

#ifndef _WIN32
TEST(FileUtils, UserDataFolderFollowsXdgDataHome) {
    const char* Saved = std::getenv("XDG_DATA_HOME");
    const std::string SavedValue = Saved ? Saved : "";
    setenv("XDG_DATA_HOME", "/somewhere/data", 1);
    EXPECT_EQ(GetUserDataFolder(), "/somewhere/data/Tessora/");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);  // not absolute: falls back to HOME
    const char* Home = std::getenv("HOME");
    if (Home && *Home) {
        EXPECT_EQ(GetUserDataFolder(), AddTrailingBackslash(Home) + ".local/share/Tessora/");
    }
    if (Saved)
        setenv("XDG_DATA_HOME", SavedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
#endif

TEST(FileUtils, WritableAppFolderIsTheAppFolderWhenWritable) {
    TTempFolder Temp;
    EXPECT_TRUE(IsFolderWritable(Temp.Prefix()));
    EXPECT_FALSE(IsFolderWritable((Temp.Path() / "missing").string()));
    EXPECT_TRUE(fs::is_empty(Temp.Path()));  // the probe file is gone
    const std::string Writable = GetWritableAppFolder();
    EXPECT_EQ(Writable, IsFolderWritable(GetAppFolder()) ? GetAppFolder() : GetUserDataFolder());
}

TEST(FileUtils, EnterFolderCreatesOneLevelOnly) {
    TCurrentFolderGuard Guard;
    TTempFolder Temp;
    const fs::path Output = Temp.Path() / "Output";
    EXPECT_FALSE(EnterFolder(Output.string(), false));
    EXPECT_FALSE(fs::exists(Output));
    EXPECT_TRUE(EnterFolder((Output / "").string(), true));  // as the main window passes it
    EXPECT_TRUE(fs::equivalent(fs::current_path(), Output));
    EXPECT_TRUE(EnterFolder(Output.string(), true));  // already there
    EXPECT_FALSE(EnterFolder((Temp.Path() / "a" / "b").string(), true));
    EXPECT_FALSE(fs::exists(Temp.Path() / "a"));
    EXPECT_FALSE(EnterFolder("", true));
}

TEST(FileUtils, GetFileSizeByName) {
    TTempFolder Temp;
    EXPECT_EQ(GetFileSizeByName(Temp.Write("five.bin", "12345").string()), 5);
    EXPECT_EQ(GetFileSizeByName(Temp.Write("empty.bin", "").string()), 0);
    EXPECT_EQ(GetFileSizeByName(Temp.Path().string()), 0);
    EXPECT_EQ(GetFileSizeByName((Temp.Path() / "none").string()), -1);
    EXPECT_EQ(GetFileSizeByName(""), -1);
}

TEST(FileUtils, FormatFileSize) {
    struct TCase {
        std::int64_t Size;
        const char* Expected;
    };
    const TCase Cases[] = {
        {1536, "1.50 KB"},       {1073741824, "1024.00 MB"},  // the tests are strict: exactly 1 GB stays in MB
        {1610612736, "1.50 GB"}, {1048576, "1024.00 KB"},       {1048577, "1.00 MB"},
        {0, "0.00 KB"},          {5000000000000, "4656.61 GB"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(FormatFileSize(C.Size), C.Expected) << C.Size;
}
