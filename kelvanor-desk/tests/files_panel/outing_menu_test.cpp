#include "files_panel/outing_menu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/track_editor/finish_point_dialog.hpp"
#include "kelvanor-desk/track_editor/track_from_lap.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/laps/lap_type.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk {
namespace {

using testing::PanelWindow;

telemetry::FileHandle circuit_outing(int laps) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    builder.drive(5, 60);
    return builder.build();
}

struct Entry {
    std::string text;
    bool disabled;
    bool submenu;
};

std::vector<Entry> entries(const orsolt::ui::PopupMenu& menu) {
    std::vector<Entry> out;
    for (const auto& item : menu.items())
        if (item.kind != orsolt::ui::PopupMenuItem::Kind::separator)
            out.push_back({std::string(item.text.view()), item.disabled,
                           item.kind == orsolt::ui::PopupMenuItem::Kind::submenu});
    return out;
}

void click(const orsolt::ui::PopupMenu& menu, std::string_view text, PanelWindow& w) {
    for (const auto& item : menu.items())
        if (item.text.view() == text && item.handler)
            (*item.handler)(kui::ClickEvent{}, w.window, w.app);
    w.settle();
}

TEST(OutingMenu, ListsItsEntriesInOrderAndExtendsOnlyWithACandidate) {
    PanelWindow w;
    auto first = w.add(circuit_outing(2), "first");
    auto menu = outing_menu(orsolt::ui::PopupMenu(), first, w.panel.downgrade(), w.window, w.app);
    std::vector<std::string> texts;
    for (const auto& entry : entries(menu))
        texts.push_back(entry.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Export", "Upload Outing", "Configure Channels",
                                               "Create Track from File", "Extend by", "Close"}));
    EXPECT_TRUE(entries(menu)[1].disabled) << "no cloud session, no upload";
    EXPECT_TRUE(entries(menu)[4].disabled) << "nothing to extend by";

    auto second = w.add(circuit_outing(2), "second");
    ASSERT_EQ(extend_candidates(first, w.state(), w.app).size(), 1u);
    menu = outing_menu(orsolt::ui::PopupMenu(), first, w.panel.downgrade(), w.window, w.app);
    EXPECT_TRUE(entries(menu)[4].submenu);
    EXPECT_FALSE(entries(menu)[4].disabled);

    // A live-started outing is neither extended nor offered to extend another.
    const auto live = std::make_shared<live_telemetry::LiveOutingLink>(
        live_telemetry::LiveOutingLink{.controller = live_telemetry::LiveController(nullptr, {})});
    const auto set_live = [&](const kui::Entity<LoadedOuting>& outing,
                              std::shared_ptr<live_telemetry::LiveOutingLink> link) {
        w.app.update(outing,
                     [&](LoadedOuting& state, kui::Context<LoadedOuting>&) { state.live = link; });
    };
    set_live(second, live);
    EXPECT_TRUE(extend_candidates(first, w.state(), w.app).empty()) << "a live candidate";
    set_live(second, nullptr);
    set_live(first, live);
    EXPECT_TRUE(extend_candidates(first, w.state(), w.app).empty()) << "a live outing";
    set_live(first, nullptr);
    ASSERT_EQ(extend_candidates(first, w.state(), w.app).size(), 1u);

    const auto before = w.app.read(first).telemetry->sample_count();
    extend_outing(first, second, w.handle, w.app);
    w.settle();
    EXPECT_EQ(w.app.read(first).telemetry->sample_count(),
              before + w.app.read(second).telemetry->sample_count());
    EXPECT_EQ(w.app.read(first).extended_by,
              std::vector<std::filesystem::path>{w.app.read(second).path})
        << "the workspace saves what the outing was extended by";
}

// `file` under a handle whose last release records the thread it ran on.
telemetry::FileHandle watched(telemetry::FileHandle file,
                              std::shared_ptr<std::atomic<std::thread::id>> freed) {
    struct Holder {
        telemetry::FileHandle file;
        std::shared_ptr<std::atomic<std::thread::id>> freed;
        ~Holder() { freed->store(std::this_thread::get_id()); }
    };
    const telemetry::TelemetryFile* data = file.get();
    auto holder = std::make_shared<Holder>();  // made in place: no temporary records a release
    holder->file = std::move(file);
    holder->freed = std::move(freed);
    return {std::move(holder), data};
}

