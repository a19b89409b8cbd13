// The lap details table as the files panel opens it: every lap with its time, bests in their
// colours, sort headers that change the saved sort, groups that fold, rows that select.

#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "kelvanor-desk/lap_details/lap_details_geometry.hpp"
#include "kelvanor-desk/lap_details/lap_details_settings_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/components/lap_markers/lap_markers.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/page/script_reload/current_channel_definitions.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "support/saved_script.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

telemetry::FileHandle circuit_outing(std::vector<double> lap_seconds) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(lap_seconds.front() * 30.0 / 360.0, lap_seconds.front());
    for (double seconds : lap_seconds)
        builder.drive(seconds, seconds);
    builder.drive(5, lap_seconds.back());
    return builder.build();
}

// The colours every drawn copy of the text is painted in.
std::vector<kui::Hsla> colours_of(PanelWindow& w, const std::string& text) {
    w.test_app.draw(w.handle);
    std::vector<kui::Hsla> colours;
    for (const kui::TextPrimitive* primitive : w.window.scene().all<kui::TextPrimitive>())
        if (primitive->line.text() == text && !primitive->line.runs().empty())
            colours.push_back(primitive->line.runs().front().color);
    return colours;
}

PanelWindow& prepared(PanelWindow& w) {
    install_lap_details_preferences(w.app);
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                        .source_path = std::nullopt},
                           false, false, w.app);
    return w;
}

struct DetailsFixture {
    PanelWindow w{{1200, 900}};
    kui::Entity<LoadedOuting> outing;
    std::vector<double> times{};  // regular laps, in order

    DetailsFixture() : outing(prepared(w).add(circuit_outing({60, 58, 61}), "circuit")) {
        for (const auto& lap : w.app.read(outing).laps) {
            const auto& data = **w.app.read(lap).lap;
            if (data.lap_type().is_regular())
                times.push_back(data.duration());
        }
        w.click(*w.node(kui::AccessRole::button, "Lap details"));
    }
    const kui::Window::AccessNode* row(kui::EntityId lap) {
        return w.node(kui::AccessRole::list_item, "lap details " + std::to_string(lap));
    }
    // A click on the row's Lap cell, away from its sector cells (which jump to their sector).
    void click_lap_cell(kui::EntityId lap) {
        kui::Window::AccessNode cell = *row(lap);
        cell.bounds.size.width = 100;
        w.click(cell);
    }
};

TEST(LapDetailsTable, ListsEveryLapWithItsTimeAndSectorsAndColoursTheBest) {
    DetailsFixture f;
    ASSERT_EQ(f.w.dialog_count(), 1u);
    ASSERT_EQ(f.times.size(), 3u);
    const auto texts = f.w.texts();
    auto has = [&](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    EXPECT_TRUE(has(lap_details_title));
    EXPECT_TRUE(has("S1") && has("S2") && has("S3"));
    for (double time : f.times)
        EXPECT_TRUE(has(telemetry::format_lap_time(time))) << time;
    for (const auto& lap : f.w.app.read(f.outing).laps)
        EXPECT_NE(f.row(lap.id()), nullptr);

    // The best lap is drawn in the global best colour, in the lap table and in the details; the
    // optimal laps of the same time keep the optimal colour.
    const double best = *std::min_element(f.times.begin(), f.times.end());
    const auto colours = colours_of(f.w, telemetry::format_lap_time(best));
    const auto global_best = orsolt::ui::design::design_color("global_best");
    const auto optimal = orsolt::ui::design::design_color("optimal");
    EXPECT_EQ(std::count(colours.begin(), colours.end(), global_best), 2);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), optimal) + 2,
              static_cast<std::ptrdiff_t>(colours.size()));
}

// The loaded-wide bests are worked out a moment after an outing joins: the open table takes
// them up, its new best lap in the global best colour and the old one in the file best colour.
TEST(LapDetailsTable, TheOpenTableFollowsTheBestsWorkedOutAfterAnOutingJoins) {
    DetailsFixture f;
    // Added as the load command adds it, the table drawn before the bests are worked out.
    auto file = circuit_outing({57, 59});
    auto detected = detect_outing_laps(file, current_track_handle(f.w.app));
    detected.track_generation = current_track_generation(f.w.app);
    const auto faster =
        create_loaded_outing(f.w.app, std::move(file), "faster", std::move(detected));
    f.w.app.update(f.w.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, faster);
    });
    f.w.test_app.draw(f.w.handle);
    f.w.settle();
    double best = no_best_time;
    for (const auto& lap : f.w.app.read(faster).laps)
        if (const auto& data = **f.w.app.read(lap).lap; data.lap_type().is_regular())
            best = std::min(best, data.duration());
    const double old_best = *std::min_element(f.times.begin(), f.times.end());
    ASSERT_LT(best, old_best);
    namespace design = orsolt::ui::design;
    const auto new_colours = colours_of(f.w, telemetry::format_lap_time(best));
    EXPECT_EQ(
        std::count(new_colours.begin(), new_colours.end(), design::design_color("global_best")), 2)
        << "in the lap table and in the details";
    const auto old_colours = colours_of(f.w, telemetry::format_lap_time(old_best));
    EXPECT_EQ(
        std::count(old_colours.begin(), old_colours.end(), design::design_color("global_best")), 0);
    EXPECT_EQ(std::count(old_colours.begin(), old_colours.end(), design::design_color("file_best")),
              2);
}

// A sector column's best is the least time of any row of the table: an in-lap driven faster
// than every regular lap holds the best of the sectors it covers whole.
TEST(LapDetailsTable, AnInLapsFasterSectorIsTheColumnsBest) {
    PanelWindow w{{1200, 900}};
    prepared(w);
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(60.0 * 30.0 / 360.0, 60.0);
    for (double seconds : {60.0, 58.0, 61.0})
        builder.drive(seconds, seconds);
    builder.drive(30.0 * 300.0 / 360.0, 30.0);  // two sectors at twice the pace, then stopped
    w.add(builder.build(), "circuit");
    w.click(*w.node(kui::AccessRole::button, "Lap details"));
    const LapDetailsModel model = build_lap_details_model(w.app, w.state(), {});
    ASSERT_EQ(model.sectors.size(), 3U);
    ASSERT_FALSE(model.groups.empty());
    std::optional<double> in_lap_s1;
    double regular_s1 = no_best_time;
    for (const LapDetailsRow& row : model.groups.front().rows) {
        if (row.optimal || row.sector_values.empty() || !row.sector_values[0].value)
            continue;
        if (row.in_or_out)
            in_lap_s1 = row.sector_values[0].value;
        else
            regular_s1 = std::min(regular_s1, *row.sector_values[0].value);
    }
    ASSERT_TRUE(in_lap_s1) << "the in-lap covers the first sector whole";
    EXPECT_LT(*in_lap_s1, regular_s1);
    EXPECT_EQ(model.sectors[0].best, *in_lap_s1);
    // In the table its sector time takes the global best colour.
    const auto colours = colours_of(w, telemetry::format_lap_time(*in_lap_s1));
    EXPECT_NE(std::ranges::find(colours, orsolt::ui::design::design_color("global_best")),
              colours.end());
}

// A value is never broken over two lines: a column is as wide as its widest value, its
// padding and the divider on its right.
TEST(LapDetailsTable, ASectorAsLongAsALapShowsItsTimeWholeOnOneLine) {
    PanelWindow w{{1200, 900}};
    prepared(w);
    track_state::set_track(
        CurrentTrack{.track = telemetry::testing::make_circuit_track({.sector_angles = {0.0}}),
                     .source_path = std::nullopt},
        false, false, w.app);
    const auto outing = w.add(circuit_outing({70, 68, 71}), "circuit");
    w.click(*w.node(kui::AccessRole::button, "Lap details"));
    std::vector<std::string> times;
    for (const auto& lap : w.app.read(outing).laps)
        if (const auto& data = **w.app.read(lap).lap; data.lap_type().is_regular())
            times.push_back(telemetry::format_lap_time(data.duration()));
    ASSERT_EQ(times.size(), 3u);
    w.test_app.draw(w.handle);
    for (const kui::TextPrimitive* primitive : w.window.scene().all<kui::TextPrimitive>()) {
        const std::string text(primitive->line.text());
        EXPECT_FALSE(text.ends_with(":")) << "a time broken after \"" << text << "\"";
    }
    // Each lap's time: in the lap table, in the details' Time column and as its only sector.
    for (const std::string& time : times)
        EXPECT_GE(colours_of(w, time).size(), 3u) << time;
}

