// The script reload lane: a script or its settings change, and every trace that draws a script
// channel is recomputed with the new script on the lane, one bounded step at a time, without
// ever applying a result that no longer fits.

#include <gtest/gtest.h>
#include <atomic>

#include <atomic>
#include <chrono>
#include <thread>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/bridge/capture_executor.hpp"
#include "kelvanor-desk/page/script_reload/page_trace_patch.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_driver.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/reload_owner_fixture.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptedMathChannel;
using traces::ChannelTrace;
using traces::PersistedTelemetryPlotChannel;

std::string script(const std::string& factor) {
    return "return { name = 'boost', inputs = { { name = 'v', kind = 'channel', default = { "
           "predefined = 'speed' } } }, on_sample = function(s, sample, emit) emit({ timestamp = "
           "sample.time, value = sample.channels.v * " +
           factor + " }) end }";
}

ScriptedMathChannel definition(const std::string& factor) {
    const std::string source = script(factor);
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, "boost.luau");
}

const std::string& source_of(const ChannelTrace& trace) {
    return *trace.channel()->math()->scripted_channel()->source;
}

namespace saved_plot = application::records::plot;
using PageRecord = application::Record<application::records::pages::PersistedTelemetryPage>;

// The page every owner of a test is shown on, saved with a trace of each identity the owners'
// traces have (their first byte 1 or 2), and a name of `name_length` letters.
std::shared_ptr<const PageForm> saved_page(std::size_t name_length = 4) {
    std::vector<saved_plot::PersistedTelemetryPlotChannel> channels(2);
    for (std::uint8_t k = 0; k < channels.size(); ++k)
        channels[k].id = application::Uuid{.bytes = {static_cast<std::uint8_t>(k + 1)}};
    application::records::pages::PersistedTelemetryPage page;
    page.name = std::string(name_length, 'p');
    application::records::workspace_document::PersistedTelemetryPlot row;
    row.axes.push_back(saved_plot::persisted_axis({}, std::move(channels)));
    page.plots.push_back(std::move(row));
    return std::make_shared<const PageForm>(application::write_value<PageRecord>(page));
}

// The channel the saved page holds for the trace of identity `first`.
std::optional<Channel> saved_channel(const PageForm& form, std::uint8_t first) {
    auto page = application::read_value<PageRecord>(application::Json(form.whole()));
    if (!page)
        return std::nullopt;
    for (const auto& channel : page->plots.at(0).axes.at(0).channels)
        if (channel.id.bytes[0] == first)
            return channel.channel;
    return std::nullopt;
}

struct ScriptReloadFixture : ::testing::Test {
    kui::TestApp app;
    traces::test::FakeEnvironment environment;
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    ScriptedMathChannel saved = definition("1");
    ScriptedMathChannel edited = definition("2");
    kui::Entity<MathChannelRegistry> registry = app.app().new_entity_with(MathChannelRegistry{});

    // Every owner of a test is shown on one page.
    static constexpr kui::EntityId page = 900'001;
    root::PublishedPageEntry listed{
        .page = page,
        .configuration = saved_page(),
        .summary = std::make_shared<const application::records::workspace::PublishedPage>()};
    std::vector<kui::EntityId> installs;
    std::vector<std::shared_ptr<const PageForm>> installed_forms;

