// A page's event detectors over an outing with laps: a detector that reads the reference lap
// runs against the selection's reference, shifted by the laps' offsets, and is run again when
// the reference or an offset changes; the lap selection, lap data updates and the cursor's axis
// stamp or invalidate the page's events as what they change requires.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/events/detector_metadata_service.hpp"
#include "kelvanor-desk/events/page_events_preparation.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace ts = telemetry::scripting;
using SavedDetector = application::records::script_settings::SavedDetector;

// One event per lap with its delta time to the reference at the lap's first row.
constexpr const char* lap_deltas = R"luau(
return { name = "lap deltas", kind = "events",
    inputs = { { name = "dt", kind = "channel", default = { predefined = "delta_t" } } },
    on_lap = function(state, lap, emit) state.pending = true end,
    on_sample = function(state, sample, emit)
        if state.pending and sample.lap and sample.channels.dt then
            state.pending = false
            emit { timestamp = sample.time, type = "lap", text = tostring(sample.lap),
                   value = { value = sample.channels.dt + 0, unit = "s" } }
        end
    end }
)luau";

// One event per lap, whatever the reference.
constexpr const char* lap_starts = R"luau(
return { name = "lap starts", kind = "events",
    on_lap = function(state, lap, emit) state.pending = true end,
    on_sample = function(state, sample, emit)
        if state.pending and sample.lap then
            state.pending = false
            emit { timestamp = sample.time, type = "lap", text = tostring(sample.lap) }
        end
    end }
)luau";

// The detector keeps the id it is made with, and the tests look up its result by that id. Two
// calls with the same source are entered as two separate detectors.
SavedDetector events_detector(const char* source) {
    SavedDetector made;
    ts::ScriptedMathChannel script;
    script.source = std::make_shared<const std::string>(source);
    made.script = script;
    made.enabled = true;
    return made;
}

// An out-lap, a 60 s lap, then 55 s laps around the synthetic circuit, every lap complete.
struct CircuitRig {
    // Declared first so that it is destroyed last: members go in reverse order, so the app and its
    // entities are gone before this waits up to 10 s for script workers to end.
    struct WorkersEnded {
        ~WorkersEnded() { ts::wait_for_script_workers(std::chrono::seconds(10)); }
    } workers_ended;
    kui::TestApp test;
    kui::App& app = test.app();
    kui::Entity<CursorState> cursor = app.new_entity_with(CursorState{});
    kui::Entity<LoadedOuting> outing = app.new_entity_with(LoadedOuting{});
    // Stays the last member, because its initialiser calls make_state, which uses the app, cursor
    // and outing declared above.
    kui::Entity<PageEvents> state;

    CircuitRig() : state(make_state()) {}

