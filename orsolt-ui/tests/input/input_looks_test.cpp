// The text input's box as the user sees it: the border darkens under the pointer only on an
// enabled field without the focus border or a border colour of its owner, a code editor sits on
// the editor background, and the text starts one input padding from the box's outer edge.

#include "input/input_fixture.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

// Compares a captured pixel with a design colour. Each channel may differ by less than 0.01, a
// little over two steps of 1/255, which absorbs the rounding of a rendered image. Alpha is not
// compared, so a translucent colour would be matched by its unblended channels.
bool shows_color(kui::Rgba a, kui::Hsla b) {
    kui::Rgba w = kui::to_rgba(b);
    return std::abs(a.r - w.r) < 0.01 && std::abs(a.g - w.g) < 0.01 && std::abs(a.b - w.b) < 0.01;
}

// The input of the fixture is 300 px wide at (10, 10).
constexpr int looks_field_left = 10;
// The tests pass only looks_field_left as the padding, and that padding applies to all four sides,
// so this value has to stay equal to it or the sampled rows miss the field's top edge.
constexpr int looks_field_top = 10;

TEST(InputLooks, TheHoverBorderShowsOnlyOnAnEnabledFieldWithoutAFocusOrOwnerBorder) {
    struct Case {
        const char* name;
        bool disabled;
        bool focused;
        bool owner_border;
        // Whether the field's top edge is expected to have the "border" colour while the pointer
        // is over the field.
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
        // The host keeps this closure and calls it at each render, so what it captures by
        // reference must outlive the window. Here c and red do, since w is destroyed at the end of
        // each round.
        auto build = [&](kui::Entity<InputState> s) {
            auto style = kui::StyleRefinement().w(kui::px(300));
            if (c.owner_border)
                style.border_color(red);
            return kui::into_any(kui::div()
                                     .p(kui::px(looks_field_left))
                                     .child(Input(std::move(s)).style(style).disabled(c.disabled)));
        };
        w.open([](InputState s) { return s; }, build);
        if (c.focused)
            w.focus();
        // The pointer goes to (150, 20), well inside the field, while the colour is read at (150,
        // 10), on its top edge. The draw that follows puts the hover look into the frame before it
        // is captured.
        w.t.simulate_mouse_move(w.handle, {150, looks_field_top + 10});
        w.draw();
        kui::FrameImage f = w.window().capture_frame(w.app);
        EXPECT_EQ(shows_color(f.pixel(150, looks_field_top), design::design_color("border")),
                  c.hover_border);
        // The check above only proves that the hover colour is absent; this one proves that the
        // owner's red is what stands there instead.
        if (c.owner_border) {
            EXPECT_TRUE(shows_color(f.pixel(150, looks_field_top), red))
                << "the owner's colour stays";
        }
    }
}

