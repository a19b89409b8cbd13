// The real kelvanor_desk, started offscreen as its users start it: the assistant side attaches
// over the IPC endpoint, a second start hands its launch over, and a quit ends it cleanly.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_build_environment.hpp"
#include "program/desk_process.hpp"
#include "program/desk_program_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// A circuit of a few hundred metres around one point, named `name`.
telemetry::Track small_circuit(std::string name) {
    std::vector<telemetry::Point> outline;
    // The 36 points lie 10 degrees apart: step 0 gives (48.0, 11.003), step 9 gives (48.002,
    // 11.0), and step 35 stops at 350 degrees, so the first point is not repeated. At this
    // latitude 0.002 degrees north and 0.003 degrees east are both about 220 metres, which makes
    // the outline nearly round.
    for (int step = 0; step < 36; ++step) {
        const double angle = step * 10.0 * 3.14159265358979 / 180.0;
        outline.push_back({48.0 + 0.002 * std::sin(angle), 11.0 + 0.003 * std::cos(angle)});
    }
    // The outline must not be moved into this call: other arguments read its front, and the order
    // in which arguments are evaluated is unspecified.
    return telemetry::Track(outline.front().lat, outline.front().lon, outline,
                            {{.name = std::nullopt, .start_point = outline.front()}},
                            std::move(name));
}

