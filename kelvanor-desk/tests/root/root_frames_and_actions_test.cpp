#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/components/application_actions.hpp"
#include "kelvanor-desk/root/layout_state.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "kelvanor-desk/shell/application_menu.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/updates/updater.hpp"
#include "root/root_fixture.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/handler_calls.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using testing::RootFixture;
using testing::testdata;
using namespace std::chrono_literals;

TEST(LayoutStateRecord, ReadsTheObjectAndTheArrayFormAndSkipsUnknownKeys) {
    struct Case {
        const char* stored;
        bool popped_out;
    };
    const Case cases[] = {
        {"{}", false},
        {"[]", false},
        {"[true]", true},
        {R"({"video_panel_popped_out": true, "later_key": 3})", true},
    };
    for (const Case& c : cases) {
        auto read = PersistedForm<root::LayoutState>::decode(Json::parse(c.stored));
        ASSERT_TRUE(read.has_value()) << c.stored << ": " << read.error();
        EXPECT_EQ(read->video_panel_popped_out, c.popped_out) << c.stored;
    }
    EXPECT_FALSE(PersistedForm<root::LayoutState>::decode(Json::parse("[true, false]")))
        << "the array form holds at most one value";
    EXPECT_EQ(PersistedForm<root::LayoutState>::encode({.video_panel_popped_out = false}).dump(),
              R"({"video_panel_popped_out":false})");
}

bool shown_after(RootFixture& f, std::string_view text) {
    const auto texts = f.drawn_texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Lets time pass in the refresh loop's steps, drawing the frames the window asks for as the
// platform's loop does.
void idle_for(RootFixture& f, std::chrono::milliseconds span) {
    for (auto passed = 0ms; passed < span; passed += 500ms) {
        f.test_app.advance_clock(500ms);
        if (f.window().needs_draw())
            f.test_app.draw(f.handle);
    }
}

TEST(RootFrameRate, KeepsTheNewest120FramesAndCountsThoseOfTheLastSecond) {
    RootFixture f;
    for (int frame = 0; frame < 200; ++frame) {
        f.window().refresh();
        f.test_app.draw(f.handle);
    }
    EXPECT_EQ(f.root().read(f.app).frame_instants().size(), 120U);
    idle_for(f, 500ms);
    EXPECT_EQ(f.root().read(f.app).frames_per_second(), 120.0F)
        << "every frame drawn within the last second counts";
    idle_for(f, 1s);
    EXPECT_EQ(f.root().read(f.app).frames_per_second(), 2.0F)
        << "the refresh loop's own frames, one exactly a second old and one half a second old";
    f.window().refresh();
    f.test_app.draw(f.handle);
    bool monospaced = false;
    for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>())
        if (text->line.text().ends_with(" FPS") && !text->line.runs().empty())
            monospaced = text->line.runs().front().font.family.view() == "Noto Sans Mono";
    EXPECT_TRUE(monospaced) << "the readout is in the monospaced face";
}

// With nothing changing an idle window draws nothing: the readout is repainted alone, in its own
// box, only while its figure changes, and once it has settled on the refresh loop's own rate a
// tick asks for no frame and runs no handler.
TEST(RootFrameRate, AnIdleWindowDrawsNothingOnceItsReadoutSettles) {
    RootFixture f;
    for (int frame = 0; frame < 30; ++frame) {
        f.window().refresh();
        f.test_app.draw(f.handle);
    }
    const std::uint64_t burst_frames = f.window().frame_count();
    for (int tick = 0; tick < 3; ++tick) {
        idle_for(f, 500ms);
        const auto& changed = f.window().changed_area();
        ASSERT_TRUE(changed.has_value()) << "tick " << tick << " repainted the whole window";
        EXPECT_LT(changed->size.width * changed->size.height, 100.0F * 60.0F) << "tick " << tick;
    }
    EXPECT_EQ(f.window().frame_count() - burst_frames, 3U)
        << "30, 31, then 2 frames a second: each new figure is painted once";

    const std::uint64_t frames_before = f.window().frame_count();
    int hooked_frames = 0;
    f.app.set_global(kui::AppHooks{.input = {},
                                   .frame = [&](kui::App&, kui::WindowHandle) { ++hooked_frames; },
                                   .frame_timing = {},
                                   .step_timing = {}});
    const std::uint64_t handlers_before = kui::handler_calls();
    for (int tick = 0; tick < 10; ++tick) {
        f.test_app.advance_clock(500ms);
        EXPECT_FALSE(f.window().needs_draw()) << "tick " << tick << " asked for a frame";
    }
    EXPECT_EQ(f.window().frame_count(), frames_before) << "an idle window drew a frame";
    EXPECT_EQ(kui::handler_calls() - handlers_before, 0U) << "no handler runs in an idle window";
    EXPECT_EQ(hooked_frames, 10)
        << "work paced one step a frame hears of every tick, as it did of a drawn frame";
    f.app.set_global(kui::AppHooks{});
    EXPECT_EQ(f.root().read(f.app).frames_per_second(), 2.0F)
        << "the loop's ticks still count as the frames they stand for";
    EXPECT_TRUE(shown_after(f, "2 FPS"));

    f.window().refresh();
    f.test_app.draw(f.handle);
    const std::uint64_t after_change = f.window().frame_count();
    idle_for(f, 500ms);
    EXPECT_EQ(f.window().frame_count(), after_change + 1)
        << "a frame drawn for a change raises the figure, which the next tick paints";
}