// The file an outing was extended from is freed off the UI thread once the longer one replaces
// it.
TEST(OutingMenu, TheFileAnExtendedOutingReplacedIsFreedOffTheUiThread) {
    PanelWindow w;
    auto freed = std::make_shared<std::atomic<std::thread::id>>();
    // The laps hold the file's data under a handle of their own: only the outing holds the
    // watched one.
    const telemetry::FileHandle data = circuit_outing(2);
    auto first = create_loaded_outing(w.app, watched(data, freed), "first",
                                      detect_outing_laps(data, current_track_handle(w.app)));
    w.app.update(w.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, first);
    });
    auto second = w.add(circuit_outing(2), "second");
    extend_outing(first, second, w.handle, w.app);
    for (int i = 0; i < 2000 && freed->load() == std::thread::id(); ++i) {
        w.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(freed->load(), std::thread::id()) << "the replaced file was freed";
    EXPECT_NE(freed->load(), std::this_thread::get_id()) << "not on the UI thread";
    EXPECT_FALSE(w.app.read(first).extended_by.empty());
}

// Opens the first outing's menu by its button, the pointer then moved off the menu so that the
// keys alone choose in it.
void open_first_outing_menu(PanelWindow& w) {
    const auto* actions = w.node(kui::AccessRole::button, "Outing actions");
    ASSERT_NE(actions, nullptr);
    w.click(*actions);
    w.test_app.simulate_mouse_move(w.handle, {1, w.window.viewport_size().height - 1});
    w.settle();
}

// The outing's menu keeps its "Extend by" submenu from frame to frame: the keys move
// into it and stay on its row however many frames pass; escape there closes nothing while its row
// is selected, left takes the keys back to the outing's menu, and the submenu takes them again on
// the same row. Choosing in it runs the entry and leaves the menu open on "Extend by".
TEST(OutingMenu, TheExtendSubmenuKeepsItsRowAcrossFramesAndLeftReturnsToTheMenu) {
    PanelWindow w;
    auto first = w.add(circuit_outing(2), "first");
    auto second = w.add(circuit_outing(2), "second");
    ASSERT_EQ(extend_candidates(first, w.state(), w.app).size(), 1u);
    open_first_outing_menu(w);
    const auto shown_entries = [&w] {
        w.test_app.draw(w.handle);
        std::size_t n = 0;
        for (const auto& node : w.window.access_nodes())
            n += node.info.role == kui::AccessRole::menu_item;
        return n;
    };
    const std::size_t menu_only = shown_entries();
    ASSERT_GE(menu_only, 6u) << "the outing's menu is open";

    for (const char* key : {"up", "up", "right"})  // "Close", "Extend by", into its submenu
        w.test_app.simulate_keystroke(w.handle, key);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(shown_entries(), menu_only + 1) << "the submenu beside its row";
    const auto before = w.app.read(first).telemetry->sample_count();
    w.test_app.simulate_keystroke(w.handle, "escape");
    EXPECT_EQ(shown_entries(), menu_only + 1) << "escape closes nothing while the row is selected";
    w.test_app.simulate_keystroke(w.handle, "left");
    w.test_app.simulate_keystroke(w.handle, "enter");
    EXPECT_EQ(shown_entries(), menu_only + 1)
        << "the keys are back on \"Extend by\", which runs nothing";
    EXPECT_EQ(w.app.read(first).telemetry->sample_count(), before);

    w.test_app.simulate_keystroke(w.handle, "right");
    for (int frame = 0; frame < 3; ++frame)
        (void)shown_entries();
    w.test_app.simulate_keystroke(w.handle, "enter");  // the submenu's row, chosen frames later
    w.settle();
    EXPECT_EQ(w.app.read(first).telemetry->sample_count(),
              before + w.app.read(second).telemetry->sample_count());
    EXPECT_EQ(shown_entries(), menu_only + 1) << "the menu stays open on \"Extend by\"";
}

