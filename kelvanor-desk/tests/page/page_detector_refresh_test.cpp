/*
 * Follows changes of the script library and of the script settings to a page's event detectors.
 * The first two tests look at the scripts and values held by the page and its events state,
 * without waiting for a run. The last one runs a real script over a recorded file and steps frames
 * until the events widget lists the expected number of events. A generation number in the events
 * state and a counter of started runs show whether results were kept or made anew.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/events/detector_metadata_service.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/events/page_events_preparation.hpp"
#include "page/page_window.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
namespace saved = application::records::workspace_document;
namespace ts = telemetry::scripting;

// Builds a library entry as if read from lift.luau. The file name is what ties it to the saved
// detector of page_with_lift_detector, so the two have to stay the same.
std::shared_ptr<const LibraryScript> event_script(const std::string& source) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = "lift.luau";
    script->source = std::make_shared<const std::string>(source);
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    script->meta = *meta;
    script->kind = ScriptKind::Events;
    return script;
}

// Only the emitted text varies, so two versions differ in source while the script's name and kind
// stay equal.
std::string lift_source(const char* text) {
    return std::string(R"(return { name = "lift", kind = "events",
    on_sample = function(state, sample, emit) emit { timestamp = sample.time, type = "lift", text = ")") +
           text + R"(" } end })";
}

// The detector is saved by script name alone, without a script, so a source seen on it later has
// come from the library.
PersistedTelemetryPage page_with_lift_detector() {
    PersistedTelemetryPage record = testing::page_record(1);
    ss::SavedDetector detector;
    detector.script_name = "lift.luau";
    detector.enabled = true;
    record.events.detectors.push_back(detector);
    return record;
}

TEST(PageDetectorRefresh, TheLibrarysChangesReachThePagesDetectorsAndTheirEventsState) {
    testing::PageWindow window(page_with_lift_detector());
    kui::Entity<MathChannelRegistry> registry = window.app.new_entity_with(MathChannelRegistry{});
    window.app.set_global(MathChannelRegistryEntity{.entity = registry});
    window.draw();
    const auto publish = [&](const std::string& source) {
        // Puts a whole new list in place and notifies. No frame is drawn after a publish, so the
        // checks that follow also show that the page reacts to the notification itself.
        window.app.update(registry, [&](MathChannelRegistry& held, auto& cx) {
            held.scripts =
                std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
                    std::vector{event_script(source)});
            cx.notify();
        });
    };
    // A copy, not a reference, because publishing changes the page's detector; its id is compared
    // afterwards to show that the detector was filled in and not replaced.
    const ss::SavedDetector before = window.read().events.detectors.at(0);

    publish(lift_source("first"));
    const ss::SavedDetector& first = window.read().events.detectors.at(0);
    ASSERT_TRUE(first.script);
    EXPECT_EQ(*first.script->source, lift_source("first"));
    EXPECT_EQ(first.id, before.id);
    ASSERT_TRUE(window.read().events_state);
    // The events state keeps a configuration of its own, which has to carry the same script as the
    // page's detector.
    EXPECT_EQ(*window.read().events_state->read(window.app).configuration->detectors.at(0).script,
              *first.script);

    publish(lift_source("edited"));
    EXPECT_EQ(*window.read().events.detectors.at(0).script->source, lift_source("edited"));

    // A saved form applied in place takes the library's copy too, and its detectors start over;
    // a form whose events are the page's own leaves their results alone.
    const auto generation = [&] { return window.read().events_state->read(window.app).generation; };
    const auto before_apply = generation();
    window.update([&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        // The applied record has no script, so finding the edited source afterwards means it was
        // filled in again from the library.
        page.apply_persisted_page(page_with_lift_detector(), cx, {});
    });
    EXPECT_EQ(*window.read().events.detectors.at(0).script->source, lift_source("edited"));
    EXPECT_GT(generation(), before_apply) << "the results are invalidated";
    // Taken after the first apply, so that the comparison below covers the second one alone.
    const auto again = generation();
    window.update([&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        // The page's own saved form goes back in, so its detectors match those already held and
        // the generation must stand still.
        page.apply_persisted_page(page.to_persisted(cx.app()), cx, {});
    });
    EXPECT_EQ(generation(), again) << "the detectors are the page's own";
    EXPECT_EQ(*window.read().events_state->read(window.app).configuration->detectors.at(0).script,
              *window.read().events.detectors.at(0).script);
}

TEST(PageDetectorRefresh, TheDetectorsReadThePagesValuesOverTheGlobalScriptSettings) {
    testing::PageWindow window(page_with_lift_detector());
    using telemetry::scripting::SettingValue;
    // Globally mass is 720 and wing 3; the page then overrides wing with 5. The detectors should
    // therefore see mass 720 and wing 5.
    install_script_settings(window.app,
                            {{"mass", {720, std::nullopt}}, {"wing", {3, std::nullopt}}});
    window.update([](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.set_setting_overrides(
            std::make_shared<const ScriptSettings>(ScriptSettings{{"wing", {5, std::nullopt}}}),
            false, cx);
    });
    window.draw();
    // Fetches the settings from the events state at each call, so the checks after the change do
    // not look at an earlier set.
    const auto read = [&] { return window.read().events_state->read(window.app).settings; };
    ASSERT_TRUE(window.read().events_state);
    ASSERT_TRUE(read());
    EXPECT_EQ(read()->at("mass"), (SettingValue{720, std::nullopt})) << "the global value";
    EXPECT_EQ(read()->at("wing"), (SettingValue{5, std::nullopt})) << "the page's own value";

    // A change of the global values reaches the detectors at the page's next drawing.
    const auto store = window.app.global<ScriptSettingsEntity>().entity;
    // The call takes the full set of values, so wing is given again with its old 3. Mass 800 must
    // come through while the page's 5 still covers that 3.
    window.app.update(store, [](ScriptSettingsStore& values, auto& cx) {
        ASSERT_TRUE(values.replace_values(
            {{"mass", {800, std::nullopt}}, {"wing", {3, std::nullopt}}}, cx));
    });
    window.test_app.run_until_parked();
    window.draw();
    EXPECT_EQ(read()->at("mass"), (SettingValue{800, std::nullopt}));
    EXPECT_EQ(read()->at("wing"), (SettingValue{5, std::nullopt}));
}

// An event at the outing's first sample and then every "tick_gap" seconds.
constexpr const char* ticks_by_setting = R"luau(
return { name = "ticks", kind = "events",
    inputs = { { name = "gap", kind = "number", default = 10, setting = "tick_gap" } },
    init = function(params) return { gap = params.gap } end,
    on_sample = function(state, sample, emit)
        if state.next == nil or sample.time >= state.next then
            state.next = sample.time + state.gap
            emit { timestamp = sample.time, type = "tick", text = "tick" }
        end
    end }
)luau";

// A page whose detector reads one script setting, with an events widget listing every loaded
// outing's events, over amg.ibt (about 56 s long).
struct TickingPage {
    // Destroyed last: the detectors' script threads end before the test does.
    struct WorkersEnded {
        // Members are destroyed in reverse order, so this has to stay the first member for its
        // wait to come after the window is gone. The wait lasts at most ten seconds.
        ~WorkersEnded() { ts::wait_for_script_workers(std::chrono::seconds(10)); }
    } workers_ended;
    // The record comes from a static function because this initializer runs before the constructor
    // body.
    testing::PageWindow window{record()};
    kui::Entity<LoadedOuting> outing = window.app.new_entity_with(LoadedOuting{});

    // The script is embedded in the detector, so no library is needed. The widget's scope is All
    // because the test selects no laps and still expects the outing's events to be listed.
    static PersistedTelemetryPage record() {
        PersistedTelemetryPage page = testing::page_record(1);
        ss::SavedDetector detector;
        ts::ScriptedMathChannel script;
        script.source = std::make_shared<const std::string>(ticks_by_setting);
        detector.script = script;
        detector.enabled = true;
        page.events.detectors.push_back(detector);
        saved::PersistedTelemetryWidgetRow row;
        application::records::widgets::PersistedEventsWidget events;
        events.filter.scope = application::records::widgets::EventScope::All;
        row.widgets.push_back({events});
        page.rows.push_back({row});
        return page;
    }

    // Sets up the globals and loads the recording before the first frame is drawn by the test.
    TickingPage() {
        kui::App& app = window.app;
        // The widget row draws its views over the app's lap selection and cursor.
        install_selected_laps(app);
        app.set_global(CursorEntity{app.new_entity_with(CursorState{})});
        // The program's bridge, without which the page's trigger starts no run.
        app.set_global(ApplicationBridge{.responsiveness = nullptr,
                                         .publication = nullptr,
                                         .main_window = window.handle,
                                         .publications = nullptr,
                                         .commits = nullptr,
                                         .host = nullptr});
        start_detector_metadata_service(app);
        install_script_settings(app,
                                {{"tick_gap", {10, std::nullopt}}, {"wing", {3, std::nullopt}}});
        auto opened =
            telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
        EXPECT_TRUE(opened);
        app.update(outing, [&](LoadedOuting& held, kui::Context<LoadedOuting>&) {
            held.telemetry = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
        });
        // The hook captures this, so the object must not be moved while the app may still call it.
        app.set_global(WorkspaceHooks{.loaded_outings = [this](const kui::App&) {
            return std::vector<kui::Entity<LoadedOuting>>{outing};
        }});
    }

    const PageEvents& events() { return window.read().events_state->read(window.app); }
    // Gives 0 while the widget has no content yet or content of another kind, so it can be polled
    // from the first frame on.
    std::size_t listed() {
        const auto widgets = *window.read().rows.back().widgets;
        const auto& content = widgets.read(window.app).widgets.at(0).read(window.app).content;
        const auto view = content ? content->downcast<EventsWidget>() : std::nullopt;
        return view ? view->read(window.app).rows().size() : 0;
    }
    // One frame of the window: the page starts its preparation when due, and what the
    // foreground has to do runs.
    void frame() {
        // Two clocks are at work: the short real sleep gives the script threads time to get on,
        // while advance_clock moves the app's simulated time past the pause between preparation
        // steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        window.draw();
        window.test_app.run_until_parked();
        window.test_app.advance_clock(preparation_step_pause);
    }
    // Frames until nothing is preparing or running and the list shows `count` events.
    bool settle_listing(std::size_t count) {
        // The limit is in real time because the scripts run on real threads, which the simulated
        // clock does not drive.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            frame();
            const PageEvents& state = events();
            const bool running =
                std::any_of(state.results->begin(), state.results->end(),
                            [](const auto& entry) { return entry.second.running; });
            // The count alone is not enough: it could match old or partial results while a
            // preparation or a run is still under way.
            if (!state.started && !running && listed() == count)
                return true;
        }
        return false;
    }
    // Replaces the full set of global values, so callers also pass the settings they mean to leave
    // as they are.
    void set_global_values(ScriptSettings values) {
        window.app.update(window.app.global<ScriptSettingsEntity>().entity,
                          [&](ScriptSettingsStore& store, auto& cx) {
                              ASSERT_TRUE(store.replace_values(std::move(values), cx));
                          });
    }
};

// A setting that no detector reads leaves the page's events listed as they were, and nothing
// runs again; a setting that the detector reads runs it again with the new value.
TEST(PageDetectorRefresh, OnlyASettingADetectorReadsRunsItAgain) {
    TickingPage page;
    // With a gap of 10 over about 56 s, ticks fall at the first sample and some 10, 20, 30, 40 and
    // 50 s later, which makes 6.
    ASSERT_TRUE(page.settle_listing(6)) << page.listed() << " listed";
    const std::uint64_t generation = page.events().generation;
    // The counter is not tied to this page, so it is compared with this reading and not with zero.
    const auto started = detector_run_counters().started.load();

    page.set_global_values({{"tick_gap", {10, std::nullopt}}, {"wing", {5, std::nullopt}}});
    // The page prepares its detectors with the new values, and finds them as they were.
    const auto prepared_with_new_values = [&] {
        // Done when no preparation is under way and the last one used the settings now held.
        const PageEvents& state = page.events();
        return !state.started && state.last_inputs && state.last_inputs->settings == state.settings;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int frames = 0;
    // A frame has to come before the condition is first asked: until the page is drawn, its old
    // settings still agree with its last inputs and the loop would end at once.
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up);
        page.frame();
        // Checked on every frame, so a list that empties briefly and fills again fails too, not
        // just a wrong end state.
        ASSERT_EQ(page.events().results->size(), 1U) << "frame " << frames;
        ASSERT_EQ(page.listed(), 6U) << "frame " << frames;
        ++frames;
    } while (!prepared_with_new_values());
    // Shows that the new value did arrive, so the unchanged generation and run count are not due
    // to the change going unnoticed.
    EXPECT_EQ(page.events().settings->at("wing"), (ts::SettingValue{5, std::nullopt}));
    EXPECT_EQ(page.events().generation, generation);
    EXPECT_EQ(detector_run_counters().started.load(), started) << "nothing ran again";

    // Only tick_gap differs from the values set before, so the new run can be put down to it.
    page.set_global_values({{"tick_gap", {20, std::nullopt}}, {"wing", {5, std::nullopt}}});
    // With a gap of 20, ticks fall at the first sample and about 20 and 40 s later, which makes 3;
    // the next would be due at 60, past the end.
    ASSERT_TRUE(page.settle_listing(3)) << page.listed() << " listed";
    EXPECT_GT(page.events().generation, generation);
    EXPECT_GT(detector_run_counters().started.load(), started);
}

}  // namespace
}  // namespace kelvanor::desk