TEST(InputLooks, ACodeEditorSitsOnTheEditorBackgroundAndTextStartsOnePaddingIn) {
    InputWindow field;
    field.open([](InputState s) { return std::move(s).default_value("lap"); });
    // The design geometry is a multiple of the root size, so it takes the window's rem_size to
    // become pixels.
    const float padding_px = design::design_geometry("input_padding") * field.window().rem_size();
    EXPECT_FLOAT_EQ(field.s().last_layout->text_origin.x, looks_field_left + padding_px)
        << "the border lies inside the padding";

    InputWindow editor;
    editor.open(
        [](InputState s) { return std::move(s).code_editor("lua").default_value("x"); },
        [](kui::Entity<InputState> s) {
            // The editor gets a height of 100 px, so its box runs from (10, 10) to (310, 110) and
            // leaves plenty of empty background below its single line of text.
            return kui::into_any(
                kui::div()
                    .p(kui::px(looks_field_left))
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(100)))));
        });
    kui::FrameImage f = editor.window().capture_frame(editor.app);
    // The sample is at (306, 100), 4 px in from the right edge and 10 px up from the bottom, clear
    // of the border and of the "x" at the top left.
    EXPECT_TRUE(shows_color(f.pixel(looks_field_left + 300 - 4, looks_field_top + 90),
                            design::design_color("selected")))
        << "the kit's theme sets no editor background of its own";
    // The same comparison for a field that is not a code editor, read at (306, 14) near the top
    // right corner, away from the text that starts at the left.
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
                   // The prefix is handed over as a shared builder and not as a finished element,
                   // so a new text element can be made whenever the field is rendered.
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
        // The scene also holds the field's own value, "12.5", so the prefix is picked out by its
        // string. Nothing is drawn between this search and the checks, so the pointer still refers
        // to the scene it was found in.
        const kui::TextPrimitive* unit = nullptr;
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == "km/h")
                unit = line;
        // The checks below dereference the pointer and take the first run, so both have to exist.
        // A failed ASSERT returns from the whole test, and a later round of the loop is then not
        // run.
        ASSERT_NE(unit, nullptr);
        ASSERT_FALSE(unit->line.runs().empty());
        // The colour comes from the text primitive and not from a rendered pixel, so it is
        // compared exactly, without the tolerance of shows_color.
        const bool muted = kui::to_rgba(unit->line.runs().front().color) ==
                           kui::to_rgba(design::design_color("muted"));
        // One comparison covers both rounds: the muted colour must be there when disabled and must
        // not be there when enabled.
        EXPECT_EQ(muted, disabled);
    }
}

// A field's text takes the text colour of the views around it, the muted colour while it is
// disabled; the field's control colours give only its fill.
TEST(InputLooks, AFieldsTextTakesTheColourAroundItAndTheMutedOneWhenDisabled) {
    // A colour set only on the surrounding view. The enabled row expects exactly this value, so
    // the field has to inherit it.
    const kui::Hsla around = kui::hsla(0.6f, 0.8f, 0.6f, 1);
    struct Case {
        const char* name;
        bool disabled;
        kui::Hsla expected;
    };
    const Case cases[] = {
        {"enabled", false, around},
        {"disabled", true, design::design_color("muted")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open([](InputState s) { return std::move(s).default_value("lap"); },
               [&](kui::Entity<InputState> s) {
                   // The text colour sits on the outer div and the field's own style sets just a
                   // width. Setting the colour on the Input would test the owner's override, as
                   // the prefix test does, and not inheritance.
                   return kui::into_any(
                       kui::div()
                           .p(kui::px(looks_field_left))
                           .text_color(around)
                           .child(Input(std::move(s))
                                      .disabled(c.disabled)
                                      .style(kui::StyleRefinement().w(kui::px(300)))));
               });
        const kui::TextPrimitive* text = nullptr;
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == "lap")
                text = line;
        ASSERT_NE(text, nullptr);
        ASSERT_FALSE(text->line.runs().empty());
        EXPECT_EQ(kui::to_rgba(text->line.runs().front().color), kui::to_rgba(c.expected));
    }
}

