// The road of the workspace history while the script library changes on disk: the program's
// own following of the library (a page's event detectors, the lap details metrics) is saved with
// the workspace but is no step of the user's, so Ctrl+Z walks only the user's own edits and never
// puts back a script the library replaced; and the undo keys pressed in the page's Settings take
// back the edit made there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk/events/detector_edits.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/root/root.hpp"
#include "road/road_views.hpp"
#include "support/saved_script.hpp"
#include "support/workspace_probes.hpp"

namespace kelvanor::desk {
namespace {

using application::records::script_settings::SavedDetector;
using testing::ProgramHome;
using testing::RoadProgram;

constexpr const char* fast_stretch = R"luau(return { kind = "events", name = "Fast Stretch",
    description = "Speed above the limit",
    inputs = { { name = "limit", kind = "number", default = 50 } },
    on_sample = function(state, sample, emit) end }
)luau";

constexpr double chosen_limit = 27.5;

// The library holds `file` with `text` once its scan has read the script's declaration.
void save_library_script(RoadProgram& program, const ProgramHome& home, const std::string& file,
                         const std::string& text) {
    std::filesystem::create_directories(home.script_library());
    std::ofstream(home.script_library() / file) << text;
    MathChannelRegistry::rescan(program.app());
    ASSERT_TRUE(program.settle_until([&] {
        const auto& scripts =
            program.app().global<MathChannelRegistryEntity>().entity.read(program.app()).scripts;
        if (!scripts)
            return false;
        for (const auto& script : *scripts)
            if (script && script->file_name == file && *script->source == text && script->meta)
                return true;
        return false;
    }));
}

const std::vector<SavedDetector>& detectors(RoadProgram& program) {
    return testing::active_page(program)->read(program.app()).events.detectors;
}

// A detector on the library's script with a limit of its own, added as the page's detector
// cards add one: an edit of the user's, a step of the history.
void add_detector_on(RoadProgram& program, const std::string& file) {
    program.let_time_pass(std::chrono::seconds(1));  // the started program is the history's base
    const auto page = testing::active_page(program);
    ASSERT_TRUE(page);
    edit_page_detectors(
        page->downgrade(),
        [&](Detectors& held) {
            SavedDetector detector;
            detector.script_name = file;
            detector.enabled = true;
            detector.arguments.insert_or_assign(
                "limit", telemetry::scripting::ScriptArgBinding{.value = chosen_limit});
            held.push_back(std::move(detector));
        },
        program.app());
    program.let_time_pass(std::chrono::seconds(1));
    ASSERT_EQ(detectors(program).size(), 1U);
}

bool embeds(const SavedDetector& detector, std::string_view text) {
    return detector.script && detector.script->source &&
           detector.script->source->find(text) != std::string::npos;
}

void press_undo(RoadProgram& program, bool redo = false) {
    program.key(Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    program.settle();
}

TEST(ALibraryHistoryRoad, UndoWalksTheUsersEditsOverTheLibrarysChangesAndKeepsTheirScripts) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    save_library_script(program, home, "speed-above.luau", fast_stretch);
    add_detector_on(program, "speed-above.luau");
    const application::Uuid id = detectors(program)[0].id;

    // The script is edited on disk, then renamed: the detector follows both by itself.
    std::string edited = fast_stretch;
    edited.replace(edited.find("above the limit"), 15, "over the limit");
    save_library_script(program, home, "speed-above.luau", edited);
    ASSERT_TRUE(program.settle_until([&] { return embeds(detectors(program)[0], "over the"); }));
    program.let_time_pass(std::chrono::seconds(1));
    std::filesystem::rename(home.script_library() / "speed-above.luau",
                            home.script_library() / "fast-stretch.luau");
    save_library_script(program, home, "fast-stretch.luau", edited);
    ASSERT_TRUE(program.settle_until(
        [&] { return detectors(program)[0].script_name == "fast-stretch.luau"; }));
    program.let_time_pass(std::chrono::seconds(1));
    const std::string kept = testing::kept_workspace(program).dump();
    EXPECT_NE(kept.find("fast-stretch.luau"), std::string::npos) << "the workspace saves it";
    EXPECT_EQ(kept.find("speed-above.luau"), std::string::npos);
    EXPECT_EQ(testing::undo_steps(program.app()), 1U) << "only the detector's adding is a step";

    // The user switches the detector off, then takes back each own edit with Ctrl+Z.
    edit_page_detectors(
        testing::active_page(program)->downgrade(),
        [](Detectors& held) { set_detector_enabled(held, 0, false); }, program.app());
    program.let_time_pass(std::chrono::seconds(1));
    program.move(QPoint(700, 60));  // off the page's menus and headers
    press_undo(program);
    ASSERT_EQ(detectors(program).size(), 1U);
    EXPECT_TRUE(detectors(program)[0].enabled) << "the first undo takes back the switch";
    EXPECT_EQ(detectors(program)[0].script_name, "fast-stretch.luau");
    EXPECT_TRUE(embeds(detectors(program)[0], "over the limit"));
    program.let_time_pass(std::chrono::seconds(1));
    press_undo(program);
    EXPECT_TRUE(detectors(program).empty()) << "the next takes back the adding, the user's edit "
                                               "before it; the library's changes were none";
    program.let_time_pass(std::chrono::seconds(1));

    // Brought back, the detector holds the library's script as it is now, not as it was when
    // the detector was added.
    press_undo(program, true);
    ASSERT_EQ(detectors(program).size(), 1U);
    const SavedDetector& back = detectors(program)[0];
    EXPECT_EQ(back.id, id);
    EXPECT_EQ(back.script_name, "fast-stretch.luau");
    EXPECT_TRUE(embeds(back, "over the limit"));
    const auto limit = back.arguments.find("limit");
    ASSERT_NE(limit, back.arguments.end());
    ASSERT_NE(limit->second.number(), nullptr);
    EXPECT_EQ(*limit->second.number(), chosen_limit);
    program.let_time_pass(std::chrono::seconds(1));
    EXPECT_EQ(testing::kept_workspace(program).dump().find("speed-above.luau"), std::string::npos);
}