    // Starts the driver over the lane's queues, asks for a reload and lets the window's clock run
    // until the pass has ended.
    void run_one_pass(const auto& wake, auto signals, auto jobs, auto replies) {
        script_reloads(app).wake = wake;
        run_script_reload_driver(
            ScriptReloadDriver{
                .signals = std::move(signals),
                .jobs = std::move(jobs),
                .replies = std::make_shared<ScriptReloadReplies::Receiver>(std::move(replies)),
                .tracker = tracker},
            app)
            .detach();
        request_script_reload(app);
        // The lane answers from its own thread, which a loaded machine may not run for a while:
        // the pass is given real time as well as the test clock's pauses to end.
        for (int k = 0; k < 20000 && script_reloads(app).pending; ++k) {
            app.run_until_parked();
            app.advance_clock(script_reload_pause);
            if (script_reloads(app).pending)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ScriptReloadFixture() {
        app.app().set_global(MathChannelRegistryEntity{.entity = registry});
        script_reloads(app).diagnostics = tracker;
        script_reloads(app).find_page = [](kui::EntityId, const kui::App&) {
            return std::optional(page);
        };
        (void)page_gate_register(page, {});
        // The root view lists the page under handles that change when a test says so.
        script_reloads(app).published_page = [this](kui::EntityId asked, kui::App&) {
            return asked == page ? std::optional(listed) : std::nullopt;
        };
        script_reloads(app).install_page_upgrade =
            [this](kui::EntityId installed, std::shared_ptr<const PageForm> form, kui::App&) {
                installs.push_back(installed);
                installed_forms.push_back(std::move(form));
            };
    }
    ~ScriptReloadFixture() override { page_gate_unregister(page); }

    ChannelTrace trace_of(const Channel& channel, std::uint8_t id = 1) {
        PersistedTelemetryPlotChannel record;
        record.id[0] = id;
        record.channel = channel;
        return ChannelTrace(record, true, app.app(), environment);
    }

    std::shared_ptr<traces::test::FakeOwner> owner(kui::EntityId id,
                                                   std::vector<Channel> channels) {
        auto made = std::make_shared<traces::test::FakeOwner>(id);
        std::uint8_t k = 0;
        for (const Channel& channel : channels)
            made->traces.push_back(trace_of(channel, ++k));
        traces::register_channel_owner(app, made);
        return made;
    }

    // The first job of `kind` answered with nothing usable: it is logged and counted, and the
    // trace keeps its data while the job is tried again, which brings it up to date.
    void expect_a_failed_job_tried_again(ReloadStepKind kind, const char* logged) {
        tracker->script_reload_failures = 0;
        publish_library(saved);
        auto plot = owner(4, {MathChannel::scripted(saved), MathChannel::scripted(saved)});
        app.run_until_parked();  // the traces have their laps: a slot is let go once it is done
        publish_library(edited);
        request_script_reload(app);
        ReloadSlot slot;
        ReloadStep failing = step_until(slot, kind);
        ASSERT_TRUE(failing.job);
        testing::LogCapture log;
        const std::uint64_t generation = script_reloads(app).generation;
        receive_reload_reply(slot,
                             {.descriptor = static_cast<std::uint8_t>(kind),
                              .done = true,
                              .generic = false,
                              .result = {}},
                             app);
        EXPECT_TRUE(slot.failed);
        EXPECT_EQ(script_reloads(app).generation, generation + 1)
            << "what is still on its way from the failed work is not taken";
        EXPECT_EQ(script_reloads(app).attempts, 1u) << "one attempt counted";
        EXPECT_EQ(script_reloads(app).step, 0u) << "the scan stays at the trace";
        EXPECT_EQ(tracker->script_reload_failures.load(), 1u);
        EXPECT_EQ(log.records(), std::vector<std::string>{logged});
        EXPECT_NE(source_of(plot->traces[0]), *edited.source) << "the visible channel is kept";
        EXPECT_LT(drive(slot), 500);
        EXPECT_EQ(source_of(plot->traces[0]), *edited.source) << "tried again, the job brought it";
        EXPECT_EQ(source_of(plot->traces[1]), *edited.source);
        EXPECT_EQ(tracker->script_reload_failures.load(), 1u);
        app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{4});
    }

    // Runs the steps, answering every job, until one hands out a job of `kind`.
    ReloadStep step_until(ReloadSlot& slot, ReloadStepKind kind) {
        for (int k = 0; k < 500; ++k) {
            ReloadStep step = script_reload_step(slot, app);
            if (step.kind == ReloadStepKind::Idle || (step.job && step.kind == kind))
                return step;
            if (step.job)
                receive_reload_reply(slot, answer(std::move(*step.job)), app);
        }
        return {};
    }

    void publish_library(const ScriptedMathChannel& channel) {
        app.app().update(
            registry, [&](MathChannelRegistry& held, kui::Context<MathChannelRegistry>&) {
                held.math_channels = {MathChannelChoice{.label = "boost", .channel = channel}};
            });
    }

    // Runs the lane's steps in place of the driver, each job on this thread. Returns the number
    // of steps until the lane is idle.
    int drive(ReloadSlot& slot, int limit = 500) {
        for (int steps = 1; steps <= limit; ++steps) {
            ReloadStep step = script_reload_step(slot, app);
            if (step.kind == ReloadStepKind::Idle)
                return steps;
            if (step.job)
                receive_reload_reply(slot, answer(std::move(*step.job)), app);
        }
        return limit + 1;
    }

    static ScriptReloadReply answer(ScriptReloadJob job) {
        std::optional<std::any> result = job.work();
        return {.descriptor = job.descriptor,
                .done = result.has_value(),
                .generic = job.generic,
                .result = result ? std::move(*result) : std::any()};
    }

    // The step that dispatches the first job, with everything before it run.
    ReloadStep step_until_dispatch(ReloadSlot& slot) {
        for (int k = 0; k < 50; ++k) {
            ReloadStep step = script_reload_step(slot, app);
            if (step.job || step.kind == ReloadStepKind::Idle)
                return step;
        }
        return {};
    }
};

TEST_F(ScriptReloadFixture, WithoutOwnersARequestEndsAtOnce) {
    request_script_reload(app);
    request_script_reload(app);
    ReloadSlot slot;
    EXPECT_EQ(script_reload_step(slot, app).kind, ReloadStepKind::Idle);
    EXPECT_FALSE(script_reloads(app).pending);
    EXPECT_EQ(tracker->script_reload_requested_generation.load(), 2u);
    EXPECT_EQ(tracker->script_reload_completed_generation.load(), 2u);
}

// An edited script reaches the trace with its laps already computed: nothing is left for the
// trace to compute itself, and only script traces are touched. Its drawers hear of the new laps,
// which replace the old ones in the same trace.
TEST_F(ScriptReloadFixture, AnEditedScriptIsRecomputedOnTheLaneAndAdoptedWhole) {
    auto plot = owner(5, {Channel(BaseChannel::Speed), MathChannel::scripted(saved)});
    ChannelTrace& scripted = plot->traces[1];
    const std::uint64_t generation = scripted.generation();
    const std::uint64_t version = scripted.version();
    const traces::TraceLap first = scripted.drawn_laps().at(0);
    const traces::LapCacheHandle old_cache = scripted.lap_cache(first);
    ASSERT_TRUE(old_cache);
    const std::uint64_t speed_generation = plot->traces[0].generation();
    publish_library(edited);
    const std::uint64_t computations = scripted.computations_started();

    request_script_reload(app);
    ReloadSlot slot;
    EXPECT_LT(drive(slot), 500);

    EXPECT_EQ(source_of(scripted), *edited.source);
    EXPECT_EQ(scripted.generation(), generation + 1);
    EXPECT_EQ(plot->traces[0].generation(), speed_generation) << "a recorded channel is left";
    for (const traces::TraceLap& lap : scripted.drawn_laps())
        EXPECT_NE(scripted.lap_series(lap), nullptr);
    EXPECT_NE(scripted.lap_cache(first), old_cache) << "the new laps replace the old";
    EXPECT_GT(scripted.version(), version);
    scripted.refresh_series(scripted.drawn_laps(), true);
    EXPECT_EQ(scripted.computations_started(), computations) << "the adopted laps are current";
    EXPECT_EQ(tracker->script_reload_channels_updated.load(), 1u);
    EXPECT_EQ(installs, std::vector<kui::EntityId>{page}) << "the root view got the result";
    ASSERT_EQ(installed_forms.size(), 1U);
    EXPECT_EQ(saved_channel(*installed_forms[0], 2), scripted.channel())
        << "the page's saved form holds the trace's new channel";
    EXPECT_EQ(saved_channel(*installed_forms[0], 1), std::nullopt) << "the other trace stays";
    EXPECT_FALSE(script_reloads(app).pending);

    // Nothing changed since: a second scan asks no trace for anything.
    request_script_reload(app);
    ReloadSlot again;
    EXPECT_EQ(drive(again), 4) << "one step per trace, one past the last, then idle";
    EXPECT_EQ(tracker->script_reload_channels_updated.load(), 1u);
}

// A view waits for the pass while the scan has yet to finish with its owner; an owner that
// draws no script channel, or one the scan is past, never waits.
TEST_F(ScriptReloadFixture, AnOwnerIsPendingUntilTheScanHasPassedIt) {
    auto first = owner(4, {MathChannel::scripted(saved)});
    auto recorded = owner(6, {Channel(BaseChannel::Speed)});
    auto last = owner(8, {Channel(BaseChannel::Speed), MathChannel::scripted(saved)});
    app.run_until_parked();
    EXPECT_FALSE(script_reload_pending_for(4, app)) << "no pass asked for";
    publish_library(edited);
    request_script_reload(app);
    EXPECT_TRUE(script_reload_pending_for(4, app));
    EXPECT_FALSE(script_reload_pending_for(6, app)) << "no script to reload";
    EXPECT_TRUE(script_reload_pending_for(8, app));
    EXPECT_FALSE(script_reload_pending_for(7, app)) << "no such owner";

    ReloadSlot slot;
    for (int k = 0; k < 500 && script_reload_pending_for(4, app); ++k) {
        ReloadStep step = script_reload_step(slot, app);
        if (step.job)
            receive_reload_reply(slot, answer(std::move(*step.job)), app);
    }
    EXPECT_EQ(source_of(first->traces[0]), *edited.source) << "passed once up to date";
    EXPECT_TRUE(script_reload_pending_for(8, app));
    EXPECT_LT(drive(slot), 500);
    EXPECT_FALSE(script_reload_pending_for(8, app));
    EXPECT_EQ(source_of(last->traces[1]), *edited.source);
    (void)recorded;
}

// A finished slot waits while the trace that took its result still computes laps of its own;
// it is let go, and the scan goes on, once they are in.
TEST_F(ScriptReloadFixture, AFinishedSlotWaitsForItsTracesOwnComputations) {
    auto plot = owner(6, {MathChannel::scripted(saved)});
    ChannelTrace& scripted = plot->traces[0];
    publish_library(edited);
    request_script_reload(app);
    ReloadSlot slot;
    for (int k = 0; k < 100 && !(slot.running && slot.finished); ++k) {
        ReloadStep step = script_reload_step(slot, app);
        if (step.job)
            receive_reload_reply(slot, answer(std::move(*step.job)), app);
    }
    ASSERT_TRUE(slot.running && slot.finished);
    ASSERT_EQ(source_of(scripted), *edited.source);
    scripted.resync_selection();  // every lap is computed again, off the UI thread
    ASSERT_TRUE(scripted.computing());
    EXPECT_EQ(script_reload_step(slot, app).kind, ReloadStepKind::Stepped);
    EXPECT_TRUE(slot.running) << "held while the trace computes";
    app.run_until_parked();
    ASSERT_FALSE(scripted.computing());
    EXPECT_EQ(script_reload_step(slot, app).kind, ReloadStepKind::Stepped);
    EXPECT_FALSE(slot.running) << "let go";
    EXPECT_LT(drive(slot), 500);
}

// The upgrade fits only while the root view lists the page with the handles it was built from:
// a page published anew in between drops it and the trace is asked again; a page the root view
// does not list has its trace skipped.
TEST_F(ScriptReloadFixture, TheUpgradeFitsOnlyThePageAsTheRootViewPublishedIt) {
    auto plot = owner(6, {MathChannel::scripted(saved)});
    ChannelTrace& trace = plot->traces[0];
    publish_library(edited);
    request_script_reload(app);
    ReloadSlot slot;
    bool republished = false;
    for (int k = 0; k < 500 && !republished; ++k) {
        ReloadStep step = script_reload_step(slot, app);
        ASSERT_NE(step.kind, ReloadStepKind::Idle);
        if (step.kind == ReloadStepKind::Upgrade) {
            receive_reload_reply(slot, answer(std::move(*step.job)), app);
            listed.configuration = saved_page();
            republished = true;
        } else if (step.job) {
            receive_reload_reply(slot, answer(std::move(*step.job)), app);
        }
    }
    ASSERT_TRUE(republished);
    (void)script_reload_step(slot, app);
    EXPECT_TRUE(slot.finished);
    EXPECT_NE(source_of(trace), *edited.source) << "dropped: the page was published anew";
    EXPECT_TRUE(installs.empty());
    app.run_until_parked();  // the trace's own computations end: the slot can be let go
    EXPECT_LT(drive(slot), 500);
    EXPECT_EQ(source_of(trace), *edited.source) << "asked again, it fits the new handles";
    EXPECT_EQ(installs, std::vector<kui::EntityId>{page});

    auto unlisted = owner(8, {MathChannel::scripted(edited)});
    script_reloads(app).find_page = [](kui::EntityId, const kui::App&) {
        return std::optional(kui::EntityId{900'002});
    };
    publish_library(saved);
    request_script_reload(app);
    app.run_until_parked();
    ReloadSlot again;
    EXPECT_LT(drive(again), 500) << "the scan ends";
    EXPECT_EQ(source_of(unlisted->traces[0]), *edited.source) << "skipped, not adopted";
    EXPECT_EQ(installs.size(), 1u);
    app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{8});
}

// Superseded work is never applied: a newer request, a context change, or a trace edited while
// its job ran.
TEST_F(ScriptReloadFixture, WorkThatNoLongerFitsIsDroppedAndAskedForAgain) {
    struct Case {
        const char* name;
        std::function<void(ScriptReloadFixture&, ChannelTrace&)> change;
    };
    const std::vector<Case> cases = {
        {"a newer request",
         [](ScriptReloadFixture& f, ChannelTrace&) { request_script_reload(f.app); }},
        {"a lap selection change",
         [](ScriptReloadFixture& f, ChannelTrace&) { ++selection_generation(f.app); }},
        {"a trace edited while its job ran",
         [](ScriptReloadFixture&, ChannelTrace& trace) {
             trace.set_fixed_laps(trace.drawn_laps());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish_library(saved);
        auto plot = owner(7, {MathChannel::scripted(saved)});
        ChannelTrace& trace = plot->traces[0];
        publish_library(edited);
        request_script_reload(app);
        ReloadSlot slot;
        ReloadStep dispatched = step_until_dispatch(slot);
        ASSERT_TRUE(dispatched.job);
        ScriptReloadReply reply = answer(std::move(*dispatched.job));
        c.change(*this, trace);
        receive_reload_reply(slot, std::move(reply), app);
        const std::uint64_t generation = trace.generation();
        (void)script_reload_step(slot, app);  // sees the change
        EXPECT_TRUE(slot.finished);
        EXPECT_NE(source_of(trace), *edited.source) << "nothing was applied";
        EXPECT_EQ(trace.generation(), generation);

        // The scan goes on from where it stands and brings the trace up to date after all.
        EXPECT_LT(drive(slot), 500);
        EXPECT_EQ(source_of(trace), *edited.source);
        app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{7});
    }
}

TEST_F(ScriptReloadFixture, AnOwnerGoneDuringTheScanIsSkipped) {
    publish_library(saved);
    auto first = owner(3, {MathChannel::scripted(saved)});
    auto second = owner(9, {MathChannel::scripted(saved)});
    publish_library(edited);
    request_script_reload(app);
    ReloadSlot slot;
    ASSERT_TRUE(step_until_dispatch(slot).job);
    first->is_gone = true;
    slot = ReloadSlot{};  // its job answered nothing useful
    EXPECT_LT(drive(slot), 500);
    EXPECT_EQ(source_of(second->traces[0]), *edited.source);
    EXPECT_NE(source_of(first->traces[0]), *edited.source);
}

// A job whose metadata or page data could not be prepared is a failed attempt at its trace,
// logged in its own words and counted; the trace keeps what it draws until the job succeeds.
TEST_F(ScriptReloadFixture, AFailedJobIsLoggedCountedAndTriedAgain) {
    {
        SCOPED_TRACE("metadata");
        expect_a_failed_job_tried_again(
            ReloadStepKind::Dispatch,
            "error: Script reload metadata preparation failed; preserving the visible channel");
    }
    {
        SCOPED_TRACE("page data");
        expect_a_failed_job_tried_again(ReloadStepKind::Upgrade,
                                        "error: Script reload page exceeds preparation limits or "
                                        "no longer contains the channel");
    }
}

// A failure of work that a later request already superseded changes nothing of the scan.
TEST_F(ScriptReloadFixture, AFailureOfSupersededWorkLeavesTheScanAsItIs) {
    publish_library(saved);
    auto plot = owner(4, {MathChannel::scripted(saved)});
    app.run_until_parked();
    publish_library(edited);
    request_script_reload(app);
    ReloadSlot slot;
    const ReloadStep dispatched = step_until_dispatch(slot);
    ASSERT_TRUE(dispatched.job);
    request_script_reload(app);
    const std::uint64_t generation = script_reloads(app).generation;
    receive_reload_reply(
        slot, {.descriptor = dispatched.job->descriptor, .done = false, .generic = false}, app);
    EXPECT_TRUE(slot.failed);
    EXPECT_TRUE(slot.finished);
    EXPECT_EQ(script_reloads(app).generation, generation);
    EXPECT_EQ(script_reloads(app).attempts, 0u);
    app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{4});
}

// A page whose saved form is larger than 2 MiB is not patched: its trace keeps what it draws once
// every attempt failed, each failure logged and counted.
TEST_F(ScriptReloadFixture, ATraceOnAPageTooLargeToPatchKeepsItsChannel) {
    listed.configuration = saved_page(page_patch_limit_bytes);
    publish_library(saved);
    auto plot = owner(4, {MathChannel::scripted(saved)});
    app.run_until_parked();  // the trace has its laps: the slot is let go as soon as it fails
    publish_library(edited);
    testing::LogCapture log;
    request_script_reload(app);
    ReloadSlot slot;
    EXPECT_LT(drive(slot), 500);
    EXPECT_NE(source_of(plot->traces[0]), *edited.source);
    EXPECT_TRUE(installs.empty());
    EXPECT_EQ(tracker->script_reload_failures.load(), reload_attempt_limit);
    EXPECT_EQ(log.records(),
              std::vector<std::string>(reload_attempt_limit,
                                       "error: Script reload page exceeds preparation limits or no "
                                       "longer contains the channel"));
    app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{4});
}

// A job that could not run to its end (the lane answered it without a result) is a failed
// attempt, not a failure: nothing is logged or counted, and the same trace is asked again until it
// is brought up to date. Only a trace whose jobs keep giving nothing is left as it is.
TEST_F(ScriptReloadFixture, AJobWithoutResultIsTriedAgain) {
    const auto no_result = [](const ScriptReloadJob& job) {
        return ScriptReloadReply{
            .descriptor = job.descriptor, .done = false, .generic = false, .result = {}};
    };
    tracker->script_reload_failures = 0;
    publish_library(saved);
    auto plot = owner(4, {MathChannel::scripted(saved)});
    publish_library(edited);
    request_script_reload(app);
    ReloadSlot slot;
    testing::LogCapture log;
    ReloadStep dispatched = step_until_dispatch(slot);
    ASSERT_TRUE(dispatched.job);
    receive_reload_reply(slot, no_result(*dispatched.job), app);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(tracker->script_reload_failures.load(), 0u);
    EXPECT_EQ(script_reloads(app).step, 0u) << "the scan stays at the trace";
    EXPECT_LT(drive(slot), 500);
    EXPECT_EQ(source_of(plot->traces[0]), *edited.source) << "the second attempt brought it";

    // Every attempt giving nothing: the trace keeps its data and the scan moves on.
    publish_library(saved);
    request_script_reload(app);
    std::size_t attempts = 0;
    for (int steps = 0; steps < 500; ++steps) {
        ReloadStep step = script_reload_step(slot, app);
        if (step.kind == ReloadStepKind::Idle)
            break;
        if (step.job) {
            ++attempts;
            receive_reload_reply(slot, no_result(*step.job), app);
        }
    }
    EXPECT_EQ(attempts, reload_attempt_limit);
    EXPECT_EQ(tracker->script_reload_failures.load(), 0u);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(source_of(plot->traces[0]), *edited.source) << "the visible channel is kept";
    app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{4});
}

