// The settings form's pieces drawn in a real window: cards and their dividers, the header row,
// rows that wrap their control below the label, the header and footer bars, and the frame a
// dialog is fitted to.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/components/settings_form/settings_headers.hpp"
#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/components/window_chrome/compact_close_tile.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::settings_form {
namespace {

namespace design = orsolt::ui::design;
using Build = std::function<kui::AnyElement(kui::Window&, kui::App&)>;

// The window's root view, which calls the test's builder at each render and adds no padding, so
// positions in a form count from the window's edge.
struct Panel {
    // Shared with the constructor of FormWindow, so the builder lives as long as the view does. It
    // runs again at each draw and must make its elements anew each time; what it captures by
    // reference has to outlive the window.
    std::shared_ptr<Build> build;
    kui::AnyElement render(kui::Window& window, kui::Context<Panel>& cx) {
        return kui::into_any(kui::div().w_full().child((*build)(window, cx.app())));
    }
};

struct FormWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;

    // Opens the form and draws it, so a test can read the scene at once. Unlike EditorWindow above
    // there is no settle(): a test that changes something afterwards has to run the pending work
    // and draw itself.
    FormWindow(Build build, kui::Size size = {600, 500}) {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = size;
        auto shared = std::make_shared<Build>(std::move(build));
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(
                a.new_entity<Panel>([&](kui::Context<Panel>&) { return Panel{shared}; }));
        });
        // Three rounds, because a draw can queue work that only shows in a later one.
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    kui::Window& window() { return test_app.window(handle); }
    // Finds filled boxes by an exact match of their background colour; boxes without a background
    // are passed over. The pointers lead into the scene of the last draw, so use them before
    // drawing again.
    std::vector<const kui::QuadPrimitive*> quads_of(const kui::Hsla& color) {
        std::vector<const kui::QuadPrimitive*> found;
        for (const auto* quad : window().scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == color)
                found.push_back(quad);
        return found;
    }
    // Gives the origin of the first run whose whole text matches. The empty optional tells a text
    // that was not drawn from one drawn at 0.
    std::optional<kui::Point> text_origin(std::string_view text) {
        for (const auto* run : window().scene().all<kui::TextPrimitive>())
            if (run->line.text() == text)
                return run->origin;
        return std::nullopt;
    }
};

// A control of known width. Its text starts at the box's left edge, as there is no padding, so the
// origin of "ctl" gives the position of the control.
kui::AnyElement control(float width) {
    return kui::into_any(kui::div().w(kui::px(width)).h(kui::px(20)).child(kui::text("ctl")));
}

// Cards and dividers are counted by the colour of the boxes drawn for them. A card of n rows has n
// - 1 dividers, so three rows in one card give two.
TEST(SettingsSection, RunsOfRowsBecomeCardsWithOneDividerBetweenRows) {
    struct Case {
        const char* name;
        // A function and not a finished Section, because the form is drawn several times and each
        // draw needs a section of its own.
        std::function<Section()> build;
        std::size_t cards;
        std::size_t dividers;
    };
    const std::vector<Case> cases = {
        {"one row", [] { return Section("T").field("A", control(50)); }, 1, 0},
        {"three rows",
         [] {
             return Section("T")
                 .field("A", control(50))
                 .field("B", control(50))
                 .field("C", control(50));
         },
         1, 2},
        {"rows around a child",
         [] {
             // The free child ends the first card. A and B share it with one divider, and C starts
             // a second card that needs none: two cards, one divider.
             return Section("T")
                 .field("A", control(50))
                 .field("B", control(50))
                 .child(kui::into_any(kui::text("free")))
                 .field("C", control(50));
         },
         2, 1},
        {"a child first makes no empty card",
         [] {
             // The card is begun by a row and not by the section itself, so a child in front of
             // the first row leaves nothing empty behind.
             return Section("T").child(kui::into_any(kui::text("free"))).field("A", control(50));
         },
         1, 0},
        {"only a child", [] { return Section("T").child(kui::into_any(kui::text("free"))); }, 0, 0},
        {"closing the group splits the run",
         [] {
             // The first close ends the card of A and B, the second that of C. The third finds no
             // open group and must not add an empty card.
             return Section("T")
                 .field("A", control(50))
                 .field("B", control(50))
                 .close_group()
                 .field("C", control(50))
                 .close_group()
                 .close_group();
         },
         2, 1},
    };
    for (const auto& c : cases) {
        FormWindow form([&](kui::Window&, kui::App&) { return c.build().render(); });
        EXPECT_EQ(form.quads_of(design::design_color("panel")).size(), c.cards) << c.name;
        EXPECT_EQ(form.quads_of(design::design_color("table_divider")).size(), c.dividers)
            << c.name;
    }
}