TEST(LapDetailsTable, AnInOrOutLapsLabelTellsItIsAPartialLap) {
    DetailsFixture f;
    std::optional<kui::Point> label;
    f.w.test_app.draw(f.w.handle);
    // The in- and out-laps are labelled with a dash; the last one drawn is in the details.
    for (const kui::TextPrimitive* text : f.w.window.scene().all<kui::TextPrimitive>())
        if (text->line.text() == "\u2013")
            label = kui::Point{text->origin.x + 2, text->origin.y + text->line_height / 2};
    ASSERT_TRUE(label);
    const auto shown = [&] {
        const auto texts = f.w.texts();
        return std::ranges::count(texts, std::string(partial_lap_text)) > 0;
    };
    EXPECT_FALSE(shown());
    f.w.test_app.simulate_mouse_move(f.w.handle, *label);
    f.w.test_app.advance_clock(std::chrono::seconds(2));
    f.w.test_app.run_until_parked();
    f.w.test_app.draw(f.w.handle);
    EXPECT_TRUE(shown());
}

// The arrows drawn in the header: the sorted column's alone, pointing the sort's way.
std::vector<std::string> sort_arrows(PanelWindow& w) {
    w.test_app.draw(w.handle);
    std::vector<std::string> arrows;
    for (const kui::SvgPrimitive* icon : w.window.scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/arrow-down.svg" ||
            icon->path.view() == "icons/arrow-up.svg")
            arrows.emplace_back(icon->path.view());
    return arrows;
}

TEST(LapDetailsTable, SortHeadersChangeTheSavedSortAndRowsFollowIt) {
    DetailsFixture f;
    EXPECT_TRUE(sort_arrows(f.w).empty());
    f.w.click(*f.w.node(kui::AccessRole::button, "lap-details-sort-time"));
    EXPECT_EQ(sort_arrows(f.w), std::vector<std::string>{"icons/arrow-down.svg"});
    auto sort = lap_details_preferences(f.w.app)->sort;
    ASSERT_TRUE(sort);
    EXPECT_TRUE(sort_column_of(*sort) == SortColumn{.kind = SortColumnKind::time});
    EXPECT_EQ(sort->direction, SavedSortDirection::descending);

    // Descending by time: the slowest regular lap's row is drawn above the fastest one's.
    const auto& laps = f.w.app.read(f.outing).laps;
    const auto slowest = std::max_element(f.times.begin(), f.times.end()) - f.times.begin();
    const auto fastest = std::min_element(f.times.begin(), f.times.end()) - f.times.begin();
    std::vector<kui::EntityId> regular;
    for (const auto& lap : laps)
        if ((*f.w.app.read(lap).lap)->lap_type().is_regular())
            regular.push_back(lap.id());
    EXPECT_LT(f.row(regular[slowest])->bounds.origin.y, f.row(regular[fastest])->bounds.origin.y);

    f.w.click(*f.w.node(kui::AccessRole::button, "lap-details-sort-time"));
    EXPECT_EQ(lap_details_preferences(f.w.app)->sort->direction, SavedSortDirection::ascending);
    EXPECT_EQ(sort_arrows(f.w), std::vector<std::string>{"icons/arrow-up.svg"});
    f.w.click(*f.w.node(kui::AccessRole::button, "lap-details-sort-time"));
    EXPECT_FALSE(lap_details_preferences(f.w.app)->sort);
    EXPECT_TRUE(sort_arrows(f.w).empty());
}

TEST(LapDetailsTable, AGroupRowFoldsItsLapsAndARowClickTogglesTheSelection) {
    DetailsFixture f;
    const kui::EntityId first = f.w.app.read(f.outing).laps[1].id();
    ASSERT_NE(f.row(first), nullptr);
    f.click_lap_cell(first);
    EXPECT_TRUE(f.w.selection().contains(first));
    ASSERT_NE(f.row(first), nullptr);
    f.click_lap_cell(first);
    EXPECT_FALSE(f.w.selection().contains(first));

    const std::string group_label = "Lap details group " + f.w.app.read(f.outing).name;
    const auto* group = f.w.node(kui::AccessRole::button, group_label);
    ASSERT_NE(group, nullptr);
    f.w.click(*group);
    EXPECT_EQ(f.row(first), nullptr);
    const std::string count = std::to_string(f.w.app.read(f.outing).laps.size());
    const auto texts = f.w.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), count), texts.end());
    ASSERT_NE(f.w.node(kui::AccessRole::button, group_label), nullptr);
    f.w.click(*f.w.node(kui::AccessRole::button, group_label));
    EXPECT_NE(f.row(first), nullptr);
}

// Every loaded outing has its group, an outing left out of the views too; an outing whose file
// came from the cloud carries the cloud mark on its group row, as on its header.
TEST(LapDetailsTable, EveryLoadedOutingHasItsGroupAndACloudOutingsGroupIsMarked) {
    PanelWindow w{{1200, 900}};
    const auto outing = prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    w.app.update(outing, [](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.enabled = false;
        state.cloud_outing = true;
        cx.notify();
    });
    const auto marks = [&] {
        w.test_app.draw(w.handle);
        std::size_t count = 0;
        for (const kui::SvgPrimitive* icon : w.window.scene().all<kui::SvgPrimitive>())
            count += icon->path.view() == "icons/figma-cloud.svg" ? 1 : 0;
        return count;
    };
    const std::size_t panel_marks = marks();
    w.click(*w.node(kui::AccessRole::button, "Lap details"));
    const std::string group_label = "Lap details group " + w.app.read(outing).name;
    EXPECT_NE(w.node(kui::AccessRole::button, group_label), nullptr);
    const kui::EntityId first = w.app.read(outing).laps[1].id();
    EXPECT_NE(w.node(kui::AccessRole::list_item, "lap details " + std::to_string(first)), nullptr);
    EXPECT_EQ(marks(), panel_marks + 1) << "the group row carries the outing's mark";
}

// The table lists every lap at once, so the limits of the views that draw every lap hold: a
// 17th loaded outing, disabled or not, replaces the rows by the limit's message, and closing it
// brings them back.
TEST(LapDetailsTable, PastSixteenLoadedOutingsTheLimitsMessageShowsInPlaceOfTheRows) {
    PanelWindow w{{1200, 900}};
    prepared(w);
    std::vector<kui::Entity<LoadedOuting>> outings;
    for (int i = 0; i < 16; ++i)
        outings.push_back(w.add(circuit_outing({60}), "circuit " + std::to_string(i)));
    w.click(*w.node(kui::AccessRole::button, "Lap details"));
    const kui::EntityId first = w.app.read(outings.front()).laps.front().id();
    const std::string first_row = "lap details " + std::to_string(first);
    const auto shows_limit = [&] {
        const auto texts = w.texts();
        return std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.starts_with("All-lap widget preparation supports at most 16");
        });
    };
    EXPECT_NE(w.node(kui::AccessRole::list_item, first_row), nullptr);
    EXPECT_FALSE(shows_limit());

    const auto extra = w.add(circuit_outing({60}), "one too many");
    w.app.update(extra, [](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.enabled = false;
        cx.notify();
    });
    w.settle();
    EXPECT_TRUE(shows_limit());
    EXPECT_EQ(w.node(kui::AccessRole::list_item, first_row), nullptr);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "lap_details_limit.png"));

    w.app.update(w.panel, [&](FilesPanel& panel, kui::Context<FilesPanel>& cx) {
        close_outing(panel, cx, extra.id());
    });
    w.settle();
    EXPECT_FALSE(shows_limit());
    EXPECT_NE(w.node(kui::AccessRole::list_item, first_row), nullptr);
}

// More laps than the table's height: the scrollbar over the rows' right edge scrolls them when
// its thumb is dragged.
TEST(LapDetailsTable, DraggingTheRowsScrollbarScrollsTheRows) {
    PanelWindow w{{1200, 900}};
    const auto outing = prepared(w).add(circuit_outing(std::vector<double>(24, 60.0)), "long");
    const auto table = open_lap_details(w.panel, w.window, w.app);
    w.settle();
    w.test_app.draw(w.handle);
    const kui::ScrollHandle& scroll = w.app.read(table).rows_scroll;
    ASSERT_GT(scroll.max_offset().height, 0.0F) << "more rows than the table shows";
    const kui::Bounds rows = scroll.bounds();
    const kui::Point grab{rows.right() - 6.0F, rows.top() + 20.0F};
    w.test_app.simulate_mouse_move(w.handle, grab);
    w.test_app.draw(w.handle);
    w.test_app.simulate_mouse_down(w.handle, grab);
    w.test_app.advance_clock(std::chrono::milliseconds(20));  // past the drag's update interval
    w.test_app.simulate_mouse_move(w.handle, {grab.x, grab.y + 100.0F});
    w.test_app.simulate_mouse_up(w.handle, {grab.x, grab.y + 100.0F});
    w.test_app.draw(w.handle);
    EXPECT_LT(scroll.offset().y, -100.0F) << "the rows move further than the thumb";
    const kui::EntityId first = w.app.read(outing).laps[0].id();
    EXPECT_FALSE(w.selection().contains(first)) << "a drag of the bar selects no lap";
}