// One running program serves the whole test, so the steps depend on their order: the revision read
// first is spent by the font change and then reused as a stale one, the tracks area is checked
// while empty before a track is handed over, and the leftovers are checked after the quit.
TEST_F(DeskProgram, AttachesHandsOverASecondLaunchAndQuitsCleanly) {
    testing::DeskProcess desk(home, {"first.ibt"});
    // The probe keeps its last failure in last_error, so a timeout reports why the endpoint
    // refused, next to the logs of the program.
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error << "\n"
                                                                              << home.all_logs();

    auto capabilities = call("capabilities.list");
    ASSERT_TRUE(capabilities.has_value()) << capabilities.error().message;
    std::vector<std::string> features;
    for (const auto& feature : *capabilities) {
        features.push_back(feature.at("id").get<std::string>());
    }
    // The comparison is exact and the test does not sort what it received, so the program must
    // list its features in this order. A feature that is added, removed or renamed needs the same
    // change here.
    EXPECT_EQ(features, (std::vector<std::string>{"analysis",
                                                  "app_settings",
                                                  "capture",
                                                  "cloud_catalog",
                                                  "commands",
                                                  "comparison_axis",
                                                  "context_links",
                                                  "cursor",
                                                  "detector_events",
                                                  "device",
                                                  "history",
                                                  "imports",
                                                  "lap_presentation",
                                                  "lap_selection",
                                                  "layout",
                                                  "layout_configuration",
                                                  "layout_transfer",
                                                  "live",
                                                  "navigation",
                                                  "optimal_laps",
                                                  "page_events",
                                                  "pages",
                                                  "playback",
                                                  "plot_axes",
                                                  "plot_axis",
                                                  "plot_channels",
                                                  "plot_trace",
                                                  "plots",
                                                  "reference",
                                                  "responsiveness",
                                                  "script_settings",
                                                  "scripts",
                                                  "scripts_window",
                                                  "selection",
                                                  "setting_overrides",
                                                  "settings_navigation",
                                                  "source_configuration",
                                                  "state",
                                                  "telemetry",
                                                  "track_library",
                                                  "tracks",
                                                  "unit_system",
                                                  "vehicle_geometry",
                                                  "widget_channels",
                                                  "widget_data",
                                                  "widget_events",
                                                  "widget_histogram",
                                                  "widget_scatter",
                                                  "widget_stint",
                                                  "widget_table",
                                                  "widget_track_map",
                                                  "widget_transfer",
                                                  "widget_value",
                                                  "widgets",
                                                  "windows",
                                                  "workspace"}));

    // The state areas are published once the program runs.
    application::Outcome settings;
    // The endpoint can answer before this area has been published, so a first refusal is not a
    // failure. The last outcome stays in settings, which lets the assertion after the loop print
    // the error that remained.
    EXPECT_TRUE(testing::eventually(
        [&] {
            settings = execute("app_settings", "inspect");
            return settings.has_value();
        },
        5s));
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(settings->at("settings").at("assistant_access"), true);
    // Equal revisions show that the published state is not behind the latest one, so its revision
    // can serve as the expected one below.
    EXPECT_EQ(settings->at("revision"), settings->at("latest_revision"));
    // Every shortcut is listed by its action id, in sorted order, with its binding or none.
    const auto& shortcuts = settings->at("keyboard_shortcuts");
    EXPECT_EQ(shortcuts.size(), 29U);
    EXPECT_EQ(shortcuts.begin().key(), "application.full_screen");
    EXPECT_EQ(shortcuts.at("general.redo"), application::Json::array({"ctrl-shift-z"}));
    // An action without a binding is present with an empty array; it is not left out of the
    // object.
    EXPECT_EQ(shortcuts.at("application.quit"), application::Json::array());
    // The assistant's cloud calls go to the window's own cloud, the one the build names, where
    // nobody has signed in.
    const auto cloud = execute("cloud_catalog", "status");
    ASSERT_TRUE(cloud.has_value()) << cloud.error().message;
    // The expected address comes from the same build function the program uses, so the test holds
    // for whichever cloud the build names.
    EXPECT_EQ(cloud->at("endpoint"), cloud_build_environment().api_base_url) << cloud->dump();
    EXPECT_EQ(cloud->at("available"), false) << cloud->dump();
    // A change from the assistant is committed on the UI thread and published again.
    const auto revision = settings->at("revision").get<std::uint64_t>();
    // The expected revision is the one just inspected. The change is accepted only if nothing else
    // moved the state on in between, and its answer carries a higher revision.
    auto changed = execute("app_settings", "set_font_size",
                           {{"expected_revision", revision}, {"font_size", "Large"}});
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_EQ(changed->at("changed"), true);
    EXPECT_GT(changed->at("revision").get<std::uint64_t>(), revision);
    // The answer confirms the commit, but inspect reads the published state, which may follow a
    // little later, hence the polling.
    EXPECT_TRUE(testing::eventually(
        [&] {
            auto now = execute("app_settings", "inspect");
            return now && now->at("settings").at("font_size") == "Large";
        },
        5s));
    // This sends the revision from before the font change again. The program has moved past it, so
    // the request must end in a conflict and not overwrite the newer state with Small.
    auto stale = execute("app_settings", "set_font_size",
                         {{"expected_revision", revision}, {"font_size", "Small"}});
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().code, application::ErrorCode::conflict);
    // A unit change is staged: its traces are rebuilt before the unit set is written. The
    // font change may still have a newer workspace awaiting publication: inspect and retry.
    application::Outcome units;
    // Each attempt inspects again and sends the revision it has just read; repeating one fixed
    // revision could never succeed once the state had moved on. The loop ends at the first
    // accepted set, so the change is committed once.
    EXPECT_TRUE(testing::eventually(
        [&] {
            auto published = execute("app_settings", "inspect");
            if (!published)
                return false;
            units = execute(
                "unit_system", "set",
                {{"expected_revision", published->at("revision")}, {"unit_set", "Imperial"}});
            return units.has_value();
        },
        5s));
    ASSERT_TRUE(units.has_value()) << units.error().message;
    // The set was accepted while its traces may still be rebuilding, so Imperial is awaited in the
    // published settings.
    EXPECT_TRUE(testing::eventually(
        [&] {
            auto now = execute("app_settings", "inspect");
            return now && now->at("settings").at("unit_set") == "Imperial";
        },
        5s));

    // The unit change rebuilt the traces: the selection answers once its newer state is out.
    application::Outcome selection;
    // The area may refuse while its state is older than the unit change, so the read is repeated
    // until it is accepted.
    EXPECT_TRUE(testing::eventually(
        [&] {
            selection = execute("selection", "inspect");
            return selection.has_value();
        },
        5s));
    ASSERT_TRUE(selection.has_value()) << selection.error().message;
    EXPECT_EQ(selection->at("state").at("total_selected"), 0);

    // No track is active yet: the tracks area says so.
    application::Outcome tracks;
    EXPECT_TRUE(testing::eventually(
        [&] {
            tracks = execute("tracks", "inspect");
            return tracks.has_value();
        },
        5s));
    ASSERT_TRUE(tracks.has_value()) << tracks.error().message;
    // The key has to exist and hold null: having no active track is reported as a value, not as an
    // error or a missing member.
    EXPECT_TRUE(tracks->at("result").at("active_track").is_null());

    // A second start hands its track over: the running program opens it as the current one.
    const auto track_file = folder.path() / "handed-over.ktrck";
    // The file must be complete before the second start, which passes on its path and not its
    // contents.
    ASSERT_TRUE(telemetry::save_track_file(small_circuit("Handed over"), track_file));
    // The same home gives this process the same endpoint, where the first one is listening. It
    // therefore ends with status 0 soon after the handover, while the first keeps running.
    testing::DeskProcess second(home, {track_file.string(), "--open-url", "kelvanor://device/1"});
    EXPECT_EQ(second.wait(10s), 0);
    // The name is looked for anywhere in the answer, so the test does not depend on where the
    // track appears in it. The handover ends before the running program has necessarily opened the
    // file, so the result is polled.
    EXPECT_TRUE(testing::eventually(
        [&] {
            tracks = execute("tracks", "inspect");
            return tracks && tracks->dump().find("Handed over") != std::string::npos;
        },
        5s))
        << (tracks ? tracks->dump() : tracks.error().message);
    // Status 0 alone does not tell a handover from an ordinary quit; this log line does.
    EXPECT_NE(home.all_logs().find("Instance already running, forwarding and quitting"),
              std::string::npos);

    desk.signal(SIGTERM);
    // The program handles SIGTERM and exits by itself. Had the signal killed it, wait would give
    // 128 + 15 = 143.
    EXPECT_EQ(desk.wait(10s), 0);
    // The settings were written to the installed copy's folder, but this program is not the
    // installed copy, so it stores its window position under its own instance folder, named by the
    // endpoint.
    EXPECT_TRUE(
        std::filesystem::exists(home.instance_persistence(endpoint) / "main_window_position.json"));
    EXPECT_EQ(endpoint_files(), std::vector<std::string>{});
    // is_empty throws on a missing path, so this requires that the staging folder exists as well
    // as that the quit left nothing in it.
    EXPECT_TRUE(std::filesystem::is_empty(home.temporary() / "kelvanor-device-outings"));
}