constexpr const char* peak = R"luau(return { kind = "aggregation", name = "peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs)
    if s.value ~= nil and s.value > state.peak then state.peak = s.value end
  end,
  result = function(state, inputs) return state.peak end })luau";

// The library script of the lap details metric named `name`, as the preferences hold it.
telemetry::scripting::SharedScriptedAggregation metric_script(RoadProgram& program,
                                                              std::string_view name) {
    using telemetry::scripting::SharedScriptedAggregation;
    for (const auto& metric : lap_details_preferences(program.app())->metrics)
        if (metric.name == name)
            if (const auto* script =
                    std::get_if<SharedScriptedAggregation>(&metric.aggregation.value))
                return *script;
    return nullptr;
}

TEST(ALibraryHistoryRoad, TheLapDetailsFollowingTheLibraryIsNoStepAndUndoKeepsWhatItFollowed) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    ASSERT_TRUE(testing::open_without_track(program, testing::testdata("ibt/amg.ibt")));
    save_library_script(program, home, "peak.luau", peak);
    program.let_time_pass(std::chrono::seconds(1));
    const std::size_t steps = testing::undo_steps(program.app());

    // A metric on the library's script, as the metric editor adds one: a step.
    SavedLapDetailsPreferences preferences = *lap_details_preferences(program.app());
    auto metric = preferences.metrics.front();
    metric.channel.id = application::Uuid::random_v4();
    metric.name = "Peak";
    metric.aggregation.value =
        testing::saved_script({.name = "peak", .source = peak, .file_name = "peak.luau"});
    preferences.metrics.push_back(metric);
    replace_lap_details_preferences(program.app(), std::move(preferences));
    program.let_time_pass(std::chrono::seconds(1));
    ASSERT_EQ(testing::undo_steps(program.app()), steps + 1);

    // With the table open the metric follows the script edited on disk.
    const auto open = program.nodes(kui::AccessRole::button, "Lap details");
    ASSERT_FALSE(open.empty());
    ASSERT_TRUE(program.click_node(open.front()));
    program.settle();
    std::string edited = peak;
    edited.insert(edited.find("init"), "-- the lap's highest value\n  ");
    save_library_script(program, home, "peak.luau", edited);
    ASSERT_TRUE(program.settle_until([&] {
        const auto script = metric_script(program, "Peak");
        return script && script->source->find("highest") != std::string::npos;
    }));
    program.let_time_pass(std::chrono::seconds(1));
    ASSERT_TRUE(testing::close_dialogs_by_escape(program));
    program.let_time_pass(std::chrono::seconds(1));
    EXPECT_EQ(testing::undo_steps(program.app()), steps + 1) << "the following made no step";

    program.move(QPoint(700, 60));
    press_undo(program);
    EXPECT_FALSE(metric_script(program, "Peak")) << "one undo takes back the added metric";
    program.let_time_pass(std::chrono::seconds(1));
    press_undo(program, true);
    const auto back = metric_script(program, "Peak");
    ASSERT_TRUE(back);
    EXPECT_NE(back->source->find("highest"), std::string::npos) << "the script as followed";
}

// The source of the script aggregation the page's value widget named `name` uses; none while
// the page holds no such widget.
std::optional<std::string> value_widget_script(RoadProgram& program, std::string_view name) {
    namespace wr = application::records::widgets;
    using telemetry::scripting::SharedScriptedAggregation;
    for (const auto& widget : testing::page_widget_entities(program))
        if (const auto* value =
                std::get_if<wr::PersistedValueWidget>(&widget.read(program.app()).saved.value);
            value && value->name == name)
            if (const auto* script =
                    std::get_if<SharedScriptedAggregation>(&value->aggregation.value))
                return *(*script)->source;
    return std::nullopt;
}