// More metric columns than the table's width: the scrollbar along its bottom moves them sideways
// when its thumb is dragged.
TEST(LapDetailsTable, DraggingTheColumnsScrollbarMovesTheColumns) {
    PanelWindow w{{1200, 900}};
    prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    SavedLapDetailsPreferences preferences = *lap_details_preferences(w.app);
    ASSERT_FALSE(preferences.metrics.empty());
    const auto metric = preferences.metrics.front();
    for (int i = 0; i < 11; ++i)
        preferences.metrics.push_back(metric);
    replace_lap_details_preferences(w.app, preferences);
    ASSERT_EQ(lap_details_preferences(w.app)->metrics.size(), preferences.metrics.size());
    const auto table = open_lap_details(w.panel, w.window, w.app);
    w.settle();
    w.test_app.draw(w.handle);
    const kui::Bounds rows = w.app.read(table).rows_scroll.bounds();
    ASSERT_GT(rows.size.width, 0.0F);
    const auto drag = [&](kui::Point grab) {
        w.test_app.simulate_mouse_move(w.handle, grab);
        w.test_app.draw(w.handle);
        w.test_app.simulate_mouse_down(w.handle, grab);
        w.test_app.advance_clock(std::chrono::milliseconds(20));  // past the drag's update interval
        w.test_app.simulate_mouse_move(w.handle, {grab.x + 100.0F, grab.y});
        w.test_app.simulate_mouse_up(w.handle, {grab.x + 100.0F, grab.y});
        w.test_app.draw(w.handle);
    };
    // The bar runs along the table's bottom, over the rows' last pixels, from the end of the
    // frozen columns; its thumb starts at its left end.
    const float frozen = lap_details_frozen_design_px * w.window.rem_size() / 14.0F;
    drag({rows.left() + 20.0F, rows.bottom() - 10.0F});
    EXPECT_EQ(w.app.read(table).scroll_x_px, 0.0F) << "no bar under the frozen columns";
    drag({rows.left() + frozen + 20.0F, rows.bottom() - 10.0F});
    EXPECT_GT(w.app.read(table).scroll_x_px, 100.0F) << "the columns move further than the thumb";
    EXPECT_EQ(w.app.read(table).rows_scroll.offset().y, 0.0F) << "the rows stay put";
}

// Closed and opened again from the panel, the table shows as the user left it: its columns
// scrolled as far and its outing's group still folded.
TEST(LapDetailsTable, OpenedAgainTheTableIsAsTheUserLeftIt) {
    PanelWindow w{{1200, 900}};
    const auto outing = prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    SavedLapDetailsPreferences preferences = *lap_details_preferences(w.app);
    ASSERT_FALSE(preferences.metrics.empty());
    for (int i = 0; i < 11; ++i)
        preferences.metrics.push_back(preferences.metrics.front());
    replace_lap_details_preferences(w.app, preferences);
    const auto table = open_lap_details(w.panel, w.window, w.app);
    w.settle();
    const kui::Bounds rows = w.app.read(table).rows_scroll.bounds();
    const float frozen = lap_details_frozen_design_px * w.window.rem_size() / 14.0F;
    const kui::Point grab{rows.left() + frozen + 20.0F, rows.bottom() - 10.0F};
    w.test_app.simulate_mouse_move(w.handle, grab);
    w.test_app.draw(w.handle);
    w.test_app.simulate_mouse_down(w.handle, grab);
    w.test_app.advance_clock(std::chrono::milliseconds(20));
    w.test_app.simulate_mouse_move(w.handle, {grab.x + 100.0F, grab.y});
    w.test_app.simulate_mouse_up(w.handle, {grab.x + 100.0F, grab.y});
    w.settle();
    ASSERT_GT(w.app.read(table).scroll_x_px, 100.0F);
    const std::string group = "Lap details group " + w.app.read(outing).name;
    w.click(*w.node(kui::AccessRole::button, group));
    const std::string first_row = "lap details " + std::to_string(w.app.read(outing).laps[1].id());
    ASSERT_EQ(w.node(kui::AccessRole::list_item, first_row), nullptr) << "folded";
    // Where the scrolling columns' headers are drawn.
    const auto header_places = [&] {
        w.test_app.draw(w.handle);
        std::vector<float> places;
        for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>())
            if (text->line.text() == "S1" || text->line.text() == "S2")
                places.push_back(text->origin.x);
        return places;
    };
    const std::vector<float> scrolled = header_places();
    ASSERT_FALSE(scrolled.empty());

    w.click(*w.node(kui::AccessRole::button, lap_details_close_tooltip));
    ASSERT_EQ(w.dialog_count(), 0u);
    w.click(*w.node(kui::AccessRole::button, "Lap details"));
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(header_places(), scrolled);
    EXPECT_EQ(w.node(kui::AccessRole::list_item, first_row), nullptr) << "still folded";
    EXPECT_NE(w.node(kui::AccessRole::button, group), nullptr);
}

kui::Hsla theme_colour(PanelWindow& w, std::size_t entry) {
    return orsolt::ui::Theme::global(w.app).colors.values[entry];
}

// The colour of the text drawn inside the bounds, if any is.
std::optional<kui::Hsla> text_colour_in(PanelWindow& w, kui::Bounds bounds) {
    for (const kui::TextPrimitive* primitive : w.window.scene().all<kui::TextPrimitive>())
        if (bounds.contains(primitive->origin + kui::Point{1, 1}) &&
            !primitive->line.runs().empty())
            return primitive->line.runs().front().color;
    return std::nullopt;
}

// The Ref column reads "Ref" once, in its header: each row's reference cell is a bare radio.
// Every header lights in the hover colour and ends in the column divider.
TEST(LapDetailsTable, TheReferenceCellsAreBareRadiosAndEveryHeaderIsDividedAndLightsOnHover) {
    DetailsFixture f;
    // The lap table beside it has a Ref column of its own: only the details' column counts.
    const auto* ref_header = f.w.node(kui::AccessRole::button, "lap-details-sort-reference");
    ASSERT_NE(ref_header, nullptr);
    const kui::Bounds column = ref_header->bounds;
    std::size_t refs = 0;
    for (const kui::TextPrimitive* text : f.w.window.scene().all<kui::TextPrimitive>())
        refs += text->line.text() == "Ref" && text->origin.x >= column.left() &&
                text->origin.x < column.right();
    EXPECT_EQ(refs, 1u) << "the header only";
    namespace design = orsolt::ui::design;
    for (const char* id : {"lap-details-sort-lap", "lap-details-sort-reference",
                           "lap-details-sort-time", "lap-details-sort-sector-0"}) {
        const auto* header = f.w.node(kui::AccessRole::button, id);
        ASSERT_NE(header, nullptr) << id;
        const kui::Bounds bounds = header->bounds;
        f.w.test_app.simulate_mouse_move(f.w.handle, bounds.center());
        f.w.test_app.draw(f.w.handle);
        bool divided = false;
        bool lit = false;
        for (const auto* quad : f.w.window.scene().all<kui::QuadPrimitive>()) {
            if (std::abs(quad->bounds.left() - bounds.left()) > 0.5 ||
                std::abs(quad->bounds.right() - bounds.right()) > 0.5)
                continue;
            divided |= quad->border_widths.right > 0 &&
                       quad->border_color == design::design_color("table_divider");
            lit |= quad->background == theme_colour(f.w, orsolt::ui::theme_entry::hover);
        }
        EXPECT_TRUE(divided) << id;
        EXPECT_TRUE(lit) << id;
    }
}

// The optimal lap's sectors are muted; the one under the pointer shows in the foreground.
TEST(LapDetailsTable, AHoveredMutedSectorCellShowsInTheForeground) {
    DetailsFixture f;
    const kui::Hsla muted = theme_colour(f.w, orsolt::ui::theme_entry::muted_text);
    f.w.test_app.draw(f.w.handle);
    std::optional<kui::Bounds> cell;
    for (const auto& node : f.w.window.access_nodes())
        if (node.info.label.view().starts_with("lap details sector ") &&
            text_colour_in(f.w, node.bounds) == muted)
            cell = node.bounds;
    ASSERT_TRUE(cell) << "an optimal lap's sector cell";
    f.w.test_app.simulate_mouse_move(f.w.handle, cell->center());
    f.w.test_app.draw(f.w.handle);
    EXPECT_EQ(text_colour_in(f.w, *cell), theme_colour(f.w, orsolt::ui::theme_entry::foreground));
}

