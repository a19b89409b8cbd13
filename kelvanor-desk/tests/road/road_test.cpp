// A person's road through the desktop program, from the first file to the next start: the
// program's own main window, driven with Qt's mouse, wheel and key events, and asserted on
// what it holds and draws. Each step saves a screenshot under the build tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "road/road_views.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace kelvanor::desk {
namespace {

using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;

TEST(ARoadThroughTheProgram, AnIbtOpenedFromTheCommandLineOrDroppedListsItsOutingWithItsLap) {
    ProgramHome home;
    RoadProgram program(home);
    program.screenshot("0_started");
    program.launch_with({testing::testdata("ibt/amg.ibt")});
    program.screenshot("1_track_choice");
    ASSERT_TRUE(program.click_text("Create a new track")) << "amg.ibt brings no track";
    ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "amg.ibt"));
    ASSERT_TRUE(program.settle_until([&] { return !outings(program).empty(); }));
    program.screenshot("1_outing_listed");
    const auto listed = outings(program);
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].read(program.app()).name, "amg");
    EXPECT_EQ(listed[0].read(program.app()).laps.size(), 1U);

    // The same file dragged onto the window opens beside it on the track made from it.
    program.drop({testing::testdata("ibt/amg.ibt")}, QPoint(700, 450));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 2; }));
    EXPECT_EQ(outings(program)[1].read(program.app()).laps.size(), 1U);
    program.screenshot("1_dropped");
}

// The speed of the lap at track distance x in km/h, read from the lap's own samples through the
// telemetry library; a lap that does not reach x shows its speed at its nearer end, as the values
// pane does.
std::optional<double> speed_at(const telemetry::LapView& lap, double x) {
    using namespace telemetry::scripting;
    const auto speed = compute_channel_input(Channel(BaseChannel::Speed), lap, {});
    const telemetry::SamplePositions positions = lap.all_sample_positions();
    if (!speed)
        return std::nullopt;
    std::vector<std::pair<double, double>> points;  // track distance, m/s
    for (std::size_t i = 0; i < positions.size() && i < speed->size(); ++i)
        if (const auto distance = lap.track_distance_at(positions.at(i)); distance && (*speed)[i])
            points.emplace_back(*distance, *(*speed)[i]);
    if (points.empty())
        return std::nullopt;
    constexpr double kmh_per_ms = 3.6;
    if (x <= points.front().first)
        return kmh_per_ms * points.front().second;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto [from, from_speed] = points[i - 1];
        const auto [to, to_speed] = points[i];
        if (from <= x && x <= to && to > from)
            return kmh_per_ms * (from_speed + (x - from) / (to - from) * (to_speed - from_speed));
    }
    return kmh_per_ms * points.back().second;
}

QPoint inside(const kui::Bounds& area, float fraction) {
    return QPoint(static_cast<int>(area.left() + area.size.width * fraction),
                  static_cast<int>(area.origin.y + area.size.height / 2));
}

TEST(ARoadThroughTheProgram, TwoSelectedLapsDrawTheBasicTelemetryPageAndThePointerReadsThem) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_EQ(testing::active_page_name(program), "Basic Telemetry");
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_GE(laps.size(), 2U);
    program.screenshot("2_vbo_laps");

    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
    ASSERT_EQ(testing::selection(program).entries.size(), 2U);
    for (const char* title : {"Speed", "Throttle", "Brake", "Steering Angle", "Gear", "Delta T"}) {
        const auto plot = testing::plot_titled(program, title);
        ASSERT_TRUE(plot) << title << " is a row of the page";
        EXPECT_TRUE(program.settle_until([&] { return testing::traces_drawn(program, *plot); }))
            << title << " draws both laps";
    }
    program.screenshot("2_two_laps_drawn");
    // Hover: the line follows the pointer and the values pane reads each lap there.
    const auto speed = *testing::plot_titled(program, "Speed");
    const kui::Bounds area = TelemetryPlotProbe::drawing_area(speed.read(program.app()));
    ASSERT_GT(area.size.width, 400.0F);
    const QPoint hover_at = inside(area, 0.4F);
    program.move(hover_at);
    ASSERT_TRUE(testing::cursor(program).hover);
    const double hovered = testing::cursor(program).hover->value;
    EXPECT_NEAR(hovered, testing::x_at(program, speed, static_cast<float>(hover_at.x())), 1.0);
    const PlotValuesSnapshot values = speed.read(program.app()).values_at(hovered, program.app());
    ASSERT_EQ(values.laps.size(), 2U);
    program.screenshot("3_hover");

    // A click sets the cursor, and the values at the cursor are the laps' own speeds there: in
    // the middle of the short in lap, where the out lap is driven too.
    const auto in_lap =
        traces::TraceLap{.identity = testing::selection(program).entries[1].lap.id()};
    auto& speed_trace =
        const_cast<traces::ChannelTrace&>(speed.read(program.app()).axes()[0].traces[0]);
    const auto& in_lap_points = speed_trace.lap_series(in_lap)->points();
    const double in_lap_middle = (in_lap_points.front().first + in_lap_points.back().first) / 2;
    const auto [shown_start, shown_end] = testing::visible_range(program);
    const QPoint cursor_at(
        static_cast<int>(area.left() + area.size.width * (in_lap_middle - shown_start) /
                                           (shown_end - shown_start)),
        hover_at.y());
    program.click(cursor_at);
    program.move(QPoint(area.left() - 200, cursor_at.y()));  // off the plots: values at the cursor
    const double x = testing::cursor(program).value;
    EXPECT_NEAR(x, testing::x_at(program, speed, static_cast<float>(cursor_at.x())), 1.0);
    const PlotValuesSnapshot at_cursor = speed.read(program.app()).values_at(x, program.app());
    ASSERT_EQ(at_cursor.axes.size(), 1U);
    const auto& lap_values = at_cursor.axes[0].channels.at(0).laps;
    ASSERT_EQ(lap_values.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& handle = testing::selection(program).entries[i].lap;
        const auto view = lap_data(program.app(), handle);
        ASSERT_TRUE(view);
        const auto expected = speed_at(*view, x);
        ASSERT_TRUE(expected) << "lap " << i << " has speeds";
        EXPECT_EQ(lap_values[i].unit, "km/h");
        EXPECT_NEAR(std::stod(lap_values[i].value), *expected, 0.051) << "lap " << i;
    }
    program.screenshot("3_cursor");

    // The wheel zooms around the pointer, a right-button drag pans the zoomed range.
    const auto [start, end] = testing::visible_range(program);
    program.wheel(inside(area, 0.5F), QPoint(0, 600), Qt::ControlModifier);
    const auto [zoomed_start, zoomed_end] = testing::visible_range(program);
    EXPECT_LT(zoomed_end - zoomed_start, end - start) << "the wheel zooms in";
    program.drag(inside(area, 0.5F), inside(area, 0.7F), Qt::RightButton);
    const auto [panned_start, panned_end] = testing::visible_range(program);
    EXPECT_NEAR(panned_end - panned_start, zoomed_end - zoomed_start, 1e-6 * (end - start));
    EXPECT_LT(panned_start, zoomed_start) << "dragging right shows what lies left";
    program.screenshot("3_zoomed_and_panned");
}

