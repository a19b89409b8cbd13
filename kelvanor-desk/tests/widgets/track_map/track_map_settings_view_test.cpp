// The track map's settings panel: the line width slider's range and snapping, and edits that
// reach the widget only when the track map's settings checks pass.

#include "kelvanor-desk/widgets/track_map/track_map_settings_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/settings/track_map_settings.hpp"
#include "kelvanor-desk/page/widget_settings_opening.hpp"
#include "kelvanor-desk/widgets/track_map/pixel_value_row.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_creation.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_settings_panel.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/list/searchable_list_item.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"
#include "widgets/track_map/track_map_settings_titles.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

// Finite widths outside the range go to its nearer end, 40 to 16 and 0.1 to 0.2. NaN and infinity
// are not clamped but replaced by 6, so infinity does not end up at 16.
TEST(TrackMapSettingsView, TheLineWidthSliderShowsTheWidthWithinItsRange) {
    for (const auto& [stored, shown] : std::vector<std::pair<float, float>>{
             {6.0F, 6.0F},
             {40.0F, 16.0F},
             {0.1F, 0.2F},
             {std::numeric_limits<float>::quiet_NaN(), 6.0F},
             {std::numeric_limits<float>::infinity(), 6.0F},
         }) {
        const orsolt::ui::SliderState slider = channel_line_width_slider(stored);
        EXPECT_FLOAT_EQ(slider.value().end, shown) << stored;
        EXPECT_FLOAT_EQ(slider.minimum, 0.2F);
        EXPECT_FLOAT_EQ(slider.maximum, 16.0F);
        EXPECT_EQ(slider.scale_kind, orsolt::ui::SliderScale::Logarithmic);
        EXPECT_EQ(slider.stop_values.size(), 26U);
    }
    // The pointer lands on the snapped widths only.
    const orsolt::ui::SliderState slider = channel_line_width_slider(6.0F);
    EXPECT_FLOAT_EQ(slider.value_at_fraction(0.0F), 0.2F);
    EXPECT_FLOAT_EQ(slider.value_at_fraction(1.0F), 16.0F);
    // Halfway along a logarithmic track from 0.2 to 16 lies about 1.79, the square root of 0.2
    // times 16. The value given back is snapped to a stop, so the check asks for membership in the
    // list, by exact comparison, and not for a particular width.
    const float middle = slider.value_at_fraction(0.5F);
    EXPECT_TRUE(std::ranges::find(slider.stop_values, middle) != slider.stop_values.end())
        << middle;
}

// The widget is a plain local: the panel reads it through one closure and writes it through the
// other, so `held` shows directly whether an edit got through. Nothing is drawn here, and the
// interface library is not initialised as it is in the tests that open their own window.
TEST(TrackMapSettingsView, EditsReachTheWidgetOnlyWhenTheSettingsChecksPass) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    wr::PersistedTrackMapWidget held;
    held.name = "Map";
    held.color_mode = wr::TrackMapColorMode::channel;
    held.channel_line_width = 6.0F;
    held.value_min = 0.0;
    held.value_max = 1.0;
    const auto panel = TrackMapSettingsView::make(
        {.read = [&](const kui::App&) { return std::optional(held); },
         .write = [&](wr::PersistedTrackMapWidget form, kui::App&) { held = std::move(form); },
         .identity = 1},
        app);
    using Change = std::function<void(wr::PersistedTrackMapWidget&)>;
    // Runs one change through the panel and gives back the panel's verdict: false when the changed
    // form was refused, true when it was written to `held`.
    const auto edit = [&](const Change& change) {
        return app.update(panel,
                          [&](TrackMapSettingsView& v, auto&) { return v.edit(change, app); });
    };
    const std::vector<std::pair<const char*, Change>> refused = {
        {"a width over 16", [](auto& f) { f.channel_line_width = 20.0F; }},
        {"a width that is not a number",
         [](auto& f) { f.channel_line_width = std::numeric_limits<float>::quiet_NaN(); }},
        {"equal manual bounds",
         [](auto& f) {
             // Both flags have to go off for this to be refused. With one bound still automatic
             // the same pair of fives is accepted, as the last edit of this test shows.
             f.value_min_auto = f.value_max_auto = false;
             f.value_min = f.value_max = 5.0;
         }},
        {"a manual logarithmic bound of 0",
         [](auto& f) {
             // Zero has no logarithm, and the bound counts only because it is manual: `held`
             // starts with automatic bounds and a minimum of 0, which is no obstacle to the other
             // edits.
             f.logarithmic = true;
             f.value_min_auto = false;
             f.value_min = 0.0;
         }},
        {"a 257-byte name", [](auto& f) { f.name = std::string(257, 'x'); }},
        {"a band opacity over 1", [](auto& f) { f.band_opacity = 1.5F; }},
    };
    // A refused change must leave nothing behind, so the name, the width and the automatic bounds
    // are compared after every case, not just the field that the case touched. It also means that
    // each case starts from the same widget.
    for (const auto& [name, change] : refused) {
        EXPECT_FALSE(edit(change)) << name;
        EXPECT_EQ(held.name, "Map") << name;
        EXPECT_FLOAT_EQ(held.channel_line_width, 6.0F) << name;
        EXPECT_TRUE(wr::value_min_automatic(held) && wr::value_max_automatic(held)) << name;
    }
    EXPECT_TRUE(edit([](auto& f) { f.channel_line_width = 0.5F; }));
    EXPECT_FLOAT_EQ(held.channel_line_width, 0.5F);
    // The minimum's flag is left alone and is still automatic, since the refused edits above did
    // not reach `held`. The stored 5 is therefore not used as a manual bound and cannot clash with
    // the maximum of 5.
    EXPECT_TRUE(edit([](auto& f) {
        f.value_max_auto = false;
        f.value_max = 5.0;
        f.value_min = 5.0;
    })) << "equal bounds pass while one of them is automatic";
}

