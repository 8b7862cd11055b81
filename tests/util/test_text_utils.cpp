/*
 * Tests the text helpers and the elapsed-time and day-count conversions as tables of inputs and
 * expected results. The tables also cover edge cases: empty or overflowing input, only ASCII
 * letters folding case, and negative or NaN seconds.
 */
#include "util/TextUtils.h"
#include "util/TimeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TextUtils, ReplaceAllText) {
    struct TCase {
        const char* Text;
        const char* Find;
        const char* Replacement;
        bool CaseSensitive;
        const char* Expected;
    };
    // In the last row, case-insensitive matching finds both "Out\" and "out\", and replacing them
    // with nothing leaves "C:\".
    const TCase Cases[] = {
        {"aaa", "aa", "b", true, "ba"},  // hits do not overlap
        {"ab", "a", "aa", true, "aab"},  // the replacement is not searched again
        {"Hello HELLO hello", "hello", "x", false, "x x x"},
        {"Hello HELLO", "hello", "x", true, "Hello HELLO"},
        {"abc", "", "x", false, "abc"},  // empty find changes nothing
        {"a\xC3\x84"
         "b",
         "\xC3\xA4", "x", false,
         "a\xC3\x84"
         "b"},  // only A..Z fold
        {"C:\\Out\\out\\", "OUT\\", "", false, "C:\\"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ReplaceAllText(C.Text, C.Find, C.Replacement, C.CaseSensitive), C.Expected) << C.Text;
}

TEST(TextUtils, SplitAtCharKeepsInnerEmptyFieldsOnly) {
    struct TCase {
        const char* Text;
        std::vector<std::string> Expected;
    };
    // A trailing separator adds no empty field, yet "," alone gives one empty field, because the
    // empty text before it still counts.
    const TCase Cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,,b,", {"a", "", "b"}}, {",a", {"", "a"}}, {"", {}}, {",", {""}},
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> List;
        SplitAtChar(C.Text, ',', List);
        EXPECT_EQ(List, C.Expected) << C.Text;
    }
    // SplitAtChar appends to the list it is given and keeps what was already there.
    std::vector<std::string> List{"kept"};
    SplitAtChar("x", ',', List);
    EXPECT_EQ(List, (std::vector<std::string>{"kept", "x"}));
}

TEST(TextUtils, GetDelimitedField) {
    struct TCase {
        const char* Text;
        int Index;
        bool Exists;
        const char* Field;
    };
    const TCase Cases[] = {
        {"a;b", 0, true, "a"}, {"a;b", 1, true, "b"},  {"a;b", 2, false, ""},
        {"a;;c", 1, true, ""}, {"a;;c", 2, true, "c"}, {"a;b", -1, false, ""},
    };
    for (const TCase& C : Cases) {
        // Starting from "stale" shows that a missing index leaves the field empty, not unchanged.
        std::string Field = "stale";
        EXPECT_EQ(GetDelimitedField(C.Text, ';', C.Index, Field), C.Exists) << C.Text << " " << C.Index;
        EXPECT_EQ(Field, C.Field) << C.Text << " " << C.Index;
    }
}

TEST(TextUtils, ExtractInteger) {
    struct TCase {
        const char* Text;
        std::int32_t Expected;
    };
    // Digits are gathered across other characters ("8O80" gives 880). Any value outside the int32
    // range gives 0, while both range ends are kept exactly.
    const TCase Cases[] = {
        {"8O80", 880},
        {"port: 8080", 8080},
        {"-12a", -12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"a-5", 5},  // a '-' counts only in front
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", 0},
        {"99999999999999999999", 0},
    };
    for (const TCase& C : Cases) EXPECT_EQ(ExtractInteger(C.Text), C.Expected) << C.Text;
}

TEST(TextUtils, PadLeft) {
    EXPECT_EQ(PadLeft("7", '0', 3), "007");
    EXPECT_EQ(PadLeft("1234", '0', 3), "1234");
    EXPECT_EQ(IntToPadded(42, ' ', 4), "  42");
}

TEST(TimeUtils, FormatElapsedTime) {
    struct TCase {
        double Seconds;
        const char* Expected;
    };
    // The last field holds hundredths of a second, truncated and shown in three digits: 5.25 gives
    // 025 and 59.999 gives 099. An hours field appears only from 3600 seconds on, and it is not
    // capped at two digits (360000 gives 100h).
    const TCase Cases[] = {
        {59.999, "00:59:099"}, {60, "01:00:000"},           {3600, "01h 00:00:000"},
        {5.25, "00:05:025"},   {3725.5, "01h 02:05:050"},   {0, "00:00:000"},
        {-3, "00:00:000"},     {std::nan(""), "00:00:000"}, {360000, "100h 00:00:000"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(FormatElapsedTime(C.Seconds), C.Expected) << C.Seconds;
}

TEST(TimeUtils, DayCountsStartAt18991230) {
    // Day 0 is midnight at the start of 1899-12-30, and the time of day adds a fraction: noon on
    // 2000-01-01 is 36526 days plus 0.5.
    EXPECT_DOUBLE_EQ(CivilToDayCount(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(CivilToDayCount(1900, 1, 1, 0, 0, 0), 2.0);
    EXPECT_DOUBLE_EQ(CivilToDayCount(2000, 1, 1, 12, 0, 0), 36526.5);
    EXPECT_DOUBLE_EQ(CivilToDayCount(2024, 2, 29, 6, 0, 0), 45351.25);
}