// A short drive from where amg.ibt starts, one row a second, as a CSV export without units
// names its columns.
std::filesystem::path write_drive_csv(const std::filesystem::path& folder) {
    auto amg = telemetry::open_telemetry_file(testing::testdata("ibt/amg.ibt"));
    const auto start = amg ? root::first_position(*amg) : std::nullopt;
    const telemetry::Point from = start.value_or(telemetry::Point{47.2, 14.76});
    const auto path = folder / "drive.csv";
    std::ofstream out(path);
    out << "Time,Velocity,Bearing,Lat,Lon,Dist,Pedal\n";
    constexpr double degrees_per_10_m_east = 1.3e-4;
    for (int i = 0; i < 60; ++i)
        out << i << ",10,90," << from.lat << "," << from.lon + degrees_per_10_m_east * i << ","
            << 10 * i << "," << (i % 10) * 10 << "\n";
    return path;
}

TEST(ARoadThroughTheProgram, AVboAndACsvOfOtherWritersLoadBesideTheIbt) {
    ProgramHome home;
    RoadProgram program(home);
    program.launch_with({testing::testdata("ibt/amg.ibt")});
    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "amg.ibt"));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));

    const auto csv = write_drive_csv(home.root.path());
    std::vector<std::filesystem::path> answer;
    program.app().set_global(
        FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply, kui::App&) {
            reply(answer);
        }});
    answer = {testing::testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo")};
    ASSERT_TRUE(program.click_text("Load Data"));
    // Its channels are settled first, then it is checked against the track.
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }));
    ASSERT_TRUE(program.click_text("Save"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Load the file anyway"); }));
    program.screenshot("4_vbo_elsewhere");
    ASSERT_TRUE(program.click_text("Load the file anyway")) << "it was driven on another continent";
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 2; }));

    answer = {csv};
    ASSERT_TRUE(program.click_text("Load Data"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }))
        << "a CSV names its own columns";
    for (const auto& [role, column] : {std::pair{"Speed", "Velocity"},
                                       {"Heading", "Bearing"},
                                       {"Latitude", "Lat"},
                                       {"Longitude", "Lon"},
                                       {"Distance", "Dist"},
                                       {"Throttle", "Pedal"}}) {
        EXPECT_TRUE(testing::choose_in_dialog_select(program, role, column)) << role;
    }
    program.screenshot("4_csv_configure_channels");
    ASSERT_TRUE(program.click_text("Save"));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 3; }));
    program.screenshot("4_three_writers");

    std::vector<std::string> names;
    for (const auto& outing : outings(program)) {
        names.push_back(outing.read(program.app()).name);
        EXPECT_TRUE(outing.read(program.app()).telemetry) << names.back() << " holds its data";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"amg", "25IR05_RdAm_FP1_Run05_TL", "drive"}));
    const auto& csv_file = *outings(program)[2].read(program.app()).telemetry;
    EXPECT_TRUE(csv_file.has_labeled_channel(telemetry::OptionalRole::Throttle));
}

TEST(ARoadThroughTheProgram, TwoVbosOpenedTogetherAskForTheirChannelsInTurnAndListInOrder) {
    ProgramHome home;
    RoadProgram program(home);
    const auto run05 = testing::testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    const auto run01 = testing::testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    program.launch_with({run05, run01});
    auto configure_dialogs = [&] {
        const auto texts = program.drawn_texts();
        return std::count(texts.begin(), texts.end(), "Configure Channels");
    };
    ASSERT_TRUE(program.settle_until([&] { return configure_dialogs() > 0; }));
    program.screenshot("6_first_of_two_configurations");
    EXPECT_EQ(configure_dialogs(), 1) << "one dialog at a time";
    EXPECT_TRUE(program.shows_text("25IR05_RdAm_FP1_Run05_TL")) << "the first file's first";
    // The track check's dialog ("No track loaded" is also the files panel's track line).
    EXPECT_FALSE(program.shows_text("Track is required")) << "the track check waits";
    ASSERT_TRUE(program.click_text("Save"));
    ASSERT_TRUE(program.settle_until([&] {
        return configure_dialogs() == 1 && program.shows_text("25IR05_RdAm_FP1_Run01_KO");
    })) << "then the second file's";
    EXPECT_FALSE(program.shows_text("Track is required"));
    ASSERT_TRUE(program.click_text("Save"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Track is required"); }));
    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(program.click_text("25IR05_RdAm_FP1_Run05_TL"))
        << "the basis of the new track, a row labelled by its file";
    ASSERT_TRUE(
        testing::leave_finish_point_for_path_track(program, "25IR05_RdAm_FP1_Run05_TL.vbo"));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 2; }));
    program.screenshot("6_two_vbos_listed");
    EXPECT_EQ(outings(program)[0].read(program.app()).path, run05);
    EXPECT_EQ(outings(program)[1].read(program.app()).path, run01);
}