TEST(SettingsSection, FlushSectionsKeepDividersButLoseCardChromeAndSidePadding) {
    FormWindow form([](kui::Window&, kui::App&) {
        // The third argument makes the section flush: no panel box is drawn, yet the divider
        // between the two rows stays.
        return Section("", std::nullopt, true)
            .field("Alpha", control(50))
            .field("Beta", control(50))
            .render();
    });
    EXPECT_TRUE(form.quads_of(design::design_color("panel")).empty());
    EXPECT_EQ(form.quads_of(design::design_color("table_divider")).size(), 1u);
    auto alpha = form.text_origin("Alpha");
    ASSERT_TRUE(alpha);
    // With neither card padding nor border, the label starts at the window's left edge.
    EXPECT_NEAR(alpha->x, 0, 0.5);
}

TEST(SettingsSection, IndentedRowsSitFurtherInAndKeepTheirIndentWhenFlush) {
    // In a card a plain row starts at 16 of padding plus 1 of border = 17, and an indented one 16
    // further in, at 33. A flush section drops the 17 but keeps the indent, which gives 0 and 16.
    struct Case {
        bool flush;
        float plain_x;  // design pixels from the window's left edge
        float indented_x;
    };
    // A card's border adds one pixel; a flush card has none.
    for (const Case c : {Case{false, 17, 33}, Case{true, 0, 16}}) {
        FormWindow form([&](kui::Window&, kui::App&) {
            return Section("", std::nullopt, c.flush)
                .field("Plain", control(50))
                .indented_field("Indented", control(50))
                .indented_stacked_field("Stacked", std::nullopt, control(50))
                .render();
        });
        // The number of window pixels in one design pixel. Sizes are stated for a rem of 14, so
        // this is 1 at rem 14 and would be 1.5 at rem 21.
        const float unit = form.window().rem_size() / 14;
        // Stops the test when a label was not drawn, since the lines below read the optionals
        // without checking them.
        ASSERT_TRUE(form.text_origin("Plain") && form.text_origin("Indented") &&
                    form.text_origin("Stacked"));
        EXPECT_NEAR(form.text_origin("Plain")->x, c.plain_x * unit, 1) << c.flush;
        EXPECT_NEAR(form.text_origin("Indented")->x, c.indented_x * unit, 1) << c.flush;
        EXPECT_NEAR(form.text_origin("Stacked")->x, c.indented_x * unit, 1) << c.flush;
    }
}

TEST(SettingsSection, HeaderRowOnlyWithATitleOrActionsAndActionsSitAtTheRight) {
    // A section with neither title nor action is the base for comparison: the height of its row
    // shows where rows start without a header.
    FormWindow none(
        [](kui::Window&, kui::App&) { return Section().field("Row", control(50)).render(); });
    auto row = none.text_origin("Row");
    ASSERT_TRUE(row);
    // No header row: the card starts at the top, its row padded by 8 (plus the card border).
    EXPECT_LT(row->y, 14);

    FormWindow actions([](kui::Window&, kui::App&) {
        return Section()
            .header_action(kui::into_any(kui::text("Act")))
            .field("Row", control(50))
            .render();
    });
    auto act = actions.text_origin("Act");
    ASSERT_TRUE(act);
    EXPECT_GT(act->x, 500);  // pushed to the right edge by the empty title
    // The header row takes up height of its own, so the same row has to sit clearly lower than in
    // the section without one.
    EXPECT_GT(actions.text_origin("Row")->y, row->y + 15);
}

