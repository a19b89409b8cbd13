#include "kelvanor-desk/events/page_events_preparation.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/scripting/execution/script_worker.hpp"

#include <atomic>
#include <thread>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/events/detector_failures.hpp"
#include "kelvanor-desk/events/detector_metadata_service.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace ts = telemetry::scripting;

// An event at the outing's first sample and then every ten seconds.
constexpr const char* every_ten_seconds = R"luau(
return { name = "every ten", kind = "events",
    on_sample = function(state, sample, emit)
        if state.next == nil or sample.time >= state.next then
            state.next = sample.time + 10
            emit { timestamp = sample.time, type = "marker.ten", text = "tick" }
        end
    end }
)luau";

constexpr const char* throws = R"luau(
return { name = "throws", kind = "events",
    on_sample = function(state, sample, emit) error("no grip") end }
)luau";

constexpr const char* loops = R"luau(
return { name = "loops", kind = "events",
    on_sample = function(state, sample, emit) while true do end end }
)luau";

application::records::script_settings::SavedDetector detector(const char* source,
                                                              bool enabled = true) {
    application::records::script_settings::SavedDetector made;
    ts::ScriptedMathChannel script;
    script.source = std::make_shared<const std::string>(source);
    made.script = script;
    made.enabled = enabled;
    return made;
}

struct PreparationRig {
    // Destroyed last: the detectors' script threads end before the test does.
    struct WorkersEnded {
        ~WorkersEnded() { telemetry::scripting::wait_for_script_workers(std::chrono::seconds(10)); }
    } workers_ended;
    kui::TestApp test;
    kui::App& app = test.app();
    std::vector<kui::Entity<LoadedOuting>> outings;
    kui::Entity<PageEvents> state = create_page_events(app);
    // The program's responsiveness figures, when a test gives the rig a bridge.
    std::shared_ptr<application::Responsiveness> figures;

    PreparationRig() {
        // The program's bridge, without which the trigger starts no run.
        app.set_global(ApplicationBridge{});
        start_detector_metadata_service(app);
        auto opened =
            telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
        EXPECT_TRUE(opened);
        LoadedOuting outing;
        outing.telemetry = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
        outings.push_back(app.new_entity_with(std::move(outing)));
        app.set_global(
            WorkspaceHooks{.loaded_outings = [this](const kui::App&) { return outings; }});
    }

    void configure(std::vector<application::records::script_settings::SavedDetector> detectors) {
        saved::PageEventConfig config;
        config.detectors = std::move(detectors);
        sync_page_event_config(state, config, nullptr, app);
    }

    // Triggers and lets the job and its runs end, as the page's drawings would.
    void prepare() {
        // Runs end on their workers' threads in real time; the job's pauses follow the test clock.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (figures)
                figures->begin_frame();  // as each drawn frame does: one paced step a frame
            start_preparation_if_due(state, app);
            test.run_until_parked();
            test.advance_clock(preparation_step_pause);
            const PageEvents& events = state.read(app);
            const bool running =
                std::any_of(events.results->begin(), events.results->end(),
                            [](const auto& entry) { return entry.second.running; });
            if (!events.started && !running && !events.results->empty())
                return;
        }
    }

    const PageEvents& events() { return state.read(app); }
};