// The texts drawn, top to bottom.
std::vector<const kui::TextPrimitive*> drawn_texts(kui::Window& window, std::string_view text) {
    // These are pointers into the window's current scene, not copies. Drawing again replaces the
    // scene, so callers take the positions they need before they click or settle. Only a text that
    // equals `text` as a whole is found.
    std::vector<const kui::TextPrimitive*> found;
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == text)
            found.push_back(line);
    // The scene is not assumed to list its texts by position. Callers rely on the sorted order:
    // the front is the highest match, the select's field, and the back is the lowest, a row in its
    // open menu.
    std::ranges::sort(found, {}, [](const auto* line) { return line->origin.y; });
    return found;
}

// The palette select shows every palette, and the current one, by a strip of its colours beside
// its name; a palette chosen there reaches the widget.
TEST(TrackMapSettingsView, ThePaletteSelectShowsEachPaletteByItsColours) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    wr::PersistedTrackMapWidget held;
    held.name = "Map";
    held.color_mode = wr::TrackMapColorMode::channel;
    held.palette = wr::TrackMapPalette::sequential;
    const auto panel = TrackMapSettingsView::make(
        {.read = [&](const kui::App&) { return std::optional(held); },
         .write = [&](wr::PersistedTrackMapWidget form, kui::App&) { held = std::move(form); },
         .identity = 1},
        app);
    kui::WindowOptions options;
    options.size = {480, 900};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        // The tests that open a select's menu put the panel inside a `Root`; the ones that look
        // only at the range inputs hand the panel to the window directly.
        return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(panel), w, a));
    });
    // Running the queued work and drawing take turns, so that work queued by one draw can run and
    // show in the next. After the last round the scene matches the state the clicks left behind.
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    settle();
    kui::Window& window = test_app.window(handle);
    const std::size_t cells = 16;
    // Counts the colour cells belonging to one label by geometry alone, since the quads carry no
    // name that ties them to a palette. The cell height is 10 at a rem of 14 and grows with it: a
    // rem of 16 gives about 11.4.
    const auto strip_cells_beside = [&](const kui::TextPrimitive& label) {
        // The cells of a strip: quads left of the label on its line, one per palette position.
        const float cell_height = 10.0F * window.rem_size() / 14.0F;
        std::size_t count = 0;
        // A quad counts when its right edge lies within the 120 px before the label, it overlaps
        // the label's line vertically, its height is within half a pixel of a cell's and its width
        // is between 1 and 30 px. The size limits keep out other shapes on the same line, such as
        // a background behind the whole row.
        for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
            if (quad->bounds.right() <= label.origin.x + 0.5F &&
                quad->bounds.right() > label.origin.x - 120.0F &&
                quad->bounds.top() <= label.origin.y + label.line_height &&
                quad->bounds.bottom() >= label.origin.y &&
                std::abs(quad->bounds.size.height - cell_height) < 0.5F &&
                quad->bounds.size.width > 1.0F && quad->bounds.size.width < 30.0F)
                ++count;
        return count;
    };
    // The menu is still closed, so the name may occur once only, in the field. Once the menu is
    // open the same name can also stand in a row.
    auto current = drawn_texts(window, "Blue \u2013 yellow");
    ASSERT_EQ(current.size(), 1U) << "the current palette, by its name";
    EXPECT_EQ(strip_cells_beside(*current.front()), cells) << "beside its colours";
    test_app.simulate_mouse_down(handle,
                                 {current.front()->origin.x, current.front()->origin.y + 4});
    test_app.simulate_mouse_up(handle, {current.front()->origin.x, current.front()->origin.y + 4});
    settle();
    EXPECT_TRUE(testing::save_screenshot(window, app, "track_map_palette_select.png"));
    for (const char* name : {"Blue \u2013 gray \u2013 red", "Viridis", "Plasma"}) {
        // With the menu open, the lowest text of a name is taken as its row. A palette that is
        // missing from the menu stops the test here, before `back` would be called on an empty
        // list.
        const auto rows = drawn_texts(window, name);
        ASSERT_FALSE(rows.empty()) << name << " is offered";
        EXPECT_EQ(strip_cells_beside(*rows.back()), cells) << name;
    }
    const auto* viridis = drawn_texts(window, "Viridis").back();
    // The point is copied out of the scene before the pointer moves, because settling draws again
    // and `viridis` then no longer leads to a drawn text.
    const kui::Point on_viridis{viridis->origin.x + 4,
                                viridis->origin.y + viridis->line_height / 2};
    // The pointer is moved onto the row and the window settled before the press, so that the press
    // meets a row already drawn with the pointer over it.
    test_app.simulate_mouse_move(handle, on_viridis);
    settle();
    test_app.simulate_mouse_down(handle, on_viridis);
    test_app.simulate_mouse_up(handle, on_viridis);
    settle();
    EXPECT_EQ(held.palette, wr::TrackMapPalette::viridis);
}