TEST(ALibraryHistoryRoad, AWidgetFollowingTheLibraryIsNoStepAndUndoKeepsWhatItFollowed) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    ASSERT_TRUE(testing::open_without_track(program, testing::testdata("ibt/amg.ibt")));
    save_library_script(program, home, "peak.luau", peak);
    program.let_time_pass(std::chrono::seconds(1));
    const std::size_t steps = testing::undo_steps(program.app());

    // A value widget on the library's script, as its add dialog adds one: a step.
    const auto& offered =
        program.app().global<MathChannelRegistryEntity>().entity.read(program.app()).aggregations;
    ASSERT_EQ(offered.size(), 1U);
    application::records::widgets::PersistedValueWidget value;
    value.name = "Peak speed";
    value.channel.channel = telemetry::scripting::BaseChannel::Speed;
    value.aggregation = saved_aggregation_of(AggregationValue{offered[0].aggregation});
    program.app().update(*testing::active_page(program),
                         [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                             p.add_widget_at(std::nullopt, {value}, cx);
                         });
    program.let_time_pass(std::chrono::seconds(1));
    ASSERT_TRUE(value_widget_script(program, "Peak speed"));
    ASSERT_EQ(testing::undo_steps(program.app()), steps + 1);

    std::string edited = peak;
    edited.insert(edited.find("init"), "-- the lap's highest value\n  ");
    save_library_script(program, home, "peak.luau", edited);
    ASSERT_TRUE(program.settle_until([&] {
        const auto source = value_widget_script(program, "Peak speed");
        return source && source->find("highest") != std::string::npos;
    }));
    program.let_time_pass(std::chrono::seconds(1));
    EXPECT_EQ(testing::undo_steps(program.app()), steps + 1) << "the following made no step";

    program.move(QPoint(700, 60));
    press_undo(program);
    EXPECT_FALSE(value_widget_script(program, "Peak speed")) << "one undo takes back the widget";
    program.let_time_pass(std::chrono::seconds(1));
    press_undo(program, true);
    const auto back = value_widget_script(program, "Peak speed");
    ASSERT_TRUE(back);
    EXPECT_NE(back->find("highest"), std::string::npos) << "the script as followed";
}

std::size_t dialogs(RoadProgram& program) {
    return orsolt::ui::Root::read(program.window(), program.app()).dialog_count();
}

// The detector's card in the page's Settings, opened from the Settings' list of pages and
// scrolled into view.
bool open_page_settings(RoadProgram& program) {
    const std::string page = testing::active_page_name(program);
    if (!testing::open_settings_from_menu(program) || !testing::click_text_on_top(program, page) ||
        !program.settle_until([&] { return program.shows_text("Event detectors"); }))
        return false;
    const kui::TextPrimitive* section = program.find_text("Layout");
    if (section == nullptr)
        return false;
    program.wheel(
        QPoint(static_cast<int>(section->origin.x + 40), static_cast<int>(section->origin.y)),
        QPoint(0, -1200));
    program.settle();
    return true;
}

const std::string& search_text(RoadProgram& program) {
    return settings_view_of(program.window(), program.app())->search->read(program.app()).text();
}

TEST(ALibraryHistoryRoad, CtrlZInThePagesSettingsTakesBackItsEditAndLeavesTypedTextToItsField) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    save_library_script(program, home, "speed-above.luau", fast_stretch);
    add_detector_on(program, "speed-above.luau");

    // A switch flipped in the dialog: Ctrl+Z closes the dialog and switches the detector on.
    ASSERT_TRUE(open_page_settings(program));
    const auto enabled = program.nodes(kui::AccessRole::switch_button, "Enabled");
    ASSERT_EQ(enabled.size(), 1U);
    ASSERT_TRUE(program.click_node(enabled[0]));
    program.settle();
    ASSERT_FALSE(detectors(program)[0].enabled);
    program.screenshot("library_history_switched_off");
    press_undo(program);
    EXPECT_EQ(dialogs(program), 0U) << "the Settings close for the step";
    EXPECT_TRUE(detectors(program)[0].enabled) << "the step takes back the switch";
    program.let_time_pass(std::chrono::seconds(1));
    const std::size_t steps = testing::undo_steps(program.app());

    // Text typed in the search field is that field's to take back, and with nothing left there
    // the keys stop at the dialog.
    ASSERT_TRUE(open_page_settings(program));
    ASSERT_TRUE(program.click_text("Search settings"));
    program.type("zone");
    program.settle();
    ASSERT_EQ(search_text(program), "zone");
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        press_undo(program);
        EXPECT_EQ(search_text(program), "");
        EXPECT_EQ(dialogs(program), 1U);
        EXPECT_TRUE(detectors(program)[0].enabled);
        EXPECT_EQ(testing::undo_steps(program.app()), steps);
    }
}

}  // namespace
}  // namespace kelvanor::desk