TEST(PageEventsPreparation, DetectorsRunOverTheOutingAndTheirFailuresStayOnTheirResults) {
    PreparationRig rig;
    // The program's responsiveness figures count the runs too.
    const auto figures = application::Responsiveness::create();
    rig.figures = figures;
    rig.app.set_global(ApplicationBridge{.responsiveness = figures,
                                         .publication = nullptr,
                                         .main_window = {},
                                         .publications = nullptr,
                                         .commits = nullptr,
                                         .host = nullptr});
    const auto started = detector_run_counters().started.load();
    const auto failed = detector_run_counters().failed.load();
    auto ten = detector(every_ten_seconds);
    auto bad = detector(throws);
    auto spin = detector(loops);
    auto off = detector(every_ten_seconds, false);
    rig.configure({ten, bad, spin, off});
    rig.prepare();

    const DetectorResults& results = *rig.events().results;
    ASSERT_EQ(results.size(), 3u) << "a disabled detector gets no result";
    const auto& ok = results.at({.outing = rig.outings[0].id(), .detector = ten.id});
    ASSERT_TRUE(ok.output) << ok.error.value_or("");
    // amg.ibt spans about 56 s: events at its start and every ten seconds after.
    EXPECT_EQ(ok.output->events.size(), 6u);
    EXPECT_EQ(ok.revision, 1u);
    EXPECT_EQ(ok.run_mark, RunMark::finished);
    const auto& thrown = results.at({.outing = rig.outings[0].id(), .detector = bad.id});
    ASSERT_TRUE(thrown.error);
    EXPECT_NE(thrown.error->find("no grip"), std::string::npos) << *thrown.error;
    const auto& spun = results.at({.outing = rig.outings[0].id(), .detector = spin.id});
    ASSERT_TRUE(spun.error);
    EXPECT_NE(spun.error->find("time limit"), std::string::npos) << *spun.error;
    EXPECT_EQ(detector_run_counters().started.load() - started, 3u);
    EXPECT_EQ(detector_run_counters().failed.load() - failed, 2u);
    EXPECT_EQ(figures->native_detectors_started.load(), 3u);
    EXPECT_EQ(figures->native_detectors_completed.load(), 1u);
    EXPECT_EQ(figures->native_detectors_failed.load(), 2u);

    // The sources list the detector's events beside the recorded ones.
    const auto sources = rig.events().sources(rig.app);
    EXPECT_EQ(sources.size(), 4u);
}

// A detector whose library file is gone runs the copy it embeds, with its own arguments: those
// the copy was taken with no longer count once the user changed them or set them back.
TEST(PageEventsPreparation, AnEmbeddedCopyRunsWithTheDetectorsOwnArguments) {
    constexpr const char* every_gap = R"luau(
return { name = "every gap", kind = "events",
    inputs = { { name = "gap", kind = "number", default = 10 } },
    init = function(params) return { gap = params.gap } end,
    on_sample = function(state, sample, emit)
        if state.next == nil or sample.time >= state.next then
            state.next = sample.time + state.gap
            emit { timestamp = sample.time, type = "marker.gap", text = "tick" }
        end
    end }
)luau";
    PreparationRig rig;
    auto taken_with_thirty = [&] {
        auto made = detector(every_gap);
        made.script_name = "every-gap.luau";  // no longer in the library
        made.script->args = std::make_shared<const ts::ScriptArgs>(
            ts::ScriptArgs{{"gap", ts::ScriptArgBinding{30.0}}});
        return made;
    };
    auto set_back = taken_with_thirty();
    auto changed = taken_with_thirty();
    changed.arguments.emplace("gap", ts::ScriptArgBinding{20.0});
    rig.configure({set_back, changed});
    rig.prepare();

    // amg.ibt spans about 56 s.
    const DetectorResults& results = *rig.events().results;
    const auto& by_default = results.at({.outing = rig.outings[0].id(), .detector = set_back.id});
    ASSERT_TRUE(by_default.output) << by_default.error.value_or("");
    EXPECT_EQ(by_default.output->events.size(), 6u) << "the input's default, every 10 s";
    const auto& by_user = results.at({.outing = rig.outings[0].id(), .detector = changed.id});
    ASSERT_TRUE(by_user.output) << by_user.error.value_or("");
    EXPECT_EQ(by_user.output->events.size(), 3u) << "the detector's own 20 s";
}