// Under the red-green colour mode the diverging palette and the green-gray-red one share a name;
// each row of the select still chooses its own palette, and the current one is shown as chosen.
TEST(TrackMapSettingsView, PalettesThatShareANameAreChosenByTheirRows) {
    namespace design = orsolt::ui::design;
    // Set before the panel is made and drawn, because the palette names that the texts are looked
    // up by depend on this mode.
    design::set_active_color_vision(design::ColorVision::red_green);
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    wr::PersistedTrackMapWidget held;
    held.name = "Map";
    held.color_mode = wr::TrackMapColorMode::channel;
    held.palette = wr::TrackMapPalette::sequential;
    const auto panel = TrackMapSettingsView::make(
        {.read = [&](const kui::App&) { return std::optional(held); },
         .write = [&](wr::PersistedTrackMapWidget form, kui::App&) { held = std::move(form); },
         .identity = 1},
        app);
    kui::WindowOptions options;
    options.size = {480, 900};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(panel), w, a));
    });
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    // Clicks just inside a text, 4 px from its left edge and at half its line height. The point is
    // worked out first and `text` is not used afterwards: the first settle draws again, and the
    // reference leads into the old scene.
    const auto click = [&](const kui::TextPrimitive& text) {
        const kui::Point at{text.origin.x + 4, text.origin.y + text.line_height / 2};
        test_app.simulate_mouse_move(handle, at);
        settle();
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    };
    settle();
    kui::Window& window = test_app.window(handle);
    const std::string shared = "Blue \u2013 gray \u2013 red";
    // The order matters. The first round goes from the sequential palette to row 1, the
    // green-gray-red one; the second goes from there to row 0, the diverging one. That second step
    // switches between two palettes of the same name, which a select that told its rows apart by
    // name could not do. It also leaves the diverging palette held for the check of the mark
    // below.
    for (const auto& [row, expected] :
         {std::pair{std::size_t{1}, wr::TrackMapPalette::green_gray_red},
          std::pair{std::size_t{0}, wr::TrackMapPalette::diverging}}) {
        // The text to click depends on the round: the field reads "Blue – yellow" at first and the
        // shared name once a palette of that name is held.
        const auto field = drawn_texts(window, held.palette == wr::TrackMapPalette::sequential
                                                   ? "Blue \u2013 yellow"
                                                   : shared);
        ASSERT_FALSE(field.empty());
        const float field_y = field.front()->origin.y;  // the scene is drawn anew by the click
        click(*field.front());
        // The menu's rows of the shared name, top to bottom, below the field.
        std::vector<const kui::TextPrimitive*> rows;
        // In the second round the field itself shows the shared name, so three texts match.
        // Leaving out whatever is not at least a pixel below the field's text keeps the two rows,
        // in the order that `row` indexes.
        for (const auto* text : drawn_texts(window, shared))
            if (text->origin.y > field_y + 1.0F)
                rows.push_back(text);
        ASSERT_EQ(rows.size(), 2U) << "both palettes are offered";
        click(*rows[row]);
        EXPECT_EQ(held.palette, expected) << "row " << row;
    }
    // Opened again, only the chosen palette's row (the first of the two) carries the mark.
    const auto field = drawn_texts(window, shared);
    ASSERT_FALSE(field.empty());
    const float field_y = field.front()->origin.y;
    click(*field.front());
    std::vector<const kui::TextPrimitive*> rows;
    // The field shows the shared name here too and is left out in the same way, so that `rows[0]`
    // is the menu's first row and not the field.
    for (const auto* text : drawn_texts(window, shared))
        if (text->origin.y > field_y + 1.0F)
            rows.push_back(text);
    ASSERT_EQ(rows.size(), 2U);
    std::vector<const kui::SvgPrimitive*> marks;
    // The marks are gathered from the whole window, not from the two rows alone. Exactly one
    // therefore also rules out a second mark on a palette of another name.
    for (const kui::SvgPrimitive* glyph : window.scene().all<kui::SvgPrimitive>())
        if (glyph->path == orsolt::ui::IconName::path(orsolt::ui::list_item_check_icon))
            marks.push_back(glyph);
    ASSERT_EQ(marks.size(), 1U) << "the other palette of that name is not checked";
    // The mark belongs to the first row if the two overlap vertically: its top lies above the
    // bottom of the row's text and its bottom below the top. Overlap is asked for instead of equal
    // positions because an icon and a line of text need not have the same height.
    EXPECT_LT(marks[0]->bounds.origin.y, rows[0]->origin.y + rows[0]->line_height);
    EXPECT_GT(marks[0]->bounds.bottom(), rows[0]->origin.y);
    design::set_active_color_vision(design::ColorVision::standard);
}