    // Installs the services and globals, fills the outing, and creates the page's events last,
    // when all of that is in place.
    kui::Entity<PageEvents> make_state() {
        // The program's bridge, without which the trigger starts no run.
        app.set_global(ApplicationBridge{});
        start_detector_metadata_service(app);
        install_selected_laps(app);
        install_lap_data_updates(app);
        // The first test shifts the reference by metres, and its expected deltas hold for a
        // distance axis.
        app.update(cursor, [](CursorState& c, CursorContext&) { c.axis = CursorAxis::distance; });
        app.set_global(CursorEntity{cursor});
        telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
        // The second figure is the lap time in seconds. The 55 here is also the divisor in the
        // speed the first test works out, so the two must change together.
        builder.drive(65.0, 60.0).drive(130.0, 55.0);
        const telemetry::FileHandle file = builder.build();
        const auto track =
            telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
        std::vector<kui::Entity<RevisionedLap>> laps;
        for (telemetry::Lap& lap :
             telemetry::LapDetector::from_track(file, track).detect_all_laps()) {
            // The detected lap is moved into shared, immutable storage, so the loop variable is
            // spent after this call.
            laps.push_back(create_outing_lap(
                app, std::make_shared<const telemetry::Lap>(std::move(lap)), outing.id()));
            mark_complete(app, laps.back());
        }
        // File and laps are set in one update, so observers of the outing don't see one without
        // the other.
        app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) {
            o.telemetry = file;
            o.laps = laps;
        });
        // The hook captures this, so the rig must stay at one address while the app can call it.
        // It reads the outing member at each call.
        app.set_global(WorkspaceHooks{.loaded_outings = [this](const kui::App&) {
            return std::vector<kui::Entity<LoadedOuting>>{outing};
        }});
        return create_page_events(app);
    }

    // The index counts from zero while the scripts' lap numbers count from one: lap(2) is the lap
    // whose event text is "3". An index past the end throws.
    LapHandle lap(std::size_t index) {
        return LapHandle::of_lap(outing.read(app).laps.at(index), outing);
    }
    kui::Entity<SelectedLaps> selection() { return app.global<SelectedLapsEntity>().entity; }

    void configure(std::vector<SavedDetector> detectors) {
        saved::PageEventConfig config;
        config.detectors = std::move(detectors);
        sync_page_event_config(state, config, nullptr, app);
    }

    // Drives preparation until it settles or 60 s of real time pass. It returns either way without
    // a failure of its own, so callers must check the results.
    void prepare() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            // Script work needs real time to finish, and advancing the test clock gives it none.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            start_preparation_if_due(state, app);
            test.run_until_parked();
            // Preparation is paced by the app's clock, so each turn moves that clock by one pause
            // to let the next step fall due.
            test.advance_clock(preparation_step_pause);
            const PageEvents& events = state.read(app);
            const bool running =
                std::any_of(events.results->begin(), events.results->end(),
                            [](const auto& entry) { return entry.second.running; });
            // An empty result map also has nothing running, so it must be non-empty, or the loop
            // could end before the first run. The due check keeps it going when a further run is
            // already wanted.
            if (!events.started && !running && !events.results->empty() &&
                !preparation_due(events, app.clock().now()))
                return;
        }
    }

    // Refers to the entity's live value, so anything to be compared across a change has to be
    // copied first.
    const PageEvents& events() { return state.read(app); }

    // The delta at each lap's start, by the lap's number.
    std::map<std::string, double> deltas(const application::Uuid& id) {
        // A detector with no entry makes at() throw. One that ended in an error fails here with
        // the script's message and yields an empty map.
        const auto& result = events().results->at({.outing = outing.id(), .detector = id});
        EXPECT_TRUE(result.output) << result.error.value_or("");
        std::map<std::string, double> by_lap;
        if (!result.output)
            return by_lap;
        // An event without a value is stored as NaN, which fails every EXPECT_NEAR instead of
        // passing for a zero delta.
        for (const auto& event : result.output->events.by_time())
            by_lap[event->text.value_or("")] = event->value ? event->value->value : NAN;
        return by_lap;
    }
};

// One detector goes through three runs: no reference, a reference without a shift, and the same
// reference shifted. Its id stays the same, so each run is read under the same key.
TEST(PageEventsReferenceLap, ADetectorReadsTheReferenceLapShiftedByTheOffsets) {
    CircuitRig rig;
    const SavedDetector deltas = events_detector(lap_deltas);
    rig.configure({deltas});
    rig.prepare();
    // Without a reference lap the script's required input is refused.
    const auto& refused =
        rig.events().results->at({.outing = rig.outing.id(), .detector = deltas.id});
    // Asserted, not just expected, because the next check dereferences the error.
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->find("A reference lap is required"), std::string::npos)
        << *refused.error;

    // The first 55 s lap, selected first, becomes the reference: the next laps drive level
    // with it.
    rig.app.update(rig.selection(), [&](SelectedLaps& laps, SelectionContext& cx) {
        // The order matters: index 2 goes first and so becomes the reference, and index 3 joins it
        // without taking its place.
        for (std::size_t index : {2u, 3u})
            select_lap(laps, cx, rig.lap(index), 0);
    });
    ASSERT_TRUE(rig.selection().read(rig.app).reference);
    ASSERT_EQ(rig.selection().read(rig.app).reference->id(), rig.lap(2).id());
    // The new reference makes the finished detector due again, so the refusal is replaced by real
    // deltas.
    rig.prepare();
    std::map<std::string, double> by_lap = rig.deltas(deltas.id);
    // Indexing the map with a missing lap gives 0.0, the very value expected below, so the number
    // of laps is checked first.
    ASSERT_GE(by_lap.size(), 5u);
    EXPECT_NEAR(by_lap["3"], 0.0, 1e-6);
    EXPECT_NEAR(by_lap["4"], 0.0, 0.01);

    // Moved on by 20 m, the reference is 20 m ahead of every other lap on the distance axis.
    rig.app.update(rig.selection(), [&](SelectedLaps& laps, SelectionContext& cx) {
        // The lap's present colour is passed back unchanged, leaving the 20 m shift as the only
        // change.
        set_presentation(laps, cx, rig.lap(2).id(), laps.find(rig.lap(2).id())->color_index, 0.0,
                         20.0);
    });
    rig.prepare();
    by_lap = rig.deltas(deltas.id);
    // A lap is a circle of 400 m radius, about 2513 m, driven in 55 s, so about 45.7 m/s. The 20 m
    // shift is then worth about 0.438 s.
    const double metres_per_second = 2.0 * M_PI * 400.0 / 55.0;
    EXPECT_NEAR(by_lap["3"], 0.0, 1e-6) << "the reference against itself";
    EXPECT_NEAR(by_lap["4"], 20.0 / metres_per_second, 0.01);
    EXPECT_NEAR(by_lap["5"], 20.0 / metres_per_second, 0.01);
}