// The library's entry of a file, as a scan makes it: parsed when it reads, else with the error
// its card shows.
std::shared_ptr<const LibraryScript> library_file(std::string name, const char* source,
                                                  std::optional<std::string> error) {
    auto entry = std::make_shared<LibraryScript>();
    entry->file_name = std::move(name);
    entry->source = std::make_shared<const std::string>(source);
    entry->kind = ScriptKind::Events;
    if (error)
        entry->error = std::move(error);
    else
        entry->meta = *ts::parse_script_meta_cached(source, {});
    return entry;
}

// A detector whose library file stops reading gives no events: the results of its earlier
// script, and the run errors other outings gave it, go with its prepared entry, even though the
// detector still embeds the copy it was taken with. Once the file reads again it runs again.
TEST(PageEventsPreparation, ADetectorWhoseLibraryFileStopsReadingDropsItsEarlierResults) {
    PreparationRig rig;
    const auto registry = rig.app.new_entity_with(MathChannelRegistry{});
    rig.app.set_global(MathChannelRegistryEntity{.entity = registry});
    const auto install = [&](std::shared_ptr<const LibraryScript> entry) {
        rig.app.update(
            registry, [&](MathChannelRegistry& held, kui::Context<MathChannelRegistry>&) {
                held.scripts =
                    std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
                        std::vector<std::shared_ptr<const LibraryScript>>{std::move(entry)});
            });
        rig.test.advance_clock(std::chrono::seconds(1));
    };
    install(library_file("ten.luau", every_ten_seconds, std::nullopt));
    auto ten = detector(every_ten_seconds);  // the copy the page's refresh gave it
    ten.script_name = "ten.luau";
    auto failing = detector(throws);
    failing.script_name = "throws.luau";  // not in the library: its copy runs and fails
    rig.configure({ten, failing});
    rig.prepare();
    const DetectorResultKey key{.outing = rig.outings[0].id(), .detector = ten.id};
    ASSERT_EQ(rig.events().results->size(), 2u);
    ASSERT_TRUE(rig.events().results->at(key).output);
    ASSERT_EQ(rig.events().results->at(key).output->events.size(), 6u);

    const std::string broken = "compile error (line 2): Expected identifier";
    install(library_file("ten.luau", "return { name = ", broken));
    const auto started = detector_run_counters().started.load();
    start_preparation_if_due(rig.state, rig.app);
    for (int i = 0; i < 500 && rig.events().started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    ASSERT_FALSE(rig.events().started);
    ASSERT_EQ(rig.events().prepared->size(), 2u);
    EXPECT_FALSE((*rig.events().prepared)[0]) << "the detector no longer runs";
    EXPECT_FALSE(rig.events().results->contains(key)) << "its earlier events are gone";
    EXPECT_EQ(detector_run_counters().started.load() - started, 1u)
        << "only the other detector ran again, on fresh results";
    const auto why =
        resolve_detector_script(ten, current_library_scripts(rig.app), *rig.events().settings);
    ASSERT_FALSE(why);
    EXPECT_EQ(why.error(), broken) << "the file's own error, not its embedded copy's events";

    install(library_file("ten.luau", every_ten_seconds, std::nullopt));
    rig.prepare();
    ASSERT_TRUE(rig.events().results->contains(key));
    ASSERT_TRUE(rig.events().results->at(key).output) << "the mended file runs again";
    EXPECT_EQ(rig.events().results->at(key).output->events.size(), 6u);
}

