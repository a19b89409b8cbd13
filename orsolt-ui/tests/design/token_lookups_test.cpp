/*
 * Checks the lookups that turn a design name or role into a colour, a length, a text style or a
 * shadow. Expected values are literals, fresh parses of the token text, or design_color itself
 * where the question is which name a control or button picks. The colour vision mode outlives a
 * single test, so the tests that switch it end on standard. Names without an entry are expected to
 * end the process, which is why they are tried in death tests.
 */
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/div.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace orsolt::ui::design {
namespace {

// Expected values built with this go through the same lookup as the code under test, so those
// checks prove which name was chosen, not what colour it has.
kui::Hsla token(const char* name) {
    return design_color(name);
}

TEST(TokenLookups, ColoursLengthsAndRoles) {
    EXPECT_EQ(design_color("transparent"), (kui::Hsla{0, 0, 0, 0}));
    EXPECT_EQ(design_color("accent"), parse_design_color("#E57200").value());
    // Lengths are kept as fractions of a 14 px font size: 8 / 14 is about 0.571, which gives 8 px
    // back at 14.
    EXPECT_FLOAT_EQ(design_geometry("radius"), 8.f / 14);
    EXPECT_FLOAT_EQ(design_geometry("selection_outline"), 0.8f / 14);
    const TypeSpec& code = design_type_spec(TypeRole::Code);
    EXPECT_EQ(code.font_family, "Noto Sans Mono");
    EXPECT_EQ(code.size_px, 11.f);
    EXPECT_EQ(code.line_height_px, 16.f);
    EXPECT_EQ(code.weight, 400.f);
    EXPECT_EQ(design_type_spec(TypeRole::TableTag).line_height_px, 12.f);
    EXPECT_EQ(type_role_key(TypeRole::LargeNumber), "LargeNumber");
}

TEST(TokenLookups, ApplyTypeSpecSetsFourTextMembers) {
    auto element = apply_type_spec(kui::div(), TypeRole::H1);
    const auto& text = element.style().text;
    EXPECT_EQ(text.font_family->str(), "Noto Sans");
    EXPECT_EQ(text.font_weight->value, 400);
    // H1 is 40 px in both size and line height, stored in rems so that it follows the base font
    // size: 40 / 14 is about 2.857.
    EXPECT_EQ(*text.font_size, kui::rems(40.f / 14));
    EXPECT_EQ(*text.line_height, kui::DefiniteLength(kui::rems(40.f / 14)));
}

TEST(TokenLookups, ControlAndButtonColours) {
    ControlColors focus = design_control_colors("input", "focus");
    EXPECT_EQ(focus, (ControlColors{token("input_fill"), token("foreground"), token("focus")}));

    ButtonVariant input{ButtonKind::input};
    ButtonColors pressed_input = button_colors(input, ButtonState::pressed, false);
    EXPECT_EQ(pressed_input.border, token("focus"));

    ButtonVariant primary{ButtonKind::primary};
    ButtonColors hover = button_colors(primary, ButtonState::hover, false);
    // The members are background, border and foreground in that order. With the last argument true
    // the background turns transparent and the border carries a colour instead.
    EXPECT_EQ(hover,
              (ButtonColors{token("primary_hover"), token("transparent"), token("foreground")}));
    EXPECT_EQ(button_colors(primary, ButtonState::hover, true),
              (ButtonColors{token("transparent"), token("border"), token("foreground")}));

    ButtonVariant destructive{ButtonKind::destructive};
    EXPECT_EQ(button_colors(destructive, ButtonState::normal, true).foreground, token("danger"));
    EXPECT_EQ(button_colors(destructive, ButtonState::normal, false).foreground, token("app"));

    EXPECT_TRUE(
        button_colors({ButtonKind::tertiary_styled}, ButtonState::normal, false).style_flag);
    EXPECT_FALSE(button_colors({ButtonKind::tertiary}, ButtonState::normal, false).style_flag);
    EXPECT_EQ(button_colors({ButtonKind::primary_alt}, ButtonState::pressed, false).background,
              token("primary_pressed"));

    // The four colours all differ, so picking the wrong member cannot pass unnoticed.
    CustomButtonColors own{kui::rgb(0x112233), kui::rgb(0xFFFFFF), kui::rgb(0x223344),
                           kui::rgb(0x334455)};
    ButtonVariant custom{ButtonKind::custom, own};
    EXPECT_EQ(button_colors(custom, ButtonState::hover, false),
              (ButtonColors{own.hover_background, token("transparent"), own.foreground}));
    EXPECT_EQ(button_colors(custom, ButtonState::pressed, true),
              (ButtonColors{token("transparent"), own.background, own.foreground}));
}

TEST(TokenLookups, RedGreenSuccessButton) {
    set_active_color_vision(ColorVision::red_green);
    kui::Hsla background =
        button_colors({ButtonKind::success}, ButtonState::normal, false).background;
    // The mode is put back before the check; background already holds its own copy of the colour
    // read under red_green.
    set_active_color_vision(ColorVision::standard);
    EXPECT_EQ(background, parse_design_color("#6CC4FF").value());
}

// Colours are read from a table parsed once per mode; each must be what parsing the name's text
// in that mode gives, whichever mode was active before (the modes differ in 'success', among
// others, so a table kept across a switch would fail here).
TEST(TokenLookups, EveryNamedColourInEveryModeIsItsTextParsed) {
    // red_green is entered once from standard and once from blue_yellow, and standard is returned
    // to at the end, which also leaves the mode as later tests expect it.
    const ColorVision order[] = {ColorVision::standard, ColorVision::red_green,
                                 ColorVision::blue_yellow, ColorVision::red_green,
                                 ColorVision::standard};
    for (ColorVision mode : order) {
        set_active_color_vision(mode);
        for (std::string_view name : color_names) {
            SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(mode.index()));
            std::optional<kui::Hsla> parsed = token_set_color(design_tokens(), name);
            // Stops here for a name that does not parse, since the next line dereferences the
            // result.
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(design_color(name), *parsed);
        }
        EXPECT_EQ(design_color("transparent"), (kui::Hsla{0, 0, 0, 0}));
    }
}

TEST(TokenLookups, FloatingShadowScalesWithFontSize) {
    auto at14 = design_floating_shadow(14);
    ASSERT_EQ(at14.size(), 1u);
    EXPECT_EQ(at14[0].color, (kui::Hsla{0, 0, 0, 0.5f}));
    EXPECT_FLOAT_EQ(at14[0].offset.x, 0);
    EXPECT_FLOAT_EQ(at14[0].offset.y, 8);
    EXPECT_FLOAT_EQ(at14[0].blur_radius, 24);
    EXPECT_FLOAT_EQ(at14[0].spread_radius, 0);
    auto at18 = design_floating_shadow(18);
    // The offset and blur grow in proportion: at 18 the offset is 8 * 18 / 14, about 10.29, and
    // the blur about 30.86.
    EXPECT_FLOAT_EQ(at18[0].offset.y, 8.f * 18 / 14);
    EXPECT_FLOAT_EQ(at18[0].blur_radius, 24.f * 18 / 14);
}

// Each statement runs in a child process, so its exit does not end the test run. Names must match
// exactly: a capital letter or a trailing space is enough to miss, and a known control with an
// unlisted state fails like an unknown control.
TEST(TokenLookupsDeathTest, UndefinedNamesStopTheProgram) {
    EXPECT_DEATH(design_color("Panel"), "Unknown Orsolt color token: Panel");
    EXPECT_DEATH(design_color("black"), "Unknown Orsolt color token: black");
    EXPECT_DEATH(design_geometry("radius "), "no entry found for key");
    EXPECT_DEATH(design_control_colors("input", "pressed"), "no entry found for key");
    EXPECT_DEATH(design_control_colors("knob", "normal"), "no entry found for key");
}

}  // namespace
}  // namespace orsolt::ui::design