// A library script whose declaration the cache does not hold is never read on the UI thread:
// the lane reads it, the same trace is asked again, and a script that does not declare is read
// once, not again and again.
TEST_F(ScriptReloadFixture, ADeclarationMissingFromTheCacheIsReadOnTheLane) {
    struct Case {
        const char* name;
        std::string source;  // a library source no one has read yet
        bool adopted;        // whether the trace is then recomputed with it
    };
    const std::vector<Case> cases = {
        {"a declaring script", script("7.25"), true},
        {"a script that does not declare", "return { name = ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish_library(saved);
        auto plot = owner(6, {MathChannel::scripted(saved)});
        ScriptedMathChannel unread = edited;
        unread.source = std::make_shared<const std::string>(c.source);
        ASSERT_EQ(telemetry::scripting::cached_script_meta(c.source, {}), nullptr);
        publish_library(unread);
        request_script_reload(app);

        ReloadSlot slot;
        ReloadStep first = step_until_dispatch(slot);
        ASSERT_TRUE(first.job);
        EXPECT_EQ(first.kind, ReloadStepKind::Declarations);
        EXPECT_EQ(telemetry::scripting::cached_script_meta(c.source, {}), nullptr)
            << "the UI step did not read the script";
        receive_reload_reply(slot, answer(std::move(*first.job)), app);

        int declaration_reads = 1;
        for (int steps = 0; steps < 500; ++steps) {
            ReloadStep step = script_reload_step(slot, app);
            if (step.kind == ReloadStepKind::Idle)
                break;
            declaration_reads += step.kind == ReloadStepKind::Declarations;
            if (step.job)
                receive_reload_reply(slot, answer(std::move(*step.job)), app);
        }
        EXPECT_FALSE(script_reloads(app).pending);
        EXPECT_EQ(declaration_reads, 1);
        if (c.adopted) {
            EXPECT_EQ(source_of(plot->traces[0]), c.source);
        }
        app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{6});
    }
}