// Picking the orientation the map already has writes nothing into the widget (so nothing is
// announced); picking the other one does.
TEST(TrackMapSettingsView, TheOrientationAlreadyHeldIsNotWrittenAgain) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    wr::PersistedTrackMapWidget held;
    held.name = "Map";
    held.orientation = wr::TrackMapOrientation::track;
    // Calls are counted because the value cannot tell: writing the held orientation again would
    // leave `held` looking just the same.
    int writes = 0;
    const auto panel =
        TrackMapSettingsView::make({.read = [&](const kui::App&) { return std::optional(held); },
                                    .write =
                                        [&](wr::PersistedTrackMapWidget form, kui::App&) {
                                            ++writes;
                                            held = std::move(form);
                                        },
                                    .identity = 1},
                                   app);
    kui::WindowOptions options;
    options.size = {480, 900};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(panel), w, a));
    });
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    const auto click = [&](const kui::TextPrimitive& text) {
        const kui::Point at{text.origin.x + 4, text.origin.y + text.line_height / 2};
        test_app.simulate_mouse_move(handle, at);
        settle();
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    };
    // Opens the select from its field, showing `current`, and picks the menu's row of `picked`.
    const auto pick = [&](wr::TrackMapOrientation current, wr::TrackMapOrientation picked) {
        // The lambda returns nothing, as `ASSERT_EQ` demands of the function it stands in. The
        // menu has to be closed on entry, otherwise the current title would be drawn twice and the
        // count of one would fail.
        kui::Window& window = test_app.window(handle);
        const auto field = drawn_texts(window, track_map_titles::title(current));
        ASSERT_EQ(field.size(), 1U);
        const float field_y = field.front()->origin.y;
        click(*field.front());
        // When the orientation picked is the current one, its title stands both in the field and
        // in the menu. A text within a pixel of the field's height is taken for the field and
        // passed over; a row may lie above or below it.
        for (const auto* row : drawn_texts(window, track_map_titles::title(picked)))
            if (std::abs(row->origin.y - field_y) > 1.0F) {
                // The loop is left right after the click, since the remaining pointers lead into a
                // scene that the click has replaced. Leaving also skips the failure below, which
                // is reached only if no row matched.
                click(*row);
                return;
            }
        ADD_FAILURE() << "the menu offers " << track_map_titles::title(picked);
    };
    settle();
    pick(wr::TrackMapOrientation::track, wr::TrackMapOrientation::track);
    EXPECT_EQ(writes, 0) << "the orientation held";
    // The first pick changed nothing, so the field still shows the track orientation and the
    // select is opened through the same title again. One write in total means that this pick was
    // written once and the earlier one not at all.
    pick(wr::TrackMapOrientation::track, wr::TrackMapOrientation::north_up);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(held.orientation, wr::TrackMapOrientation::north_up);
}

TEST(TrackMapSettingsView, ANewMapFromTheDialogIsNamedForItsChannelAndPassesTheChecks) {
    using Mode = wr::TrackMapColorMode;
    // The dialog's choices without a channel give the plain name and the default settings. The
    // checks further down must accept them as they are, or a map just created would start out with
    // settings that its own panel refuses.
    const wr::PersistedTrackMapWidget plain = widgets::track_map_from_dialog_choices(
        Mode::lap_colors, wr::TrackMapChannelLayout::multiple, wr::TrackMapPalette::sequential,
        false, std::nullopt);
    EXPECT_EQ(plain.name, "Track Map");
    EXPECT_TRUE(plain.show_legend);
    EXPECT_FALSE(plain.satellite_visible || plain.following_car || plain.logarithmic ||
                 plain.offset_to_reference);
    EXPECT_FLOAT_EQ(plain.channel_line_width, 6.0F);
    // The maximum of 1 is stored although both bounds are automatic, so a usable value is there
    // when the bound is made manual.
    EXPECT_EQ(plain.value_max, 1.0);
    EXPECT_TRUE(wr::value_min_automatic(plain) && wr::value_max_automatic(plain));
    // The opacity is left unset and not filled in with a number, so it keeps following the default
    // for the satellite background.
    EXPECT_FALSE(plain.band_opacity);
    EXPECT_TRUE(application::validate_track_map_settings(track_map_settings_of(plain)));
    // Without a channel it carries the empty one, written as an object like any channel.
    ASSERT_TRUE(plain.channel);
    // Two levels are told apart here: the widget does hold a channel record, but that record names
    // no channel. This is what makes the written value an object where an empty optional might
    // have given none.
    EXPECT_FALSE(plain.channel->channel);
    const auto written =
        application::write_value<application::Record<wr::PersistedTrackMapWidget>>(plain);
    EXPECT_TRUE(written.at("channel").is_object()) << written.dump();

    application::records::plot::PersistedTelemetryPlotChannel speed;
    speed.channel = telemetry::scripting::BaseChannel::Speed;
    // A radius of 12 goes in and 8 comes out: creation limits the channel's point radius and does
    // not copy it as given.
    speed.point_radius = 12.0F;
    const wr::PersistedTrackMapWidget coloured =
        widgets::track_map_from_dialog_choices(Mode::channel, wr::TrackMapChannelLayout::reference,
                                               wr::TrackMapPalette::plasma, true, speed);
    EXPECT_EQ(coloured.name, "Speed Track Map");
    ASSERT_TRUE(coloured.channel);
    EXPECT_FLOAT_EQ(coloured.channel->point_radius, 8.0F);
    EXPECT_EQ(coloured.channel_layout, wr::TrackMapChannelLayout::reference);
    EXPECT_TRUE(coloured.palette_inverted);
    // The second set of choices differs from the first in mode, layout, palette, inversion and
    // channel, and it has to pass the same checks.
    EXPECT_TRUE(application::validate_track_map_settings(track_map_settings_of(coloured)));
}