// The outing with a "test" channel that holds 3 at every sample, recorded as integers or floats.
telemetry::FileHandle outing_with_gear(bool as_integers) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(5, 60).constant_channel("gear", 3.0);
    const telemetry::FileHandle file = builder.build();
    if (!as_integers)
        return file;
    telemetry::TelemetryFileState state = file->state_copy();
    for (telemetry::TelemetryChannel& channel : state.channels_for_change())
        if (channel.name == telemetry::ChannelName("test", "gear"))
            channel.values =
                telemetry::ChannelValues::ints(std::vector<std::int64_t>(channel.values.size(), 3));
    return std::make_shared<const telemetry::TelemetryFile>(
        telemetry::TelemetryFile::from_state(std::move(state)));
}

// A later recording that holds a channel as floats where the outing holds integers is offered in
// "Extend by" all the same; choosing it says which channel cannot be appended and leaves the
// outing as it was.
TEST(OutingMenu, ACandidateWhoseChannelTypesDifferIsOfferedAndChoosingItSaysWhichChannel) {
    PanelWindow w({800, 900});
    auto first = w.add(outing_with_gear(true), "first");
    w.add(outing_with_gear(false), "second");
    open_first_outing_menu(w);
    const auto before = w.app.read(first).telemetry;
    // The menu hangs below its button at the header's right: its submenus open on its left.
    for (const char* key : {"up", "up", "left", "enter"})  // "Close", "Extend by", "second"
        w.test_app.simulate_keystroke(w.handle, key);
    w.settle();
    EXPECT_EQ(w.notifications(), std::vector<std::string>{
                                     "Couldn't extend file: Type missmatch in channel test::gear"});
    EXPECT_EQ(w.app.read(first).telemetry, before);
    EXPECT_TRUE(w.app.read(first).extended_by.empty());
}

// A merge that fails after its outing was closed tells of nothing: the outing it was for is gone.
TEST(OutingMenu, AFailedExtensionOfAClosedOutingShowsNoNotification) {
    PanelWindow w({800, 900});
    auto freed = std::make_shared<std::atomic<std::thread::id>>();
    auto second = w.add(outing_with_gear(false), "second");
    // The outing is held by the panel alone once its extension has started.
    const kui::WeakEntity<LoadedOuting> gone = [&] {
        const telemetry::FileHandle data = outing_with_gear(true);
        auto first = create_loaded_outing(w.app, watched(data, freed), "first",
                                          detect_outing_laps(data, current_track_handle(w.app)));
        w.app.update(w.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, first);
        });
        extend_outing(first, second, w.handle, w.app);
        return first.downgrade();
    }();
    // Closed before the merge's result is taken on the UI thread.
    w.app.update(w.panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        close_outing(state, cx, gone.id());
    });
    // The outing's file is let go once the result has been taken.
    for (int i = 0; i < 2000 && freed->load() == std::thread::id(); ++i) {
        w.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(freed->load(), std::thread::id()) << "the result was taken";
    ASSERT_FALSE(gone.upgrade()) << "the closed outing is gone";
    EXPECT_TRUE(w.notifications().empty());
}

// An outing goes up with the file of the current track, so the entry waits for a saved track and
// a ready cloud session; an outing that came from the cloud is not offered back to it.
TEST(OutingMenu, UploadOutingNeedsASavedCurrentTrackAReadyCloudAndAnOutingNotFromTheCloud) {
    PanelWindow w;
    auto outing = w.add(circuit_outing(2), "first");
    const auto upload_disabled = [&] {
        return entries(outing_menu(orsolt::ui::PopupMenu(), outing, w.panel.downgrade(), w.window,
                                   w.app))
            .at(1)
            .disabled;
    };
    OrsoltCloud cloud;
    cloud.runtime = std::make_shared<CloudRuntime>("production", nullptr);
    cloud.account = CloudAccount{
        .user = {.id = "user-1", .email = "a@b.c", .display_name = "Ana", .avatar_url = {}},
        .teams = {{.id = "team-1", .name = "Team 1", .logo_url = std::nullopt}},
        .active_team_id = "team-1",
        .upload_teams = {{.id = "team-1", .name = "Team 1", .logo_url = std::nullopt}}};
    w.app.set_global(OrsoltCloudGlobal{w.app.new_entity_with(std::move(cloud))});
    const auto track = std::make_shared<const telemetry::Track>(telemetry::Track(
        47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
        {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}}, "Ring West"));
    struct Case {
        const char* name;
        std::optional<CurrentTrack> current;
        bool from_cloud;
        bool disabled;
    };
    const Case cases[] = {
        {"no current track", std::nullopt, false, true},
        {"a track never saved", CurrentTrack{.track = track, .source_path = std::nullopt}, false,
         true},
        {"a saved track", CurrentTrack{.track = track, .source_path = "/tracks/ring.ktrck"}, false,
         false},
        {"an outing from the cloud",
         CurrentTrack{.track = track, .source_path = "/tracks/ring.ktrck"}, true, true},
    };
    for (const Case& c : cases) {
        w.app.set_global(GlobalTrack{.track = c.current});
        w.app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            state.cloud_outing = c.from_cloud;
        });
        EXPECT_EQ(upload_disabled(), c.disabled) << c.name;
    }
}