// With the bridge's capture thread a trace's record is rebuilt there: the step that asks for it
// waits for the rebuild, and the edited script reaches the trace as it does without the thread,
// a declaration missing from the cache read on the lane first.
TEST_F(ScriptReloadFixture, TheRecordIsRebuiltOnTheCaptureThreadWhenThereIsOne) {
    auto capture = std::make_shared<CaptureExecutorSlot>();
    ASSERT_TRUE(capture->set(CaptureExecutor::start()));
    script_reloads(app).capture = capture;
    struct Case {
        const char* name;
        ScriptedMathChannel library;
    };
    ScriptedMathChannel unread = edited;
    unread.source = std::make_shared<const std::string>(script("3.5"));
    ASSERT_EQ(telemetry::scripting::cached_script_meta(*unread.source, {}), nullptr);
    for (const Case& c : {Case{"a cached declaration", edited}, Case{"an unread one", unread}}) {
        SCOPED_TRACE(c.name);
        publish_library(saved);
        auto plot = owner(8, {MathChannel::scripted(saved)});
        publish_library(c.library);
        request_script_reload(app);
        ReloadSlot slot;
        EXPECT_EQ(script_reload_step(slot, app).kind, ReloadStepKind::Stepped);
        EXPECT_TRUE(script_reloads(app).rebase) << "handed to the capture thread";
        EXPECT_FALSE(slot.running) << "nothing is sent before the record is back";
        bool idle = false;
        for (int steps = 0; steps < 2000 && !idle; ++steps) {
            ReloadStep step = script_reload_step(slot, app);
            idle = step.kind == ReloadStepKind::Idle;
            if (step.job)
                receive_reload_reply(slot, answer(std::move(*step.job)), app);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(idle);
        EXPECT_EQ(source_of(plot->traces[0]), *c.library.source);
        EXPECT_FALSE(script_reloads(app).rebase);
        app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{8});
    }
    script_reloads(app).capture.reset();
}