// A selected lap's colour cell chooses among the lap colours.
TEST(LapDetailsTable, ASelectedLapsColourCellChoosesItsColour) {
    DetailsFixture f;
    const kui::EntityId first = f.w.app.read(f.outing).laps[1].id();
    const auto colour_button = [&]() -> std::optional<kui::Window::AccessNode> {
        f.w.test_app.draw(f.w.handle);
        const auto* row = f.row(first);
        if (!row)
            return std::nullopt;
        const float middle = row->bounds.origin.y + row->bounds.size.height / 2;
        for (const auto& node : f.w.window.access_nodes())
            if (node.info.label.view() == "Choose color" && node.bounds.origin.y <= middle &&
                middle <= node.bounds.origin.y + node.bounds.size.height)
                return node;
        return std::nullopt;
    };
    ASSERT_TRUE(colour_button()) << "a lap not selected shows its swatch";
    f.click_lap_cell(first);
    ASSERT_TRUE(f.w.selection().contains(first));
    ASSERT_TRUE(colour_button());
    f.w.click(*colour_button());
    const auto* third = f.w.node(kui::AccessRole::button, "Color 3");
    ASSERT_NE(third, nullptr);
    f.w.click(*third);
    EXPECT_EQ(f.w.selection().find(first)->color_index, 2U);
}

TEST(LapDetailsTable, ASectorCellSelectsItsLapZoomsToTheSectorAndClosesTheTable) {
    DetailsFixture f;
    const auto lap = f.w.app.read(f.outing).laps[1];
    const auto* cell =
        f.w.node(kui::AccessRole::button, "lap details sector " + std::to_string(lap.id()) + " 1");
    ASSERT_NE(cell, nullptr);
    f.w.click(*cell);
    EXPECT_TRUE(f.w.selection().contains(lap.id()));
    const auto span = sector_span(f.w.app, 1);
    ASSERT_TRUE(span);
    const auto& visible = f.w.app.read(f.w.app.global<CursorEntity>().entity).visible;
    ASSERT_TRUE(visible);
    EXPECT_DOUBLE_EQ(visible->first, span->first);
    EXPECT_EQ(f.w.dialog_count(), 0u);
}

// The settings opened from the table's title bar, in a window of their own.
using PreferencesChange = std::function<SavedLapDetailsPreferences(SavedLapDetailsPreferences)>;

struct SettingsFixture : DetailsFixture {
    kui::WindowHandle settings_window{};
    SettingsFixture() : SettingsFixture(nullptr) {}
    // The settings open from the table's preferences as `before` changed them.
    explicit SettingsFixture(const PreferencesChange& before) {
        if (before)
            replace_lap_details_preferences(w.app, before(*lap_details_preferences(w.app)));
        const auto* settings = w.node(kui::AccessRole::button, lap_details_settings_tooltip);
        EXPECT_NE(settings, nullptr);
        if (settings != nullptr)
            w.click(*settings);
        w.settle();
        const auto opened = lap_details_window(w.app);
        EXPECT_TRUE(opened);
        if (opened)
            settings_window = *opened;
        settle();
    }
    kui::Window& sw() { return w.test_app.window(settings_window); }
    void settle() {
        w.settle();
        if (lap_details_window(w.app))
            w.test_app.draw(settings_window);
    }
    const std::vector<kui::Window::AccessNode>& nodes() {
        w.test_app.draw(settings_window);
        return sw().access_nodes();
    }
    const kui::Window::AccessNode* node(kui::AccessRole role, std::string_view label) {
        for (const auto& n : nodes())
            if (n.info.role == role && n.info.label.view() == label)
                return &n;
        return nullptr;
    }
    void click(const kui::Window::AccessNode& node) { click_at(node.bounds.center()); }
    void click_at(kui::Point at) {
        w.test_app.simulate_mouse_move(settings_window, at);
        w.test_app.simulate_mouse_down(settings_window, at);
        w.test_app.simulate_mouse_up(settings_window, at);
        settle();
    }
    bool key(const char* keystroke) {
        return w.test_app.simulate_keystroke(settings_window, keystroke);
    }
    // The metric tabs, from left to right.
    std::vector<kui::Window::AccessNode> metric_tabs() {
        std::vector<kui::Window::AccessNode> tabs;
        for (const auto& n : nodes())
            if (n.info.role == kui::AccessRole::tab)
                tabs.push_back(n);
        std::ranges::sort(tabs, {}, [](const auto& tab) { return tab.bounds.left(); });
        return tabs;
    }
    std::optional<std::size_t> selected_tab() {
        const auto tabs = metric_tabs();
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].info.state.selected)
                return i;
        return std::nullopt;
    }
    // Chooses a tab on its left padding, clear of its remove tile.
    void choose(std::size_t tab) {
        const kui::Bounds bounds = metric_tabs().at(tab).bounds;
        click_at({bounds.left() + 6, bounds.center().y});
    }
    // Rests the pointer on a tab, so that its remove tile shows, and clicks the tile.
    bool remove(std::size_t tab) {
        const kui::Bounds bounds = metric_tabs().at(tab).bounds;
        w.test_app.simulate_mouse_move(settings_window, bounds.center());
        settle();
        for (const auto* svg : sw().scene().all<kui::SvgPrimitive>())
            if (svg->path.view() == "icons/figma-close.svg" &&
                svg->bounds.left() >= bounds.left() && svg->bounds.right() <= bounds.right()) {
                click_at(svg->bounds.center());
                return true;
            }
        return false;
    }
    void click_button(std::string_view label) {
        const auto* button = node(kui::AccessRole::button, label);
        ASSERT_NE(button, nullptr) << label;
        click(*button);
    }
    // The lowest drawn copy of the text (a row of an open list lies below its field).
    void click_text(std::string_view text) {
        w.test_app.draw(settings_window);
        std::optional<kui::Point> at;
        for (const kui::TextPrimitive* line : sw().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text && (!at || line->origin.y > at->y))
                at = kui::Point{line->origin.x + 4, line->origin.y + line->line_height / 2};
        ASSERT_TRUE(at) << text;
        w.test_app.simulate_mouse_down(settings_window, *at);
        w.test_app.simulate_mouse_up(settings_window, *at);
        settle();
    }
    bool shows(std::string_view text) {
        w.test_app.draw(settings_window);
        for (const kui::TextPrimitive* line : sw().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return true;
        return false;
    }
    std::ptrdiff_t count(kui::AccessRole role, std::string_view label) {
        return std::ranges::count_if(nodes(), [&](const auto& node) {
            return node.info.role == role && node.info.label.view() == label;
        });
    }
    // The sort arrows of the table above the settings.
    std::vector<std::string> sort_arrows() {
        w.test_app.draw(settings_window);
        std::vector<std::string> arrows;
        for (const kui::SvgPrimitive* icon : sw().scene().all<kui::SvgPrimitive>())
            if (icon->path.view() == "icons/arrow-down.svg" ||
                icon->path.view() == "icons/arrow-up.svg")
                arrows.emplace_back(icon->path.view());
        return arrows;
    }
};

// The table above the settings has preferences of its own: a sort or a metric changed for the
// files panel's table does not reach it, while every change made in the settings window carries
// its whole preferences to the files panel's table when they differ.
TEST(LapDetailsSettings, OnlyTheSettingsWindowsChangesReachTheOtherTable) {
    SettingsFixture f;
    const std::vector<std::string> descending{"icons/arrow-down.svg"};
    f.w.click(*f.w.node(kui::AccessRole::button, "lap-details-sort-time"));
    f.settle();
    EXPECT_EQ(sort_arrows(f.w), descending);
    EXPECT_TRUE(f.sort_arrows().empty()) << "the copy keeps its own order";
    const SharedLapDetailsPreferences sorted = lap_details_preferences(f.w.app);
    f.click_button("lap-details-sort-time");
    EXPECT_EQ(f.sort_arrows(), descending);
    EXPECT_EQ(lap_details_preferences(f.w.app), sorted) << "equal as saved: nothing is carried";

    SavedLapDetailsPreferences wider = *sorted;
    wider.metrics.push_back(wider.metrics.front());
    wider.metrics.back().channel.id = application::Uuid::random_v4();
    replace_lap_details_preferences(f.w.app, wider);
    f.settle();
    EXPECT_EQ(f.metric_tabs().size(), 1u) << "nor its metrics";
    EXPECT_NE(f.w.node(kui::AccessRole::button, "lap-details-sort-metric-1"), nullptr);

    // A sort clicked in the copy brings the copy's sort and metrics to the files panel's table.
    f.click_button("lap-details-sort-lap");
    const SharedLapDetailsPreferences carried = lap_details_preferences(f.w.app);
    ASSERT_TRUE(carried->sort);
    EXPECT_TRUE(sort_column_of(*carried->sort) == SortColumn{.kind = SortColumnKind::lap});
    EXPECT_EQ(carried->metrics.size(), 1u);
    EXPECT_EQ(sort_arrows(f.w), descending);
    EXPECT_EQ(f.w.node(kui::AccessRole::button, "lap-details-sort-metric-1"), nullptr);

    f.click_button("Add metric");
    EXPECT_EQ(lap_details_preferences(f.w.app)->metrics.size(), 2u);
}