// The title bar is one row from the brand mark to the window controls: the tabs and the add-page
// button on the left, the frame-rate readout at its right end, and no title between them.
TEST(RootTitleBar, TheReadoutEndsTheRowJustBeforeTheWindowControls) {
    RootFixture f;
    f.window().refresh();
    f.test_app.draw(f.handle);
    std::optional<float> readout_x;
    bool titled = false;
    for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>()) {
        if (text->line.text().ends_with(" FPS"))
            readout_x = text->origin.x;
        titled = titled || text->line.text() == "Kelvanor";
    }
    ASSERT_TRUE(readout_x.has_value());
    EXPECT_FALSE(titled) << "the bar draws no title";
    std::optional<float> controls_x;
    for (const auto& node : f.window().access_nodes())
        if (node.info.label.view() == "Minimize")
            controls_x = node.bounds.origin.x;
    ASSERT_TRUE(controls_x.has_value());
    // The readout's own 64 px box and the row's 16 px padding on the right lie between them.
    EXPECT_GT(*readout_x, *controls_x - 64.0F - 16.0F - 1.0F);
    EXPECT_LT(*readout_x, *controls_x);
}

TEST(RootActions, LoadDataAsksForFilesAndLoadsTheChosenOnesAsOneBatch) {
    RootFixture f;
    f.dialog_answer = {testdata("ibt/amg.ibt"), testdata("ibt/valid_test_file.ibt")};
    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-o"));
    f.settle();
    ASSERT_EQ(f.dialog_requests.size(), 1U);
    EXPECT_EQ(f.dialog_requests.front().title, "Load Data");
    EXPECT_EQ(f.dialog_requests.front().filter_name, "Data file");
    EXPECT_TRUE(f.dialog_requests.front().multiple);
    EXPECT_EQ(f.dialog_count(), 1U) << "both outings wait in one track choice";
    EXPECT_TRUE(std::ranges::count(f.drawn_texts(), std::string("No track is loaded. Choose how "
                                                                "these 2 data files should be "
                                                                "imported:")) == 1);

    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "escape"));
    f.settle();
    ASSERT_EQ(f.dialog_count(), 0U);
    f.dialog_answer = {};  // cancelled: nothing loads
    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-o"));
    f.settle();
    EXPECT_EQ(f.dialog_requests.size(), 2U);
    EXPECT_EQ(f.dialog_count(), 0U);
}

TEST(RootActions, TheVideoTransportActionsAreBuiltByTheirNames) {
    RootFixture f;
    for (const char* name : {"actions::SkipBack", "actions::PlayPause", "actions::MuteUnmute",
                             "actions::SkipForward"}) {
        auto built = f.app.actions().build(name, nlohmann::json::object());
        ASSERT_TRUE(built) << name;
        EXPECT_EQ((*built)->name(), name);
    }
}

// The math channel editor's commands are built by their names from any data, each equal to its
// plain action.
TEST(RootActions, TheMathEditorsActionsAreBuiltByTheirNames) {
    RootFixture f;
    const std::pair<const char*, std::unique_ptr<kui::Action>> actions[] = {
        {"math_channel_editor::SaveScript", std::make_unique<math_channel_editor::SaveScript>()},
        {"math_channel_editor::RunPreview", std::make_unique<math_channel_editor::RunPreview>()},
        {"math_channel_editor::CancelPreview",
         std::make_unique<math_channel_editor::CancelPreview>()},
    };
    for (const auto& [name, plain] : actions) {
        auto built = f.app.actions().build(name, nlohmann::json{{"any", 1}});
        ASSERT_TRUE(built) << name;
        EXPECT_EQ((*built)->name(), name);
        EXPECT_TRUE((*built)->equals(*plain)) << name;
    }
}

