// The kit number field: its height by size, its accessible value, its colours by visual state,
// and stepping by key and by its buttons.

#include "input/input_fixture.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/number_format.hpp"
#include "orsolt-ui/input/number_input.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

// A test names just the settings it changes through designated initialisers; the rest stay at an
// enabled, valid, medium field with chrome.
struct Options {
    SizeStep size = SizeStep::medium();
    bool disabled = false;
    bool invalid = false;
    bool chrome = true;
    kui::StyleRefinement style = {};
};

// A window with a number field 200 px wide and a second focusable box beside it.
struct NumberWindow : InputWindow {
    Options options;
    // Tracked by the 20 px box, which gives a test a place outside the field to put the focus.
    kui::FocusHandle other;
// g++ 12 takes the default style of a field built inside the lambda below for uninitialised
// when the style is assigned over it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    void open_number(const char* text, Options o = {}) {
        // The second lambda captures this and not o, so the options are kept in the window object,
        // which must stay in place for as long as the lambda can run.
        options = o;
        open([&](InputState s) { return std::move(s).default_value(text); },
             [this](kui::Entity<InputState> s) {
                 NumberInput field(std::move(s));
                 field.size = options.size;
                 field.disabled = options.disabled;
                 field.invalid = options.invalid;
                 field.chrome = options.chrome;
                 field.style = options.style;
                 return kui::into_any(
                     kui::div()
                         .key_context("Host")
                         .flex()
                         .p(kui::px(10))
                         .gap(kui::px(10))
                         .child(kui::div().w(kui::px(200)).flex().child(std::move(field)))
                         .child(kui::div().size(kui::px(20)).track_focus(other)));
             });
    }
#pragma GCC diagnostic pop
    // Finds the field through its accessibility role. The result is null when no such node exists,
    // so the tests assert on it before reading its bounds or value.
    const kui::Window::AccessNode* spin() {
        for (const auto& n : window().access_nodes())
            if (n.info.role == kui::AccessRole::spin_button)
                return &n;
        return nullptr;
    }
    // "minus" picks the first button node and any other name the second, so this relies on the
    // minus button coming before the plus button among the nodes.
    kui::Point center_of(const char* id_role_button_index) {
        int seen = 0;
        int want = std::string(id_role_button_index) == "minus" ? 0 : 1;
        for (const auto& n : window().access_nodes())
            if (n.info.role == kui::AccessRole::button && seen++ == want)
                return {n.bounds.origin.x + n.bounds.size.width / 2,
                        n.bounds.origin.y + n.bounds.size.height / 2};
        return {};
    }
    // Moves the pointer onto the spot before pressing, as a real click would, and draws at the end
    // so that the next look at the window sees the result.
    void click(kui::Point p) {
        t.simulate_mouse_move(handle, p);
        t.simulate_mouse_down(handle, p);
        t.simulate_mouse_up(handle, p);
        draw();
    }
};

TEST(NumberInput, TheRowHeightFollowsItsSizeAndTheRemSize) {
    struct Case {
        SizeStep size;
        float rem;
        float height;
    };
    // A size in pixels ignores the root size: 40 stays 40 at 14 and at 20. A named size scales
    // with it: medium is 32 at 14 and 64 at 28.
    for (Case c : {Case{SizeStep::px(40), 14, 40}, Case{SizeStep::px(40), 20, 40},
                   Case{SizeStep::xsmall(), 14, 20}, Case{SizeStep::medium(), 14, 32},
                   Case{SizeStep::medium(), 28, 64}}) {
        NumberWindow w;
        w.open_number("1", {.size = c.size});
        // The root size changes after the window is open, so the bounds below are right only once
        // another frame has been drawn.
        w.window().set_rem_size(c.rem);
        w.draw();
        ASSERT_TRUE(w.spin());
        EXPECT_FLOAT_EQ(w.spin()->bounds.size.height, c.height) << c.rem;
        // The helper must give the same height as the laid-out row, so that code which calls it
        // agrees with what is on screen.
        EXPECT_FLOAT_EQ(number_input_height(c.size, c.rem), c.height);
    }
}

TEST(NumberInput, TheAccessibleValueIsTheTextReadAsANumber) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Empty text has no value, which is not the same as 0. A comma is no decimal separator, so
    // "1,5" is refused whole and not read as 1, while "-inf" does count as a number.
    for (Case c : {Case{"12.5", 12.5}, Case{"", std::nullopt}, Case{"abc", std::nullopt},
                   Case{"1,5", std::nullopt}, Case{"-inf", -INFINITY}}) {
        NumberWindow w;
        w.open_number(c.text);
        ASSERT_TRUE(w.spin());
        EXPECT_EQ(w.spin()->info.numeric_value, c.value) << c.text;
    }
}