// The run log names in the folder, sorted.
std::vector<std::string> log_names(const testing::DeskHome& home) {
    std::vector<std::string> names;
    // This iterator throws if the folder is missing, so the logs folder has to exist before the
    // first call.
    for (const auto& entry : std::filesystem::directory_iterator(home.logs()))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, and std::includes in the test below needs both ranges
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Every run writes a log of its own and leaves those of earlier runs: neither the instance that
// runs nor a start that hands its launch over to it removes one.
TEST_F(DeskProgram, NoStartRemovesTheLogsOfEarlierRuns) {
    // No program has run in this home yet, so the folder has to be made here before earlier logs
    // can be put in it.
    std::filesystem::create_directories(home.logs());
    // This makes 25 logs, numbered 1000 to 1024, each holding its own number. A start that kept
    // just a limited number of recent logs below 25 would show up in the comparisons.
    for (int run = 1000; run < 1025; ++run)
        std::ofstream(home.logs() / ("kelvanor-" + std::to_string(run) + ".log")) << run;
    const std::vector<std::string> earlier = log_names(home);
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    std::vector<std::string> running = log_names(home);
    // The 25 earlier logs and the program's own make 26. The count alone would miss one log
    // replacing another, so the next check requires every earlier name to be among them.
    EXPECT_EQ(running.size(), earlier.size() + 1) << "the earlier ones and its own";
    EXPECT_TRUE(std::includes(running.begin(), running.end(), earlier.begin(), earlier.end()));

    testing::DeskProcess second(home, {"second.ibt"});
    // Waiting for the exit first means the second start has finished with its log before the
    // folder is listed again.
    EXPECT_EQ(second.wait(10s), 0);
    const std::vector<std::string> after = log_names(home);
    // The handed-over start brings the count from 26 to 27, and the names seen while the first
    // program ran must all still be there.
    EXPECT_EQ(after.size(), running.size() + 1) << "the handed-over start added its own";
    EXPECT_TRUE(std::includes(after.begin(), after.end(), running.begin(), running.end()));
    desk.signal(SIGTERM);
    EXPECT_EQ(desk.wait(10s), 0);
}

TEST_F(DeskProgram, AFreshStartRunsUntilAskedToQuitAndLogsWhatAsked) {
    // Nothing is stored yet: no settings, no workspace, no window place.
    std::filesystem::remove(home.persistence() / "app-settings.json");
    // The removed settings file was what let the assistant in, so this test does not ask the
    // endpoint whether the program is up. It reads the logs instead.
    testing::DeskProcess desk(home, {});
    // Either message counts as a sign of life, because the test does not fix which of them is
    // logged first.
    ASSERT_TRUE(testing::eventually(
        [&] {
            return home.all_logs().find("Saving the workspace") != std::string::npos ||
                   home.all_logs().find("first frame") != std::string::npos;
        },
        start_limit))
        << home.all_logs();
    // Here running out of time is the success: nullopt means the program was still alive after 4
    // seconds. An exit status would mean it had quit without being asked.
    EXPECT_EQ(desk.wait(4s), std::nullopt) << "it quit by itself:\n" << home.all_logs();
    // The shorter text awaited above is the beginning of this one, so an ordinary save is allowed
    // here and just the save made on quitting is ruled out.
    EXPECT_EQ(home.all_logs().find("Saving the workspace on app quit"), std::string::npos);
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
    const std::string logs = home.all_logs();
    // SIGTERM is signal 15, and the sender is this test process, so the log must name its process
    // id.
    EXPECT_NE(logs.find("Quitting on signal 15 from process " + std::to_string(::getpid())),
              std::string::npos)
        << logs;
}

TEST_F(DeskProgram, ARestartKeepsTheSettingsTheWindowPlaceAndTheWorkspace) {
    // Both starts run the same program in the same home, so they share one endpoint name and with
    // it this folder.
    const auto persistence = home.instance_persistence(endpoint);
    {
        // The inner scope ends the first process before the second starts; otherwise the second
        // would hand its launch over instead of reading what was stored.
        testing::DeskProcess desk(home, {});
        ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit));
        application::Outcome settings;
        ASSERT_TRUE(testing::eventually(
            [&] { return (settings = execute("app_settings", "inspect")).has_value(); }, 5s));
        auto changed =
            execute("app_settings", "set_font_size",
                    {{"expected_revision", settings->at("revision")}, {"font_size", "ExtraLarge"}});
        ASSERT_TRUE(changed.has_value()) << changed.error().message;
        desk.signal(SIGTERM);
        // What is read from disk below is complete only after the program has quit, so a start
        // that does not end with status 0 stops the test here.
        ASSERT_EQ(desk.wait(10s), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(persistence / "main_window_position.json"));
    // The workspace is stored with the window's pages, not as an empty one.
    const auto store = persistence.parent_path() / "workspaces";
    // The index names the active workspace, and that name with the .kws ending is the file to
    // open. If active were null there would be no file to look for, so it is checked first.
    const auto index = application::Json::parse(std::ifstream(store / "index.json"));
    ASSERT_TRUE(index["active"].is_string()) << index.dump();
    const auto stored = application::Json::parse(
        std::ifstream(store / (index["active"].get<std::string>() + ".kws")));
    ASSERT_TRUE(stored["layout"].is_object()) << stored.dump().substr(0, 500);
    EXPECT_EQ(stored["layout"]["pages"].size(), 1u);
    // The file is read into a string before the restart, because the second run may write the same
    // file again and the old contents are needed for the comparison.
    const std::string place = [&] {
        std::ifstream in(persistence / "main_window_position.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    testing::DeskProcess again(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit));
    // The font size was never in the file SetUp wrote, so finding ExtraLarge here means the second
    // start loaded what the first one stored.
    EXPECT_TRUE(testing::eventually(
        [&] {
            auto now = execute("app_settings", "inspect");
            return now && now->at("settings").at("font_size") == "ExtraLarge";
        },
        5s));
    again.signal(SIGTERM);
    ASSERT_EQ(again.wait(10s), 0);
    std::ifstream in(persistence / "main_window_position.json");
    // The contents are compared byte for byte after the second quit: restoring the window and
    // saving it again must not shift its place or change how it is written.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), place);
}

// The assistant's page command goes the whole way through the running program: the service
// prepares it from the published workspace, the window commits it, the next publication shows
// it, and the assistant's undo brings the old name back.
TEST_F(DeskProgram, AnAssistantRenameReachesTheWindowAndIsUndone) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    application::Outcome workspace;
    ASSERT_TRUE(testing::eventually(
        [&] { return (workspace = execute("workspace", "inspect")).has_value(); }, 5s));
    // The page is copied out of the answer, and its name is kept because the undo has to bring
    // back exactly this text.
    const application::Json page = workspace->at("pages").at(0);
    const std::string original = page.at("name");
    // The revision and the page id come from the same inspect answer, so the target is known to
    // exist in the state the revision names.
    auto renamed = execute("workspace", "rename_page",
                           {{"expected_revision", workspace->at("revision")},
                            {"target", page.at("id")},
                            {"name", "Corners"}});
    ASSERT_TRUE(renamed.has_value()) << renamed.error().message;
    // The wait is wrapped in a function that returns a bool, so it can be used after both the
    // rename and the undo and a failure is reported at the line that called it.
    auto name_is = [&](const std::string& wanted) {
        return testing::eventually(
            [&] {
                auto now = execute("workspace", "inspect");
                return now && now->at("pages").at(0).at("name") == wanted;
            },
            5s);
    };
    EXPECT_TRUE(name_is("Corners"));
    // The undo takes neither a revision nor a target: it takes back the latest change, which in
    // this fresh program is the rename.
    auto undone = execute("history", "undo");
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_TRUE(name_is(original));
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

// The assistant's geometry change is committed like an edit in the settings, and its undo
// brings the old geometry back; the operation asks for all three members and says once that
// it may answer with a command job.
TEST_F(DeskProgram, AnAssistantGeometryChangeIsUndone) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    auto capabilities = call("capabilities.list");
    ASSERT_TRUE(capabilities.has_value()) << capabilities.error().message;
    // This stays null if the feature is not listed, and the is_object check then stops the test
    // before its members are read.
    application::Json configure;
    for (const auto& feature : *capabilities)
        if (feature.at("id") == "vehicle_geometry")
            configure = feature.at("operations").at(0);
    ASSERT_TRUE(configure.is_object());
    EXPECT_EQ(configure.at("undoable"), true);
    const std::string description = configure.at("description");
    const std::string sentence = "Wait with commands.wait_for_job";
    EXPECT_EQ(description.find(sentence), description.rfind(sentence)) << description;
    // Arrays are compared with their order, so the schema has to name the three members in exactly
    // this sequence.
    EXPECT_EQ(configure.at("input_schema").at("$defs").at("SatelliteViewSettings").at("required"),
              (application::Json{"car_width_m", "gps_sensor_offset_x_m", "gps_sensor_offset_y_m"}));

    // The widths are compared for exact equality. That works because 2.5 has an exact binary form,
    // and the old width is compared with the very value that was read from the same member
    // earlier.
    auto width_is = [&](double wanted) {
        return testing::eventually(
            [&] {
                auto now = execute("app_settings", "inspect");
                return now && now->at("settings").at("satellite_view").at("car_width_m") == wanted;
            },
            5s);
    };
    application::Outcome settings;
    ASSERT_TRUE(testing::eventually(
        [&] { return (settings = execute("app_settings", "inspect")).has_value(); }, 5s));
    // This is read before the change, since afterwards the published settings no longer hold the
    // width the undo must restore.
    const double before = settings->at("settings").at("satellite_view").at("car_width_m");
    // All three members are sent, since the schema requires them, even though the checks below
    // follow just the width.
    auto changed = execute("vehicle_geometry", "configure",
                           {{"expected_revision", settings->at("revision")},
                            {"settings",
                             {{"car_width_m", 2.5},
                              {"gps_sensor_offset_x_m", 0.25},
                              {"gps_sensor_offset_y_m", -1.0}}}});
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_TRUE(width_is(2.5));
    auto undone = execute("history", "undo");
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_TRUE(width_is(before));
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

// A plot the assistant creates is committed in timed phases: the program's responsiveness
// reading then holds its checks, the page's new structure, the publication and the save apart.
TEST_F(DeskProgram, AnAssistantsPlotCommitIsTimedPhaseByPhase) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    application::Outcome workspace;
    ASSERT_TRUE(testing::eventually(
        [&] { return (workspace = execute("workspace", "inspect")).has_value(); }, 5s));
    // This is one axis with a name and a list of channels, here the single predefined channel
    // speed. The create call takes a list of such axes.
    const application::Json speed = {
        {"name", "Speed"}, {"channels", application::Json::array({{{"predefined", "speed"}}})}};
    auto created = execute("plots", "create",
                           {{"expected_revision", workspace->at("revision")},
                            {"page", workspace->at("pages").at(0).at("id")},
                            {"axes", application::Json::array({speed})}});
    ASSERT_TRUE(created.has_value()) << created.error().message;

    // The reading is taken after the create call has answered and is not polled, so the phases of
    // that commit must be recorded by then.
    auto reading = execute("responsiveness", "inspect");
    ASSERT_TRUE(reading.has_value()) << reading.error().message;
    // The list starts with the expected phases, and each one found in the reading is struck out.
    // What remains is what was not timed, so a failure names it. Phases beyond these five are
    // ignored, and so are repeats.
    std::vector<std::string> missing = {"commit_validation", "commit_structure",
                                        "commit_publication", "commit_persistence",
                                        "commit_activation"};
    for (const auto& step : reading->at("ui_steps").at("phase_peaks"))
        std::erase(missing, step.at("phase").get<std::string>());
    EXPECT_EQ(missing, std::vector<std::string>{}) << reading->at("ui_steps").dump();
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

// An assistant's change of a plot axis is the change its undo takes back, and its redo brings
// it again: an older change recorded before it is left alone.
TEST_F(DeskProgram, AnAssistantSettingsChangeIsUndoneAndRedone) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    application::Outcome axes;
    // An answer without objects counts as not ready yet, because the first axis is taken from the
    // list right after the loop.
    ASSERT_TRUE(testing::eventually(
        [&] {
            axes = execute("plot_axis", "inspect");
            return axes && !axes->at("objects").empty();
        },
        5s));
    const application::Json axis = axes->at("objects").at(0);
    const std::string original = axis.at("settings").at("name");
    // Asking with the axis id as target makes the first object of the answer the axis under test,
    // whatever its place in the full list.
    auto name_is = [&](const std::string& wanted) {
        return testing::eventually(
            [&] {
                auto now = execute("plot_axis", "inspect", {{"target", axis.at("id")}});
                return now && now->at("objects").at(0).at("settings").at("name") == wanted;
            },
            5s);
    };
    auto page_is_named_corners = [&] {
        return testing::eventually(
            [&] {
                auto now = execute("workspace", "inspect");
                return now && now->at("pages").at(0).at("name") == "Corners";
            },
            5s);
    };
    // This rename is the older change of the pair. It is recorded before the axis change, so an
    // undo that reached too far would show in the page name.
    auto pages = execute("workspace", "inspect");
    ASSERT_TRUE(pages.has_value()) << pages.error().message;
    auto renamed = execute("workspace", "rename_page",
                           {{"expected_revision", pages->at("revision")},
                            {"target", pages->at("pages").at(0).at("id")},
                            {"name", "Corners"}});
    ASSERT_TRUE(renamed.has_value()) << renamed.error().message;
    // The test goes on only once the rename is published, so the inspect that follows reads a
    // state that already contains it.
    ASSERT_TRUE(page_is_named_corners());

    // The axes are read again because the rename came after the first reading, and its revision
    // may be out of date by now.
    axes = execute("plot_axis", "inspect");
    ASSERT_TRUE(axes.has_value()) << axes.error().message;
    // The settings object holds just the name, so this is a partial change that leaves the other
    // axis settings unmentioned.
    auto changed = execute("plot_axis", "configure",
                           {{"expected_revision", axes->at("revision")},
                            {"target", axis.at("id")},
                            {"settings", {{"name", "Brake pressure"}}}});
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_TRUE(name_is("Brake pressure"));

    auto undone = execute("history", "undo");
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_TRUE(name_is(original));
    // With two changes recorded, one undo must take back the axis name and leave the page called
    // Corners.
    EXPECT_TRUE(page_is_named_corners());

    // Nothing was changed between the undo and this call, so the change just taken back is still
    // there to be brought again.
    auto redone = execute("history", "redo");
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_TRUE(name_is("Brake pressure"));
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

// The assistant's script setting change is committed by the running program and stays: the
// feature's changes are not undoable, so the assistant's undo has nothing of it to take back.
TEST_F(DeskProgram, AnAssistantScriptSettingChangeIsNotUndone) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    auto capabilities = call("capabilities.list");
    ASSERT_TRUE(capabilities.has_value()) << capabilities.error().message;
    // The names are gathered in the order the program lists them, and the comparison below is
    // exact. If the feature were missing the list would stay empty and fail there.
    std::vector<std::string> operations;
    for (const auto& feature : *capabilities)
        if (feature.at("id") == "script_settings")
            for (const auto& operation : feature.at("operations")) {
                operations.push_back(operation.at("name"));
                EXPECT_EQ(operation.at("undoable"), false) << operation.dump();
            }
    EXPECT_EQ(operations,
              (std::vector<std::string>{"inspect", "export", "set", "remove", "import"}));

    application::Outcome inspected;
    ASSERT_TRUE(testing::eventually(
        [&] { return (inspected = execute("script_settings", "inspect")).has_value(); }, 5s));
    EXPECT_EQ(inspected->at("revision"), 2) << "the first publication follows two changes";
    // The revision comes from the answer just checked. The setting wing does not exist in this new
    // home, so the set has to report a change.
    auto set = execute(
        "script_settings", "set",
        {{"expected_revision", inspected->at("revision")}, {"name", "wing"}, {"value", 2.5}});
    ASSERT_TRUE(set.has_value()) << set.error().message;
    EXPECT_EQ(set->at("changed"), true) << set->dump();
    // The check is for the presence of the name, not its value, and it is used on both sides of
    // the undo.
    const auto has_wing = [&] {
        return testing::eventually(
            [&] {
                auto now = execute("script_settings", "inspect");
                return now && now->at("settings").contains("wing");
            },
            5s);
    };
    EXPECT_TRUE(has_wing());
    auto undone = execute("history", "undo");
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    // Having nothing to undo is not an error: the call succeeds and reports through changed that
    // it did nothing.
    EXPECT_EQ(undone->at("changed"), false) << undone->dump();
    EXPECT_TRUE(has_wing());
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

// The live feature of the running program: its health is published, read without the UI
// thread, and its controls are checked against it.
TEST_F(DeskProgram, TheLiveHealthIsPublishedAndItsControlsAreChecked) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    application::Outcome live;
    ASSERT_TRUE(testing::eventually(
        [&] {
            return (live = execute("live", "inspect", {{"allow_older", true}})).has_value();
        },
        5s));
    // This is a reference into live, so live must not be assigned again while state is in use. The
    // calls below store their outcomes in variables of their own.
    const application::Json& state = live->at("state");
    // Nothing has been connected in this new home, so the health is complete and empty: an empty
    // list and a count of zero, not missing members.
    EXPECT_EQ(state.at("outings"), application::Json::array());
    EXPECT_EQ(state.at("registered_count"), 0);
    EXPECT_EQ(state.at("status"), "complete");
    EXPECT_EQ(state.at("limit"), 16);
    // An argument the operation does not know is refused as invalid and not silently ignored.
    auto unknown = execute("live", "inspect", {{"newest", true}});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code, application::ErrorCode::invalid_arguments);
    // The revision is the current one and the id is freshly random, so the refusal can come only
    // from the connection being unknown. An outdated revision would bring a different error and
    // hide that check.
    auto missing = execute("live", "disconnect",
                           {{"expected_revision", state.at("control_revision")},
                            {"connection", application::Uuid::random_v4().to_string()}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "This live connection is no longer available.");
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

// A capture of the page the main window shows, named by its published id, through the running
// program and its analysis worker: the archive holds the page as it was drawn.
TEST_F(DeskProgram, AnAssistantCapturesTheShownPageOfTheMainWindow) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    application::Outcome windows, workspace;
    // Both areas must answer in the same attempt, because the capture needs a window id from one
    // and a page id from the other.
    ASSERT_TRUE(testing::eventually(
        [&] {
            windows = execute("windows", "inspect");
            workspace = execute("workspace", "inspect");
            return windows.has_value() && workspace.has_value();
        },
        5s));
    const std::string window = windows->at("state").at("windows").at(0).at("id");
    const std::string page = workspace->at("pages").at(0).at("id");
    const auto destination = folder.path() / "page.zip";
    application::Outcome job;
    // The request is repeated until it is accepted. Acceptance only yields a job with an id; the
    // archive is written later.
    ASSERT_TRUE(testing::eventually(
        [&] {
            job = execute(
                "capture", "window",
                {{"window", window}, {"target", page}, {"destination", destination.string()}});
            return job.has_value();
        },
        5s))
        << job.error().message;
    application::Outcome done;
    // One wait lasts at most 2 seconds and may return while the job is still queued or running, so
    // it is repeated for up to 20 seconds. Any other state ends the loop, which lets a failed job
    // be reported at once by the check below.
    EXPECT_TRUE(testing::eventually(
        [&] {
            done =
                execute("analysis", "wait_for_job", {{"id", job->at("id")}, {"timeout_ms", 2000}});
            return done && done->at("status").at("state") != "queued" &&
                   done->at("status").at("state") != "running";
        },
        20s));
    ASSERT_TRUE(done.has_value()) << done.error().message;
    // The answer is cut to 1500 characters in the message so that a long result does not flood the
    // test output.
    EXPECT_EQ(done->at("status").at("state"), "completed") << done->dump().substr(0, 1500);
    EXPECT_TRUE(std::filesystem::exists(destination));
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

TEST_F(DeskProgram, TheEndpointsOfAKilledInstanceAreTakenOverNotObeyed) {
    {
        testing::DeskProcess killed(home, {});
        ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit));
        // SIGKILL cannot be caught, so the program has no chance to remove its endpoint files. The
        // wait must give 128 + 9 = 137.
        killed.signal(SIGKILL);
        EXPECT_EQ(killed.wait(5s), 128 + SIGKILL);
    }
    EXPECT_FALSE(endpoint_files().empty());  // the dead instance's sockets and locks stay

    // This start finds the dead program's files under the same endpoint name. It has to notice
    // that nobody is listening behind them and take the name for itself.
    testing::DeskProcess next(home, {"after.ibt"});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit));
    // A start that had forwarded would exit, as the second starts above do. A wait that runs out
    // leaves the child unreaped, so the later wait can still collect its status.
    EXPECT_FALSE(next.wait(200ms).has_value());  // it became the instance instead of forwarding
    next.signal(SIGTERM);
    EXPECT_EQ(next.wait(10s), 0);
    // The clean quit also clears away what the killed program had left, since both used the same
    // folder.
    EXPECT_EQ(endpoint_files(), std::vector<std::string>{});
}