TEST(RootActions, LoadTrackInstallsTheChosenTrack) {
    RootFixture f;
    const auto track_file = f.folder / "circuit.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(
        telemetry::Track(47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
                         {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}},
                         "Loaded circuit"),
        track_file));
    f.dialog_answer = {track_file};
    (void)f.app.update_window(f.handle, [](kui::Window& window, kui::App&) {
        EXPECT_TRUE(window.dispatch_action(root::LoadTrack{}));
    });
    f.settle();
    ASSERT_EQ(f.dialog_requests.size(), 1U);
    EXPECT_EQ(f.dialog_requests.front().title, "Load Track");
    ASSERT_TRUE(f.app.global<GlobalTrack>().track);
    EXPECT_EQ(f.app.global<GlobalTrack>().track->track->name(), "Loaded circuit");
}

// A track chosen for a window that closes before it can take it is not applied, and the log says
// so as an error: whether the window closed while the dialog was open or while the file was read. A
// cancelled dialog says nothing.
TEST(RootActions, ATrackForAWindowThatHasClosedIsOnlyLogged) {
    enum class Closes { while_asking, while_reading };
    const struct {
        const char* name;
        Closes closes;
        bool chosen;
    } cases[] = {
        {"closed while the dialog is open", Closes::while_asking, true},
        {"closed while the file is read", Closes::while_reading, true},
        {"cancelled, then closed", Closes::while_asking, false},
    };
    for (const auto& c : cases) {
        RootFixture f;
        const auto track_file = f.folder / "circuit.ktrck";
        ASSERT_TRUE(telemetry::save_track_file(
            telemetry::Track(
                47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
                {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}},
                "Loaded circuit"),
            track_file));
        std::vector<std::filesystem::path> answer;
        if (c.chosen)
            answer.push_back(track_file);
        FileDialogAnswer held;
        f.app.set_global(FileDialogs{
            .chooser = [&](const FileDialogRequest&, FileDialogAnswer reply, kui::App&) {
                if (c.closes == Closes::while_asking)
                    held = std::move(reply);
                else
                    reply(answer);
            }});
        const auto logs = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        telemetry::set_module_log_sinks({logs});
        (void)f.app.update_window(f.handle, [](kui::Window& window, kui::App&) {
            EXPECT_TRUE(window.dispatch_action(root::LoadTrack{}));
        });
        f.app.close_window(f.handle);
        f.test_app.run_until_parked();
        if (held)
            held(answer);
        f.test_app.run_until_parked();
        telemetry::set_module_log_sinks({});
        const bool logged = std::ranges::any_of(logs->last_raw(), [&](const auto& record) {
            const std::string_view line(record.payload.data(), record.payload.size());
            return record.level == spdlog::level::err &&
                   line.find("was not applied") != std::string_view::npos &&
                   line.find(track_file.string()) != std::string_view::npos;
        });
        EXPECT_EQ(logged, c.chosen) << c.name;
        const GlobalTrack* current = f.app.try_global<GlobalTrack>();
        EXPECT_FALSE(current && current->track) << c.name << ": no track was made current";
    }
}

TEST(RootActions, OpeningTheSettingsShowsTheUpdatesAndTheShortcutsWithTheirChords) {
    RootFixture f;
    install_application_menu(f.app);
    install_settings_window(f.app);
    // An updater with a client and no check yet: the Updates section offers a check.
    Updater updater;
    updater.status = update_status::Idle{};
    f.app.set_global(std::move(updater));
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App&) {
        EXPECT_TRUE(w.dispatch_action(actions::OpenSettings{}));
    });
    f.settle();
    const auto texts = f.drawn_texts();
    auto shown = [&](std::string_view text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(shown("Settings"));
    EXPECT_TRUE(shown("Check for updates"));
    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    EXPECT_TRUE(shown_after(f, "Add a page"));
    EXPECT_TRUE(shown_after(f, "Redo"));
    EXPECT_FALSE(shown_after(f, "Quit Kelvanor")) << "the application group has no chords here";
    ASSERT_TRUE(f.click_text("AI assistants"));
    EXPECT_FALSE(shown_after(f, "Check for updates"));
}

TEST(RootActions, KeysStillReachTheRootAfterTheSettingsDialogCloses) {
    RootFixture f;
    install_application_menu(f.app);
    install_settings_window(f.app);
    const std::size_t pages = f.root().read(f.app).pages().size();
    (void)f.app.update_window(f.handle, [](kui::Window& w, kui::App&) {
        EXPECT_TRUE(w.dispatch_action(actions::OpenSettings{}));
    });
    f.settle();
    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "escape"));
    f.settle();
    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "secondary-t"));
    f.settle();
    EXPECT_EQ(f.root().read(f.app).pages().size(), pages + 1);
}

}  // namespace
}  // namespace kelvanor::desk