TEST(NumberInput, UpAndDownStepTheFocusedField) {
    NumberWindow w;
    w.open_number("41");
    w.focus();
    EXPECT_TRUE(w.key("up"));
    EXPECT_EQ(w.s().text(), "42");
    // Two steps down take 42 through 41 to 40, a value the field has not held before, so a step
    // that merely restored the old text would fail.
    w.key("down");
    w.key("down");
    EXPECT_EQ(w.s().text(), "40");
    // Its mask is the number mask: letters are refused.
    w.type("x");
    EXPECT_EQ(w.s().text(), "40");
}

// A value pasted with a no-break space around it steps from its number, not from 0.
TEST(NumberInput, StepsReadTheValueInsideUnicodeWhiteSpace) {
    NumberWindow w;
    // The step replaces the whole text, so the spaces around 41 are gone from the result.
    w.open_number("\u00A041\u3000");
    w.focus();
    EXPECT_TRUE(w.key("up"));
    EXPECT_EQ(w.s().text(), "42");
}

TEST(NumberInput, TheButtonsFocusTheFieldAndStepButNeverHoldFocus) {
    NumberWindow w;
    w.open_number("5");
    // Focus starts on the other box, so the field can have gained it only through the click on its
    // button.
    w.other.focus(w.window());
    w.draw();
    w.click(w.center_of("plus"));
    EXPECT_EQ(w.s().text(), "6");
    EXPECT_TRUE(w.s().focus_handle.is_focused(w.window()));
    EXPECT_TRUE(w.s().blink_cursor.paused);
    // Two clicks take 6 through 5 to 4, and the field must still hold the focus after both.
    w.click(w.center_of("minus"));
    w.click(w.center_of("minus"));
    EXPECT_EQ(w.s().text(), "4");
    EXPECT_TRUE(w.s().focus_handle.is_focused(w.window()));
}

TEST(NumberInput, ADisabledFieldIgnoresItsButtonsAndKeys) {
    NumberWindow w;
    w.open_number("5", {.disabled = true});
    w.click(w.center_of("minus"));
    EXPECT_EQ(w.s().text(), "5");
    // The key is tried after a call to focus the field, so that the unchanged text does not merely
    // come from the focus being elsewhere.
    w.focus();
    w.key("up");
    EXPECT_EQ(w.s().text(), "5");
}

// Counts buttons in node order, as center_of does: 0 is minus and 1 is plus. Returns the node
// itself, since the caller needs its bounds, or null when there are fewer buttons.
const kui::Window::AccessNode* step_button_node(NumberWindow& w, int index) {
    int seen = 0;
    for (const auto& n : w.window().access_nodes())
        if (n.info.role == kui::AccessRole::button && seen++ == index)
            return &n;
    return nullptr;
}