// Turning the logarithmic scale on repairs a range it cannot show, and the Min and Max inputs
// then show the repaired bounds rather than the ones typed before.
TEST(TrackMapSettingsView, TurningTheLogarithmicScaleOnShowsTheRepairedRangeInItsInputs) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    wr::PersistedTrackMapWidget held;
    held.name = "Map";
    held.color_mode = wr::TrackMapColorMode::channel;
    held.channel_line_width = 6.0F;
    held.value_min_auto = false;
    held.value_max_auto = false;
    // This range needs both repairs. The minimum of 0 becomes 0.1; the maximum of 0.05 is positive
    // but now lies below the minimum, so it becomes ten times 0.1, which is 1.
    held.value_min = 0.0;
    held.value_max = 0.05;
    const auto panel = TrackMapSettingsView::make(
        {.read = [&](const kui::App&) { return std::optional(held); },
         .write = [&](wr::PersistedTrackMapWidget form, kui::App&) { held = std::move(form); },
         .identity = 1},
        app);
    kui::WindowOptions options;
    options.size = {480, 900};
    const kui::WindowHandle handle =
        *app.open_window(options, [&](kui::Window&, kui::App&) { return kui::to_any_view(panel); });
    // Lets queued work run, draws, and copies the texts into strings. The copies stay valid over
    // later draws, so the lines from before and after the flip can both be held.
    const auto drawn = [&] {
        test_app.run_until_parked();
        test_app.draw(handle);
        std::vector<std::string> lines;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            lines.emplace_back(line->line.text());
        return lines;
    };
    const auto before = drawn();
    // The old maximum has to be on screen first; only then does its absence after the flip say
    // anything about the inputs.
    ASSERT_NE(std::ranges::find(before, "0.05"), before.end());
    (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
        // `flip` takes the window as well as the panel's context, so the panel is updated from
        // inside an update of the window.
        a.update(panel, [&](TrackMapSettingsView& view, kui::Context<TrackMapSettingsView>& cx) {
            view.flip(track_map_logarithmic_toggle, window, cx);
        });
    });
    EXPECT_TRUE(held.logarithmic);
    EXPECT_DOUBLE_EQ(held.value_min, 0.1);
    EXPECT_DOUBLE_EQ(held.value_max, 1.0);
    // Drawing again also runs whatever the repaired inputs have queued, including their change
    // events. That is why the maximum is compared once more at the end: an event carrying the old
    // text would have put 0.05 back by then.
    const auto lines = drawn();
    EXPECT_NE(std::ranges::find(lines, "0.1"), lines.end());
    EXPECT_NE(std::ranges::find(lines, "1"), lines.end());
    EXPECT_EQ(std::ranges::find(lines, "0.05"), lines.end());
    EXPECT_DOUBLE_EQ(held.value_max, 1.0) << "the inputs' own change events keep the range";
}

// A logarithmic scale cannot show a bound at or below zero: a stored Min of 0 is drawn in the
// danger colour while Logarithmic is on, and passes while it is off.
TEST(TrackMapSettingsView, ABoundAtZeroIsMarkedOnlyWhileTheScaleIsLogarithmic) {
    for (const bool logarithmic : {true, false}) {
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        wr::PersistedTrackMapWidget held;
        held.name = "Map";
        held.color_mode = wr::TrackMapColorMode::channel;
        held.channel_line_width = 6.0F;
        // The invalid bound is placed in the widget directly. An edit through the panel would be
        // refused, and there would be no stored zero for the panel to draw.
        held.logarithmic = logarithmic;
        // The bounds are manual so that the zero is really in use. The maximum of 10 is valid on
        // either scale, which leaves the minimum as the one input to mark.
        held.value_min_auto = false;
        held.value_max_auto = false;
        held.value_min = 0.0;
        held.value_max = 10.0;
        const auto panel = TrackMapSettingsView::make(
            {.read = [&](const kui::App&) { return std::optional(held); },
             .write = [&](wr::PersistedTrackMapWidget form, kui::App&) { held = std::move(form); },
             .identity = 1},
            app);
        kui::WindowOptions options;
        options.size = {480, 900};
        const kui::WindowHandle handle = *app.open_window(
            options, [&](kui::Window&, kui::App&) { return kui::to_any_view(panel); });
        test_app.run_until_parked();
        test_app.draw(handle);
        const kui::Hsla danger = orsolt::ui::design::design_color("danger");
        // The mark is recognised by its border colour alone, counted over the whole window. One is
        // expected for the minimum on the logarithmic scale, and none on the linear one, so any
        // other border in the danger colour would also fail the test.
        std::size_t marked = 0;
        for (const kui::QuadPrimitive* quad :
             test_app.window(handle).scene().all<kui::QuadPrimitive>())
            marked += quad->border_color == danger ? 1 : 0;
        EXPECT_EQ(marked, logarithmic ? 1u : 0u) << "logarithmic " << logarithmic;
    }
}