TEST(LapDetailsSettings, TheTitleBarsButtonsOpenTheSettingsAndCloseTheTable) {
    SettingsFixture f;
    // The settings open in a window of their own, beside the table's dialog.
    EXPECT_EQ(f.w.dialog_count(), 1u);
    EXPECT_EQ(f.sw().title().view(), lap_details_title);
    EXPECT_NE(f.node(kui::AccessRole::button, "Add metric"), nullptr);
    // The default metric has its tab, shown, and its form filled from it.
    ASSERT_EQ(f.metric_tabs().size(), 1u);
    // It is named as its column is headed: by its own name alone.
    EXPECT_EQ(f.metric_tabs()[0].info.label.view(), "Tmax");
    EXPECT_EQ(f.selected_tab(), 0u);
    EXPECT_TRUE(f.shows("Higher is better"));
    EXPECT_TRUE(f.shows("Column name") && f.shows("Aggregation") && f.shows("Display unit"));
    testing::save_screenshot(f.sw(), f.w.app, "lap_details_settings_window");
    // Above them a copy of the table without a title bar, whose sector cells do not jump.
    const auto lap = f.w.app.read(f.outing).laps[1].id();
    const std::string sector = "lap details sector " + std::to_string(lap) + " 1";
    EXPECT_EQ(f.count(kui::AccessRole::list_item, "lap details " + std::to_string(lap)), 1);
    EXPECT_EQ(f.count(kui::AccessRole::button, lap_details_settings_tooltip), 0);
    EXPECT_EQ(f.count(kui::AccessRole::button, sector), 0);
    EXPECT_NE(f.w.node(kui::AccessRole::button, sector), nullptr) << "the table's own do";

    // Asked again while open, the same window shows; closed, the copy stops being shown.
    const std::size_t windows = f.w.app.windows().size();
    f.w.click(*f.w.node(kui::AccessRole::button, lap_details_settings_tooltip));
    EXPECT_EQ(f.w.app.windows().size(), windows);
    EXPECT_EQ(lap_details_window(f.w.app), f.settings_window);
    f.w.app.close_window(f.settings_window);
    f.w.settle();
    EXPECT_EQ(f.w.app.windows().size(), windows - 1);
    EXPECT_FALSE(lap_details_window(f.w.app));
    EXPECT_EQ(f.w.dialog_count(), 1u) << "the table stays open";

    DetailsFixture table;
    const auto* close = table.w.node(kui::AccessRole::button, lap_details_close_tooltip);
    ASSERT_NE(close, nullptr);
    table.w.click(*close);
    EXPECT_EQ(table.w.dialog_count(), 0u);
}

TEST(LapDetailsSettings, TheWindowFollowsTheFontSizeAndOpensCentred) {
    const kui::Bounds display{.origin = {100, 50}, .size = {2000, 1200}};
    const kui::WindowOptions options = lap_details_window_options(28, display);
    EXPECT_EQ(options.title.view(), lap_details_title);
    EXPECT_FLOAT_EQ(options.size.width, 2 * lap_details_window_size.width);
    EXPECT_FLOAT_EQ(options.size.height, 2 * lap_details_window_size.height);
    ASSERT_TRUE(options.minimum_size && options.position);
    EXPECT_FLOAT_EQ(options.minimum_size->width, 2 * lap_details_window_minimum_size.width);
    EXPECT_FLOAT_EQ(options.position->x + options.size.width / 2, 1100);
    EXPECT_FLOAT_EQ(options.position->y + options.size.height / 2, 650);
    EXPECT_FALSE(lap_details_window_options(14, std::nullopt).position) << "no display, no place";
}

TEST(LapDetailsTable, TheOpenedTableHasTheKeysAndTheExpandShortcutClosesIt) {
    DetailsFixture f;
    ASSERT_EQ(f.w.dialog_count(), 1u);
    // The opened table has the keys.
    f.w.test_app.draw(f.w.handle);
    const auto contexts = f.w.window.context_stack();
    EXPECT_NE(std::ranges::find(contexts, kui::SharedString("lap-details")), contexts.end());
    EXPECT_TRUE(f.w.window.dispatch_action(ToggleExpandedView{}));
    f.w.settle();
    EXPECT_EQ(f.w.dialog_count(), 0u);
}

TEST(LapDetailsSettings, AnAddedMetricWithItsChannelAndAggregationBecomesAColumnWithValues) {
    SettingsFixture f;
    f.click_button("Add metric");
    ASSERT_EQ(lap_details_preferences(f.w.app)->metrics.size(), 2u);
    ASSERT_EQ(f.selected_tab(), 1u) << "the new metric is selected";

    f.click_text("Select a channel");
    f.click_text("Speed");
    f.click_text("Mean");
    f.click_text("Min");
    f.click_text("No coloring");
    f.click_text("Lower is better");

    const auto saved = *lap_details_preferences(f.w.app);
    ASSERT_EQ(saved.metrics.size(), 2u);
    const auto& metric = saved.metrics[1];
    ASSERT_TRUE(metric.channel.channel);
    EXPECT_EQ(metric.channel.channel->label(), "Speed");
    EXPECT_EQ(metric_column_label(metric), "Speed Min");
    EXPECT_EQ(metric.better, application::records::widgets::PerformanceDirection::lower);
    // The list names the metric as its column is headed, with what its values are in.
    EXPECT_EQ(f.metric_tabs()[1].info.label.view(), "Speed Min (km/h)");

    // A typed column name heads the column; only spaces give the label back.
    const auto& nodes = f.nodes();
    const auto input = std::ranges::find_if(
        nodes, [](const auto& node) { return node.info.role == kui::AccessRole::text_input; });
    ASSERT_NE(input, nodes.end());
    f.click(*input);
    for (const char* key : {"shift-t", "o", "p"})
        f.key(key);
    f.settle();
    EXPECT_EQ(lap_details_preferences(f.w.app)->metrics[1].name, "Top");
    EXPECT_EQ(f.metric_tabs()[1].info.label.view(), "Top") << "a name of its own stands alone";
    EXPECT_NE(f.node(kui::AccessRole::button, "lap-details-sort-metric-1"), nullptr);
    EXPECT_TRUE(f.shows("Top"));
    EXPECT_EQ(build_lap_details_model(f.w.app, f.w.state(), *lap_details_preferences(f.w.app))
                  .metric_labels.at(1),
              "Top");
    for (const char* key : {"backspace", "backspace", "backspace", "space"})
        f.key(key);
    f.settle();
    EXPECT_FALSE(lap_details_preferences(f.w.app)->metrics[1].name);
    EXPECT_EQ(f.metric_tabs()[1].info.label.view(), "Speed Min (km/h)");

    // Both tables have the column, headed by the metric's label, with a value on every lap.
    EXPECT_EQ(f.count(kui::AccessRole::button, "lap-details-sort-metric-1"), 1);
    EXPECT_NE(f.w.node(kui::AccessRole::button, "lap-details-sort-metric-1"), nullptr);
    const LapDetailsModel model = build_lap_details_model(f.w.app, f.w.state(), saved);
    const auto shown_values = [&] {
        const LapDetailsModel model =
            build_lap_details_model(f.w.app, f.w.state(), *lap_details_preferences(f.w.app));
        std::vector<std::string> values;
        for (const auto& group : model.groups)
            for (const auto& row : group.rows)
                if (row.metric_values.size() == 2 && row.metric_values[1].value) {
                    values.push_back(row.metric_values[1].text);
                    EXPECT_TRUE(f.shows(values.back())) << values.back();
                }
        return values;
    };
    const auto in_global_units = shown_values();
    EXPECT_GE(in_global_units.size(), f.times.size());

    // The display unit offers the channel's units; the column follows the chosen one.
    const auto header = [&] {
        return build_lap_details_model(f.w.app, f.w.state(), *lap_details_preferences(f.w.app))
            .metric_labels.at(1);
    };
    EXPECT_EQ(header(), "Speed Min (km/h)") << "the header says what the values are in";
    f.click_text("Use global");
    f.click_text("mph");
    EXPECT_TRUE(lap_details_preferences(f.w.app)->metrics[1].channel.display_unit_override);
    EXPECT_NE(shown_values(), in_global_units);
    EXPECT_EQ(header(), "Speed Min (mph)");
    EXPECT_EQ(f.metric_tabs()[1].info.label.view(), "Speed Min (mph)");
}