TEST(SettingsSection, ControlMovesBelowTheLabelWhenTheRowIsTooNarrow) {
    // One builder serves both windows, so their width is the only difference.
    const auto build = [](kui::Window&, kui::App&) {
        return Section("T").field("Label", control(260)).render();
    };
    // With 17 design pixels at each side and a rem of 14, the wide row has 600 - 34 = 566 pixels
    // and leaves 306 beside the control of 260. The narrow one has 346 and leaves 86, which is too
    // little for the label's part.
    FormWindow wide(build, {600, 300});
    FormWindow narrow(build, {380, 300});
    auto wide_label = wide.text_origin("Label");
    auto wide_control = wide.text_origin("ctl");
    auto narrow_label = narrow.text_origin("Label");
    auto narrow_control = narrow.text_origin("ctl");
    ASSERT_TRUE(wide_label && wide_control && narrow_label && narrow_control);
    // On a shared line the two texts may still differ by a few pixels in height, hence the
    // tolerance of 6. A wrapped control has to lie more than 15 lower.
    EXPECT_NEAR(wide_label->y, wide_control->y, 6);
    EXPECT_GT(narrow_control->y, narrow_label->y + 15);
    // Right-aligned in both: the control ends at the row's right padding.
    const float unit = wide.window().rem_size() / 14;
    // At a rem of 14 the control's left edge is 600 - 17 - 260 = 323 here and 380 - 17 - 260 = 103
    // in the narrow window.
    EXPECT_NEAR(wide_control->x, 600 - (16 + 1) * unit - 260, 1);
    EXPECT_NEAR(narrow_control->x, 380 - (16 + 1) * unit - 260, 1);
}

// The labels drawn by a form, top to bottom.
std::vector<std::string> labels_in_order(FormWindow& form, const std::vector<std::string>& known) {
    // Only texts listed in known are collected, which leaves out section titles and the "ctl" of
    // each control. The pairs sort by height first and by text at equal height, so two labels on
    // one line would come out alphabetically.
    std::vector<std::pair<float, std::string>> found;
    for (const auto* run : form.window().scene().all<kui::TextPrimitive>())
        if (std::ranges::find(known, run->line.text()) != known.end())
            found.emplace_back(run->origin.y, run->line.text());
    std::ranges::sort(found);
    std::vector<std::string> texts;
    for (auto& [y, text] : found)
        texts.push_back(text);
    return texts;
}

// The callers name the fields, but the helpers decide the order of the rows, so that is what is
// checked here, with the labels read back by height.
TEST(ChannelFieldSets, AppendTheirRowsInTheFixedOrder) {
    const std::vector<std::string> known = {
        "Channel",     "Display unit", "Smoothness", "Channel arguments",
        "Column name", "Aggregations", "Better",     "Extra"};
    // The arguments row is optional: left unset it must leave no row behind, and once set it comes
    // last.
    for (bool with_arguments : {false, true}) {
        FormWindow form([&](kui::Window&, kui::App&) {
            // The set is built inside the builder because its controls are moved into the section,
            // so every draw needs new ones.
            ChannelFieldSet set{.channel_select = control(50),
                                .display_unit = control(50),
                                .smoothness = control(50)};
            if (with_arguments)
                set.arguments = control(50);
            return channel_fields(Section("T"), std::move(set), "Channel").render();
        });
        std::vector<std::string> expected = {"Channel", "Display unit", "Smoothness"};
        if (with_arguments)
            expected.push_back("Channel arguments");
        EXPECT_EQ(labels_in_order(form, known), expected);
        EXPECT_EQ(form.quads_of(design::design_color("panel")).size(), 1u) << "one card";
    }
    // The metric form has eight rows, and its window is 700 high in place of the usual 500 to give
    // them room.
    FormWindow metric(
        [&](kui::Window&, kui::App&) {
            std::vector<kui::AnyElement> extra;
            extra.push_back(kui::into_any(field_row("Extra", std::nullopt, control(50))));
            return metric_column_fields(
                       Section("T"), MetricColumnFields{.channel = {.channel_select = control(50),
                                                                    .display_unit = control(50),
                                                                    .smoothness = control(50),
                                                                    .arguments = control(50)},
                                                        .extra_rows = std::move(extra),
                                                        .column_name = control(50),
                                                        .aggregation_label = "Aggregations",
                                                        .aggregation = control(50),
                                                        .better = control(50)})
                .render();
        },
        {600, 700});
    // The channel's rows do not stay together here. "Channel" comes first, the three rows of the
    // metric follow, then the rest of the channel set, and the extra rows close the form.
    EXPECT_EQ(
        labels_in_order(metric, known),
        (std::vector<std::string>{"Channel", "Column name", "Aggregations", "Better",
                                  "Display unit", "Smoothness", "Channel arguments", "Extra"}));
}

