/*
 * Tests TIniFile: reading matches section and key names without regard to case and trims the
 * spaces around values. A missing key, section or file yields the given default. Writing changes
 * only the named keys, adds new keys and sections, and keeps everything else through Save and a
 * fresh load.
 */
#include "TempFolder.h"
#include "util/IniFile.h"

#include <gtest/gtest.h>

TEST(IniFile, ReadsSectionsAndKeysInAnyCaseWithTrimmedValues) {
    TTempFolder Folder;
    const std::string Name = Folder
                                 .Write("a.ini", "; note\r\n[Update]\r\n NewVersion = 2.1.0.15 \r\nempty=\r\n"
                                                 "[other]\r\nnewversion=9\r\n")
                                 .string();
    const TIniFile Ini(Name);
    EXPECT_EQ(Ini.ReadString("update", "newversion", "na"), "2.1.0.15");
    EXPECT_EQ(Ini.ReadString("UPDATE", "empty", "na"), "");
    EXPECT_EQ(Ini.ReadString("update", "missing", "na"), "na");
    // The same key in another section keeps its own value.
    EXPECT_EQ(Ini.ReadString("other", "NEWVERSION", "na"), "9");
    EXPECT_EQ(TIniFile(Folder.Prefix() + "none.ini").ReadString("update", "newversion", "na"), "na");
}

TEST(IniFile, WritesKeepEverythingElse) {
    TTempFolder Folder;
    const std::string Name = Folder.Write("state.ini", "[update]\r\nready=0\r\n[keep]\r\nx=1\r\n").string();
    {
        // This inner scope ends the writer before the second TIniFile loads, so the checks below
        // read what Save put on disk.
        TIniFile Ini(Name);
        Ini.WriteString("update", "ready", "1");
        Ini.WriteString("update", "installed", "0");
        Ini.WriteString("new", "k", "v");
        ASSERT_TRUE(Ini.Save());
    }
    const TIniFile Ini(Name);
    EXPECT_EQ(Ini.ReadString("update", "ready", "na"), "1");
    EXPECT_EQ(Ini.ReadString("update", "installed", "na"), "0");
    EXPECT_EQ(Ini.ReadString("keep", "x", "na"), "1");
    EXPECT_EQ(Ini.ReadString("new", "k", "na"), "v");
}