TEST(LapDetailsSettings, AddingSelectsTheNewMetricAndATabsTileRemovesItsOwnMetric) {
    SettingsFixture f;
    // Removing the only metric leaves no tab; adding to it selects the new metric.
    ASSERT_TRUE(f.remove(0));
    EXPECT_TRUE(lap_details_preferences(f.w.app)->metrics.empty());
    EXPECT_TRUE(f.metric_tabs().empty());
    EXPECT_FALSE(f.shows("Column name")) << "no metric, no form";
    f.click_button("Add metric");
    EXPECT_EQ(f.selected_tab(), 0u);
    for (int i = 0; i < 3; ++i)
        f.click_button("Add metric");
    ASSERT_EQ(f.metric_tabs().size(), 4u);
    EXPECT_EQ(f.selected_tab(), 3u);

    // Metric 3 of 4, shown and removed: the one before it is shown.
    const auto kept = lap_details_preferences(f.w.app)->metrics;
    f.choose(2);
    EXPECT_EQ(f.selected_tab(), 2u);
    ASSERT_TRUE(f.remove(2));
    auto left = lap_details_preferences(f.w.app)->metrics;
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[2].channel.id, kept[3].channel.id) << "the third metric was the one removed";
    EXPECT_EQ(f.selected_tab(), 1u);

    // The tile of a tab before the one shown takes its own metric; the shown one stays shown.
    f.choose(2);
    ASSERT_TRUE(f.remove(0));
    left = lap_details_preferences(f.w.app)->metrics;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].channel.id, kept[1].channel.id);
    EXPECT_EQ(left[1].channel.id, kept[3].channel.id);
    EXPECT_EQ(f.selected_tab(), 1u) << "the last metric is still shown";
}

// Three metrics of the speed: a library script taking each lap's peak, the built-in maximum and
// a script that fails.
constexpr const char* peak_script = R"(return { kind = "aggregation", name = "peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak end })";
constexpr const char* failing_script = R"(return { kind = "aggregation", name = "broken",
  init = function(inputs) return {} end,
  on_sample = function(state, s, inputs) error("broken") end,
  result = function(state, inputs) return 0 end })";

TEST(LapDetailsTable, ALibraryScriptsMetricShowsWhatTheScriptMakesOfEachLap) {
    namespace ss = application::records::script_settings;
    namespace wr = application::records::widgets;
    testing::PanelWindow w{{1200, 900}};
    const auto outing = prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    SavedLapDetailsPreferences saved = *lap_details_preferences(w.app);
    ASSERT_EQ(saved.metrics.size(), 1u);
    const wr::PersistedLapDetailsMetric top = saved.metrics[0];  // the built-in maximum speed
    auto scripted = [&](const char* name, const char* source) {
        const auto script = testing::saved_script({.name = name, .source = source});
        wr::PersistedLapDetailsMetric metric = top;
        metric.channel.id = application::Uuid::random_v4();
        metric.name = name;
        metric.aggregation = ss::SavedAggregation{script};
        return metric;
    };
    saved.metrics = {scripted("Peak", peak_script), top, scripted("Broken", failing_script)};
    replace_lap_details_preferences(w.app, saved);
    const auto table = open_lap_details(w.panel, w.window, w.app);
    auto waiting = [&] {
        const auto& model = w.app.read(table).model;
        if (!model)
            return true;
        for (const auto& group : model->groups)
            for (const auto& row : group.rows)
                for (const auto& value : row.metric_values)
                    if (value.text == script_cell_running_text)
                        return true;
        return false;
    };
    for (int i = 0; i < 400 && waiting(); ++i) {
        w.settle();
        w.test_app.draw(w.handle);
    }
    ASSERT_FALSE(waiting()) << "every script has answered";

    std::size_t compared = 0;
    const auto texts = w.texts();
    for (const auto& group : w.app.read(table).model->groups)
        for (const auto& row : group.rows) {
            ASSERT_EQ(row.metric_values.size(), 3u);
            const DetailValue& peak = row.metric_values[0];
            const DetailValue& maximum = row.metric_values[1];
            EXPECT_EQ(row.metric_values[2].text, script_cell_error_text);
            EXPECT_FALSE(row.metric_values[2].value);
            if (!maximum.value)
                continue;
            ASSERT_TRUE(peak.value) << peak.text;
            EXPECT_NEAR(*peak.value, *maximum.value, 1e-6) << "in the column's unit";
            EXPECT_EQ(peak.text, maximum.text);
            EXPECT_EQ(maximum.text, fmt::format("{:.1f}", *maximum.value))
                << "a speed past 3 is written with the one decimal its channel prescribes";
            EXPECT_NE(std::ranges::find(texts, peak.text), texts.end());
            ++compared;
        }
    EXPECT_GE(compared, 3u) << "every regular lap has its value";
    EXPECT_NE(std::ranges::find(texts, script_cell_error_text), texts.end());
    (void)outing;
}

// A metric's smoothing reaches the values shown, while a smoothing of 0.001 or less reads the
// channel as it is.
TEST(LapDetailsTable, AMetricsSmoothingReachesItsValues) {
    testing::PanelWindow w{{1200, 900}};
    const auto outing = prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    const SavedLapDetailsPreferences saved = *lap_details_preferences(w.app);
    ASSERT_EQ(saved.metrics.size(), 1u);  // the built-in maximum speed
    const auto maxima = [&](double smoothness) {
        SavedLapDetailsPreferences changed = saved;
        changed.metrics[0].channel.smoothness = smoothness;
        std::vector<double> values;
        for (const auto& group : build_lap_details_model(w.app, w.state(), changed).groups)
            for (const auto& row : group.rows)
                if (!row.metric_values.empty() && row.metric_values[0].value)
                    values.push_back(*row.metric_values[0].value);
        return values;
    };
    const auto raw = maxima(0.0);
    ASSERT_GE(raw.size(), 3u);
    EXPECT_EQ(maxima(0.001), raw) << "at the threshold the channel is not smoothed";
    const auto smoothed = maxima(0.9);
    EXPECT_EQ(smoothed.size(), raw.size());
    EXPECT_NE(smoothed, raw) << "the smoothed speed peaks elsewhere";
    (void)outing;
}