TEST(ARoadThroughTheProgram, ATrackOfAnotherCircuitLeavesTheFirstFilesLapUnselectedAndUndrawn) {
    ProgramHome home;
    RoadProgram program(home);
    program.launch_with({testing::testdata("ibt/amg.ibt")});
    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "amg.ibt"));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
    const auto amg = outings(program)[0];
    ASSERT_TRUE(program.click_node(testing::lap_row(program, testing::laps_of(program, amg)[0])));
    ASSERT_TRUE(testing::selection(program).reference) << "the lap is the reference";

    // A VBO of a circuit 7,400 km away, and a new track made from it.
    std::vector<std::filesystem::path> answer = {
        testing::testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo")};
    program.app().set_global(
        FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply, kui::App&) {
            reply(answer);
        }});
    ASSERT_TRUE(program.click_text("Load Data"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }));
    ASSERT_TRUE(program.click_text("Save"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }));
    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(
        testing::leave_finish_point_for_path_track(program, "25IR05_RdAm_FP1_Run05_TL.vbo"));
    ASSERT_TRUE(program.settle_until([&] {
        return outings(program).size() == 2 &&
               testing::laps_of(program, outings(program)[1]).size() >= 2 &&
               amg.read(program.app()).far_from_track;
    }));
    program.screenshot("7_track_of_another_circuit");
    EXPECT_TRUE(testing::laps_of(program, amg).empty()) << "no laps against a track never driven";
    auto of_amg = [&](const LapHandle& lap) { return lap.outing && lap.outing->id() == amg.id(); };
    for (const auto& entry : testing::selection(program).entries)
        EXPECT_FALSE(of_amg(entry.lap)) << "amg's lap is neither drawn nor compared";
    const auto& reference = testing::selection(program).reference;
    EXPECT_FALSE(reference && of_amg(*reference));
    const auto texts = program.drawn_texts();
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.starts_with("Recorded far");
    })) << "amg's row shows its empty lap table, with no note of its own";
}

TEST(ARoadThroughTheProgram, TheNextStartBringsBackTheWorkspaceAndItsLaps) {
    ProgramHome home;
    std::filesystem::path vbo;
    std::vector<std::pair<std::string, std::size_t>> pages;
    application::Json workspace;
    {
        RoadProgram first(home);
        // The track is made from the outing and never saved to a file: it comes back with the
        // workspace all the same.
        const auto outing = testing::load_vbo_with_its_track(first);
        vbo = outing.read(first.app()).path;
        // A page of the user's own with a plot row on it, then back to the page of the laps.
        first.key(Qt::Key_T, Qt::ControlModifier);
        ASSERT_EQ(testing::active_page_name(first), "New Page");
        const std::size_t empty_rows = testing::pages_and_rows(first).back().second;
        ASSERT_TRUE(first.click_text("Add Row"));
        ASSERT_TRUE(first.click_text("Preconfigured widgets"));
        ASSERT_TRUE(first.click_text("Brake + Throttle"));
        ASSERT_EQ(testing::pages_and_rows(first).back().second, empty_rows + 1);
        ASSERT_TRUE(first.click_text("Basic Telemetry"));
        ASSERT_EQ(testing::active_page_name(first), "Basic Telemetry");
        const auto laps = testing::laps_of(first, outing);
        ASSERT_GE(laps.size(), 2U);
        ASSERT_TRUE(first.click_node(testing::lap_row(first, laps[0])));
        ASSERT_TRUE(first.click_node(testing::lap_row(first, laps[1])));
        const auto speed = *testing::plot_titled(first, "Speed");
        ASSERT_TRUE(first.settle_until([&] { return testing::traces_drawn(first, speed); }));
        first.click(inside(TelemetryPlotProbe::drawing_area(speed.read(first.app())), 0.6F));
        pages = testing::pages_and_rows(first);
        workspace = testing::kept_workspace(first);
        first.screenshot("6_before_quit");
    }  // the window is closed

    RoadProgram second(home);
    ASSERT_TRUE(second.settle_until([&] {
        return outings(second).size() == 1 && testing::selection(second).entries.size() == 2;
    })) << "the outing and both selected laps come back";
    EXPECT_EQ(outings(second)[0].read(second.app()).path, vbo);
    EXPECT_EQ(testing::pages_and_rows(second), pages);
    EXPECT_EQ(testing::active_page_name(second), "Basic Telemetry");
    // Pages, rows, widgets, outings, laps with their colours and the reference, the cursor's axis,
    // track and settings: all as they were (the cursor's place is not part of a workspace).
    const application::Json restored = testing::kept_workspace(second);
    for (const char* part : {"layout", "settings", "x_axis", "track", "outings", "laps"})
        EXPECT_EQ(restored[part], workspace[part]) << part;
    // The VBO records no units: it comes back with the channels chosen for it in Configure
    // Channels, so Brake and Throttle draw again.
    for (const char* title : {"Speed", "Brake", "Throttle"}) {
        const auto plot = *testing::plot_titled(second, title);
        EXPECT_TRUE(second.settle_until([&] { return testing::traces_drawn(second, plot); }))
            << title << " draws again";
    }
    second.screenshot("6_after_restart");
}