TEST_F(DeskProgram, HelpVersionAndUsageErrorsEndBeforeAnyInstanceStarts) {
    // One command line and the exit status it must give.
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Help and version end with 0, usage errors with 2. The number 4294967296 is 2 to the power of
    // 32, one more than the largest unsigned 32-bit value, so it is refused as out of range and
    // not wrapped to 0.
    for (const Case& c : {Case{{"--help"}, 0}, Case{{"--version"}, 0},
                          Case{{"--maps-tile-rate-limit-per-minute", "4294967296"}, 2},
                          Case{{"--frobnicate"}, 2}}) {
        testing::DeskProcess desk(home, c.arguments);
        EXPECT_EQ(desk.wait(10s), c.status) << c.arguments.front();
    }
    // The list is empty both when the folder was never made and when it holds nothing; either way
    // no endpoint was left by the four starts.
    EXPECT_EQ(endpoint_files(), std::vector<std::string>{});
    // The usage error is looked for in the run logs, so even a start refused for its arguments has
    // to write one.
    EXPECT_NE(home.all_logs().find("unexpected argument '--frobnicate' found"), std::string::npos);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string, just as an empty file does.
    text << in.rdbuf();
    return text.str();
}

// A home so deep that neither its runtime nor its temporary folder can hold the
// endpoint's socket: the program takes the folder in /tmp and is reached there.
TEST_F(DeskProgram, AnEndpointPathPastTheSocketLimitFallsBackToAShortFolder) {
    testing::TemporaryFolder deep_parent{"kd-deep-"};
    // A single folder name of 90 characters is still allowed by common file systems, but a Linux
    // socket path has room for 108 bytes with its closing zero. That leaves 18 for the parent
    // folders, the run or tmp folder and the socket name together.
    const auto deep_root = deep_parent.path() / std::string(90, 'h');
    const testing::DeskHome deep{deep_root};
    // This points the variables at the deep home in place of the one from SetUp. TearDown still
    // restores the original values, because they were saved before either change.
    deep.prepare();
    // SetUp wrote the settings into the other home, so this one needs its own copy, or the
    // assistant would not be let in.
    std::ofstream(deep.persistence() / "app-settings.json") << telemetry::json::write_json(
        PersistedForm<AppSettings>::encode(AppSettings{.assistant_access = true}));
    testing::DeskProcess desk(deep, {});
    // The endpoint name computed in SetUp is used unchanged; what differs for the deep home is the
    // folder in which both sides look for it.
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    desk.signal(SIGTERM);
    EXPECT_EQ(desk.wait(10s), 0);
}