// The page a new workspace starts with holds a track map: its "Settings" opens this panel.
class TrackMapOnRealLaps : public testing::WidgetRowOnRealLaps {
  protected:
    // Opens the settings of the page's track map in colour mode `mode` and gives back the texts
    // the window draws.
    std::vector<std::string> settings_texts(
        wr::TrackMapColorMode mode,
        wr::TrackMapLineWidth lap_width = wr::TrackMapLineWidth::car_width,
        float channel_width = 6.0F) {
        // Later matches overwrite earlier ones, so this ends up as the last track map on the page.
        // The preview test relies on that when it takes the last of the page's map views as the
        // one being edited.
        std::optional<kui::Entity<TelemetryWidget>> map;
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    if (widget.read(app).kind() == WidgetKind::TrackMap)
                        map = widget;
        // Without a map that has settings the list is empty, and the callers' checks for expected
        // texts fail. This is why the callers look for texts that must be there and not only for
        // texts that must not.
        if (!map || !has_widget_settings(map->read(app)))
            return {};
        // The saved widget is changed directly, without the panel's checks, and before the
        // settings are opened, so that the panel starts from these values.
        app.update(*map, [&](TelemetryWidget& w, auto&) {
            auto& saved = std::get<wr::PersistedTrackMapWidget>(w.saved.value);
            saved.color_mode = mode;
            saved.channel.emplace();
            saved.channel->channel = telemetry::scripting::BaseChannel::Speed;
            saved.channel_line_width = channel_width;
            saved.lap_line_width = lap_width;
            // Clearing the opacity and turning the satellite background off fixes the default at
            // 60%, whatever the page's map held before. The lap colours test looks for that text.
            saved.band_opacity.reset();
            saved.satellite_visible = false;
        });
        open_widget_settings(map->downgrade(), test_app.window(handle), app);
        for (int i = 0; i < 5; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
        std::vector<std::string> drawn;
        // The texts of the whole window are collected, not the panel's alone, and they are copied
        // so that they outlive the scene.
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            drawn.emplace_back(line->line.text());
        return drawn;
    }
};

// Compares whole texts, so a label that is merely part of a longer line does not count.
bool has(const std::vector<std::string>& drawn, std::string_view text) {
    return std::ranges::find(drawn, text) != drawn.end();
}

TEST_F(TrackMapOnRealLaps, ItsSettingsOpenFromTheHeaderWithTheRowsOfItsColourMode) {
    const auto drawn = settings_texts(wr::TrackMapColorMode::channel);
    for (const char* text : {"Display", "Color", "Name", "Lap layout", "Line width", "Legend",
                             "Orientation", "Range", "Palette", "Logarithmic", "Min", "Max"})
        EXPECT_TRUE(has(drawn, text)) << text;
    for (const char* text : {"Opacity", "Offset to reference", "Inverted"})
        EXPECT_FALSE(has(drawn, text)) << text;
    // Min and Max are each followed, on their row, by the unit the speed is shown in.
    const auto& scene = test_app.window(handle).scene();
    for (const char* label : {"Min", "Max"}) {
        // A unit belongs to a row if it stands to the right of the label and less than one line
        // height above or below it. The unit's text occurs more than once in the window, so its
        // presence alone would not show that both rows have it.
        const auto on_row_of = [&](const kui::TextPrimitive& row) {
            for (const kui::TextPrimitive* line : scene.all<kui::TextPrimitive>())
                if (line->line.text() == "km/h" && line->origin.x > row.origin.x &&
                    std::abs(float(line->origin.y - row.origin.y)) < float(row.line_height))
                    return true;
            return false;
        };
        bool found = false;
        // Every text equal to the label is tried, and one with the unit on its row is enough.
        for (const kui::TextPrimitive* line : scene.all<kui::TextPrimitive>())
            found = found || (line->line.text() == label && on_row_of(*line));
        EXPECT_TRUE(found) << label;
    }
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "track_map_settings.png"));
}

TEST_F(TrackMapOnRealLaps, BestSectorsExplainTheirColoursAndShowNoRange) {
    const auto drawn = settings_texts(wr::TrackMapColorMode::best_sectors);
    for (const char* text : {"Color", "Line width", "Orientation"})
        EXPECT_TRUE(has(drawn, text)) << text;
    // The explanation may wrap over lines; its first words start one of them.
    EXPECT_TRUE(std::ranges::any_of(
        drawn, [](const std::string& line) { return line.starts_with("Each sector compares"); }));
    for (const char* text : {"Name", "Lap layout", "Legend", "Range", "Palette", "Opacity"})
        EXPECT_FALSE(has(drawn, text)) << text;
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         "track_map_settings_best_sectors.png"));
}

TEST_F(TrackMapOnRealLaps, LapColoursShowTheBandWidthOpacityAndReferenceOffset) {
    const auto drawn = settings_texts(wr::TrackMapColorMode::lap_colors);
    // The 60% is the default for a map without a satellite background, as neither an opacity nor
    // that background is set by the fixture.
    for (const char* text : {"Color", "Line width", "Car width", "Opacity", "60%",
                             "Offset to reference", "Orientation"})
        EXPECT_TRUE(has(drawn, text)) << text;
    // The fixture did store a channel width of 6, so the missing "6 px" shows that the width is
    // hidden while the car's width is chosen, not that there was none to show.
    for (const char* text : {"Name", "Lap layout", "Legend", "Range", "6 px"})
        EXPECT_FALSE(has(drawn, text)) << text << ": the car's width has no slider";
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app,
                                         "track_map_settings_lap_colours.png"));
}

