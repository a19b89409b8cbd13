/*
 * Checks input masks through tables of cases: a mask judges a typed text, strips it to its bare
 * value or writes it out in full, and a separate function first turns wide number characters into
 * ASCII. Pattern masks walk a token list against the text, while number masks go by sign, stop and
 * group separator. Each table row carries its own mask and expected result, so rows share no state
 * and their order is free. The expectations don't stop a loop, so one run reports every row that
 * fails.
 */
#include "orsolt-ui/input/input_mask.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

// Two digits, a literal dash and a digit: "12-3" fills it completely. The acceptance and stripping
// tables both use it, so a change here alters the expected results in both.
InputMask code_mask() {
    return InputMask::pattern(
        {MaskToken::digit(), MaskToken::digit(), MaskToken::literal_of(U'-'), MaskToken::digit()});
}

struct AcceptCase {
    const char* name;
    InputMask mask;
    const char* text;
    bool accepted;
};

TEST(InputMask, AcceptsTextsByPatternAndNumberRules) {
    InputMask number = InputMask::number(U',');
    InputMask euro = InputMask::pattern(
        {MaskToken::digit(), MaskToken::literal_of(U'\u20AC'), MaskToken::letter()});
    // Unfinished texts count as accepted: the empty text, a lone "+" and "1." all pass, as they
    // occur on the way to a full number. A pattern without tokens sets no limit at all.
    const AcceptCase cases[] = {
        {"literal present", code_mask(), "12-3", true},
        {"literal skipped", code_mask(), "123", true},
        {"letter where a digit goes", code_mask(), "12a", false},
        {"character left over", code_mask(), "1234", false},
        {"empty pattern text", code_mask(), "", true},
        {"empty token list", InputMask::pattern({}), "anything", true},
        {"non-ASCII literal", euro, "5\u20ACx", true},
        {"letter or digit", InputMask::pattern({MaskToken::letter_or_digit()}), "Z", true},
        {"no mask", InputMask::none(), "1.2.3", true},
        {"grouped with fraction", number, "-1,234.50", true},
        {"lone plus", number, "+", true},
        {"leading stop", number, ".5", true},
        {"trailing stop", number, "1.", true},
        {"empty number", number, "", true},
        {"sign inside", number, "1-2", false},
        {"two signs", number, "+-1", false},
        {"two stops", number, "1.2.3", false},
        {"exponent", number, "1e5", false},
        {"sign in the fraction", number, "1.-2", false},
        {"separator unset", InputMask::number(), "1,2", false},
    };
    for (const AcceptCase& c : cases)
        EXPECT_EQ(c.mask.accepts(c.text), c.accepted) << c.name;
}

TEST(InputMask, StripDropsLiteralsByPositionAndGroupSeparatorsWithTrailingZeros) {
    struct Case {
        InputMask mask;
        const char* text;
        const char* bare;
    };
    // Zeros go only from the end of a fraction: "1,234.500" becomes "1234.5", yet "1,000" keeps
    // its zeros and "12.00" keeps its stop. Without a group separator "12.50" stays whole.
    const Case cases[] = {
        {code_mask(), "12-3", "123"},
        // The third character stands where the literal is, so it is dropped.
        {code_mask(), "123", "12"},
        {code_mask(), "12-34", "123"},
        {InputMask::number(U','), "1,234.500", "1234.5"},
        {InputMask::number(U','), "1,000", "1000"},
        {InputMask::number(U','), "12.00", "12."},
        {InputMask::number(), "12.50", "12.50"},
        {InputMask::none(), "a-b", "a-b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mask.strip(c.text), c.bare) << c.text;
}

TEST(InputMask, FormattingWritesPatternLiteralsAndNumberGroups) {
    // Two literals stand side by side here, so the third typed digit has to bring in both: "12"
    // gives "(12", and "1234" gives "(12)-34".
    const InputMask phone =
        InputMask::pattern({MaskToken::literal_of(U'('), MaskToken::digit(), MaskToken::digit(),
                            MaskToken::literal_of(U')'), MaskToken::literal_of(U'-'),
                            MaskToken::digit(), MaskToken::digit()});
    const InputMask letters =
        InputMask::pattern({MaskToken::letter(), MaskToken::letter(), MaskToken::letter()});
    // The 2 caps the fraction digits by cutting, not rounding: .5678 becomes .56, where rounding
    // would give .57.
    const InputMask two_places = InputMask::number(U',', 2);
    struct Case {
        const char* name;
        InputMask mask;
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"literals inserted", phone, "1234", "(12)-34"},
        {"no literal past the last character", phone, "12", "(12"},
        {"typed literals taken over", phone, "(12)-3", "(12)-3"},
        {"characters past the last token dropped", phone, "12345", "(12)-34"},
        {"a character of the wrong class ends the text", letters, "ab1c", "ab"},
        {"grouped with its fraction cut", two_places, "-1234.5678", "-1,234.56"},
        {"separators typed anywhere regrouped", two_places, "1,2,3,4", "1,234"},
        {"a trailing stop kept", two_places, "12.", "12."},
        {"what follows a second stop dropped", two_places, "1.2.3", "1.2"},
        {"no fraction digits: no stop", InputMask::number(U',', 0), "1234.56", "1,234"},
        {"the sign moved to the front", two_places, "12-34", "-1,234"},
        {"a number without a separator unchanged", InputMask::number(), "12-34.5", "12-34.5"},
        {"no mask unchanged", InputMask::none(), "anything", "anything"},
        {"an empty pattern unchanged", InputMask::pattern({}), "anything", "anything"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mask.format(c.text), c.written) << c.name;
}

TEST(InputMask, NormalisingTurnsFullWidthNumberCharactersIntoAscii) {
    EXPECT_EQ(normalize_number_chars("\uFF11\uFF12\uFF13\uFF0E\uFF15"), "123.5");
    // Both U+2212 and the full-width hyphen become "-", and the ideographic full stop becomes ".".
    // The "a" passes through unchanged, so other characters survive the rewrite.
    EXPECT_EQ(normalize_number_chars("\u2212\uFF0B\uFF0D\uFF0C\u3002a"), "-+-,.a");
    // Plain text needs no copy: the caller keeps its own.
    EXPECT_FALSE(normalize_number_chars("123.5"));
}

}  // namespace
}  // namespace orsolt::ui