// With no launch address to be had (both endpoint folders are files), the program stops at
// once, without offering its launch again, and says why in its log alone: the standard error it
// was started with, which the log took over, gets nothing.
TEST_F(DeskProgram, ALaunchAddressThatCannotBeFormedStopsTheStartAtOnce) {
    // A regular file with the folder's name keeps the program from creating or using that folder.
    std::ofstream(home.runtime() / "kelvanor") << "not a folder";
    // The fallback folder carries the effective user id in its name, so the blocking file has to
    // be named the same way. With one of the two places left free the start would succeed.
    std::ofstream(home.temporary() / ("kelvanor-" + std::to_string(::geteuid()))) << "not a folder";
    const auto standard_error = folder.path() / "stderr.txt";
    testing::DeskProcess desk(home, {}, standard_error);
    // The program must exit by itself with status 1. If it kept trying, the wait would run out
    // after 20 seconds and give nothing.
    EXPECT_EQ(desk.wait(20s), 1);
    EXPECT_EQ(file_text(standard_error), "");
    const std::string logs = home.all_logs();
    EXPECT_NE(logs.find("Unhandled panic: native launch socket name: The endpoint folder "),
              std::string::npos)
        << logs;
    // The start has to end while the launch address is being formed, so the later step of binding
    // the endpoint must not appear in the log.
    EXPECT_EQ(logs.find("bind primary IPC endpoint"), std::string::npos) << logs;
}

// Downloads from a device are staged in the temporary folder; a link planted there
// would send them elsewhere, so the program does not start on it.
TEST_F(DeskProgram, AStagingFolderThatIsALinkStopsTheStart) {
    const auto elsewhere = folder.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The link leads to an existing empty folder, so following it would work without an error. The
    // start can fail only because the program looks at the link itself.
    std::filesystem::create_directory_symlink(elsewhere,
                                              home.temporary() / "kelvanor-device-outings");
    testing::DeskProcess desk(home, {});
    EXPECT_EQ(desk.wait(20s), 1);
    const std::string stop =
        "create device download session: The temporary download directory is a link.";
    EXPECT_NE(home.all_logs().find("Unhandled panic: " + stop), std::string::npos);
    // The refusal has to come before anything is written through the link.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
}  // namespace kelvanor::desk