// The save dialog answers with a file in the test's own folder, which is also the user's
// documents folder for the test (the track library is made there).
struct SaveDialog {
    std::filesystem::path answer;
    std::vector<FileDialogRequest> asked;
    std::unique_ptr<PreferencesWriter> writer;
    std::unique_ptr<testing::ScopedEnvironment> documents;
    void install(kui::App& app) {
        const auto folder = answer.parent_path();
        documents = std::make_unique<testing::ScopedEnvironment>("XDG_DOCUMENTS_DIR", folder);
        writer = std::make_unique<PreferencesWriter>([folder] { return folder / "state"; });
        app.set_global(PersistentStorage::load_from({.own = folder / "state"}, *writer));
        install_last_used_folders(app);
        app.set_global(FileDialogs{
            .chooser = [this](const FileDialogRequest& request, FileDialogAnswer reply, kui::App&) {
                asked.push_back(request);
                reply({answer});
            }});
    }
};

bool click_button(PanelWindow& w, std::string_view label) {
    const auto* button = w.node(kui::AccessRole::button, label);
    if (!button)
        return false;
    w.click(*button);
    return true;
}

void type_text(const kui::Entity<orsolt::ui::InputState>& input, const std::string& text,
               PanelWindow& w) {
    w.app.update(input,
                 [&](orsolt::ui::InputState& state, kui::Context<orsolt::ui::InputState>& cx) {
                     state.select_all(cx);
                     state.replace_text_in_range(std::nullopt, text, w.window, cx);
                 });
}

// The finish point dialog over the outing's file, the point typed and "Create" pressed: the
// track editor opens on the fastest lap the point gives and is named as typed.
std::optional<kui::Entity<TrackEditor>> create_with_finish(const telemetry::FileHandle& file,
                                                           telemetry::Point finish,
                                                           const std::string& name,
                                                           PanelWindow& w) {
    std::optional<kui::Entity<TrackEditor>> editor;
    auto modal = open_finish_point_dialog(
        file, w.window, w.app, [&](const telemetry::Lap& lap, kui::Window& win, kui::App& a) {
            editor = open_track_editor_on_lap(lap, win, a);
        });
    const FinishPointModal& m = w.app.read(modal);
    type_text(m.latitude_input(), coordinate_text(finish.lat), w);
    type_text(m.longitude_input(), coordinate_text(finish.lon), w);
    w.test_app.advance_clock(lap_count_delay);
    w.settle();
    if (!click_button(w, "Create"))
        return std::nullopt;
    for (int i = 0; i < 100 && !editor; ++i)
        w.settle();
    if (editor && editor->read(w.app).name_input())
        type_text(*editor->read(w.app).name_input(), name, w);
    return editor;
}

telemetry::Point first_position(const telemetry::TelemetryFile& file) {
    for (std::uint64_t i = 0; i < file.sample_count(); ++i)
        if (auto at = file.position_at_sample(i))
            return *at;
    return {};
}

// The file's own finish point, or else its first position.
telemetry::Point recorded_finish(const telemetry::TelemetryFile& file) {
    return file.finish_point().value_or(first_position(file));
}

TEST(OutingMenu, CreateTrackFromFileAsksForTheFinishPointOfThatFile) {
    PanelWindow w({1200, 900});
    auto outing = w.add(circuit_outing(3), "outing");
    auto menu = outing_menu(orsolt::ui::PopupMenu(), outing, w.panel.downgrade(), w.window, w.app);
    click(menu, "Create Track from File", w);
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_TRUE(w.node(kui::AccessRole::label, "Choose Finish Point"));
    EXPECT_TRUE(w.node(kui::AccessRole::button, "Create"));
    EXPECT_EQ(current_track_handle(w.app), nullptr) << "nothing is installed before the save";
}