// A script metric reads the global script settings and runs again when they change, and only
// then.
TEST(LapDetailsTable, AScriptMetricReadsTheGlobalScriptSettings) {
    namespace ss = application::records::script_settings;
    namespace wr = application::records::widgets;
    testing::PanelWindow w{{1200, 900}};
    install_script_settings(w.app, {});
    const auto outing = prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    SavedLapDetailsPreferences saved = *lap_details_preferences(w.app);
    ASSERT_EQ(saved.metrics.size(), 1u);
    wr::PersistedLapDetailsMetric scaled = saved.metrics[0];  // the built-in maximum speed
    testing::SavedScriptParts script;
    script.name = "scaled peak";
    script.source = R"(return { kind = "aggregation", name = "peak",
  inputs = { { name = "gain", kind = "number", setting = "Gain", default = 1 } },
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak * inputs.gain end })";
    scaled.channel.id = application::Uuid::random_v4();
    scaled.name = "Scaled";
    scaled.aggregation = ss::SavedAggregation{testing::saved_script(script)};
    saved.metrics.insert(saved.metrics.begin(), scaled);
    replace_lap_details_preferences(w.app, saved);
    const auto table = open_lap_details(w.panel, w.window, w.app);
    // Whether every row with a maximum shows it times `gain` in the script's column.
    const auto scaled_by = [&](double gain) {
        for (int i = 0; i < 400; ++i) {
            w.settle();
            w.test_app.draw(w.handle);
            const auto& model = w.app.read(table).model;
            if (!model)
                continue;
            std::size_t matched = 0;
            std::size_t rows = 0;
            for (const auto& group : model->groups)
                for (const auto& row : group.rows) {
                    const DetailValue& maximum = row.metric_values.at(1);
                    if (!maximum.value)
                        continue;
                    ++rows;
                    const auto& value = row.metric_values.at(0).value;
                    matched += value && std::abs(*value - gain * *maximum.value) < 1e-6 ? 1 : 0;
                }
            if (rows >= 3 && matched == rows)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(scaled_by(1.0)) << "the declared default";
    w.app.update(
        w.app.global<ScriptSettingsEntity>().entity,
        [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
            ASSERT_TRUE(store.replace_values({{"Gain", {.value = 2.0, .unit = std::nullopt}}}, cx)
                            .has_value());
        });
    EXPECT_TRUE(scaled_by(2.0)) << "the global value";

    // The lap details belong to no page: one page's overrides neither change nor rebuild them.
    const std::uint64_t version = w.app.read(table).script_values_version;
    const auto model = w.app.read(table).model;
    w.app.update(w.app.global<ScriptSettingsEntity>().entity,
                 [&](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                     store.set_page_overrides(w.panel.id(),
                                              std::make_shared<const ScriptSettings>(ScriptSettings{
                                                  {"Gain", {.value = 5.0, .unit = std::nullopt}}}),
                                              cx);
                 });
    w.settle();
    w.test_app.draw(w.handle);
    EXPECT_EQ(w.app.read(table).script_values_version, version);
    EXPECT_EQ(w.app.read(table).model.get(), model.get()) << "the model is not rebuilt";
    EXPECT_TRUE(scaled_by(2.0));
    (void)outing;
}

// A metric's math channel shows its script's argument fields only when the script, once read,
// declares an argument.
TEST(LapDetailsSettings, AMathChannelShowsArgumentFieldsOnlyWhenItsScriptDeclaresArguments) {
    struct Case {
        const char* inputs;
        bool shown;
    };
    for (const Case& c : {Case{"", false}, Case{"{ name = 'gain', kind = 'number' }", true}}) {
        const std::string source = std::string("return { name = 'scaled', inputs = {") + c.inputs +
                                   "}, on_sample = function(s, sample, emit) "
                                   "emit({ timestamp = sample.time, value = 1 }) end }";
        const auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
        ASSERT_TRUE(meta) << meta.error().fmt();
        SettingsFixture f([&](SavedLapDetailsPreferences saved) {
            saved.metrics.at(0).channel.channel = telemetry::scripting::MathChannel::scripted(
                telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                            std::nullopt));
            return saved;
        });
        EXPECT_EQ(f.shows("Channel arguments"), c.shown) << c.inputs;
    }
}

// A form grown by a math channel's argument fields scrolls below the copy of the table: the
// copy keeps its height, so its rows stay whole above the metric tabs.
TEST(LapDetailsSettings, ArgumentFieldsLeaveTheTableAboveTheSettingsItsHeight) {
    const auto row_bottom = [](SettingsFixture& f) {
        const std::string lap_row =
            "lap details " + std::to_string(f.w.app.read(f.outing).laps[1].id());
        const auto* row = f.node(kui::AccessRole::list_item, lap_row);
        EXPECT_NE(row, nullptr);
        return row ? row->bounds.bottom() : 0.0F;
    };
    SettingsFixture plain;
    const float before = row_bottom(plain);
    std::string inputs;
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        inputs += fmt::format(
            "{{ name = '{}', kind = 'channel', default = {{ predefined = "
            "'speed' }} }}, ",
            name);
    const std::string source = "return { name = 'many', inputs = {" + inputs +
                               "}, on_sample = function(s, sample, emit) "
                               "emit({ timestamp = sample.time, value = 1 }) end }";
    const auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta) << meta.error().fmt();
    SettingsFixture f([&](SavedLapDetailsPreferences saved) {
        saved.metrics.at(0).channel.channel = telemetry::scripting::MathChannel::scripted(
            telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                        std::nullopt));
        return saved;
    });
    ASSERT_TRUE(f.shows("Channel arguments"));
    EXPECT_FLOAT_EQ(row_bottom(f), before);
    const auto tabs = f.metric_tabs();
    ASSERT_FALSE(tabs.empty());
    EXPECT_LT(row_bottom(f), tabs.front().bounds.top()) << "the row lies whole above the tabs";
}

// The first metric aggregated by a library script whose number argument `factor` is 7.
SavedLapDetailsPreferences with_scaled_aggregation(const SavedLapDetailsPreferences& held) {
    namespace ss = application::records::script_settings;
    SavedLapDetailsPreferences saved = held;
    testing::SavedScriptParts script;
    script.name = "scaled";
    script.source = R"(return { kind = "aggregation", name = "scaled",
  inputs = { { name = "factor", kind = "number" } },
  init = function(inputs) return { n = 0 } end,
  on_sample = function(state, s, inputs) state.n += 1 end,
  result = function(state, inputs) return state.n * inputs.factor end })";
    script.args = {{"factor", 7.0}};
    saved.metrics.at(0).aggregation = ss::SavedAggregation{testing::saved_script(script)};
    return saved;
}

TEST(LapDetailsSettings, AScriptArgumentTypedInTheAggregationsBlockChangesTheMetric) {
    SettingsFixture f(with_scaled_aggregation);
    EXPECT_TRUE(f.shows("Aggregation arguments"));
    f.click_text("7");
    for (const char* key : {"end", "backspace", "5"})
        ASSERT_TRUE(f.key(key));
    f.settle();
    const auto held = lap_details_preferences(f.w.app)->metrics.at(0).aggregation;
    const auto* edited = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&held.value);
    ASSERT_TRUE(edited);
    EXPECT_EQ((*edited)->args->at("factor"), 5.0);
}