TEST(OptionalNumberText, ShowsAtMostSixDecimalsWithoutTrailingZeros) {
    struct Case {
        double value;
        bool absent;
        const char* shown;
    };
    // Rounding comes before the zeros are cut: 0.0000004 becomes 0.000000 and then "0", and its
    // negative twin must lose the minus as well. 0.000001 is the smallest step that still shows.
    // The zeros of 100 stay, as they are not decimals. An absent value gives an empty text
    // whatever number comes with it, and so does a number that is not finite.
    const Case cases[] = {
        {1.5, false, "1.5"},
        {2, false, "2"},
        {100, false, "100"},
        {0.0000004, false, "0"},
        {-0.0000004, false, "0"},
        {1234.5678, false, "1234.5678"},
        {-2.25, false, "-2.25"},
        {0.000001, false, "0.000001"},
        {5, true, ""},
        {std::numeric_limits<double>::infinity(), false, ""},
        {-std::numeric_limits<double>::infinity(), false, ""},
        {std::numeric_limits<double>::quiet_NaN(), false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optional_number_text(c.value, c.absent), c.shown) << c.value;
}

// The panel lies nearly opaque over the colour at half strength: black over white leaves 5 %
// of the white, and the chip is drawn at 95 % whatever the colours' own opacity.
TEST(TintedChip, BackgroundMixesThePanelOverHalfTheColour) {
    struct Case {
        kui::Hsla colour;
        kui::Hsla panel;
        kui::Rgba expected;
    };
    // In the last case red lies under a white panel: the red part is 0.95 * 1 + 0.05 * 1 = 1,
    // green and blue are 0.95 * 1 + 0.05 * 0 = 0.95. The opacities 0.2 and 0.3 must not enter the
    // result.
    const Case cases[] = {
        {kui::white(), kui::black(), {0.05F, 0.05F, 0.05F, 0.95F}},
        {kui::black(), kui::white(), {0.95F, 0.95F, 0.95F, 0.95F}},
        {kui::rgb(0xff0000).with_alpha(0.2F),
         kui::white().with_alpha(0.3F),
         {1.0F, 0.95F, 0.95F, 0.95F}},
    };
    for (const Case& c : cases) {
        // Compared as red, green and blue, since the mix is easy to work out there. The conversion
        // from Hsla brings small rounding errors, hence the tolerance.
        const kui::Rgba got = kui::to_rgba(tinted_chip_background(c.colour, c.panel));
        EXPECT_NEAR(got.r, c.expected.r, 1e-4);
        EXPECT_NEAR(got.g, c.expected.g, 1e-4);
        EXPECT_NEAR(got.b, c.expected.b, 1e-4);
        EXPECT_NEAR(got.a, c.expected.a, 1e-4);
    }
}

TEST(TintedChip, DrawsItsBorderInTheColourAroundTheCallersChildren) {
    const kui::Hsla colour = kui::rgb(0x3366cc);
    FormWindow form([colour](kui::Window&, kui::App&) {
        return kui::into_any(tinted_chip(colour).child(kui::text("chip")));
    });
    // Finds the chip by the background it should have, computed from the same colour and the panel
    // token. A chip mixed with another panel colour would give no match and fail at the count.
    const auto quads =
        form.quads_of(tinted_chip_background(colour, design::visualization_tokens().panel));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->border_color, colour);
    // The border is one window pixel at any text size, while the corner radius below is 8 design
    // pixels and scales with the rem.
    EXPECT_EQ(quads[0]->border_widths.top, 1.0F);
    const float rem = form.window().rem_size();
    EXPECT_NEAR(quads[0]->radii.top_left, 8.0F / 14.0F * rem, 1e-3);
    ASSERT_TRUE(form.text_origin("chip"));
    // The child starts behind the border and 6 design pixels of padding: 1 + 6 = 7 pixels at a rem
    // of 14.
    EXPECT_NEAR(form.text_origin("chip")->x - quads[0]->bounds.left(), 1 + 6.0F / 14.0F * rem,
                1e-3);
}