TEST(ReloadSignal, RequestsBeforeTheDriverWakesCollapseIntoOne) {
    kui::TestApp app;
    auto [sender, receiver] = ReloadSignal::make(app.app().foreground());
    EXPECT_TRUE(sender.try_send());
    EXPECT_FALSE(sender.try_send()) << "a wake is already pending";
    auto wake = receiver.next();
    ASSERT_TRUE(wake.await_ready()) << "the driver does not wait";
    EXPECT_TRUE(wake.await_resume()) << "it takes the one signal";
    EXPECT_FALSE(receiver.next().await_ready()) << "nothing is left pending";
    EXPECT_TRUE(sender.try_send());
}

// The driver paces the real lane thread; closing the last wake sender ends the driver, and
// with it the lane's job queue.
TEST_F(ScriptReloadFixture, TheDriverRunsAPassOnTheLaneAndEndsWithItsLastRequester) {
    publish_library(saved);
    auto plot = owner(2, {MathChannel::scripted(saved)});
    publish_library(edited);

    auto [wake, signals] = ReloadSignal::make(app.app().foreground());
    auto [jobs, job_receiver] = ScriptReloadJobs::make(1);
    auto [reply_sender, replies] = ScriptReloadReplies::make(1);
    std::optional<ScriptReloadJobs::Receiver> lane_jobs(std::move(job_receiver));
    std::atomic<bool> lane_ended = false;
    std::thread lane([&lane_jobs, &lane_ended, sender = std::move(reply_sender)]() mutable {
        run_script_reload_lane(std::move(*lane_jobs), std::move(sender));
        lane_ended = true;
    });
    run_one_pass(wake, std::move(signals), std::move(jobs), std::move(replies));
    EXPECT_EQ(source_of(plot->traces[0]), *edited.source);
    EXPECT_GT(tracker->preparation_count.load(), 0u) << "each step's cost is recorded";

    script_reloads(app).wake->close();
    wake.close();
    // The driver may still await the lane's last reply, which arrives from the lane's thread on
    // a loaded machine after the program parked: it is taken on the UI thread, then the driver
    // lets go of its queue and the lane ends.
    for (int k = 0; k < 20000 && !lane_ended; ++k) {
        app.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(lane_ended) << "the lane ends once the driver let go of its queue";
    lane.join();
}

// The step taken right after a failed attempt is counted as a retry, and only that one: the
// steps that bring the trace up to date afterwards are preparation steps again.
TEST_F(ScriptReloadFixture, OnlyTheStepAfterAFailedAttemptCountsAsARetry) {
    publish_library(saved);
    auto plot = owner(2, {MathChannel::scripted(saved)});
    app.run_until_parked();
    publish_library(edited);

    auto [wake, signals] = ReloadSignal::make(app.app().foreground());
    auto [jobs, job_receiver] = ScriptReloadJobs::make(1);
    auto [reply_sender, replies] = ScriptReloadReplies::make(1);
    std::atomic<bool> lane_ended = false;
    // A lane whose first job cannot run to its end; it runs every later one.
    std::thread lane([received = std::move(job_receiver), sender = std::move(reply_sender),
                      &lane_ended]() mutable {
        for (bool first = true; auto job = received.receive(); first = false) {
            ScriptReloadReply reply{.descriptor = job->descriptor,
                                    .done = false,
                                    .generic = job->generic,
                                    .result = {}};
            if (!first)
                if (std::optional<std::any> result = job->work()) {
                    reply.done = true;
                    reply.result = std::move(*result);
                }
            if (!sender.send(std::move(reply)))
                break;
        }
        lane_ended = true;
    });
    run_one_pass(wake, std::move(signals), std::move(jobs), std::move(replies));
    EXPECT_EQ(source_of(plot->traces[0]), *edited.source) << "the second attempt brought it";
    EXPECT_EQ(tracker->retry_count.load(), 1u);
    EXPECT_GT(tracker->preparation_count.load(), 2u);

    script_reloads(app).wake->close();
    wake.close();
    for (int k = 0; k < 20000 && !lane_ended; ++k) {
        app.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(lane_ended);
    lane.join();
    app.app().global_mut<traces::ChannelOwnerRegistry>().owners.erase(kui::EntityId{2});
}

}  // namespace
}  // namespace kelvanor::desk