// Each case emits an event without changing the data behind it, so only the page's reaction is
// tested. No script has to run.
TEST(PageEventsReferenceLap, SelectionLapDataAndAxisChangesStampOrInvalidate) {
    struct Case {
        const char* name;
        bool reading_detector;  // one of the page's detectors reads the reference lap
        std::function<void(CircuitRig&)> change;
        // Whether the stamp differs after the change.
        bool restamped;
        // Whether the generation goes up, by exactly one. In the table no row invalidates without
        // also restamping.
        bool invalidated;
    };
    // The event is captured by value because the returned function outlives this call's parameter.
    const auto selection_event = [](SelectedLapsEvent event) {
        return [event](CircuitRig& rig) {
            rig.app.update(rig.selection(),
                           [&](SelectedLaps&, SelectionContext& cx) { cx.emit(event); });
        };
    };
    const auto lap_data = [](std::uint8_t kind) {
        return [kind](CircuitRig& rig) {
            LapDataUpdate update;
            update.range.kind = kind;
            rig.app.update(
                rig.app.global<LapDataUpdatesEntity>().entity,
                [&](LapDataUpdates&, kui::Context<LapDataUpdates>& cx) { cx.emit(update); });
        };
    };
    // The cursor's axis itself stays at distance, even for AxisChanged.
    const auto cursor_event = [](CursorEvent event) {
        return [event](CircuitRig& rig) {
            rig.app.update(rig.cursor, [&](CursorState&, CursorContext& cx) { cx.emit(event); });
        };
    };
    // A reference change invalidates only when a detector reads the reference, whereas lap data
    // kinds 2 and 4 and an axis change do so even without one. Offsets, and laps added, removed or
    // replaced, only restamp, even with readers present.
    const std::vector<Case> cases = {
        {"reference, a detector reads it", true,
         selection_event(SelectedLapsEvent::ReferenceChanged), true, true},
        {"reference, none reads it", false, selection_event(SelectedLapsEvent::ReferenceChanged),
         true, false},
        {"replaced", true, selection_event(SelectedLapsEvent::Replaced), true, false},
        {"added", true, selection_event(SelectedLapsEvent::Added), true, false},
        {"removed", true, selection_event(SelectedLapsEvent::Removed), true, false},
        {"offsets", true, selection_event(SelectedLapsEvent::OffsetChanged), true, false},
        {"colour", true, selection_event(SelectedLapsEvent::ColorChanged), false, false},
        {"highlight", true, selection_event(SelectedLapsEvent::HighlightChanged), false, false},
        {"full screen", true, selection_event(SelectedLapsEvent::FullscreenChanged), false, false},
        {"lap data kind 0", true, lap_data(0), true, false},
        {"lap data kind 1", true, lap_data(1), true, false},
        {"lap data kind 2", false, lap_data(2), true, true},
        {"lap data kind 3", true, lap_data(3), true, false},
        {"lap data kind 4", false, lap_data(4), true, true},
        {"axis, a detector reads the reference", true, cursor_event(CursorEvent::AxisChanged), true,
         true},
        {"axis, none reads the reference", false, cursor_event(CursorEvent::AxisChanged), true,
         true},
        {"cursor moved", true, cursor_event(CursorEvent::ValueChanged), false, false},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so that stamps and generations don't carry over.
        CircuitRig rig;
        // Two detectors that read the reference invalidate once, not twice.
        std::vector<SavedDetector> detectors{events_detector(lap_starts)};
        if (c.reading_detector) {
            detectors.push_back(events_detector(lap_deltas));
            detectors.push_back(events_detector(lap_deltas));
        }
        saved::PageEventConfig config;
        config.detectors = detectors;
        rig.configure(detectors);
        rig.app.update(rig.state, [&](PageEvents& s, kui::Context<PageEvents>&) {
            // Fills in the prepared detectors directly from the same list, so what they read is
            // known without waiting for a preparation run.
            s.prepared = prepare_detectors(config, nullptr, *s.settings);
        });
        // Without this step a new stamp could equal the old one, and a restamp would go unseen.
        rig.test.advance_clock(std::chrono::seconds(1));
        const kui::Instant before = rig.events().stamp;
        const std::uint64_t generation = rig.events().generation;
        c.change(rig);
        // Expectations rather than assertions, so one failing case doesn't hide the rest; the name
        // tells which it was.
        EXPECT_EQ(rig.events().stamp != before, c.restamped) << c.name;
        EXPECT_EQ(rig.events().generation, generation + (c.invalidated ? 1 : 0)) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