// A workspace that does not open is only logged: the window opens another without a notice, and
// the one that did not open stays listed and on disk as it was.
TEST(ARoadThroughTheProgram, AWorkspaceOfANewerProgramOpensNoNoticeAndIsLeftAsItWas) {
    ProgramHome home;
    const std::filesystem::path store = home.persistence().parent_path() / "workspaces";
    std::filesystem::create_directories(store);
    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::filesystem::path file = store / (id + ".kws");
    const std::string text =
        R"({"format":"kelvanor_workspace","version":2,"name":"Laps","outings":[],"laps":{}})";
    std::ofstream(file) << text;
    std::ofstream(store / "index.json")
        << R"({"active":")" << id << R"(","workspaces":[{"id":")" << id << R"(","name":"Laps"}]})";
    {
        RoadProgram program(home);
        program.let_time_pass(std::chrono::milliseconds(300));  // a notice would have come in
        EXPECT_FALSE(program.shows_text("This workspace needs a newer version of Kelvanor."));
        program.screenshot("7_newer_workspace");
    }  // the window is closed
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    std::ifstream index(store / "index.json");
    const auto listed = application::Json::parse(index, nullptr, false);
    ASSERT_TRUE(listed.is_object());
    ASSERT_EQ(listed["workspaces"].size(), 2U);
    EXPECT_EQ(listed["workspaces"][0]["id"], id);
    EXPECT_NE(listed["active"], id);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A workspace file on the command line opens in place of the last workspace: that one is not
// restored, so nothing of this run may be saved over its file, while the opened workspace is
// saved a second after each change and its changes are steps of the history, as any open
// workspace's are.
TEST(ARoadThroughTheProgram,
     AWorkspaceFileOnTheCommandLineLeavesTheLastOnesFileAndIsSavedAsItChanges) {
    ProgramHome home;
    {
        RoadProgram first(home);
        first.key(Qt::Key_T, Qt::ControlModifier);
        ASSERT_EQ(testing::active_page_name(first), "New Page");
    }  // the window is closed: the last workspace holds both pages
    const std::filesystem::path store = home.persistence().parent_path() / "workspaces";
    std::ifstream index_file(store / "index.json");
    const auto index = application::Json::parse(index_file, nullptr, false);
    ASSERT_TRUE(index.is_object());
    const std::filesystem::path last = store / (index["active"].get<std::string>() + ".kws");
    const std::string last_text = file_text(last);
    application::Json imported = application::Json::parse(last_text);
    ASSERT_EQ(imported["layout"]["pages"].size(), 2U);
    imported["name"] = "Imported";
    imported["layout"]["pages"].erase(0);
    imported["layout"]["pages"][0]["name"] = "Imported Page";
    imported["layout"]["active_page"] = 0;
    const std::filesystem::path given = home.documents() / "Imported.kws";
    std::filesystem::create_directories(home.documents());
    std::ofstream(given) << imported.dump();

    {
        RoadProgram second(home, {}, testing::ServicesStart::later, {given});
        ASSERT_TRUE(second.settle_until(
            [&] { return Workspaces::active_name(second.app()) == "Imported"; }));
        EXPECT_EQ(testing::pages_and_rows(second).size(), 1U);
        EXPECT_EQ(testing::active_page_name(second), "Imported Page");
        const std::string opened =
            *second.app().global<WorkspacesEntity>().entity.read(second.app()).active;
        const std::filesystem::path opened_file = store / (opened + ".kws");
        second.let_time_pass(std::chrono::seconds(1));  // the history settles on what opened
        second.key(Qt::Key_T, Qt::ControlModifier);
        ASSERT_EQ(testing::active_page_name(second), "New Page");
        second.let_time_pass(workspace_save_delay + std::chrono::milliseconds(100));
        EXPECT_TRUE(second.settle_until([&] {
            const auto saved = application::Json::parse(file_text(opened_file), nullptr, false);
            return saved.is_object() && saved["layout"]["pages"].size() == 2U;
        })) << "the change is saved before the window closes";
        EXPECT_TRUE(file_text(last) == last_text) << "the last workspace's file was written";
        // The new page is a step of the history.
        second.move(QPoint(700, 60));
        second.key(Qt::Key_Z, Qt::ControlModifier);
        second.settle();
        EXPECT_EQ(testing::pages_and_rows(second).size(), 1U) << "undo takes the new page back";
    }  // the window is closed
    EXPECT_TRUE(file_text(last) == last_text) << "the last workspace's file was written";
}

// A workspace file on the command line that does not read is told, and the last workspace is
// not restored beyond its pages: changing them and closing the window leave its file as it was,
// and opening it from the list of workspaces brings back the pages as saved.
TEST(ARoadThroughTheProgram, ADamagedWorkspaceFileOnTheCommandLineLeavesTheLastOnesFile) {
    ProgramHome home;
    {
        RoadProgram first(home);
        first.key(Qt::Key_T, Qt::ControlModifier);
        ASSERT_EQ(testing::active_page_name(first), "New Page");
    }  // the window is closed
    const std::filesystem::path store = home.persistence().parent_path() / "workspaces";
    std::ifstream index_file(store / "index.json");
    const auto index = application::Json::parse(index_file, nullptr, false);
    ASSERT_TRUE(index.is_object());
    const std::filesystem::path last = store / (index["active"].get<std::string>() + ".kws");
    const std::string last_text = file_text(last);
    const std::filesystem::path given = home.documents() / "Damaged.kws";
    std::filesystem::create_directories(home.documents());
    std::ofstream(given) << R"({"format":"kelvanor_workspace","version":1})";
    {
        RoadProgram second(home, {}, testing::ServicesStart::later, {given});
        EXPECT_TRUE(second.settle_until([&] {
            return std::ranges::any_of(second.drawn_texts(), [](const std::string& line) {
                return line.starts_with("Couldn't open");
            });
        })) << "the file that did not read is told";
        EXPECT_EQ(testing::pages_and_rows(second).size(), 2U) << "the window shows what it names";
        EXPECT_EQ(testing::active_page_name(second), "New Page");
        second.key(Qt::Key_T, Qt::ControlModifier);
        second.key(Qt::Key_T, Qt::ControlModifier);
        ASSERT_EQ(testing::pages_and_rows(second).size(), 4U);
        second.let_time_pass(workspace_save_delay + std::chrono::milliseconds(100));
        EXPECT_TRUE(file_text(last) == last_text) << "the last workspace's file was written";
        Workspaces::open(second.app(), index["active"].get<std::string>());
        EXPECT_TRUE(second.settle_until([&] {
            return testing::pages_and_rows(second).size() == 2;
        })) << "the last workspace's pages come back";
    }  // the window is closed
}

// What the user writes in the editor: the speed in m/s times 3.6.
constexpr const char* speed_in_kmh_script = R"luau(return {
    name = "Speed km/h",
    kind = "math",
    description = "The speed in kilometres per hour",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
    },
    on_sample = function(state, sample, emit)
        local speed = sample.channels.speed
        if speed then
            emit { timestamp = sample.time, value = speed * 3.6 }
        end
    end,
}
)luau";