TEST(PixelValueText, KeepsTwoDecimalsWithoutTrailingZeros) {
    for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{
             {1.5F, "1.5"},
             {2.0F, "2"},
             {0.25F, "0.25"},
             {0.004F, "0"},
             {10.0F, "10"},
             {100.0F, "100"},
             {0.999F, "1"},
             {-0.001F, "-0"},
         })
        EXPECT_EQ(pixel_value_text(value), text) << value;
}

// Every line width the panel offers shows the width beside its slider.
TEST_F(TrackMapOnRealLaps, TheChannelLineWidthShowsItsWidthInPixels) {
    // A width other than the fixture's usual 6 is used, so the text can only come from the stored
    // value.
    EXPECT_TRUE(
        has(settings_texts(wr::TrackMapColorMode::channel, wr::TrackMapLineWidth::car_width, 2.5F),
            "2.5 px"));
}

TEST_F(TrackMapOnRealLaps, TheBestSectorsLineWidthShowsItsWidthInPixels) {
    // The lap line width is the car's here, yet a width in pixels is shown: in this mode the row
    // reads the channel line width and pays no heed to the lap setting.
    EXPECT_TRUE(has(settings_texts(wr::TrackMapColorMode::best_sectors,
                                   wr::TrackMapLineWidth::car_width, 10.0F),
                    "10 px"));
}

// A fixed lap line width puts its slider beside the select in the select's row: the row's label,
// the select's box, the slider's track and the width follow each other from left to right
// without covering one another, and end where the other rows' controls end.
TEST_F(TrackMapOnRealLaps, AFixedLapLineWidthShowsItsWidthInPixelsBesideTheSelect) {
    const auto fixed =
        settings_texts(wr::TrackMapColorMode::lap_colors, wr::TrackMapLineWidth::fixed, 6.0F);
    EXPECT_TRUE(has(fixed, "Fixed") && has(fixed, "6 px"));
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "track_map_fixed_line_width.png"));
    const kui::Scene& scene = test_app.window(handle).scene();
    // Gives back the first match in the scene's order, or null. The four lookups are asserted
    // together before any of them is used.
    const auto text = [&](std::string_view wanted) -> const kui::TextPrimitive* {
        for (const kui::TextPrimitive* line : scene.all<kui::TextPrimitive>())
            if (line->line.text() == wanted)
                return line;
        return nullptr;
    };
    const kui::TextPrimitive* label = text("Line width");
    const kui::TextPrimitive* select = text("Fixed");
    const kui::TextPrimitive* width = text("6 px");
    const kui::TextPrimitive* mode = text("Lap colors");
    ASSERT_TRUE(label && select && width && mode);
    // Rows are matched by the middle of a line and not by its top, so texts and quads of different
    // heights can be compared.
    const auto middle = [](const kui::TextPrimitive* t) {
        return t->origin.y + t->line_height / 2;
    };
    const auto right = [](const kui::TextPrimitive* t) { return t->origin.x + t->line.width(); };
    EXPECT_NEAR(middle(width), middle(select), 1.0F) << "the width stands in the select's row";
    EXPECT_LT(right(label), select->origin.x);
    // A select's box holds its text; the slider's track is a thin bar between the select and the
    // width.
    const auto box_of = [&](const kui::TextPrimitive* t) -> const kui::QuadPrimitive* {
        for (const kui::QuadPrimitive* quad : scene.all<kui::QuadPrimitive>()) {
            const kui::Bounds& b = quad->bounds;
            // The box is the first quad centred on the text within 2 px, more than 20 px high and
            // reaching past the text on both sides. The width limit of 250 px keeps out wider
            // quads that also enclose the text, such as a background across the panel.
            if (std::abs(b.center().y - middle(t)) < 2.0F && b.size.height > 20.0F &&
                b.origin.x < t->origin.x && b.right() > right(t) && b.size.width < 250.0F)
                return quad;
        }
        return nullptr;
    };
    const kui::QuadPrimitive* track = nullptr;
    for (const kui::QuadPrimitive* quad : scene.all<kui::QuadPrimitive>()) {
        const kui::Bounds& b = quad->bounds;
        // The same centre line is used as for the box, but with the opposite shape: under 8 px
        // high and over 40 px wide, starting to the right of where the select's text starts. The
        // height keeps the select's box from being taken for the track.
        if (std::abs(b.center().y - middle(select)) < 2.0F && b.size.height < 8.0F &&
            b.size.width > 40.0F && b.origin.x > select->origin.x)
            track = quad;
    }
    const kui::QuadPrimitive* box = box_of(select);
    const kui::QuadPrimitive* mode_box = box_of(mode);
    ASSERT_NE(box, nullptr) << "the select's box";
    ASSERT_NE(mode_box, nullptr) << "the colour select's box";
    ASSERT_NE(track, nullptr) << "the slider's track";
    // From here on the edges are compared in order, label, box, track, width, each starting no
    // further left than the previous one ends. The colour select's right edge closes the chain,
    // with half a pixel allowed for rounding.
    EXPECT_LT(right(label), box->bounds.origin.x);
    EXPECT_LE(box->bounds.right(), track->bounds.origin.x) << "the slider starts after the select";
    EXPECT_LE(track->bounds.right(), width->origin.x);
    EXPECT_LE(right(width), mode_box->bounds.right() + 0.5F)
        << "the row ends where the colour select above it ends";
}