// A frame is cut to the window less 16 at each side, then raised to at least 96, then centred
// vertically, with a top that never goes below 0.
TEST(DialogFrame, ClampsToTheWindowLessMarginsAndNeverBelowTheMinimum) {
    struct Case {
        const char* name;
        kui::Size viewport;
        float width, height;
        DialogFrame expected;
    };
    // A window of 500 by 400 leaves 468 by 368, with the top at (400 - 368) / 2 = 16. At a height
    // of 100 only 68 would be left, so the minimum of 96 wins and the top is 2. In the window of
    // 60 the top would be (60 - 96) / 2 = -18 and is held at 0.
    const Case cases[] = {
        {"fits", {1000, 800}, 600, 400, {600, 400, 200}},
        {"larger than the window", {500, 400}, 900, 900, {468, 368, 16}},
        {"smaller than the minimum", {1000, 800}, 50, 50, {96, 96, 352}},
        {"a window only 100 high", {1000, 100}, 300, 300, {300, 96, 2}},
        {"a window smaller than the minimum", {60, 60}, 300, 300, {96, 96, 0}},
    };
    for (const auto& c : cases) {
        // The second argument is the rem size. At 14 a design pixel is one window pixel, so the
        // expected numbers need no scaling.
        DialogFrame frame = dialog_frame(c.viewport, 14, c.width, c.height);
        EXPECT_FLOAT_EQ(frame.width_px, c.expected.width_px) << c.name;
        EXPECT_FLOAT_EQ(frame.height_px, c.expected.height_px) << c.name;
        EXPECT_FLOAT_EQ(frame.top_px, c.expected.top_px) << c.name;
    }
}

TEST(SettingsHeaders, LongTitlesAreCutAndTheCloseTileStaysInTheBar) {
    // Far wider than the window of 500, so a title that was not cut would push the close tile out
    // of the bar.
    const std::string long_title(300, 'W');
    FormWindow breadcrumb(
        [&](kui::Window& w, kui::App& a) {
            return kui::into_any(
                settings_breadcrumb_header(kui::SharedString(long_title), std::nullopt, w, a));
        },
        {500, 200});
    FormWindow detail(
        [&](kui::Window& w, kui::App& a) {
            return kui::into_any(dialog_header(
                "Channel", kui::SharedString(long_title),
                [](const kui::ClickEvent&, kui::Window&, kui::App&) {}, w, a));
        },
        {500, 200});
    for (FormWindow* form : {&breadcrumb, &detail}) {
        // Without this flag the loop would also pass for a header that draws no button at all.
        bool close_found = false;
        for (const auto& node : form->window().access_nodes())
            if (node.info.role == kui::AccessRole::button) {
                close_found = true;
                // The bar keeps 8 pixels free at the right, and the half pixel allows for
                // rounding. The lower bound of 400 in the next line keeps the tile at the right
                // end as well.
                EXPECT_LE(node.bounds.right(), 500 - 8 + 0.5);
                EXPECT_GT(node.bounds.left(), 400);
            }
        EXPECT_TRUE(close_found);
    }
    // The short texts in front of the title have to appear as whole runs, so the cut may fall on
    // the long title only.
    EXPECT_TRUE(breadcrumb.text_origin("Settings"));
    EXPECT_TRUE(detail.text_origin("Channel"));
    EXPECT_TRUE(detail.text_origin("/"));
}

TEST(CompactCloseTile, IconTakesTheHoverColourOnTheNextDraw) {
    FormWindow form(
        [](kui::Window& w, kui::App& a) {
            return compact_close_tile(
                "row-3-remove", "Remove", [](const kui::ClickEvent&, kui::Window&, kui::App&) {}, w,
                a);
        },
        {200, 100});
    // Reads the icon's colour from the scene of the last draw. EXPECT_EQ does not stop the test,
    // so the empty case returns a default colour and front() is never called on an empty list.
    auto icon_color = [&] {
        auto svgs = form.window().scene().all<kui::SvgPrimitive>();
        EXPECT_EQ(svgs.size(), 1u);
        return svgs.empty() ? kui::Hsla{} : svgs.front()->color;
    };
    EXPECT_EQ(icon_color(), design::design_color("support"));
    // The tile stands at the top left of the unpadded panel, so the point (10, 10) lies on it.
    form.test_app.simulate_mouse_move(form.handle, {10, 10});
    // The move alone leaves the drawn scene as it was. The pending work has to run and a new draw
    // has to follow before the icon can show the hover colour.
    form.test_app.run_until_parked();
    form.test_app.draw(form.handle);
    EXPECT_EQ(icon_color(), design::design_color("foreground"));
}

}  // namespace
}  // namespace kelvanor::desk::settings_form
