// A typed grid step: a positive number, or automatic spacing for nothing or "auto"; every other
// text is refused with the reason.

#include <gtest/gtest.h>

#include "kelvanor-desk/settings/axis_grid_step.hpp"

namespace kelvanor::desk {
namespace {

// Every row goes through parse_grid_step once. Blanks, including the no-break and ideographic
// spaces, are dropped at the ends only, so a no-break space between 2 and 5 makes the text no
// number.
TEST(AxisGridStep, TypedTextsGiveAStepAutomaticSpacingOrTheReason) {
    struct Case {
        const char* text;
        // Empty means automatic spacing in an accepted row; in a refused row it is not looked at.
        std::optional<double> step;
        // Null marks a row that must be accepted; otherwise this is the exact message expected.
        const char* refusal;
    };
    const Case cases[] = {
        {" \t2.5\n", 2.5, nullptr},
        {"\u00A02.5\u00A0", 2.5, nullptr},
        {"\u30004\u2028", 4.0, nullptr},
        {"\u00A0", std::nullopt, nullptr},
        {"\u202Fauto\u205F", std::nullopt, nullptr},
        {"2\u00A05", std::nullopt, grid_step_not_a_number_text},
        {"+10", 10.0, nullptr},
        {"1e-3", 0.001, nullptr},
        {"", std::nullopt, nullptr},
        {"  ", std::nullopt, nullptr},
        {"AUTO", std::nullopt, nullptr},
        {" Auto ", std::nullopt, nullptr},
        {"0", std::nullopt, grid_step_not_positive_text},
        {"-1", std::nullopt, grid_step_not_positive_text},
        {"inf", std::nullopt, grid_step_not_positive_text},
        {"nan", std::nullopt, grid_step_not_positive_text},
        {"abc", std::nullopt, grid_step_not_a_number_text},
        {"2.5 m", std::nullopt, grid_step_not_a_number_text},
        {"+", std::nullopt, grid_step_not_a_number_text},
        // One sign at most, of either kind.
        {"+-5", std::nullopt, grid_step_not_a_number_text},
        {"-+5", std::nullopt, grid_step_not_a_number_text},
        {"--5", std::nullopt, grid_step_not_a_number_text},
        {"-", std::nullopt, grid_step_not_a_number_text},
        // Numbers beyond a double's range are numbers, never a usable step.
        {"1e400", std::nullopt, grid_step_not_positive_text},
        {"+1e400", std::nullopt, grid_step_not_positive_text},
        {"1e-400", std::nullopt, grid_step_not_positive_text},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_grid_step(c.text);
        if (c.refusal) {
            // An ASSERT leaves the whole test, so the rows after a failing one are not tried.
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error().message, c.refusal) << c.text;
            EXPECT_EQ(parsed.error().code, application::ErrorCode::invalid_arguments) << c.text;
        } else {
            // This asks only whether the text was accepted. "auto" passes here with an empty step
            // inside the result.
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
            // Compares optionals, so an empty step equals only an empty one, and "1e-3" must give
            // exactly the double 0.001.
            EXPECT_EQ(*parsed, c.step) << c.text;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
