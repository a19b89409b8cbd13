// The road of a page's events: a file opened from the command line, its lap selected, an events
// widget and an event detector added to the page; the detector's events are listed beside the
// recorded ones, a rule chosen in the widget's settings narrows them, and a click on one moves
// the cursor to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/event_navigation.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/widget_settings_opening.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;
namespace saved = application::records::workspace_document;

// A detector that never ends its first callback: the engine's time limit stops it.
constexpr const char* loops = R"luau(
return { name = "loops", kind = "events",
    on_sample = function(state, sample, emit) while true do end end }
)luau";

// Every ten seconds an event, "marker.even" and "marker.odd" in turn.
constexpr const char* alternating = R"luau(
return { name = "alternating", kind = "events",
    on_sample = function(state, sample, emit)
        if state.next == nil or sample.time >= state.next then
            state.next = sample.time + 10
            state.count = (state.count or 0) + 1
            emit { timestamp = sample.time,
                   type = if state.count % 2 == 0 then "marker.even" else "marker.odd",
                   text = "tick " .. state.count }
        end
    end }
)luau";

// One event while the speed stays above 50 m/s: amg.ibt goes that fast once, from 34.95 s on.
constexpr const char* fast_script = R"luau(return { kind = "events", name = "Fast",
    description = "Speed above 180 km/h",
    inputs = { { name = "speed", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit)
        local v = sample.channels.speed
        if v ~= nil and v > 50 then
            state.start = state.start or sample.time
        elseif state.start ~= nil then
            emit({ timestamp = state.start, end_timestamp = sample.time, type = "analysis.fast",
                   text = "fast" })
            state.start = nil
        end
    end }
)luau";

std::optional<kui::Entity<EventsWidget>> events_widget(RoadProgram& program) {
    auto page = testing::active_page(program);
    if (!page)
        return std::nullopt;
    for (const PageRow& row : page->read(program.app()).rows) {
        if (row.kind != RowKind::Widgets || !row.widgets)
            continue;
        for (const auto& widget : row.widgets->read(program.app()).widgets)
            if (const auto& content = widget.read(program.app()).content)
                if (auto view = content->downcast<EventsWidget>())
                    return view;
    }
    return std::nullopt;
}

std::size_t listed(RoadProgram& program) {
    auto widget = events_widget(program);
    return widget ? widget->read(program.app()).rows().size() : 0;
}

// Filters the page's events widget to one event type through its settings: a new rule whose
// type box offers the types of the page's events, the type searched for and chosen, and Done.
void filter_type_in_settings(RoadProgram& program, std::string_view type) {
    auto page = *testing::active_page(program);
    std::optional<kui::WeakEntity<TelemetryWidget>> events;
    for (const PageRow& row : page.read(program.app()).rows)
        if (row.kind == RowKind::Widgets && row.widgets)
            for (const auto& widget : row.widgets->read(program.app()).widgets)
                if (std::holds_alternative<saved::PersistedEventsWidget>(
                        widget.read(program.app()).saved.value))
                    events = widget.downgrade();
    ASSERT_TRUE(events);
    open_widget_settings(*events, program.window(), program.app());
    // The editor gathers the types of the page's sources in the background.
    program.let_time_pass(std::chrono::milliseconds(100));
    const auto add = program.nodes(kui::AccessRole::button, "Add filter");
    ASSERT_EQ(add.size(), 1U);
    ASSERT_TRUE(program.click_node(add[0]));
    ASSERT_TRUE(program.click_text("All types"));
    program.type(type);
    program.settle();
    program.screenshot("events_2_type_search");
    program.key(Qt::Key_Down);
    program.key(Qt::Key_Return);
    program.key(Qt::Key_Escape);
    program.settle();
    program.screenshot("events_2_filter_editor");
    const auto done = program.nodes(kui::AccessRole::button, "Done");
    ASSERT_EQ(done.size(), 1U);
    ASSERT_TRUE(program.click_node(done[0]));
}

