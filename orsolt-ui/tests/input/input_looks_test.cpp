// The text input's box as the user sees it: the border darkens under the pointer only on an
// enabled field without the focus border or a border colour of its owner, a code editor sits on
// the editor background, and the text starts one input padding from the box's outer edge.

#include "input/input_fixture.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

bool shows_color(kui::Rgba a, kui::Hsla b) {
    kui::Rgba w = kui::to_rgba(b);
    return std::abs(a.r - w.r) < 0.01 && std::abs(a.g - w.g) < 0.01 && std::abs(a.b - w.b) < 0.01;
}

// The input of the fixture is 300 px wide at (10, 10).
constexpr int looks_field_left = 10;
constexpr int looks_field_top = 10;

TEST(InputLooks, TheHoverBorderShowsOnlyOnAnEnabledFieldWithoutAFocusOrOwnerBorder) {
    struct Case {
        const char* name;
        bool disabled;
        bool focused;
        bool owner_border;
        bool hover_border;
    };
    const Case cases[] = {
        {"normal", false, false, false, true},
        {"focused", false, true, false, false},
        {"disabled", true, false, false, false},
        {"with the owner's border colour", false, false, true, false},
    };
    const kui::Hsla red = kui::hsla(0, 1, 0.5, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        auto build = [&](kui::Entity<InputState> s) {
            auto style = kui::StyleRefinement().w(kui::px(300));
            if (c.owner_border)
                style.border_color(red);
            return kui::into_any(
                kui::div().p(kui::px(looks_field_left)).child(Input(std::move(s)).style(style)));
        };
        w.open(
            [&](InputState s) {
                s.disabled = c.disabled;
                return s;
            },
            build);
        if (c.focused)
            w.focus();
        w.t.simulate_mouse_move(w.handle, {150, looks_field_top + 10});
        w.draw();
        kui::FrameImage f = w.window().capture_frame(w.app);
        EXPECT_EQ(shows_color(f.pixel(150, looks_field_top), design::design_color("border")),
                  c.hover_border);
        if (c.owner_border) {
            EXPECT_TRUE(shows_color(f.pixel(150, looks_field_top), red))
                << "the owner's colour stays";
        }
    }
}

TEST(InputLooks, ACodeEditorSitsOnTheEditorBackgroundAndTextStartsOnePaddingIn) {
    InputWindow field;
    field.open([](InputState s) { return std::move(s).default_value("lap"); });
    const float padding_px = design::design_geometry("input_padding") * field.window().rem_size();
    EXPECT_FLOAT_EQ(field.s().last_layout->text_origin.x, looks_field_left + padding_px)
        << "the border lies inside the padding";

    InputWindow editor;
    editor.open(
        [](InputState s) { return std::move(s).code_editor("lua").default_value("x"); },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .p(kui::px(looks_field_left))
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(100)))));
        });
    kui::FrameImage f = editor.window().capture_frame(editor.app);
    EXPECT_TRUE(shows_color(f.pixel(looks_field_left + 300 - 4, looks_field_top + 90),
                            design::design_color("selected")))
        << "the kit's theme sets no editor background of its own";
    kui::FrameImage plain = field.window().capture_frame(field.app);
    EXPECT_TRUE(shows_color(plain.pixel(looks_field_left + 300 - 4, looks_field_top + 4),
                            design::design_control_colors("input", "normal").background))
        << "a plain field keeps the input background";
}

// The prefix's text takes the muted colour while the field is disabled, the text colour of the
// field otherwise (here the owner's own, which differs from the disabled field's).
TEST(InputLooks, ADisabledFieldMutesItsPrefix) {
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        InputWindow w;
        w.open([](InputState s) { return std::move(s).default_value("12.5"); },
               [disabled](kui::Entity<InputState> s) {
                   auto prefix = std::make_shared<const ElementBuilder>(
                       [](kui::Window&, kui::App&) { return kui::into_any(kui::text("km/h")); });
                   return kui::into_any(kui::div()
                                            .p(kui::px(looks_field_left))
                                            .child(Input(std::move(s))
                                                       .prefix(prefix)
                                                       .style(kui::StyleRefinement().text_color(
                                                           kui::Hsla{0, 1, 0.5f, 1}))
                                                       .disabled(disabled)
                                                       .min_w(kui::px(300))));
               });
        const kui::TextPrimitive* unit = nullptr;
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == "km/h")
                unit = line;
        ASSERT_NE(unit, nullptr);
        ASSERT_FALSE(unit->line.runs().empty());
        const bool muted = kui::to_rgba(unit->line.runs().front().color) ==
                           kui::to_rgba(design::design_color("muted"));
        EXPECT_EQ(muted, disabled);
    }
}

}  // namespace
}  // namespace orsolt::ui
