// Filling in a catalogue message's values: in one pass, in the text's order, whatever the
// values hold.
#include "util/MessageCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(MessageCatalog, ValuesFillTheirPlaceholdersOnce) {
    const struct {
        const char* Text;
        std::initializer_list<std::string> Args;
        const char* Expected;
    } Cases[] = {
        {"invalid image size %1 x %2.", {"0", "12"}, "invalid image size 0 x 12."},
        {"%2 before %1", {"a", "b"}, "b before a"},
        // A value that looks like a placeholder is never filled in again.
        {"Cannot write file \"%1\": %2", {"/tmp/%2.ico", "%1"}, "Cannot write file \"/tmp/%2.ico\": %1"},
        // Percent signs that are no placeholder, and one without a value, stay.
        {"100% of %1, %0 and %3", {"x"}, "100% of x, %0 and %3"},
        {"ends in %", {}, "ends in %"},
        {"", {"unused"}, ""},
    };
    for (const auto& Case : Cases) EXPECT_EQ(FormatMessageText(Case.Text, Case.Args), Case.Expected) << Case.Text;
}

TEST(MessageCatalog, ArgumentsOfEveryKindBecomeText) {
    const std::string Name = "a.png";
    EXPECT_EQ(
        FormatMessageText("%1 %2 %3 %4 %5", {MessageArg(Name), MessageArg("b"), MessageArg(std::uint64_t(1) << 40),
                                             MessageArg(-7), MessageArg(std::string_view("v"))}),
        "a.png b 1099511627776 -7 v");
}

TEST(MessageCatalog, PlaceholdersAreCountedByNumber) {
    EXPECT_EQ(MessagePlaceholders("no values"), 0u);
    EXPECT_EQ(MessagePlaceholders("%2 of %1, %2 again, 100%"), 0b110u);
    EXPECT_EQ(MessagePlaceholders("%9%0"), 1u << 9);
}

}  // namespace