// A window this narrow lays the panel out with the preview under the settings, at its bottom.
class TrackMapPreview : public TrackMapOnRealLaps {
  protected:
    // The point below is built on this size: its 600 lies within the 800 px width, and its 900 is
    // the height.
    kui::Size window_size() override { return {800, 900}; }
    // A point inside the preview box, in the second lap's panel: the box ends 24 px above the
    // footer (56 px), which ends 16 px above the window's bottom edge, in design px of rem / 14.
    kui::Point in_preview() {
        const float unit = test_app.window(handle).rem_size() / 14.0F;
        // The last 40 is how far the point lies above the box's bottom edge. At a rem of 14 the
        // sum is 136 and y is 764; at a rem of 16 it is about 155 and y is about 745.
        return {600.0F, 900.0F - (16.0F + 56.0F + 24.0F + 40.0F) * unit};
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
};

// The map in the preview is zoomed as on its page (the zoom comes back with Done), but a click
// there moves no cursor and the pointer over it sets no hover: those would change the laps the
// page shows while only the map's settings are being edited.
TEST_F(TrackMapPreview, TakesTheViewportsPointerButNotTheCursorOrTheHover) {
    // Stops here if the settings did not open. Otherwise the cursor and hover checks would pass
    // simply because nothing lay under the pointer.
    ASSERT_TRUE(has(settings_texts(wr::TrackMapColorMode::channel), "Name"));
    const double cursor_before = cursor().value;
    const kui::Point at = in_preview();
    test_app.simulate_mouse_move(handle, at);
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    // The wheel turns at the same point as the click, so one place in the preview receives both
    // the input it must ignore and the input it must take.
    test_app.window(handle).dispatch_scroll_wheel(
        {.position = at, .delta = kui::ScrollDelta::pixels({0, -120}), .modifiers = {}});
    settle();
    EXPECT_EQ(cursor().value, cursor_before);
    EXPECT_FALSE(cursor().hover);
    // The map whose settings are open: the page's last.
    const auto maps = testing::widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    // The zoom has so far reached only the preview: the page's own map still fits the whole track.
    // Without this check the test could not tell a zoom handed over by Done from one applied to
    // the page at once.
    EXPECT_TRUE(maps.back().read(app).viewport().fit_to_track) << "the page's map waits for Done";
    // The button is found by its role and label among the window's access nodes, so the test does
    // not depend on where the footer puts it. Its centre is copied before the click draws the
    // window again.
    const auto* done = [&]() -> const kui::Window::AccessNode* {
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Done")
                return &node;
        return nullptr;
    }();
    ASSERT_NE(done, nullptr);
    const kui::Point on_done = done->bounds.center();
    test_app.simulate_mouse_move(handle, on_done);
    test_app.simulate_mouse_down(handle, on_done);
    test_app.simulate_mouse_up(handle, on_done);
    settle();
    // The views are collected anew after Done. Their number must not have changed, or the last one
    // might no longer be the map that was edited.
    const auto after = testing::widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_EQ(after.size(), maps.size());
    EXPECT_FALSE(after.back().read(app).viewport().fit_to_track) << "zoomed in the preview";
}

// The header names the working copy: a name typed in the panel shows there at once.
TEST_F(TrackMapPreview, TheHeaderShowsTheNameTypedInThePanel) {
    ASSERT_TRUE(has(settings_texts(wr::TrackMapColorMode::channel), "Name"));
    const kui::TextPrimitive* label = nullptr;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Name")
            label = line;
    ASSERT_NE(label, nullptr);
    const kui::Window::AccessNode* input = nullptr;
    // The input has no text of its own to search for, so it is found by role and by height: its
    // centre must lie within 12 px of the middle of the "Name" label.
    for (const auto& node : test_app.window(handle).access_nodes())
        if (node.info.role == kui::AccessRole::text_input &&
            std::abs(node.bounds.center().y - (label->origin.y + label->line_height / 2)) < 12.0F)
            input = &node;
    ASSERT_NE(input, nullptr) << "the name's input";
    const kui::Point on_input = input->bounds.center();
    // The click gives the input the focus. The name is then entered through the window's input
    // handler, the way typed text arrives, and not by an edit of the form.
    test_app.simulate_mouse_down(handle, on_input);
    test_app.simulate_mouse_up(handle, on_input);
    settle();
    (void)app.update_window(handle, [&](kui::Window& win, kui::App& a) {
        win.input_handler()->replace_text_in_range(std::nullopt, "Corner speeds", win, a);
    });
    settle();
    // The header lies above the settings; the preview, in this layout, below them.
    const float name_row = label->origin.y;
    // Any text above the name's row that contains the typed words counts. Searching within the
    // line leaves the header free to show them together with other words.
    bool in_header = false;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        in_header = in_header || (line->line.text().find("Corner speeds") != std::string::npos &&
                                  line->origin.y < name_row);
    EXPECT_TRUE(in_header);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "track_map_preview.png"));
}

}  // namespace
}  // namespace kelvanor::desk