TEST(PageEventsPreparation, AnUnchangedRunHoldsTheNextOffAndRunsNothingAgain) {
    PreparationRig rig;
    rig.configure({detector(every_ten_seconds)});
    rig.prepare();
    const auto started = detector_run_counters().started.load();
    // The next job finds nothing to run and ends with its inputs unchanged.
    rig.test.advance_clock(std::chrono::seconds(1));
    start_preparation_if_due(rig.state, rig.app);
    for (int i = 0; i < 20 && rig.events().started; ++i) {
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    EXPECT_FALSE(rig.events().started);
    EXPECT_EQ(detector_run_counters().started.load(), started);
    EXPECT_FALSE(preparation_due(rig.events(), rig.app.clock().now()));
    EXPECT_EQ(rig.events().results->begin()->second.revision, 1u);
}

// Showing the markers replaces the configuration, so the detectors are prepared again: the new
// list holds the same detectors, so their results stay and nothing runs again.
TEST(PageEventsPreparation, AListPreparedAgainWithTheSameDetectorsKeepsTheResults) {
    PreparationRig rig;
    saved::PageEventConfig config;
    config.detectors = {detector(every_ten_seconds)};
    sync_page_event_config(rig.state, config, nullptr, rig.app);
    rig.prepare();
    const auto started = detector_run_counters().started.load();
    const PreparedDetectors before = rig.events().prepared;
    const std::uint64_t generation = rig.events().generation;

    config.show_markers = true;
    sync_page_event_config(rig.state, config, nullptr, rig.app);
    rig.test.advance_clock(std::chrono::seconds(1));
    start_preparation_if_due(rig.state, rig.app);
    for (int i = 0; i < 20 && rig.events().started; ++i) {
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    ASSERT_FALSE(rig.events().started);
    EXPECT_EQ(rig.events().generation, generation);
    ASSERT_EQ(rig.events().results->size(), 1u);
    EXPECT_EQ(rig.events().results->begin()->second.revision, 1u);
    EXPECT_EQ(detector_run_counters().started.load(), started);
    EXPECT_TRUE(same_prepared_detectors(rig.events().prepared, before));

    // Another script in the same place is a change.
    config.detectors[0].script->source = std::make_shared<const std::string>(throws);
    const PreparedDetectors other = prepare_detectors(config, nullptr, ts::ScriptSettings{});
    EXPECT_FALSE(same_prepared_detectors(other, before));
    EXPECT_FALSE(same_prepared_detectors(nullptr, before));
}

// A library rescan that leaves the page's detectors as they were keeps their results: nothing
// is invalidated and nothing runs again.
TEST(PageEventsPreparation, ALibraryRescanThatChangesNoDetectorKeepsTheResults) {
    PreparationRig rig;
    const auto registry = rig.app.new_entity_with(MathChannelRegistry{});
    rig.app.set_global(MathChannelRegistryEntity{.entity = registry});
    rig.configure({detector(every_ten_seconds)});
    rig.prepare();
    ASSERT_EQ(rig.events().results->size(), 1u);
    const auto started = detector_run_counters().started.load();
    const std::uint64_t generation = rig.events().generation;
    const PreparedDetectors prepared = rig.events().prepared;
    rig.app.update(registry, [](MathChannelRegistry& held, kui::Context<MathChannelRegistry>&) {
        // Rescanned: a new list, holding no script of the page.
        held.scripts = std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>();
    });
    rig.test.advance_clock(std::chrono::seconds(1));
    start_preparation_if_due(rig.state, rig.app);
    ASSERT_TRUE(rig.events().started) << "the new library is a new input";
    for (int i = 0; i < 500 && rig.events().started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    EXPECT_FALSE(rig.events().started);
    EXPECT_EQ(rig.events().generation, generation) << "the results were not invalidated";
    EXPECT_EQ(rig.events().prepared, prepared) << "the prepared list kept its identity";
    EXPECT_EQ(rig.events().results->size(), 1u);
    EXPECT_EQ(rig.events().results->begin()->second.revision, 1u);
    EXPECT_EQ(detector_run_counters().started.load(), started) << "nothing ran again";
}

TEST(PageEventsPreparation, ResultsOfAnUnloadedOutingArePruned) {
    PreparationRig rig;
    rig.configure({detector(every_ten_seconds)});
    rig.prepare();
    ASSERT_EQ(rig.events().results->size(), 1u);
    rig.outings.clear();
    rig.test.advance_clock(std::chrono::seconds(1));
    start_preparation_if_due(rig.state, rig.app);
    for (int i = 0; i < 20; ++i) {
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    EXPECT_TRUE(rig.events().results->empty());
}

// The job gathers an outing's laps one a step before it passes a detector over it; an outing
// unloaded meanwhile is passed over without a run.
TEST(PageEventsPreparation, AnOutingUnloadedWhileTheJobIsOnItIsPassedOver) {
    PreparationRig rig;
    rig.app.update(rig.outings[0], [&](LoadedOuting& outing, kui::Context<LoadedOuting>&) {
        for (int i = 0; i < 40; ++i)
            outing.laps.push_back(rig.app.new_entity_with(RevisionedLap{}));
    });
    rig.configure({detector(every_ten_seconds)});
    const auto started = detector_run_counters().started.load();
    start_preparation_if_due(rig.state, rig.app);
    ASSERT_TRUE(rig.events().started);
    // A few steps in, the job is among the outing's forty laps.
    for (int step = 0; step < 5; ++step) {
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    ASSERT_TRUE(rig.events().started);
    rig.outings.clear();
    for (int i = 0; i < 20 && rig.events().started; ++i) {
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    EXPECT_FALSE(rig.events().started);
    EXPECT_TRUE(rig.events().results->empty());
    EXPECT_EQ(detector_run_counters().started.load(), started) << "no run for the gone outing";
}

// The thread a witnessed value is freed on; none until it is.
struct FreedOn {
    std::shared_ptr<std::atomic<std::thread::id>> thread =
        std::make_shared<std::atomic<std::thread::id>>();
    template <class T>
    std::shared_ptr<const T> witness(T value) const {
        return std::shared_ptr<const T>(new T(std::move(value)), [thread = thread](const T* gone) {
            delete gone;
            thread->store(std::this_thread::get_id());
        });
    }
    bool wait(PreparationRig& rig) const {
        for (int i = 0; i < 2000 && thread->load() == std::thread::id(); ++i) {
            rig.test.run_until_parked();
            rig.test.advance_clock(preparation_step_pause);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return thread->load() != std::thread::id();
    }
};

// A run may hold the last reference to its outing's file (the outing was closed meanwhile), and
// a result reset for new lap inputs the last one to its events and worker: both are freed on the
// background, never in the middle of the UI thread's work.
TEST(PageEventsPreparation, RunsAndResetResultsLetGoOfTheirDataOffTheUiThread) {
    {
        SCOPED_TRACE("the file of an outing closed during its run");
        PreparationRig rig;
        FreedOn freed;
        auto opened =
            telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
        ASSERT_TRUE(opened);
        rig.app.update(rig.outings[0], [&](LoadedOuting& outing, kui::Context<LoadedOuting>&) {
            outing.telemetry = freed.witness(std::move(*opened));
        });
        rig.configure({detector(loops)});
        start_preparation_if_due(rig.state, rig.app);
        const auto running = [&] {
            const auto& results = *rig.events().results;
            return !results.empty() && results.begin()->second.running;
        };
        for (int i = 0; i < 200 && !running(); ++i) {
            rig.test.run_until_parked();
            rig.test.advance_clock(preparation_step_pause);
        }
        ASSERT_TRUE(running());
        rig.app.update(rig.outings[0], [&](LoadedOuting& outing, kui::Context<LoadedOuting>&) {
            outing.telemetry = nullptr;
        });
        rig.outings.clear();
        EXPECT_EQ(freed.thread->load(), std::thread::id()) << "the run still reads it";
        ASSERT_TRUE(freed.wait(rig));
        EXPECT_NE(freed.thread->load(), std::this_thread::get_id());
    }
    {
        SCOPED_TRACE("the output of a result reset for new lap inputs");
        PreparationRig rig;
        rig.configure({detector(every_ten_seconds)});
        rig.prepare();
        ASSERT_EQ(rig.events().results->size(), 1U);
        FreedOn freed;
        rig.app.update(rig.state, [&](PageEvents& events, kui::Context<PageEvents>&) {
            DetectorResult& result = events.results->begin()->second;
            result.output = freed.witness(*result.output);
            result.lap_inputs = {12.5};  // as if the outing's laps had moved
        });
        rig.test.advance_clock(std::chrono::seconds(1));
        start_preparation_if_due(rig.state, rig.app);
        ASSERT_TRUE(freed.wait(rig));
        EXPECT_NE(freed.thread->load(), std::this_thread::get_id());
        rig.prepare();  // the run the reset started ends before its worker's test does
    }
}

// The job works on the results list it was handed: an invalidation while it runs gives the state
// a new empty list, and the old one, the job's included, is freed on the background once the job
// has seen that it is no longer wanted.
TEST(PageEventsPreparation, AnInvalidationWhileTheJobRunsReplacesItsResultsList) {
    PreparationRig rig;
    rig.configure({detector(every_ten_seconds)});
    rig.prepare();
    ASSERT_EQ(rig.events().results->size(), 1U);
    auto freed_on = std::make_shared<std::atomic<std::thread::id>>();
    rig.app.update(rig.state, [&](PageEvents& events, kui::Context<PageEvents>&) {
        events.results = DetectorResultsHandle(new DetectorResults(*events.results),
                                               [freed_on](const DetectorResults* gone) {
                                                   delete gone;
                                                   freed_on->store(std::this_thread::get_id());
                                               });
    });
    // The outing's laps keep the next job busy for a few steps.
    rig.app.update(rig.outings[0], [&](LoadedOuting& outing, kui::Context<LoadedOuting>&) {
        for (int i = 0; i < 40; ++i)
            outing.laps.push_back(rig.app.new_entity_with(RevisionedLap{}));
    });
    rig.test.advance_clock(std::chrono::seconds(1));
    start_preparation_if_due(rig.state, rig.app);
    ASSERT_TRUE(rig.events().started);
    for (int step = 0; step < 5; ++step) {
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
    }
    ASSERT_TRUE(rig.events().started);
    const DetectorResults* before = rig.events().results.get();
    rig.app.update(rig.state, [](PageEvents& events, kui::Context<PageEvents>& cx) {
        events.invalidate_results(cx);
    });
    EXPECT_NE(rig.events().results.get(), before);
    EXPECT_TRUE(rig.events().results->empty());
    for (int i = 0; i < 2000 && freed_on->load() == std::thread::id(); ++i) {
        rig.test.run_until_parked();
        rig.test.advance_clock(preparation_step_pause);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(rig.events().started) << "the job ended at its next step";
    ASSERT_NE(freed_on->load(), std::thread::id()) << "the job let go of the old list";
    EXPECT_NE(freed_on->load(), std::this_thread::get_id());
}

TEST(PageEventsPreparation, ChangingTheDetectorsInvalidatesAndAStaleOutcomeIsDropped) {
    PreparationRig rig;
    rig.configure({detector(every_ten_seconds)});
    rig.prepare();
    const std::uint64_t generation = rig.events().generation;
    DetectorRunRequest request{.key = rig.events().results->begin()->first,
                               .generation = generation};
    rig.configure({detector(throws)});
    EXPECT_GT(rig.events().generation, generation);
    EXPECT_TRUE(rig.events().results->empty());
    DetectorRunOutcome late;
    late.events = telemetry::TelemetryEvents{};
    const bool stored = rig.app.update(rig.state, [&](PageEvents& s, kui::Context<PageEvents>& cx) {
        return apply_detector_result(s, cx, request, std::move(late));
    });
    EXPECT_FALSE(stored);
}

TEST(PageEventsPreparation, RunsAreDueOnlyForNewData) {
    struct Case {
        const char* name;
        DetectorResult result;
        std::uint64_t samples;
        bool complete;
        bool due;
    };
    DetectorResult finished;
    finished.run_mark = RunMark::finished;
    finished.sample_count = 100;
    DetectorResult failed = finished;
    failed.error = "runtime error";
    DetectorResult running;
    running.running = true;
    DetectorResult live = finished;
    live.run_mark = RunMark::not_finished;
    const std::vector<Case> cases = {
        {"never run", DetectorResult{}, 100, true, true},
        {"same data", finished, 100, true, false},
        {"grown", finished, 120, true, true},
        {"failed", failed, 120, true, false},
        {"running", running, 120, true, false},
        {"live then complete", live, 100, true, true},
        {"still live", live, 100, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detector_run_due(c.result, c.samples, c.complete), c.due) << c.name;
}

TEST(PageEventsPreparation, NoDetectorsNeverStart) {
    PreparationRig rig;
    EXPECT_FALSE(preparation_due(rig.events(), rig.app.clock().now()));
    rig.configure({detector(every_ten_seconds)});
    EXPECT_TRUE(preparation_due(rig.events(), rig.app.clock().now()));
}

// An invalidation asks for the results anew once: the next pass finds the detectors prepared as
// before and runs them without invalidating again.
TEST(PageEventsPreparation, AnInvalidationKeepsThePreparedDetectorsAndCountsOnce) {
    PreparationRig rig;
    rig.configure({detector(every_ten_seconds)});
    rig.prepare();
    ASSERT_EQ(rig.events().results->size(), 1U);
    const PreparedDetectors prepared = rig.events().prepared;
    ASSERT_TRUE(prepared);
    const std::uint64_t generation = rig.events().generation;
    rig.app.update(rig.state, [](PageEvents& events, kui::Context<PageEvents>& cx) {
        events.invalidate_results(cx);
    });
    EXPECT_TRUE(rig.events().results->empty());
    EXPECT_EQ(rig.events().prepared, prepared);
    rig.test.advance_clock(std::chrono::seconds(1));
    rig.prepare();
    EXPECT_EQ(rig.events().results->size(), 1U) << "run again";
    EXPECT_EQ(rig.events().generation, generation + 1);
    EXPECT_EQ(rig.events().prepared, prepared);
}

// A reset empties the results and holds the trigger off until the results are asked for again
// by an invalidation.
TEST(PageEventsPreparation, AResetHoldsRunsOffUntilTheNextInvalidation) {
    PreparationRig rig;
    rig.configure({detector(every_ten_seconds)});
    rig.prepare();
    ASSERT_EQ(rig.events().results->size(), 1U);
    const std::uint64_t generation = rig.events().generation;
    rig.app.update(rig.state, [](PageEvents& events, kui::Context<PageEvents>& cx) {
        events.reset_results(cx);
    });
    EXPECT_TRUE(rig.events().results->empty());
    EXPECT_FALSE(rig.events().prepared);
    EXPECT_FALSE(rig.events().last_inputs);
    EXPECT_EQ(rig.events().generation, generation + 1);
    rig.test.advance_clock(std::chrono::seconds(1));
    EXPECT_FALSE(preparation_due(rig.events(), rig.app.clock().now()));
    start_preparation_if_due(rig.state, rig.app);
    EXPECT_FALSE(rig.events().started);

    rig.app.update(rig.state, [](PageEvents& events, kui::Context<PageEvents>& cx) {
        events.invalidate_results(cx);
    });
    rig.prepare();
    EXPECT_EQ(rig.events().results->size(), 1U) << "prepared again";
}

// The program always has its bridge; a page drawn without one starts no preparation.
TEST(PageEventsPreparation, NoRunStartsWithoutTheApplicationBridge) {
    kui::TestApp test;
    kui::App& app = test.app();
    start_detector_metadata_service(app);
    const kui::Entity<PageEvents> state = create_page_events(app);
    saved::PageEventConfig config;
    config.detectors = {detector(every_ten_seconds)};
    sync_page_event_config(state, config, nullptr, app);
    ASSERT_TRUE(preparation_due(state.read(app), app.clock().now()));
    start_preparation_if_due(state, app);
    EXPECT_FALSE(state.read(app).started);
}

}  // namespace
}  // namespace kelvanor::desk