// Text of an argument field that is not a number yet stays while another metric is shown.
TEST(LapDetailsSettings, AnArgumentBeingTypedOutlastsAVisitToAnotherMetric) {
    SettingsFixture f(with_scaled_aggregation);
    f.click_button("Add metric");
    f.choose(0);
    f.click_text("7");
    for (const char* key : {"end", "backspace", "1", "e"})
        ASSERT_TRUE(f.key(key));
    f.settle();
    ASSERT_TRUE(f.shows("1e"));
    f.choose(1);
    EXPECT_FALSE(f.shows("Aggregation arguments"));
    f.choose(0);
    EXPECT_TRUE(f.shows("1e"));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A wheel turn over the table, `dx` pixels sideways (negative moves the columns left).
void turn_wheel_sideways(PanelWindow& w, kui::Point at, float dx) {
    w.window.dispatch_scroll_wheel(kui::ScrollWheelEvent{
        .position = at, .delta = kui::ScrollDelta::pixels({dx, 0.0F}), .modifiers = {}});
    w.settle();
    w.test_app.draw(w.handle);
}

void add_metric_copies(PanelWindow& w, std::size_t copies) {
    SavedLapDetailsPreferences preferences = *lap_details_preferences(w.app);
    const auto metric = preferences.metrics.front();
    for (std::size_t i = 0; i < copies; ++i)
        preferences.metrics.push_back(metric);
    replace_lap_details_preferences(w.app, preferences);
}

// The table asks for the size of its columns and rows, and its dialog takes it: a small table
// shows every column and row without scrolling, and no wheel moves its columns.
TEST(LapDetailsTable, ItsDialogTakesTheSizeTheTableWantsAndASmallTableNeverScrolls) {
    PanelWindow w{{1200, 900}};
    prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    const auto table = open_lap_details(w.panel, w.window, w.app);
    w.settle();
    w.test_app.draw(w.handle);
    const LapDetailsTable& t = w.app.read(table);
    ASSERT_TRUE(t.preferred_size && t.model);
    float columns = 220;
    for (float width : t.column_widths)
        columns += width;
    const kui::Size wanted = lap_details_table_size(t.model->groups, columns, w.window.rem_size());
    EXPECT_FLOAT_EQ(t.preferred_size->width, wanted.width);
    EXPECT_FLOAT_EQ(t.preferred_size->height, wanted.height);
    EXPECT_FLOAT_EQ(lap_details_preferred_size(t, w.window, w.app).width, wanted.width);

    const kui::Bounds body = t.rows_scroll.bounds();
    EXPECT_GE(body.size.width, columns) << "every column shows";
    EXPECT_LT(body.size.width, wanted.width) << "and the dialog is no wider than the table";
    EXPECT_EQ(t.rows_scroll.max_offset().height, 0.0F) << "every row shows";
    turn_wheel_sideways(w, body.center(), -400);
    EXPECT_EQ(w.app.read(table).scroll_x_px, 0.0F);
    testing::save_screenshot(w.window, w.app, "lap_details_table_dialog");
}

// The header and the rows lie in the kit's table frame, inset from its rounded edges, and every
// value cell ends in the column divider.
TEST(LapDetailsTable, TheRowsLieInsideTheKitsTableFrameAndEachValueCellEndsInItsDivider) {
    PanelWindow w{{1200, 900}};
    prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    const auto table = open_lap_details(w.panel, w.window, w.app);
    w.settle();
    w.test_app.draw(w.handle);
    namespace design = orsolt::ui::design;
    const float rem = w.window.rem_size();
    const float radius = design::design_geometry("radius") * rem;
    const kui::QuadPrimitive* frame = nullptr;
    for (const auto* quad : w.window.scene().all<kui::QuadPrimitive>())
        if (quad->background == kui::rgb(0x000000) &&
            std::abs(quad->radii.top_left - radius) < 0.01)
            frame = quad;
    ASSERT_NE(frame, nullptr);
    const kui::Bounds body = w.app.read(table).rows_scroll.bounds();
    EXPECT_NEAR(body.left(),
                frame->bounds.left() + design::design_geometry("domain_table_inset_x") * rem, 0.5);
    EXPECT_GE(body.top(),
              frame->bounds.top() + design::design_geometry("domain_table_inset_y") * rem);

    const auto* sector = w.node(kui::AccessRole::button, "lap-details-sort-sector-0");
    ASSERT_NE(sector, nullptr);
    std::size_t divided = 0;
    for (const auto* quad : w.window.scene().all<kui::QuadPrimitive>())
        if (quad->border_color == design::design_color("table_divider") &&
            quad->border_widths.right > 0 && quad->bounds.top() >= body.top() &&
            std::abs(quad->bounds.left() - sector->bounds.left()) < 0.5)
            ++divided;
    EXPECT_GE(divided, 3U) << "each lap's first sector cell draws its divider";
}

// A table wider than the window keeps to the window, and its columns scroll until the last one
// ends at the body's right edge, never further.
TEST(LapDetailsTable, AWideTablesColumnsScrollNoFurtherThanTheirEnd) {
    PanelWindow w{{1200, 900}};
    prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    add_metric_copies(w, 11);
    const auto table = open_lap_details(w.panel, w.window, w.app);
    w.settle();
    w.test_app.draw(w.handle);
    const kui::Bounds body = w.app.read(table).rows_scroll.bounds();
    ASSERT_GT(w.app.read(table).preferred_size->width, 1200.0F);
    EXPECT_LE(body.size.width, 1200.0F * 0.8F) << "a tenth of the window stays free each side";
    for (int turn = 0; turn < 3; ++turn)
        turn_wheel_sideways(w, body.center(), -4000);
    const auto* last = w.node(kui::AccessRole::button, "lap-details-sort-metric-11");
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->bounds.right(), body.right(), 1.0F) << "the last column ends at the edge";
    turn_wheel_sideways(w, body.center(), 100);
    EXPECT_GT(w.node(kui::AccessRole::button, "lap-details-sort-metric-11")->bounds.right(),
              body.right() + 99.0F)
        << "one turn back moves the columns at once";
}

// The settings' copy of the table shows the column of the metric the settings show: a metric
// added at the end, or one whose tab is chosen.
TEST(LapDetailsSettings, TheTableAboveTheSettingsShowsTheSelectedMetricsColumn) {
    SettingsFixture f;
    for (int i = 0; i < 11; ++i)
        f.click_button("Add metric");
    ASSERT_EQ(f.selected_tab(), 11u);
    const auto header = [&](int metric) {
        const auto* node =
            f.node(kui::AccessRole::button, "lap-details-sort-metric-" + std::to_string(metric));
        EXPECT_NE(node, nullptr) << metric;
        return node ? node->bounds : kui::Bounds{};
    };
    // The frozen columns end where the Time header ends.
    const auto frozen_end = [&] {
        const auto* time = f.node(kui::AccessRole::button, "lap-details-sort-time");
        EXPECT_NE(time, nullptr);
        return time ? time->bounds.right() : 0.0F;
    };
    const float window_width = f.sw().viewport_size().width;
    EXPECT_LE(header(11).right(), window_width) << "the new metric's column shows";
    EXPECT_LT(header(0).left(), frozen_end()) << "the first metric's column moved left";

    f.choose(0);
    ASSERT_EQ(f.selected_tab(), 0u);
    EXPECT_NEAR(header(0).left(), frozen_end(), 1.0F) << "the first column shows beside them";
    EXPECT_GT(header(11).right(), window_width);
}

// The speed times `factor` and a gain that the setting "speed_gain" gives, 1 without it.
telemetry::scripting::ScriptedMathChannel scaled_speed_channel(const char* factor) {
    const std::string source =
        std::string(
            "return { name = 'Scaled speed', inputs = { { name = 'v', kind = 'channel', "
            "default = { predefined = 'speed' } }, { name = 'gain', kind = 'number', "
            "default = 1, setting = 'speed_gain' } }, init = function(params) return { "
            "gain = params.gain } end, on_sample = function(s, sample, emit) if "
            "sample.channels.v ~= nil then emit({ timestamp = sample.time, value = "
            "sample.channels.v * s.gain * ") +
        factor + " }) end end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    return telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                       "scaled-speed.luau");
}

// A built-in aggregation of a math channel whose input reads a script setting: the column
// follows the global script settings and an edit of the library's script, though the saved
// metric keeps the channel it was chosen with.
TEST(LapDetailsTable, AMathChannelsColumnFollowsTheGlobalScriptSettingsAndTheLibrarysScript) {
    namespace wr = application::records::widgets;
    testing::PanelWindow w{{1200, 900}};
    install_script_settings(w.app, {});
    const auto registry = w.app.new_entity_with(MathChannelRegistry{});
    w.app.set_global(MathChannelRegistryEntity{.entity = registry});
    const auto publish = [&](const telemetry::scripting::ScriptedMathChannel& channel) {
        w.app.update(registry, [&](MathChannelRegistry& held,
                                   kui::Context<MathChannelRegistry>& cx) {
            held.math_channels = {MathChannelChoice{.label = "Scaled speed", .channel = channel}};
            cx.notify();
        });
    };
    const auto saved_script = scaled_speed_channel("1");
    publish(saved_script);
    install_current_channel_definitions(w.app);
    const auto outing = prepared(w).add(circuit_outing({60, 58, 61}), "circuit");
    SavedLapDetailsPreferences saved = *lap_details_preferences(w.app);
    ASSERT_EQ(saved.metrics.size(), 1u);
    wr::PersistedLapDetailsMetric scaled = saved.metrics[0];  // the built-in maximum speed
    scaled.channel.id = application::Uuid::random_v4();
    scaled.channel.channel = telemetry::scripting::MathChannel::scripted(saved_script);
    scaled.aggregation.value = wr::AggregationKind::max;
    saved.metrics = {scaled};
    replace_lap_details_preferences(w.app, saved);
    const auto table = open_lap_details(w.panel, w.window, w.app);
    // The column's value on each lap that has one.
    const auto column = [&] {
        w.settle();
        w.test_app.draw(w.handle);
        std::vector<double> values;
        if (const auto& model = w.app.read(table).model)
            for (const auto& group : model->groups)
                for (const auto& row : group.rows)
                    if (const auto& value = row.metric_values.at(0).value)
                        values.push_back(*value);
        return values;
    };
    const std::vector<double> base = column();
    ASSERT_GE(base.size(), 3u);
    const auto set_global = [&](double gain) {
        w.app.update(w.app.global<ScriptSettingsEntity>().entity,
                     [gain](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                         ASSERT_TRUE(store.replace_values(
                             {{"speed_gain", {.value = gain, .unit = std::nullopt}}}, cx));
                     });
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        double scale;
    };
    const std::vector<Step> steps = {
        {"a global value", [&] { set_global(2); }, 2},
        {"another global value", [&] { set_global(3); }, 3},
        {"the library's script edited", [&] { publish(scaled_speed_channel("10")); }, 30},
    };
    for (const Step& step : steps) {
        step.change();
        const std::vector<double> shown = column();
        ASSERT_EQ(shown.size(), base.size()) << step.name;
        for (std::size_t i = 0; i < base.size(); ++i)
            EXPECT_NEAR(shown[i] / base[i], step.scale, 1e-6) << step.name << ": lap " << i;
    }
    (void)outing;
}

}  // namespace
}  // namespace kelvanor::desk