// The step buttons are the kit's transparent icon buttons: lit under the pointer, their glyph in
// the pressed colour while held, and as wide as the row is high at any root size.
TEST(NumberInput, TheStepButtonsAreTransparentIconButtons) {
    using design::ButtonKind;
    using design::ButtonState;
    // The expected colours are looked up in the design tokens and not written out, so the test
    // still holds when a token's value changes.
    const auto colors = [](ButtonState state) {
        return design::button_colors({ButtonKind::transparent_icon, {}}, state, false);
    };
    NumberWindow w;
    // A size of 40 px with a root size of 20 tells a fixed width from a scaled one: a button that
    // grew from 40 at a root size of 14 would be about 57 wide here.
    w.open_number("5", {.size = SizeStep::px(40)});
    w.app.set_asset_source(std::make_shared<KitAssetSource>());
    w.window().set_rem_size(20);
    w.draw();
    const auto* minus = step_button_node(w, 0);
    ASSERT_TRUE(minus);
    // Copied, because the same box is compared with the scenes of several later frames.
    const kui::Bounds box = minus->bounds;
    EXPECT_FLOAT_EQ(box.size.width, 40);
    const kui::Point centre{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    // Looks for a quad with exactly the button's bounds and the hover background, so a highlight
    // over the whole row does not count.
    const auto lit = [&] {
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
            if (quad->bounds == box && quad->background == colors(ButtonState::hover).background)
                return true;
        return false;
    };
    // Takes the glyph whose centre lies inside the button, which leaves out the other button's
    // icon. Gives nothing when no glyph is drawn there, and the comparisons then fail.
    const auto glyph_color = [&]() -> std::optional<kui::Hsla> {
        for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
            if (box.contains(svg->bounds.center()))
                return svg->color;
        return std::nullopt;
    };
    EXPECT_FALSE(lit());
    EXPECT_EQ(glyph_color(), colors(ButtonState::normal).foreground);
    w.t.simulate_mouse_move(w.handle, centre);
    w.draw();
    EXPECT_TRUE(lit()) << "the hover background";
    // The button is held down over a drawn frame, since the pressed colour shows only between
    // press and release. The release further down completes the click that takes 5 to 4.
    w.t.simulate_mouse_down(w.handle, centre);
    w.draw();
    EXPECT_EQ(glyph_color(), colors(ButtonState::pressed).foreground);
    w.t.simulate_mouse_up(w.handle, centre);
    w.draw();
    EXPECT_EQ(w.s().text(), "4") << "the click still steps";
}

// Compares red, green and blue with a small tolerance, as captured pixels need not match a
// converted token exactly. Alpha is not compared.
bool near_color(kui::Rgba a, kui::Hsla b) {
    kui::Rgba w = kui::to_rgba(b);
    return std::abs(a.r - w.r) < 0.03 && std::abs(a.g - w.g) < 0.03 && std::abs(a.b - w.b) < 0.03;
}

TEST(NumberInput, TheBorderAndBackgroundShowTheVisualState) {
    struct Case {
        const char* name;
        Options options;
        bool focus;
        const char* border_state;
        const char* background_state;
    };
    kui::StyleRefinement danger_border;
    // The field is not marked invalid here; its border having the danger colour is enough for the
    // error state, even while focused.
    danger_border.border_color(design::design_color("danger"));
    kui::StyleRefinement own_background;
    // The caller's own background gives way to the disabled one, which the last case expects at
    // the inner sample point.
    own_background.bg(design::design_color("primary"));
    const Case cases[] = {
        {"normal", {}, false, "normal", "normal"},
        {"focused", {}, true, "focus", "normal"},
        {"focused but invalid shows the error", {.invalid = true}, true, "error", "normal"},
        {"disabled beats invalid",
         {.disabled = true, .invalid = true},
         false,
         "disabled",
         "disabled"},
        {"a danger border is an error", {.style = danger_border}, true, "error", "normal"},
        {"disabled keeps its background",
         {.disabled = true, .style = own_background},
         false,
         "disabled",
         "disabled"},
    };
    // Each case opens its own window, so focus and styles do not carry over to the next.
    for (const Case& c : cases) {
        NumberWindow w;
        w.open_number("7", c.options);
        if (c.focus)
            w.focus();
        w.draw();
        kui::FrameImage f = w.window().capture_frame(w.app);
        const auto* spin = w.spin();
        ASSERT_TRUE(spin);
        // The middle of the top edge is sampled, well away from the corners, so the pixel belongs
        // to the border.
        int x = static_cast<int>(spin->bounds.origin.x + spin->bounds.size.width / 2);
        int top = static_cast<int>(spin->bounds.origin.y);
        // A transparent border shows the field's background.
        kui::Hsla border = design::design_control_colors("input", c.border_state).border;
        if (border.is_transparent())
            border = design::design_control_colors("input", c.background_state).background;
        EXPECT_TRUE(near_color(f.pixel(x, top), border)) << c.name;
        // At a root size of 14 a medium row is 32 px high and its buttons are as wide, so 48 px in
        // from the right edge lies 16 px clear of the last button. Four pixels down is below the
        // border.
        int inside_x = static_cast<int>(spin->bounds.origin.x + spin->bounds.size.width - 48);
        EXPECT_TRUE(
            near_color(f.pixel(inside_x, top + 4),
                       design::design_control_colors("input", c.background_state).background))
            << c.name;
    }
    NumberWindow shot;
    shot.open_number("12.5");
    // The step buttons' icons come from the kit's embedded files.
    shot.app.set_asset_source(std::make_shared<KitAssetSource>());
    shot.focus();
    EXPECT_TRUE(testing::save_screenshot(shot.window(), shot.app, "number_input_focused.png"));
}

TEST(NumberInput, TheHoverBorderShowsOnlyOnAnEnabledUnfocusedFieldWithChrome) {
    struct Case {
        const char* name;
        Options options;
        bool focus;
        bool hover_border;
    };
    // Each case after the first changes one thing about the normal field, so each condition that
    // holds back the hover border is tested alone.
    const Case cases[] = {
        {"normal", {}, false, true},
        {"focused", {}, true, false},
        {"invalid", {.invalid = true}, false, false},
        {"disabled", {.disabled = true}, false, false},
        {"without chrome", {.chrome = false}, false, false},
    };
    for (const Case& c : cases) {
        NumberWindow w;
        w.open_number("7", c.options);
        if (c.focus)
            w.focus();
        const auto* spin = w.spin();
        ASSERT_TRUE(spin);
        // The pointer rests on the centre of the row, while the pixel read below is on the top
        // edge in the same column.
        kui::Point over{spin->bounds.origin.x + spin->bounds.size.width / 2,
                        spin->bounds.origin.y + spin->bounds.size.height / 2};
        w.t.simulate_mouse_move(w.handle, over);
        w.draw();
        kui::FrameImage f = w.window().capture_frame(w.app);
        int x = static_cast<int>(over.x);
        int top = static_cast<int>(spin->bounds.origin.y);
        // Comparing the two booleans catches both a missing hover border and one that should not
        // be there.
        EXPECT_EQ(near_color(f.pixel(x, top), design::design_color("border")), c.hover_border)
            << c.name;
    }
}

TEST(NumberInput, WithoutChromeTheRowDrawsNoBackground) {
    NumberWindow w;
    w.open_number("7", {.chrome = false});
    kui::FrameImage f = w.window().capture_frame(w.app);
    const auto* spin = w.spin();
    ASSERT_TRUE(spin);
    // The same spot shows the normal background in a field with chrome, so a different colour here
    // means that the row painted nothing over its host.
    int x = static_cast<int>(spin->bounds.origin.x + spin->bounds.size.width - 48);
    int y = static_cast<int>(spin->bounds.origin.y + 4);
    EXPECT_FALSE(
        near_color(f.pixel(x, y), design::design_control_colors("input", "normal").background));
}

TEST(NumberFormat, StepsKeepTheirPrecisionAndStopAtTheBounds) {
    struct Case {
        const char* text;
        bool increment;
        double step;
        std::optional<double> min, max;
        std::optional<std::string> result;
    };
    // The result has as many decimals as the finer of text and step: 7 less 0.5 is "6.5". 4.9 plus
    // 1 is 5.9, held to the maximum of 5 and written "5.0". At the maximum already, "5" gives no
    // new text. Empty text counts from 0, so a step down reaches -1 and is raised to the minimum,
    // "0".
    const Case cases[] = {
        {"1.25", true, 0.1, {}, {}, "1.35"},
        {"7", false, 0.5, {}, {}, "6.5"},
        {"5", true, 1, {}, 5.0, std::nullopt},
        {"4.9", true, 1, {}, 5.0, "5.0"},
        {"", false, 1, 0.0, {}, "0"},
        {" 3 ", true, 1, {}, {}, "4"},
        {"2.", true, 1, {}, {}, "3"},
        {"abc", true, 1, {}, {}, "1"},
        // No-break, ideographic and narrow no-break spaces are white space too.
        {"\u00A03\u3000", true, 1, {}, {}, "4"},
        {"\u202F2.5", false, 1, {}, {}, "1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_step(c.text, c.increment, c.step, c.min, c.max), c.result) << c.text;
    EXPECT_EQ(format_shortest(5), "5");
    EXPECT_EQ(format_shortest(0.25), "0.25");
    EXPECT_EQ(parse_number("-inf"), -INFINITY);
    EXPECT_FALSE(parse_number("1,5"));
    // One sign at most is accepted.
    EXPECT_FALSE(parse_number("+-1"));
}

// A number beyond the doubles reads as infinity of its sign, or as zero when it is too small.
TEST(NumberFormat, NumbersBeyondTheDoublesReadAsInfinityOrZero) {
    struct Beyond {
        const char* text;
        double value;
    };
    // The digits and the exponent count together: 0.01e311 is 1e309, above the greatest double,
    // and 1000e-327 is 1e-324, under half the smallest one, so it rounds to zero. The last two
    // exponents do not fit a 64-bit integer, yet the text must still be read.
    for (const Beyond b :
         {Beyond{"1e400", INFINITY}, Beyond{"-1e400", -INFINITY}, Beyond{"0.01e311", INFINITY},
          Beyond{"123456e-330", 0.0}, Beyond{"1000e-327", 0.0}, Beyond{"1e-400", 0.0},
          Beyond{"1e+99999999999999999999", INFINITY}, Beyond{"1e-99999999999999999999", 0.0}}) {
        const auto value = parse_number(b.text);
        // Such text is still a number and not a failed parse; the value is dereferenced next, so
        // the test must stop here if it is absent.
        ASSERT_TRUE(value) << b.text;
        EXPECT_EQ(*value, b.value) << b.text;
    }
    // Negative zero equals zero, so the comparison above could not show a lost sign; the sign bit
    // does.
    EXPECT_TRUE(std::signbit(*parse_number("-1e-400")));
}

}  // namespace
}  // namespace orsolt::ui