// Saving the editor opened from the finish point dialog writes the track, installs it and times
// the outings again.
TEST(OutingMenu, ATrackCreatedFromTheFileIsSavedAndTimesTheOutingsAgainstIt) {
    PanelWindow w({1200, 900});
    testing::TemporaryFolder folder;
    SaveDialog dialog{
        .answer = folder.path() / "outing.ktrck", .asked = {}, .writer = {}, .documents = {}};
    dialog.install(w.app);
    auto outing = w.add(circuit_outing(3), "outing");
    ASSERT_EQ(w.app.read(outing).laps.size(), 1u);
    const auto& file = w.app.read(outing).telemetry;
    ASSERT_TRUE(create_with_finish(file, recorded_finish(*file), "outing", w));
    EXPECT_EQ(w.dialog_count(), 1u) << "the editor replaced the finish point dialog";
    EXPECT_EQ(current_track_handle(w.app), nullptr) << "nothing is installed before the save";

    ASSERT_TRUE(click_button(w, "Save As"));
    w.settle();
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].title, "Save Track As");
    EXPECT_EQ(dialog.asked[0].suggested_name, "outing.ktrck");
    EXPECT_EQ(dialog.asked[0].start_folder, folder.path() / "Kelvanor" / "tracks");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Kelvanor" / "tracks"));
    EXPECT_EQ(w.dialog_count(), 0u) << "the editor closes once its track is the active one";
    const auto saved = telemetry::load_track_file(dialog.answer);
    ASSERT_TRUE(saved) << saved.error().text();
    ASSERT_NE(current_track_handle(w.app), nullptr);
    EXPECT_EQ(*current_track_handle(w.app), *saved);
    EXPECT_GT(w.app.read(outing).laps.size(), 1u);
}

// Passes of the finish in the recorded path: entries into the disc around it, a pass ending
// once the path has left it, so a car crawling along the line counts once.
std::size_t finish_passes(const telemetry::TelemetryFile& file, telemetry::Point finish,
                          double radius_m) {
    std::size_t passes = 0;
    bool inside = false;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i) {
        const auto at = file.position_at_sample(i);
        if (!at)
            continue;
        const bool now = telemetry::haversine_distance(*at, finish) < radius_m;
        if (now && !inside)
            ++passes;
        inside = now;
    }
    return passes;
}

TEST(OutingMenu, TheLapsOfARealOutingAreDetectedAgainstItsSavedTrack) {
    PanelWindow w({1200, 900});
    testing::TemporaryFolder folder;
    SaveDialog dialog{
        .answer = folder.path() / "Road America.ktrck", .asked = {}, .writer = {}, .documents = {}};
    dialog.install(w.app);
    auto loaded = w.load(testing::testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo"));
    ASSERT_TRUE(loaded) << loaded.error();
    const auto outing = *loaded;
    // Where the outing starts: the car leaves there, laps once and comes back past it.
    const auto& file = w.app.read(outing).telemetry;
    ASSERT_TRUE(create_with_finish(file, first_position(*file), "Road America", w));
    ASSERT_TRUE(click_button(w, "Save As"));
    w.settle();

    const auto saved = telemetry::load_track_file(dialog.answer);
    ASSERT_TRUE(saved) << saved.error().text();
    ASSERT_EQ(w.app.read(outing).laps_track_generation, current_track_generation(w.app));
    const auto& laps = w.app.read(outing).laps;
    std::size_t regular = 0;
    std::string kinds;
    for (const auto& lap : laps) {
        regular += (*w.app.read(lap).lap)->kind.is_regular() ? 1 : 0;
        kinds += telemetry::lap_type_text((*w.app.read(lap).lap)->kind) + " ";
    }
    const std::size_t passes =
        finish_passes(*w.app.read(outing).telemetry, saved->finish_point(), 30.0);
    EXPECT_EQ(passes, 2u);
    // One lap between each two passes; the pull-in after the last pass is the in lap.
    EXPECT_EQ(regular, passes - 1) << kinds;
    ASSERT_FALSE(laps.empty());
    EXPECT_EQ((*w.app.read(laps.back()).lap)->kind.kind, telemetry::LapKind::InLap) << kinds;
}

}  // namespace
}  // namespace kelvanor::desk