TEST(AnEventsRoad, ADetectorsEventsAreListedFilteredAndClickedToTheCursor) {
    ProgramHome home;
    RoadProgram program(home);
    // As the program does after its window opens: the detectors' scripts are resolved on the
    // service side's detector metadata thread.
    program.start_services();
    program.launch_with({testing::testdata("ibt/amg.ibt")});
    // The worker reads the file first; the track question follows its answer.
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }));
    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "amg.ibt"));
    ASSERT_TRUE(program.settle_until([&] { return !outings(program).empty(); }));
    const auto laps = testing::laps_of(program, outings(program)[0]);
    ASSERT_EQ(laps.size(), 1U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));

    // The events widget, as the page's add menu adds it, and a detector as the detector panel
    // configures one.
    auto page = testing::active_page(program);
    ASSERT_TRUE(page);
    program.app().update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_item_of_kind(AddItemKind::Events, std::nullopt, program.window(), cx);
        application::records::script_settings::SavedDetector detector;
        telemetry::scripting::ScriptedMathChannel script;
        script.source = std::make_shared<const std::string>(alternating);
        detector.script = script;
        detector.enabled = true;
        p.events.detectors.push_back(detector);
        auto stuck = detector;
        stuck.id = application::Uuid::random_v4();
        stuck.script->source = std::make_shared<const std::string>(loops);
        p.events.detectors.push_back(stuck);
        p.events.show_markers = true;
        cx.notify();
    });
    ASSERT_TRUE(program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(50));
        return listed(program) >= 6;
    })) << "listed "
        << listed(program);
    EXPECT_EQ(listed(program), 6U) << "amg.ibt spans about 56 s";
    // The looping detector ends with the engine's time limit on its result; the page went on
    // drawing meanwhile.
    const auto& state = *testing::active_page(program)->read(program.app()).events_state;
    ASSERT_TRUE(program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(50));
        for (const auto& [key, result] : *state.read(program.app()).results)
            if (result.error)
                return true;
        return false;
    }));
    bool limited = false;
    for (const auto& [key, result] : *state.read(program.app()).results)
        limited =
            limited || (result.error && result.error->find("time limit") != std::string::npos);
    EXPECT_TRUE(limited);
    EXPECT_TRUE(program.shows_text("6 events"));
    EXPECT_FALSE(program.shows_text("script exceeded the time limit"))
        << "the widget lists events only: the detector's card tells of its failure";
    const auto listed_rows = events_widget(program)->read(program.app()).rows();
    EXPECT_TRUE(std::ranges::any_of(
        listed_rows, [](const EventRow& row) { return row.event->event_type == "marker.odd"; }));
    // The lane above the plots marks them, one marker per event at this width.
    auto lane_markers = [&] {
        const auto& lane = testing::active_page(program)->read(program.app()).event_lane;
        return lane ? lane->read(program.app()).markers().size() : 0U;
    };
    ASSERT_TRUE(program.settle_until([&] { return lane_markers() == 6; })) << lane_markers();
    program.screenshot("events_1_listed");

    filter_type_in_settings(program, "marker.even");
    ASSERT_TRUE(program.settle_until([&] { return listed(program) == 3; }));
    EXPECT_TRUE(program.shows_text("3 events"));
    EXPECT_FALSE(program.shows_text("marker.odd"));
    program.screenshot("events_2_filtered");

    // The second even event, thirty seconds into the lap: the cursor goes there.
    const auto rows = events_widget(program)->read(program.app()).rows();
    const double target = rows[1].event->timestamp;
    // The widget's list is cut by the window's bottom: the wheel brings the row up.
    // The lap's group is named by its kind, as the files panel names it.
    const std::string lap_name = lap_catalog_label((*laps[0].read(program.app()).lap)->kind);
    const kui::TextPrimitive* lap_group = program.find_text(lap_name);
    ASSERT_TRUE(lap_group);
    program.wheel(
        QPoint(static_cast<int>(lap_group->origin.x), static_cast<int>(lap_group->origin.y)),
        QPoint(0, -600));
    program.settle();
    ASSERT_TRUE(program.click_text("tick 4"));
    program.settle();
    ASSERT_TRUE(testing::cursor(program).anchor) << "the cursor moved to the event's lap";
    EXPECT_EQ(testing::cursor(program).anchor->lap, laps[0].id());
    // The cursor stands where the lap is at the event's time, on the axis it was on.
    const auto found =
        find_event_lap(outings(program)[0].read(program.app()).source, target, program.app());
    ASSERT_TRUE(found);
    const auto& lap = **found->lap.read(program.app()).lap;
    const auto expected = lap_value_on(lap, testing::cursor(program).axis, found->position);
    ASSERT_TRUE(expected);
    EXPECT_NEAR(testing::cursor(program).value, *expected, 1e-6);
    EXPECT_GT(testing::cursor(program).value, 0.0);
    program.screenshot("events_3_clicked");
}