const MathChannelChoice* library_channel(RoadProgram& program, std::string_view label) {
    const auto& registry =
        program.app().global<MathChannelRegistryEntity>().entity.read(program.app());
    for (const MathChannelChoice& choice : registry.math_channels)
        if (choice.label == label)
            return &choice;
    return nullptr;
}

// The scripts window is still open when the main window is closed; the next start draws the math
// channel's row again from the script file.
TEST(ARoadThroughTheProgram, AMathChannelWrittenInTheEditorIsDrawnAndKeptAcrossARestart) {
    ProgramHome home;
    application::Json workspace;
    {
        RoadProgram program(home);
        const auto outing = testing::load_vbo_with_its_track(program);
        const auto laps = testing::laps_of(program, outing);
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));

        ASSERT_TRUE(program.click_text("Scripts"));
        const auto* scripts = program.app().try_global<MathChannelManagerWindow>();
        ASSERT_TRUE(scripts && scripts->window) << "the scripts window opened";
        program.switch_to(*scripts->window, RoadProgram::newest_qwindow());
        program.screenshot("5_scripts_window");
        EXPECT_TRUE(std::filesystem::exists(home.script_library() / "examples" / "rms.luau"))
            << "a new library holds the script kit's examples";
        ASSERT_TRUE(program.shows_text("No matching scripts"))
            << "the kit's examples are files to read, not scripts of the library";

        ASSERT_TRUE(program.click_text("New"));
        ASSERT_TRUE(program.shows_text("New Math Channel"));
        ASSERT_TRUE(program.click_text("e.g. braking/release.luau (optional)")) << "the file path";
        program.type("speed-kmh.luau");
        program.screenshot("5_new_script_dialog");
        ASSERT_TRUE(program.click_text("Create"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("speed-kmh.luau"); }))
            << "the new script opens in the editor";
        EXPECT_TRUE(std::filesystem::exists(home.script_library() / "speed-kmh.luau"));

        // The "Created" notification lies over the toolbar until it fades.
        program.let_time_pass(std::chrono::seconds(10));
        // The user replaces the starter with their own script and saves it.
        const auto* editor_text = program.find_text("return {");
        ASSERT_NE(editor_text, nullptr) << "the starter shows in the code editor";
        program.click(
            QPoint(static_cast<int>(editor_text->origin.x + 4),
                   static_cast<int>(editor_text->origin.y + editor_text->line_height / 2)));
        program.key(Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(speed_in_kmh_script);
        program.key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(program.shows_text("Unsaved changes"));
        program.screenshot("5_script_edited");
        const auto save = program.nodes(kui::AccessRole::button, "Save");
        ASSERT_EQ(save.size(), 1U);
        ASSERT_TRUE(program.click_node(save.front()));
        ASSERT_TRUE(program.settle_until([&] { return library_channel(program, "Speed km/h"); }))
            << "the library offers the saved math channel";
        EXPECT_TRUE(program.shows_text("Saved"));
        program.screenshot("5_script_saved");

        // Back in the main window, a plot row of the page draws it, chosen in the "Add Plot"
        // dialog's channel picker among the channels.
        program.switch_to_main();
        ASSERT_TRUE(testing::open_page_add_row(program));
        program.screenshot("5_add_row_menu");
        for (const char* entry : {"Plot row", "Widget row", "Preconfigured widgets"})
            EXPECT_TRUE(program.shows_text(entry)) << entry;
        EXPECT_FALSE(program.shows_text("Math channel")) << "the menu adds rows, not channels";
        ASSERT_TRUE(testing::click_text_on_top(program, "Plot row"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Add Plot"); }));
        ASSERT_TRUE(testing::type_dialog_channel(program, "Speed km/h"));
        ASSERT_TRUE(testing::press_dialog_add(program));
        const auto math_plot = testing::plot_titled(program, "Speed km/h");
        ASSERT_TRUE(math_plot) << "a plot row draws the math channel";
        ASSERT_TRUE(
            program.settle_until([&] { return testing::traces_drawn(program, *math_plot); }));
        ASSERT_TRUE(program.settle_until(
            [&] { return math_plot->read(program.app()).rasterised_layers() > 0; }));
        program.screenshot("5_math_channel_drawn");
        // The rows above make room for it: it is drawn as tall as the page's other rows.
        const float math_height =
            TelemetryPlotProbe::drawing_area(math_plot->read(program.app())).size.height;
        const float speed_height = TelemetryPlotProbe::drawing_area(
                                       testing::plot_titled(program, "Speed")->read(program.app()))
                                       .size.height;
        EXPECT_GT(math_height, 0.5F * speed_height);

        // Its values are the lap's speed in km/h.
        const auto lap =
            traces::TraceLap{.identity = testing::selection(program).entries[0].lap.id()};
        auto& trace =
            const_cast<traces::ChannelTrace&>(math_plot->read(program.app()).axes()[0].traces[0]);
        const auto view = lap_data(program.app(), testing::selection(program).entries[0].lap);
        const auto& points = trace.lap_series(lap)->points();
        for (std::size_t i = points.size() / 10; i < points.size(); i += points.size() / 5) {
            const auto expected = speed_at(*view, points[i].first);
            ASSERT_TRUE(expected);
            EXPECT_NEAR(points[i].second, *expected, 0.05 + 0.001 * *expected)
                << "at " << points[i].first;
        }

        workspace = testing::kept_workspace(program);
        // The main window is closed with the scripts window still open.
        program.switch_to_main();
    }

    // The file the editor wrote is the script as typed, and the next start draws its row again.
    std::ifstream saved(home.script_library() / "speed-kmh.luau");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), speed_in_kmh_script);
    RoadProgram again(home);
    ASSERT_TRUE(
        again.settle_until([&] { return testing::plot_titled(again, "Speed km/h").has_value(); }));
    const auto math_plot = *testing::plot_titled(again, "Speed km/h");
    EXPECT_TRUE(again.settle_until([&] { return testing::traces_drawn(again, math_plot); }));
    const application::Json restored = testing::kept_workspace(again);
    for (const char* part : {"layout", "settings", "x_axis", "track", "outings", "laps"})
        EXPECT_EQ(restored[part], workspace[part]) << part;
    again.screenshot("5_math_channel_after_restart");
}