// With the theme's shadow switch on, a bordered field casts the small shadow under its border;
// one without its looks or its border casts none, nor does any field with the switch off.
TEST(InputLooks, TheThemesShadowSwitchGivesABorderedFieldTheSmallShadow) {
    struct Case {
        const char* name;
        bool switch_on;
        bool appearance;
        bool bordered;
        // The shadow is expected only when the switch, the looks and the border are all on; each
        // of the other rows turns off exactly one of the three.
        bool shadow;
    };
    const Case cases[] = {
        {"bordered, switch on", true, true, true, true},
        {"bordered, switch off", false, true, true, false},
        {"without a border", true, true, false, false},
        {"without its looks", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open([](InputState s) { return std::move(s).default_value("lap"); },
               [&](kui::Entity<InputState> s) {
                   return kui::into_any(
                       kui::div()
                           .p(kui::px(looks_field_left))
                           .child(Input(std::move(s))
                                      .appearance(c.appearance)
                                      .bordered(c.bordered)
                                      .style(kui::StyleRefinement().w(kui::px(300)))));
               });
        // The kit's theme is installed as the window opens; the field is drawn again after.
        Theme::global_mut(w.app).small_shadow = c.switch_on;
        // The closure changes nothing in the state. It is here for the notify and for the draw
        // that update makes afterwards, so that the scene read below was built with the switch
        // already set.
        w.update([](InputState&, kui::Window&, kui::Context<InputState>& cx) { cx.notify(); });
        std::vector<const kui::ShadowPrimitive*> shadows;
        // Shadows are matched by the field's width of 300 px, give or take half a pixel, so one
        // cast by a box of another width is not counted.
        for (const kui::ShadowPrimitive* s : w.window().scene().all<kui::ShadowPrimitive>())
            if (std::abs(s->bounds.size.width - 300) < 0.5F)
                shadows.push_back(s);
        // The exact count also catches a shadow drawn twice, and it guards the call to front()
        // below.
        ASSERT_EQ(shadows.size(), c.shadow ? 1u : 0u);
        if (c.shadow) {
            // The whole shadow is compared, so a change to one part fails: black at 5 percent
            // opacity, 1 px down, a blur of 2 and no spread.
            EXPECT_EQ(shadows.front()->shadow, (kui::BoxShadow{.color = kui::Hsla{0, 0, 0, 0.05f},
                                                               .offset = {0, 1},
                                                               .blur_radius = 2,
                                                               .spread_radius = 0}));
        }
    }
}

// The prefix, the text and the suffix stand 2/7, 3/7 or 4/7 of the root apart as the field is
// small, of another size, or large.
TEST(InputLooks, ThePartsOfAFieldStandApartBySize) {
    struct Case {
        const char* name;
        SizeStep size;
        // The expected gap in sevenths of the root size. At a root of 14 px the values 2, 3 and 4
        // stand for 4, 6 and 8 px. It is a float so that the division by 7 further down is not an
        // integer division, which would give 0 for each row.
        float sevenths;
    };
    // Extra small shares the 3/7 of medium: the gap does not shrink steadily with the size, and
    // only small and large have values of their own.
    const Case cases[] = {
        {"small", SizeStep::small(), 2},
        {"medium", SizeStep::medium(), 3},
        {"extra small", SizeStep::xsmall(), 3},
        {"large", SizeStep::large(), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open(
            [](InputState s) { return std::move(s).default_value("12.5"); },
            [&](kui::Entity<InputState> s) {
                auto prefix = std::make_shared<const ElementBuilder>(
                    [](kui::Window&, kui::App&) { return kui::into_any(kui::text("km/h")); });
                return kui::into_any(
                    kui::div()
                        .p(kui::px(looks_field_left))
                        .child(
                            Input(std::move(s)).prefix(prefix).size(c.size).min_w(kui::px(300))));
            });
        const kui::TextPrimitive* unit = nullptr;
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == "km/h")
                unit = line;
        ASSERT_NE(unit, nullptr);
        // The gap runs from the right end of the prefix, its origin plus the width of its line, to
        // the left edge of the field's text. It is measured on what was laid out, so padding added
        // between the two would show up here as well.
        const float gap = w.s().last_layout->text_origin.x - (unit->origin.x + unit->line.width());
        EXPECT_NEAR(gap, c.sevenths / 7 * w.window().rem_size(), 0.01);
    }
}

// A field writes in its own text role whatever the views around it set: "T1", or "Code" in a
// code editor.
TEST(InputLooks, AFieldWritesInItsOwnTextRole) {
    struct Case {
        const char* name;
        InputWindow::Shape shape;
        design::TypeRole role;
    };
    const Case cases[] = {
        {"field", [](InputState s) { return std::move(s).default_value("lap"); },
         design::TypeRole::T1},
        {"code editor",
         [](InputState s) { return std::move(s).code_editor("lua").default_value("lap"); },
         design::TypeRole::Code},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        // The outer view sets a size, a line height and a family. A field that inherited one of
        // them would fail the matching check below, for instance by writing at 24 px.
        w.open(c.shape, [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .p(kui::px(looks_field_left))
                    .text_size(kui::px(24))
                    .line_height(kui::px(40))
                    .font_family("Noto Serif")
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(100)))));
        });
        // The expected values are read from the design's own table, so a change to a role there
        // needs no change here.
        const design::TypeSpec& spec = design::design_type_spec(c.role);
        const float rem = w.window().rem_size();
        const kui::TextPrimitive* text = nullptr;
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == "lap")
                text = line;
        ASSERT_NE(text, nullptr);
        // A role's pixel sizes are scaled by the root size over 14: a size of 14 stays 14 px at a
        // root of 14 and becomes 16 px at a root of 16.
        EXPECT_NEAR(text->line.font_size(), spec.size_px / 14 * rem, 0.01);
        EXPECT_EQ(text->line.runs().at(0).font.family.view(), spec.font_family);
        // The expected height is rounded to a whole pixel. The tolerance of half a pixel also
        // accepts a layout that keeps the unrounded height, as a value is never further than that
        // from its rounding.
        EXPECT_NEAR(w.s().last_layout->line_height, std::round(spec.line_height_px / 14 * rem),
                    0.5);
    }
}

