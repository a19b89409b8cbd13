// Initials of names, and the letter case they are written in.

#include "orsolt-ui/avatar/avatar_initials.hpp"
#include "orsolt-ui/input/text_case.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

TEST(AvatarInitials, FirstLettersOfTheFirstTwoWords) {
    struct Case {
        const char* name;
        const char* initials;
    };
    const Case cases[] = {
        {"ada lovelace", "AL"},
        {"ada", "AD"},
        {"  ada   lovelace  byron ", "AL"},
        {"\xC3\xA9mile", "\xC3\x89"},  // only a one-byte letter widens to two characters
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89"},
        {"\xC3\xA9 ada",
         "\xC3\x89"
         "A"},
        {"Orsolt Telemetry", "OT"},
        {"pitlane", "PI"},
        {"  front  wing", "FW"},
        {" pitlane", " P"},
        {"", ""},
        {"a", "A"},
        {" a", " A"},  // one word: the first two characters of the name as it stands
    };
    for (const Case& c : cases)
        EXPECT_EQ(avatar_initials(c.name), c.initials) << '"' << c.name << '"';
}

TEST(TextCase, LettersChangeCaseAndTheRestStays) {
    EXPECT_EQ(upper_text("stra\xC3\x9F"
                         "e 3"),
              "STRASSE 3");
    EXPECT_EQ(lower_text("\xC3\x89TAPE \xD0\x9A\xCE\xA3"), "\xC3\xA9tape \xD0\xBA\xCF\x83");
    EXPECT_EQ(upper_text("\xC4\x81\xC5\x82"), "\xC4\x80\xC5\x81");  // ā ł
}

}  // namespace
}  // namespace orsolt::ui