// The speed script with a syntax error on its third line, as a slip of the hand saves it.
constexpr const char* speed_in_kmh_broken = R"luau(return {
    name = "Speed km/h",
    kind = "math" = ,
}
)luau";

void save_script(const ProgramHome& home, const std::string& name, std::string_view text) {
    std::ofstream(home.script_library() / name) << text;
}

// The lines of the plot's notice that speak of the channel.
bool says_why(RoadProgram& program, std::string_view why) {
    for (const std::string& line : program.drawn_texts())
        if (line.starts_with(why))
            return true;
    return false;
}

// Adds a plot row of the library's math channel, chosen in the "Add Plot" dialog.
std::optional<kui::Entity<TelemetryPlot>> add_math_channel_row(RoadProgram& program,
                                                               std::string_view label) {
    if (!testing::add_plot_row_of(program, label))
        return std::nullopt;
    return testing::plot_titled(program, label);
}

// A plotted math channel whose library script is saved with a syntax error draws none of the
// values its last good version gave: the plot says why, also after a restart, until the script
// loads again.
TEST(ARoadThroughTheProgram, AMathChannelWhoseScriptStopsCompilingSaysWhyInsteadOfItsOldValues) {
    ProgramHome home;
    std::filesystem::create_directories(home.script_library());
    save_script(home, "speed-kmh.luau", speed_in_kmh_script);
    const std::string why = "Speed km/h: compile error (line 3)";
    std::size_t drawn = 0;
    {
        RoadProgram program(home);
        const auto outing = testing::load_vbo_with_its_track(program);
        const auto laps = testing::laps_of(program, outing);
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
        ASSERT_TRUE(program.settle_until([&] { return library_channel(program, "Speed km/h"); }));
        const auto plot = add_math_channel_row(program, "Speed km/h");
        ASSERT_TRUE(plot) << "a plot row draws the math channel";
        ASSERT_TRUE(program.settle_until([&] { return testing::traces_drawn(program, *plot); }));
        const kui::Bounds area = TelemetryPlotProbe::drawing_area(plot->read(program.app()));
        // The lap's line, where the cursor's dashes alone are a few dozen pixels.
        drawn = program.vivid_pixels(area);
        ASSERT_GT(drawn, 300U) << "the lap's line is drawn";

        // Saved with a slip: the library's scan finds the error.
        save_script(home, "speed-kmh.luau", speed_in_kmh_broken);
        MathChannelRegistry::rescan(program.app());
        const bool told = program.settle_until([&] { return says_why(program, why); });
        program.screenshot("6_math_channel_broken");
        ASSERT_TRUE(told) << "the plot says why it draws nothing";
        EXPECT_LT(program.vivid_pixels(area), drawn / 4)
            << "no line of the script's last good version";
        const double x = testing::cursor(program).value;
        EXPECT_TRUE(plot->read(program.app()).values_at(x, program.app()).axes.empty())
            << "nor a value beside the plot";
    }

    RoadProgram again(home);
    ASSERT_TRUE(
        again.settle_until([&] { return testing::plot_titled(again, "Speed km/h").has_value(); }));
    const auto plot = *testing::plot_titled(again, "Speed km/h");
    ASSERT_TRUE(again.settle_until([&] { return says_why(again, why); }))
        << "after a restart the plot says the same";
    const kui::Bounds area = TelemetryPlotProbe::drawing_area(plot.read(again.app()));
    EXPECT_LT(again.vivid_pixels(area), drawn / 4);
    again.screenshot("6_math_channel_broken_after_restart");

    // Fixed and saved again, the script's values are drawn.
    save_script(home, "speed-kmh.luau", speed_in_kmh_script);
    MathChannelRegistry::rescan(again.app());
    ASSERT_TRUE(again.settle_until([&] { return !says_why(again, why); }));
    EXPECT_TRUE(again.settle_until([&] { return again.vivid_pixels(area) > drawn / 2; }));
    again.screenshot("6_math_channel_fixed");
}

// Whether a line of text starting with `text` is drawn inside `area`.
bool drawn_inside(RoadProgram& program, kui::Bounds area, std::string_view text) {
    for (const kui::TextPrimitive* drawn : program.window().scene().all<kui::TextPrimitive>())
        if (drawn->line.text().starts_with(text) && area.contains(drawn->origin))
            return true;
    return false;
}

// Whether `text` is drawn on the line of `first`, which is drawn inside `area`, and after it:
// a cell on a table row, which may lie past the card's edge where the columns scroll on.
bool drawn_on_line_of(RoadProgram& program, kui::Bounds area, std::string_view first,
                      std::string_view text) {
    const auto drawn = program.window().scene().all<kui::TextPrimitive>();
    for (const kui::TextPrimitive* start : drawn)
        if (start->line.text() == first && area.contains(start->origin))
            for (const kui::TextPrimitive* after : drawn)
                if (after->line.text() == text && after->origin.x > start->origin.x &&
                    std::abs(after->origin.y - start->origin.y) < 2)
                    return true;
    return false;
}

