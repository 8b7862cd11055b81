/*
 * Tests the folder scanner against one fixed tree of three-byte files, written into a fresh
 * temporary folder before each test. The cases check the order of relative listings, which is
 * top-level files first and then sub-folders level by level. They also check the full-path
 * callback with size and date, trimming of only the leading root, link cycles on POSIX, missing or
 * empty roots, and the name-mask matcher. The expected lists show that matching ignores letter
 * case (b.JPG matches *.jpg), and that names like d.jpeg and e.jpg.bak do not match *.jpg.
 */
#include "util/FolderScan.h"

#include "util/FileUtils.h"
#include "util/TimeUtils.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;

namespace {

// Turns forward slashes into the platform's preferred separator, so one expected list matches the
// scanner's output on Windows and on POSIX alike.
std::string Native(const std::string& Path) { return fs::path(Path).make_preferred().string(); }

std::vector<std::string> Natives(std::initializer_list<const char*> Paths) {
    std::vector<std::string> Result;
    for (const char* Path : Paths) Result.push_back(Native(Path));
    return Result;
}

class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // .hidden/h.jpg is written but appears in no expected list, so the scanner passes over
        // that folder even when recursing.
        for (const char* Name : {"b.JPG", "a.jpg", "c.png", "d.jpeg", "e.jpg.bak", "sub/s.jpg", "sub/deeper/d.jpg",
                                 "zsub/z.jpg", "zsub/z.png", ".hidden/h.jpg"})
            Temp.Write(Name, "abc");
    }
    TTempFolder Temp;
};

}  // namespace

TEST_F(FolderScanTest, ListsRelativePathsBreadthFirst) {
    struct TCase {
        const char* Mask;
        bool Recurse;
        std::vector<std::string> Expected;
    };
    // Non-recursive *.* lists only files, never the sub-folders. A mask that matches nothing still
    // counts as a successful scan with an empty list.
    const TCase Cases[] = {
        {"*.jpg", false, Natives({"a.jpg", "b.JPG"})},
        {"*.jpg", true, Natives({"a.jpg", "b.JPG", "sub/s.jpg", "zsub/z.jpg", "sub/deeper/d.jpg"})},
        {"*.*", false, Natives({"a.jpg", "b.JPG", "c.png", "d.jpeg", "e.jpg.bak"})},
        {"?.png", true, Natives({"c.png", "zsub/z.png"})},
        {"*.gif", true, {}},
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> List;
        EXPECT_TRUE(ScanFolderToList(List, Temp.Path().string(), C.Mask, C.Recurse));
        EXPECT_EQ(List, C.Expected) << C.Mask << " recurse " << C.Recurse;
    }
}

TEST_F(FolderScanTest, ReportsFullPathSizeAndDate) {
    // File dates are day counts, so a tolerance of 5/86400 of a day equals five seconds.
    const double Now = SystemTimeToDayCount(std::chrono::system_clock::now());
    std::vector<std::string> Names;
    std::vector<std::string> List;
    // The root is given with a trailing separator here and without one in the second call. Both
    // yield the same full names, so the scanner joins root and relative name with exactly one
    // separator.
    EXPECT_TRUE(ScanFolder(&List, Temp.Prefix(), "*.png", true,
                           [&](const std::string& FileName, std::int64_t Size, double FileDate) {
                               Names.push_back(FileName);
                               EXPECT_EQ(Size, 3);
                               EXPECT_NEAR(FileDate, Now, 5.0 / 86400);  // within five seconds
                           }));
    EXPECT_EQ(Names, (std::vector<std::string>{Temp.Prefix() + "c.png", Temp.Prefix() + Native("zsub/z.png")}));
    EXPECT_EQ(List, Natives({"c.png", "zsub/z.png"}));
    // Without a list only the event is served.
    Names.clear();
    EXPECT_TRUE(ScanFolder(nullptr, Temp.Path().string(), "*.png", false,
                           [&](const std::string& FileName, std::int64_t, double) { Names.push_back(FileName); }));
    EXPECT_EQ(Names, std::vector<std::string>{Temp.Prefix() + "c.png"});
}

TEST_F(FolderScanTest, CutsOnlyTheLeadingRootFromRelativePaths) {
    // A root named like one of its sub-folders: the inner "t/" must stay.
    Temp.Write("t/t/f.jpg");
    TCurrentFolderGuard Guard;
    // Entering the temporary folder makes "t" a relative root. Only its own leading "t/" may be
    // cut, which leaves "t/f.jpg" from "t/t/f.jpg".
    fs::current_path(Temp.Path());
    std::vector<std::string> List;
    EXPECT_TRUE(ScanFolderToList(List, "t", "*.jpg", true));
    EXPECT_EQ(List, Natives({"t/f.jpg"}));
}

#ifndef _WIN32
TEST_F(FolderScanTest, LinkCyclesAreEnteredOnce) {
    // sub/loop points back at the root. The expected list equals the plain recursive one, so
    // nothing is listed twice through the link.
    fs::create_directory_symlink(Temp.Path(), Temp.Path() / "sub" / "loop");
    std::vector<std::string> List;
    EXPECT_TRUE(ScanFolderToList(List, Temp.Path().string(), "*.jpg", true));
    EXPECT_EQ(List, Natives({"a.jpg", "b.JPG", "sub/s.jpg", "zsub/z.jpg", "sub/deeper/d.jpg"}));
}
#endif

TEST(FolderScan, MissingOrEmptyRoot) {
    std::vector<std::string> List;
    // A root that does not exist still returns true with an empty list, while an empty root string
    // returns false.
    EXPECT_TRUE(ScanFolderToList(List, "/no/such/folder/anywhere", "*.*", true));
    EXPECT_TRUE(List.empty());
    EXPECT_FALSE(ScanFolderToList(List, "", "*.*", true));
}

TEST(FolderScan, MatchesFileMask) {
    struct TCase {
        std::string Name;
        const char* Mask;
        bool Matches;
    };
    const TCase Cases[] = {
        {"README", "*.*", true},
        {"a.PNG", "*.png", true},
        {"a.png.txt", "*.png", false},
        {"ab.png", "?.png", false},
        {"a.b.c", "*.c", true},
        {"abc", "a*b*c*", true},
        {std::string(200, 'a'), "*a*a*a*a*a*a*b", false},  // no exponential backtracking
    };
    for (const TCase& C : Cases) EXPECT_EQ(MatchesFileMask(C.Name, C.Mask), C.Matches) << C.Name << " " << C.Mask;
}