// A person opens a file, writes an event script, then adds it to the page as a detector from the
// page's settings, all in one session: the detector runs at once, and the page's events widget,
// which lists the events of the selected lap's outing, shows its event without the program being
// started again.
TEST(AnEventsRoad, ADetectorAddedInThePagesSettingsListsTheEventsOfAScriptJustSaved) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    // The outing is imported as it is, one lap long.
    ASSERT_TRUE(testing::open_without_track(program, testing::testdata("ibt/amg.ibt")));
    const auto laps = testing::laps_of(program, outings(program)[0]);
    ASSERT_EQ(laps.size(), 1U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    auto page = testing::active_page(program);
    ASSERT_TRUE(page);
    program.app().update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_item_of_kind(AddItemKind::Events, std::nullopt, program.window(), cx);
    });
    program.settle();
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("0 events"); }));

    // The script is saved into the library, which the save scans again.
    {
        std::ofstream out(home.script_library() / "fast-speed.luau");
        out << fast_script;
    }
    MathChannelRegistry::rescan(program.app());
    const auto listed_in_library = [&] {
        const auto& scripts =
            program.app().global<MathChannelRegistryEntity>().entity.read(program.app()).scripts;
        if (!scripts)
            return false;
        for (const auto& script : *scripts)
            if (script && script->file_name == "fast-speed.luau" && script->meta)
                return true;
        return false;
    };
    ASSERT_TRUE(program.settle_until(listed_in_library));

    ASSERT_TRUE(testing::open_settings_from_menu(program));
    ASSERT_TRUE(show_settings_tab(SettingsTab::page, program.window(), program.app()));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Event detectors"); }));
    const kui::TextPrimitive* section = program.find_text("Layout");
    ASSERT_TRUE(section);
    const QPoint over_section(static_cast<int>(section->origin.x + 40),
                              static_cast<int>(section->origin.y));
    program.wheel(over_section, QPoint(0, -1200));  // the section's foot into view
    program.settle();
    ASSERT_TRUE(testing::click_button(program, "Add detector"));
    program.settle();
    ASSERT_EQ(page->read(program.app()).events.detectors.size(), 1U);
    program.wheel(over_section, QPoint(0, -1200));
    program.settle();
    ASSERT_TRUE(program.click_text("Choose event script"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Search event scripts"); }));
    program.key(Qt::Key_Down);
    program.key(Qt::Key_Return);
    program.settle();
    ASSERT_EQ(page->read(program.app()).events.detectors.size(), 1U);
    EXPECT_EQ(page->read(program.app()).events.detectors[0].script_name, "fast-speed.luau");
    program.screenshot("events_4_detector_added");
    ASSERT_TRUE(close_settings_window(program.window(), program.app()));

    const bool shown = program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(50));
        return listed(program) >= 1;
    });
    program.screenshot("events_4_detector_listed");
    ASSERT_TRUE(shown) << "the detector's event is listed in the session it was added";
    EXPECT_EQ(listed(program), 1U);
    EXPECT_TRUE(program.shows_text("1 event"));
    EXPECT_EQ(events_widget(program)->read(program.app()).rows()[0].event->event_type,
              "analysis.fast");
}

// A detector whose library script stops compiling gives no events: the page's events widget
// shows "No matching events" and nothing else (the detector's card tells why), and lists the
// events again once the script compiles.
TEST(AnEventsRoad, AWidgetWhoseDetectorsScriptFailsListsNothingUntilTheScriptCompilesAgain) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    ASSERT_TRUE(testing::open_without_track(program, testing::testdata("ibt/amg.ibt")));
    const auto laps = testing::laps_of(program, outings(program)[0]);
    ASSERT_EQ(laps.size(), 1U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));

    // Saved with a slip on its third line.
    std::string broken = fast_script;
    broken.replace(broken.find("inputs = {"), 10, "inputs = = {");
    std::filesystem::create_directories(home.script_library());
    std::ofstream(home.script_library() / "fast-speed.luau") << broken;
    MathChannelRegistry::rescan(program.app());
    auto page = testing::active_page(program);
    ASSERT_TRUE(page);
    program.app().update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_item_of_kind(AddItemKind::Events, std::nullopt, program.window(), cx);
        application::records::script_settings::SavedDetector detector;
        detector.script_name = "fast-speed.luau";
        detector.enabled = true;
        p.events.detectors.push_back(detector);
        cx.notify();
    });
    // The page has found that its one detector cannot run.
    const auto detector_stopped = [&] {
        const auto& state = testing::active_page(program)->read(program.app()).events_state;
        if (!state)
            return false;
        const PageEvents& events = state->read(program.app());
        return !events.started && events.prepared && events.prepared->size() == 1 &&
               !(*events.prepared)[0];
    };
    const auto says_why = [&] {
        for (const std::string& line : program.drawn_texts())
            if (line.find("compile error") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(50));
        return detector_stopped() && program.shows_text("No matching events");
    }));
    program.settle();
    program.screenshot("events_5_detector_fails");
    EXPECT_TRUE(program.shows_text("0 events"));
    EXPECT_FALSE(says_why()) << "the widget draws no line of the script's error";

    std::ofstream(home.script_library() / "fast-speed.luau") << fast_script;
    MathChannelRegistry::rescan(program.app());
    const bool listed_again = program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(50));
        return listed(program) >= 1;
    });
    program.screenshot("events_5_detector_mended");
    ASSERT_TRUE(listed_again) << "the mended script's event is listed";
    EXPECT_TRUE(program.shows_text("1 event"));

    // Broken again while its event is listed: the event its working script produced goes with
    // it (the detector still embeds that script), and the widget lists nothing.
    std::ofstream(home.script_library() / "fast-speed.luau") << broken;
    MathChannelRegistry::rescan(program.app());
    const bool emptied = program.settle_until([&] {
        program.let_time_pass(std::chrono::milliseconds(50));
        return detector_stopped() && listed(program) == 0 &&
               program.shows_text("No matching events");
    });
    program.settle();
    program.screenshot("events_5_detector_fails_again");
    EXPECT_TRUE(emptied) << "none of the old script's events stay";
    ASSERT_TRUE(page->read(program.app()).events.detectors[0].script)
        << "the detector keeps the copy of its last working script";
    EXPECT_TRUE(program.shows_text("0 events"));
    EXPECT_FALSE(program.shows_text("1 event"));
    EXPECT_FALSE(says_why());
}

}  // namespace
}  // namespace kelvanor::desk