// The first word of a value's text, as the value widget draws the number apart from its unit.
std::string first_word(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// The view of the page's widget named `name`, drawn by a `V`.
template <class V>
std::optional<kui::Entity<V>> view_named(RoadProgram& program, std::string_view name) {
    for (const auto& widget : testing::page_widget_entities(program))
        if (const auto& content = widget.read(program.app()).content)
            if (auto view = content->downcast<V>();
                view && view->read(program.app()).saved().name == name)
                return view;
    return std::nullopt;
}

// A widget of the math channel on the page, and what it shows of the lap's values as drawn: a
// value's text, or "bars" for a histogram drawing its lap's bars; "-" when it shows none.
struct MathChannelWidget {
    const char* title;
    std::function<std::string(RoadProgram&, kui::Bounds card)> shown;
};

// How many laps a widget's last frame drew of the channel, or "-" for none.
std::string laps_drawn(std::size_t laps) {
    return laps == 0 ? std::string("-") : std::to_string(laps) + " drawn";
}

// A math channel shown in a value, a histogram, a table, a scatter, a stint and a track map
// widget whose library script is saved with a syntax error: none of them goes on showing the
// values of the script's last good version (the scatter, the histogram and the stint draw an
// empty graph, the table's cells and the value show "-", the map draws no coloured line), none
// lays the script's error over its graph, and the values come back once the script loads again.
TEST(ARoadThroughTheProgram, WidgetsOfAMathChannelWhoseScriptStopsCompilingShowNoneOfItsOldValues) {
    namespace wr = application::records::widgets;
    ProgramHome home;
    std::filesystem::create_directories(home.script_library());
    save_script(home, "speed-kmh.luau", speed_in_kmh_script);
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.settle_until([&] { return library_channel(program, "Speed km/h"); }));
    const telemetry::scripting::Channel channel(telemetry::scripting::MathChannel::scripted(
        library_channel(program, "Speed km/h")->channel));

    wr::PersistedValueWidget value;
    value.name = "Mean km/h";
    value.channel.channel = channel;
    value.aggregation = {wr::AggregationKind::mean};
    wr::PersistedHistogramWidget histogram;
    histogram.name = std::make_shared<const std::string>("Histogram km/h");
    histogram.channel.channel = channel;
    histogram.buckets = 20;
    wr::PersistedTableWidget table;
    table.name = "Laps km/h";
    wr::PersistedTableMetric metric;
    metric.channel.channel = channel;
    metric.aggregations = {{wr::AggregationKind::mean}};
    table.metrics.push_back(std::move(metric));
    // The recorded speed across, the script's down.
    wr::SavedScatterWidget scatter;
    scatter.name = "Scatter km/h";
    scatter.x_channel.emplace().channel = telemetry::scripting::BaseChannel::Speed;
    scatter.y_channel.emplace().channel = channel;
    wr::PersistedStintWidget stint;
    stint.name = "Stint km/h";
    stint.axes.emplace_back().channels.emplace_back().channel.channel = channel;
    wr::PersistedTrackMapWidget map;
    map.name = "Map km/h";
    map.color_mode = wr::TrackMapColorMode::channel;
    map.channel.emplace().channel = channel;
    map.value_min_auto = true;
    map.value_max_auto = true;
    // Two widget rows of their own hold them, three side by side.
    using application::records::workspace_document::PersistedTelemetryWidget;
    auto page = *testing::active_page(program);
    const std::size_t widgets_before = testing::page_widget_entities(program).size();
    for (const std::vector<PersistedTelemetryWidget>& widgets :
         {std::vector<PersistedTelemetryWidget>{{value}, {histogram}, {table}},
          std::vector<PersistedTelemetryWidget>{{scatter}, {stint}, {map}}}) {
        std::optional<kui::EntityId> row;
        for (PersistedTelemetryWidget widget : widgets) {
            program.app().update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                p.add_widget_at(row, std::move(widget), cx);
                for (const PageRow& drawn : p.rows)
                    if (drawn.kind == RowKind::Widgets)
                        row = drawn.widgets->id();
            });
            program.settle();
        }
    }
    ASSERT_EQ(testing::page_widget_entities(program).size(), widgets_before + 6);

    const std::uint64_t lap_key = laps[0].id();
    const MathChannelWidget cases[] = {
        {"Mean km/h",
         [](RoadProgram& p, kui::Bounds card) {
             const auto view = view_named<widgets::ValueWidgetView>(p, "Mean km/h");
             if (!view)
                 return std::string("no view");
             const std::string text = view->read(p.app()).display(p.app()).primary_text();
             return drawn_inside(p, card, first_word(text)) ? text : "not drawn";
         }},
        {"Histogram km/h",
         // The lap's bars, where the header and the notice are greys.
         [](RoadProgram& p, kui::Bounds card) {
             return p.vivid_pixels(card) > 300 ? std::string("bars") : std::string("-");
         }},
        {"Laps km/h",
         [lap_key](RoadProgram& p, kui::Bounds card) {
             const auto view = view_named<widgets::TableView>(p, "Laps km/h");
             const widgets::PreparedTable* rows = view ? view->read(p.app()).prepared() : nullptr;
             if (!rows || !rows->entries.contains(lap_key))
                 return std::string("no view");
             const TableRow& lap = rows->entries.at(lap_key).lap;
             return drawn_on_line_of(p, card, lap.time_text, lap.cell_texts.at(0))
                        ? lap.cell_texts.at(0)
                        : "not drawn";
         }},
        // The laps' points, their lines and their paths in the channel's colours, as framed.
        {"Scatter km/h",
         [](RoadProgram& p, kui::Bounds) {
             const auto view = view_named<widgets::ScatterView>(p, "Scatter km/h");
             return view ? laps_drawn(view->read(p.app()).frame().laps.size()) : "no view";
         }},
        {"Stint km/h",
         [](RoadProgram& p, kui::Bounds) {
             const auto view = view_named<widgets::StintView>(p, "Stint km/h");
             if (!view)
                 return std::string("no view");
             std::size_t drawn = 0;
             for (const auto& group : view->read(p.app()).frame().groups)
                 for (const widgets::StintDrawnLap& lap : group)
                     drawn += lap.points.size() == 1 && lap.points[0] && !lap.points[0]->empty();
             return laps_drawn(drawn);
         }},
        {"Map km/h",
         [](RoadProgram& p, kui::Bounds) {
             const auto view = view_named<widgets::TrackMapView>(p, "Map km/h");
             if (!view)
                 return std::string("no view");
             const auto& laps = view->read(p.app()).frame().laps;
             return laps_drawn(static_cast<std::size_t>(std::count_if(
                 laps.begin(), laps.end(), [](const auto& lap) { return lap.has_pieces(); })));
         }},
    };
    const auto card_of = [&](const MathChannelWidget& widget) {
        const auto* card = testing::widget_card(program, widget.title);
        return card ? card->bounds : kui::Bounds{};
    };
    std::map<std::string, std::string> before;
    for (const MathChannelWidget& widget : cases) {
        SCOPED_TRACE(widget.title);
        ASSERT_TRUE(program.settle_until([&] {
            before[widget.title] = widget.shown(program, card_of(widget));
            return before[widget.title] != "-" && !before[widget.title].starts_with("no");
        })) << "the lap's value is shown: "
            << before[widget.title];
    }
    program.screenshot("6_math_channel_widgets");

    // Saved with a slip: the library's scan finds the error.
    save_script(home, "speed-kmh.luau", speed_in_kmh_broken);
    MathChannelRegistry::rescan(program.app());
    // The library's own wording of the failure, which no widget lays over its graph.
    const std::string why = "Speed km/h: compile error";
    const bool emptied = program.settle_until([&] {
        return std::all_of(std::begin(cases), std::end(cases), [&](const MathChannelWidget& w) {
            return w.shown(program, card_of(w)) == "-";
        });
    });
    program.screenshot("6_math_channel_widgets_broken");
    for (const MathChannelWidget& widget : cases) {
        EXPECT_EQ(widget.shown(program, card_of(widget)), "-")
            << widget.title << " shows none of the script's last good values";
        EXPECT_FALSE(drawn_inside(program, card_of(widget), why)) << widget.title;
    }
    ASSERT_TRUE(emptied);

    // Fixed and saved again, the values come back.
    save_script(home, "speed-kmh.luau", speed_in_kmh_script);
    MathChannelRegistry::rescan(program.app());
    for (const MathChannelWidget& widget : cases)
        EXPECT_TRUE(program.settle_until([&] {
            return widget.shown(program, card_of(widget)) == before[widget.title];
        })) << widget.title;
    program.screenshot("6_math_channel_widgets_fixed");
}