// Without its looks a field draws no border: none at rest, under the pointer or with the focus.
TEST(InputLooks, AFieldWithoutItsLooksDrawsNoBorder) {
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "at rest");
        InputWindow w;
        w.open([](InputState s) { return std::move(s).default_value("lap"); },
               [](kui::Entity<InputState> s) {
                   return kui::into_any(
                       kui::div()
                           .p(kui::px(looks_field_left))
                           .child(Input(std::move(s))
                                      .appearance(false)
                                      .style(kui::StyleRefinement().w(kui::px(300)))));
               });
        if (focused)
            w.focus();
        // The pointer is moved over the field in both rounds, so the first covers hover without
        // focus and the second covers the two together.
        w.t.simulate_mouse_move(w.handle, {150, looks_field_top + 10});
        w.draw();
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>()) {
            // The field's box is recognised by its width of 300 px; quads of other widths may have
            // borders. A field that draws no quad of its own passes too, since the test asks for
            // no border and not for a box.
            const bool the_field = std::abs(quad->bounds.size.width - 300) < 0.5F;
            EXPECT_FALSE(the_field && (quad->border_widths.top > 0 || quad->border_widths.left > 0))
                << "a border of " << quad->border_widths.top;
        }
        // The picture is checked as well as the primitives, so a border colour that reaches the
        // top edge in some other way, such as through a quad of another width, is also found. Both
        // the "border" colour and the focus border are ruled out in each round.
        kui::FrameImage f = w.window().capture_frame(w.app);
        EXPECT_FALSE(shows_color(f.pixel(150, looks_field_top), design::design_color("border")));
        EXPECT_FALSE(shows_color(f.pixel(150, looks_field_top),
                                 design::design_control_colors("input", "focus").border));
    }
}

// A field spans the width its owner gives it, also where the owner's column would let it keep to
// its content.
TEST(InputLooks, AFieldSpansTheWidthOfItsOwner) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("lap"); },
           [](kui::Entity<InputState> s) {
               // The column aligns its children to the start, which lets them shrink to their
               // content. The Input gets no width here, so the full width has to come from the
               // field itself.
               return kui::into_any(kui::div()
                                        .p(kui::px(looks_field_left))
                                        .w(kui::px(320))
                                        .flex()
                                        .flex_col()
                                        .items_start()
                                        .child(Input(std::move(s))));
           });
    // The field has no width given by the test to search for, so its bounds are taken from the
    // accessibility tree by role. The optional stays empty when there is no such node, and the
    // ASSERT then stops the test before the bounds are read.
    std::optional<kui::Bounds> field;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::text_input)
            field = node.bounds;
    ASSERT_TRUE(field);
    // The owner is 320 px wide including its padding, so 320 - 2 * 10 = 300 px remain for the
    // field.
    EXPECT_FLOAT_EQ(field->size.width, 300);
    // The height does not follow the owner: it is the design's control height, a multiple of the
    // root size.
    EXPECT_FLOAT_EQ(field->size.height, design::design_geometry("control") * w.window().rem_size());
}

}  // namespace
}  // namespace orsolt::ui