// The values beside the plot at the cursor: each trace's channel and its lap's value.
std::map<std::string, std::string> plot_values(RoadProgram& program,
                                               const kui::Entity<TelemetryPlot>& plot) {
    std::map<std::string, std::string> values;
    const double x = testing::cursor(program).value;
    for (const auto& axis : plot.read(program.app()).values_at(x, program.app()).axes)
        for (const auto& slot : axis.channels)
            values[slot.channel] = slot.laps.empty() ? std::string() : slot.laps.front().value;
    return values;
}

// A plot of the recorded speed and the math channel, when the channel's library script stops
// loading: the speed is still drawn and read, the math channel's old values are not, and the
// plot names it as it names a missing channel, until the script loads again.
TEST(ARoadThroughTheProgram, APlotOfAMathChannelAmongOthersNamesItWhileItsScriptFails) {
    namespace plot_records = application::records::plot;
    namespace document = application::records::workspace_document;
    ProgramHome home;
    std::filesystem::create_directories(home.script_library());
    save_script(home, "speed-kmh.luau", speed_in_kmh_script);
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.settle_until([&] { return library_channel(program, "Speed km/h"); }));

    document::PersistedTelemetryPlot saved;
    saved.height = 0.3F;
    plot_records::PersistedTelemetryPlotAxis& axis = saved.axes.emplace_back();
    axis.name = "Both speeds";
    axis.min_auto = true;
    axis.max_auto = true;
    axis.channels.emplace_back().channel = telemetry::scripting::BaseChannel::Speed;
    axis.channels.emplace_back().channel =
        telemetry::scripting::Channel(telemetry::scripting::MathChannel::scripted(
            library_channel(program, "Speed km/h")->channel));
    for (auto& trace : axis.channels)
        trace.show_value = true;
    auto page = *testing::active_page(program);
    program.app().update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.insert_row_at(0, PageRow::from_persisted({saved}, cx.app()), cx);
    });
    ASSERT_TRUE(program.settle_until(
        [&] { return testing::plot_titled(program, "Both speeds").has_value(); }));
    const auto plot = *testing::plot_titled(program, "Both speeds");
    ASSERT_TRUE(program.settle_until([&] { return testing::traces_drawn(program, plot); }));
    std::map<std::string, std::string> before;
    ASSERT_TRUE(program.settle_until([&] {
        before = plot_values(program, plot);
        return before.size() == 2 && !before["Speed km/h"].empty();
    })) << "both traces are read at the cursor";

    save_script(home, "speed-kmh.luau", speed_in_kmh_broken);
    MathChannelRegistry::rescan(program.app());
    const std::string why = "Speed km/h: compile error (line 3)";
    const bool told = program.settle_until([&] { return says_why(program, why); });
    program.screenshot("6_math_channel_among_others_broken");
    ASSERT_TRUE(told) << "the plot names the channel it cannot draw";
    const auto during = plot_values(program, plot);
    EXPECT_FALSE(during.contains("Speed km/h")) << "no value of the script's last good version";
    ASSERT_EQ(during.size(), 1U);
    EXPECT_FALSE(during.begin()->second.empty()) << "the recorded speed is still read";

    save_script(home, "speed-kmh.luau", speed_in_kmh_script);
    MathChannelRegistry::rescan(program.app());
    EXPECT_TRUE(program.settle_until(
        [&] { return !says_why(program, why) && plot_values(program, plot) == before; }));
    program.screenshot("6_math_channel_among_others_fixed");
}

}  // namespace
}  // namespace kelvanor::desk
