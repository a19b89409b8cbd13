// The preparation jobs of context changes: one trace visited per step with the change's checks
// before each, the limit of sixteen rebuilt channels, a trace edited before the commit refusing
// it, and the commit installing every replacement before the change is written.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/context_change_jobs.hpp"
#include "kelvanor-desk-model/state/lap_selection_feature.hpp"
#include "kelvanor-desk-model/state/page_facts.hpp"
#include "kelvanor-desk-model/state/page_list_revision.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "traces/reload_owner_fixture.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using telemetry::scripting::BaseChannel;
using traces::ChannelTrace;
using traces::LineStyle;
using traces::PersistedTelemetryPlotChannel;

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::AnyElement(); }
};

// Members are initialised in declaration order, and outing depends on it: its initialiser calls
// drawn_laps(), which uses app and writes into environment. Moved above either, it would run that
// code on a member not yet built. The changes made here capture this, so a rig must stay in place
// and outlive its jobs.
struct JobRig {
    kui::TestApp test;
    kui::App& app = test.app();
    traces::test::FakeEnvironment environment;
    kui::WindowHandle window =
        test.open_window<Blank>({100, 100}, [](kui::Window&, auto&) { return Blank{}; });
    // Read each time the check runs, so a test can let some steps pass and then make the next
    // check fail by setting it.
    std::optional<ApplicationError> refuse{};
    // Counts the calls of the change's write. The refusal tests expect 0, which shows that the job
    // stopped before the change was written, not merely that it answered with an error.
    int writes = 0;
    // The laps the traces draw, as the change knows them, read through the environment.
    testing::FixtureOuting outing = drawn_laps();

    testing::FixtureOuting drawn_laps() {
        // The lap's entity id is given the recording held under key 1, because the traces ask the
        // environment for data by lap id. Selecting the same id makes it the lap that following
        // traces draw. The environment must already hold key 1, as at() throws otherwise.
        testing::FixtureOuting made = testing::make_outing(app, "Rig", {11});
        environment.laps[made.laps[0].id()] = environment.laps.at(1);
        environment.selected = {{traces::TraceLapKind::Recorded, made.laps[0].id()}};
        return made;
    }

    // The window's one channel owner, registered as a view registers its own.
    std::shared_ptr<traces::test::FakeOwner> owner(std::size_t traces) {
        // The owner is registered while still empty and filled afterwards through the same
        // pointer, so its traces are there by the time a job takes its first step.
        auto made = std::make_shared<traces::test::FakeOwner>(1);
        traces::register_channel_owner(app, made);
        for (std::size_t k = 0; k < traces; ++k) {
            PersistedTelemetryPlotChannel record;
            // The first byte sets the ids apart (0, 1, 2 and so on), which is enough for 256
            // traces; the largest count used here is 17.
            record.id[0] = static_cast<std::uint8_t>(k);
            record.channel = BaseChannel::Speed;
            made->traces.emplace_back(record, true, app, environment);
        }
        return made;
    }

    TraceReloadChange change() {
        // Fields not named here, such as kind, unchanged, guard and context_changed_message, keep
        // their defaults. A test that needs one sets it before the change is moved into a job.
        return {.builder = traces::unit_job_builder(UnitSet::Imperial),
                .check = [this](kui::Window&, kui::App&) -> std::expected<void, ApplicationError> {
                    if (refuse)
                        return std::unexpected(*refuse);
                    return {};
                },
                .write =
                    [this](const application::UiCommitRequest&, kui::Window&, kui::App&) {
                        ++writes;
                        return UiCommitStep::committed({.changed = true});
                    },
                .planned_laps = {outing.handle(0)}};
    }

    // Advances until the job is ready or gives a final answer; the number of steps it took.
    std::pair<std::size_t, std::optional<UiCommitStep>> run(TraceReloadJob& job) {
        // At most 99 advances are made. A count of 100 with no answer means that the job did not
        // settle; the empty optional alone does not tell that from a ready job. A job that is
        // already ready can be passed in again and is then advanced at least once more.
        for (std::size_t steps = 1; steps < 100; ++steps) {
            auto advanced = *app.update_window(
                window, [&](kui::Window& w, kui::App& a) { return job.advance(w, a); });
            if (advanced.final)
                return {steps, std::move(advanced.final)};
            if (advanced.ready)
                return {steps, std::nullopt};
        }
        return {100, std::nullopt};
    }
    UiCommitStep commit(TraceReloadJob& job) {
        return *app.update_window(window, [&](kui::Window& w, kui::App& a) {
            return job.commit(application::UiCommitRequest{}, w, a);
        });
    }
};

TEST(ContextChangeJobs, EveryTraceIsRebuiltInTheNewUnitsOnlyAtTheCommit) {
    JobRig rig;
    auto owner = rig.owner(3);
    TraceReloadJob job(rig.change());
    const auto [steps, final] = rig.run(job);
    EXPECT_FALSE(final);
    // Each trace costs four steps (one to collect, two for its lap, one to finish), so three
    // traces take 3 × 4 = 12, and the two closing steps make 14. Splitting the work between steps
    // differently changes this number.
    EXPECT_EQ(steps, 14U) << "three traces, each collected, its one lap computed in two steps and "
                             "the trace done, then the end of the owner and of the owners";
    EXPECT_EQ(job.batch().jobs().size(), 3U);
    EXPECT_EQ(owner->traces[0].unit_system(), UnitSet::Metric) << "nothing changes before";
    EXPECT_EQ(rig.commit(job).kind, UiCommitStep::Kind::committed);
    EXPECT_EQ(rig.writes, 1);
    for (const auto& trace : owner->traces)
        EXPECT_EQ(trace.unit_system(), UnitSet::Imperial);
    EXPECT_TRUE(job.has_steps()) << "the old states are released after the reply";
    // The cap of 100 makes a release that does not end fail the check below instead of hanging the
    // test.
    for (int i = 0; i < 100 && job.has_steps(); ++i)
        job.run_step(rig.app);
    EXPECT_FALSE(job.has_steps());
}

// The owners are those the first step finds once the change is known to be one: a change to the
// current value is done at once, however many views own traces; a real one is refused past 64.
TEST(ContextChangeJobs, TheOwnersAreCollectedOnlyForAChangeThatIsOne) {
    for (const bool unchanged : {true, false}) {
        SCOPED_TRACE(unchanged ? "the current value" : "a change");
        JobRig rig;
        // The ids run from 1 to kMostChannelOwners + 1 inclusive: with the limit of 64 named in
        // the refusal, 65 owners. No traces are added to them, so it is the number of owners that
        // is exceeded and not the number of channels.
        for (kui::EntityId id = 1; id <= traces::kMostChannelOwners + 1; ++id)
            traces::register_channel_owner(rig.app, std::make_shared<traces::test::FakeOwner>(id));
        EXPECT_TRUE(start_unit_change(
            application::Payload::of(std::make_shared<const UnitChangePreparation>()), rig.app))
            << "the owners wait for the first step";
        TraceReloadChange change = rig.change();
        // Both passes have the same 65 owners, so the different outcomes come from this answer
        // alone. It must be asked before the owners are counted, or a change to the current value
        // would be refused as well.
        change.unchanged = [unchanged] { return unchanged; };
        TraceReloadJob job(std::move(change));
        const auto [steps, final] = rig.run(job);
        EXPECT_EQ(steps, 1U);
        if (unchanged) {
            EXPECT_FALSE(final) << "ready at the first step";
            continue;
        }
        ASSERT_TRUE(final);
        ASSERT_EQ(final->kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(final->error->code, ErrorCode::limit_exceeded);
        EXPECT_EQ(final->error->message, "This context change exceeds 64 channel owners.");
    }
}

// The waiting assistant is told where the preparation stands: a unit change reports its
// validation throughout; an axis change reports its validation until it took the context's
// fingerprint, then its scan (owner and trace in the detail) and each trace being computed.
TEST(ContextChangeJobs, EachStepReportsWhereThePreparationStands) {
    using Phase = application::UiStepPhase;
    using Progress = UiPreparation::StepProgress;
    // Progress is read before each advance, so seen[k] is what is reported after k steps and
    // seen[0] belongs to a job not yet advanced. A job that reports nothing is recorded as a
    // default Progress. What it reports after its last step is not recorded.
    const auto reported = [](JobRig& rig, TraceReloadJob& job) {
        std::vector<Progress> seen;
        for (int steps = 0; steps < 100; ++steps) {
            seen.push_back(job.step_progress().value_or(Progress{}));
            auto advanced = *rig.app.update_window(
                rig.window, [&](kui::Window& w, kui::App& a) { return job.advance(w, a); });
            if (advanced.final || advanced.ready)
                break;
        }
        return seen;
    };
    {
        JobRig rig;
        (void)rig.owner(2);
        // The pointer returned by rig.owner was dropped, so the registration has to keep the owner
        // and its traces alive for the job to find them.
        TraceReloadJob job(rig.change());
        for (const Progress& step : reported(rig, job))
            EXPECT_EQ(step, (Progress{.phase = Phase::validation, .counter = 0}));
    }
    JobRig rig;
    TraceReloadChange axis = rig.change();
    // The kind alone makes this an axis change to the job. Its builder is still the one for units,
    // which does no harm because this job is not committed.
    axis.kind = PreparationKind::axis;
    axis.context_changed_message = "moved";
    (void)rig.owner(2);
    TraceReloadJob job(std::move(axis));
    const std::vector<Progress> seen = reported(rig, job);
    ASSERT_GE(seen.size(), 4U);
    EXPECT_EQ(seen[0], (Progress{.phase = Phase::validation, .counter = 0}))
        << "before the first step took the fingerprint";
    EXPECT_EQ(seen[1], (Progress{.phase = Phase::channel_lap, .counter = 0}))
        << "the first trace of the first owner is computed";
    // Searched for instead of read at a fixed index, because how many reports the first trace
    // takes depends on how its lap is split into steps. The counter starts at 0, so 1 is the
    // second trace.
    const auto scanning = std::find(seen.begin(), seen.end(),
                                    Progress{.phase = Phase::channel_capture, .counter = 1});
    EXPECT_NE(scanning, seen.end()) << "then the scan moves on to the owner's second trace";
}

// The cases are refused at different points, while stepping or at the commit. The test takes the
// answer from whichever gives one and then asks the same of all: a failed answer with the case's
// text, no write, traces still in metric units and nothing left to release.
TEST(ContextChangeJobs, RefusalsLeaveEveryTraceAsItWas) {
    struct Case {
        std::string name;
        std::size_t traces;
        bool refuse_midway;
        bool edit_before_commit;
        std::string message;
    };
    // Seventeen is the first count past the limit. At four steps a trace, sixteen traces take 64,
    // so the refusal comes well within the 99 advances that run allows.
    const std::vector<Case> cases = {
        {"sixteen channels fit, the seventeenth is over the limit", 17, false, false,
         unit_change_limit_message},
        {"the change's own check fails between steps", 4, true, false, "moved"},
        {"a trace edited before the commit", 2, false, true,
         "A channel changed before the unit commit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig;
        auto owner = rig.owner(c.traces);
        TraceReloadJob job(rig.change());
        // The job is first run until it is ready, with its checks passing. Setting refuse then
        // makes a later check fail, either in the advance that the second run makes or at the
        // commit; both count as the refusal.
        if (c.refuse_midway) {
            rig.run(job);
            rig.refuse = ApplicationError::make(ErrorCode::conflict, "moved");
        }
        auto [steps, final] = rig.run(job);
        std::optional<UiCommitStep> answer = std::move(final);
        if (!answer) {
            if (c.edit_before_commit) {
                // The edited trace is a new ChannelTrace in the same slot, with the same id and a
                // dashed line. The owner and its number of traces stay the same, so the job has to
                // notice the trace itself and not a change in the list.
                PersistedTelemetryPlotChannel dashed = owner->traces[1].style_snapshot();
                dashed.line_style = LineStyle::Dashed;
                owner->traces[1] = ChannelTrace(dashed, true, rig.app, rig.environment);
            }
            answer = rig.commit(job);
        }
        ASSERT_EQ(answer->kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(answer->error->message, c.message);
        EXPECT_EQ(rig.writes, 0);
        for (const auto& trace : owner->traces)
            EXPECT_EQ(trace.unit_system(), UnitSet::Metric);
        // A refused change has installed nothing, so it has no replaced states to release.
        EXPECT_FALSE(job.has_steps());
    }
}

// A trace prepared earlier and edited while later ones are still prepared is not looked for
// between the steps: the commit finds it and refuses the change with its own text.
TEST(ContextChangeJobs, ATracePreparedEarlierAndEditedSinceIsRefusedAtTheCommit) {
    // The steps a change of three traces takes to be ready.
    std::size_t steps = 0;
    {
        // This job is run to the end just to count its steps. It has a rig of its own, so nothing
        // it leaves behind reaches the job under test.
        JobRig rig;
        auto owner = rig.owner(3);
        TraceReloadJob job(rig.change());
        auto [taken, final] = rig.run(job);
        ASSERT_FALSE(final);
        steps = taken;
    }
    ASSERT_GT(steps, 3U);
    JobRig rig;
    auto owner = rig.owner(3);
    TraceReloadJob job(rig.change());
    // The loop stops one short of steps: of the 14 that three traces take, thirteen are taken here
    // and one is left. The assertion inside makes sure that the job is still unfinished when the
    // trace is edited.
    for (std::size_t k = 1; k < steps; ++k) {
        auto advanced = *rig.app.update_window(
            rig.window, [&](kui::Window& w, kui::App& a) { return job.advance(w, a); });
        ASSERT_FALSE(advanced.final || advanced.ready) << "step " << k;
    }
    // The last trace is being prepared; the first was prepared steps ago.
    PersistedTelemetryPlotChannel dashed = owner->traces[0].style_snapshot();
    dashed.line_style = LineStyle::Dashed;
    owner->traces[0] = ChannelTrace(dashed, true, rig.app, rig.environment);
    auto [more, final] = rig.run(job);
    // A refusal here would mean that the steps look back at earlier traces. The text after << is
    // evaluated just when the expectation fails, so final is dereferenced only if it holds an
    // answer.
    EXPECT_FALSE(final) << final->error->message;
    const UiCommitStep answer = rig.commit(job);
    ASSERT_EQ(answer.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(answer.error->message, "A channel changed before the unit commit.");
    EXPECT_EQ(rig.writes, 0);
}

// The first step fixes the context that the change belongs to, so the move comes after it in both
// passes: directly, or once the job is ready.
TEST(ContextChangeJobs, AContextThatMovesAfterTheFirstStepRefusesAUnitChange) {
    for (const bool before_commit : {false, true}) {
        SCOPED_TRACE(before_commit ? "before the commit" : "between steps");
        JobRig rig;
        auto owner = rig.owner(2);
        TraceReloadChange change = rig.change();
        change.context_changed_message = unit_context_changed_message;
        TraceReloadJob job(std::move(change));
        auto first = *rig.app.update_window(
            rig.window, [&](kui::Window& w, kui::App& a) { return job.advance(w, a); });
        ASSERT_FALSE(first.final);
        if (before_commit) {
            ASSERT_FALSE(rig.run(job).second);
        }
        ++selection_generation(rig.app);  // another lap selection
        auto [steps, final] = rig.run(job);
        std::optional<UiCommitStep> answer = std::move(final);
        if (!answer)
            answer = rig.commit(job);
        ASSERT_EQ(answer->kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(answer->error->code, ErrorCode::conflict);
        EXPECT_EQ(answer->error->message, unit_context_changed_message);
        EXPECT_EQ(rig.writes, 0);
        EXPECT_EQ(owner->traces[0].unit_system(), UnitSet::Metric);
    }
}

// With a second window open, a unit change waits; but a context that moved since its first step
// is told first, as the change can never commit then.
TEST(ContextChangeJobs, AUnitChangeTellsAMovedContextBeforeItWaitsForOtherWindows) {
    struct Case {
        const char* name;
        bool context_moved;
        ErrorCode code;
        const char* message;
    };
    // The second window is open in both cases, so the guard has reason to answer busy in both. The
    // order of the checks decides what is told: busy invites a retry, while a conflict cannot be
    // waited out.
    const Case cases[] = {
        {"context moved", true, ErrorCode::conflict, unit_context_changed_message},
        {"context kept", false, ErrorCode::busy, units_blocked_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig;
        auto owner = rig.owner(2);
        TraceReloadChange change = rig.change();
        change.context_changed_message = unit_context_changed_message;
        change.guard = check_unit_change_guard;
        TraceReloadJob job(std::move(change));
        auto first = *rig.app.update_window(
            rig.window, [&](kui::Window& w, kui::App& a) { return job.advance(w, a); });
        ASSERT_FALSE(first.final);
        // Opened after the first step, so the job already holds the context it started in when
        // both reasons to refuse can apply.
        rig.test.open_window<Blank>({100, 100}, [](kui::Window&, auto&) { return Blank{}; });
        if (c.context_moved)
            ++selection_generation(rig.app);
        auto [steps, final] = rig.run(job);
        std::optional<UiCommitStep> answer = std::move(final);
        if (!answer)
            answer = rig.commit(job);
        ASSERT_EQ(answer->kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(answer->error->code, c.code);
        EXPECT_EQ(answer->error->message, c.message);
        EXPECT_EQ(rig.writes, 0);
    }
}

// A change refused between its steps gives up the laps its rebuilt traces still compute; the
// traces on show keep theirs.
TEST(ContextChangeJobs, ACancelledChangeStopsTheLapsItsRebuiltTracesCompute) {
    JobRig rig;
    auto owner = rig.owner(2);
    TraceReloadJob job(rig.change());
    // There may be no current trace, or one without a replacement yet, so both are tested before
    // computing() is asked.
    const auto computing = [&] {
        return job.batch().current && job.batch().current->replacement &&
               job.batch().current->replacement->computing();
    };
    for (int steps = 0; steps < 20 && !computing(); ++steps)
        ASSERT_FALSE(rig.app
                         .update_window(rig.window, [&](kui::Window& w,
                                                        kui::App& a) { return job.advance(w, a); })
                         ->final);
    ASSERT_TRUE(computing()) << "the first rebuilt trace computes its lap";
    job.cancel();
    // cancel leaves the current entry and its replacement in place, so they can still be read;
    // what goes is the running computation and the pending cache.
    EXPECT_FALSE(job.batch().current->replacement->computing());
    EXPECT_FALSE(job.batch().current->replacement->has_pending_cache());
    EXPECT_EQ(owner->traces[0].unit_system(), UnitSet::Metric);
    // Lets queued work run out, to show that a result arriving after the cancel does not lead to a
    // write.
    rig.test.run_until_parked();
    EXPECT_EQ(rig.writes, 0);
}

// A selection change waits while the lap it computes for the new selection is out, and steps
// on once it is in; the other changes never wait.
TEST(ContextChangeJobs, ASelectionChangeWaitsForTheLapItComputes) {
    for (const PreparationKind kind : {PreparationKind::selection, PreparationKind::unit}) {
        SCOPED_TRACE(kind == PreparationKind::selection ? "selection" : "unit");
        JobRig rig;
        TraceReloadChange change = rig.change();
        change.kind = kind;
        (void)rig.owner(1);
        TraceReloadJob job(std::move(change));
        bool waited = false;
        // A unit change of one trace takes 4 + 2 = 6 steps, so twenty advances cover its whole
        // preparation without a wait. For a selection the loop ends at the first wait.
        for (int steps = 0; steps < 20 && !waited; ++steps) {
            (void)rig.app.update_window(
                rig.window, [&](kui::Window& w, kui::App& a) { return job.advance(w, a); });
            waited = job.waiting();
        }
        EXPECT_EQ(waited, kind == PreparationKind::selection);
        rig.test.run_until_parked();
        EXPECT_FALSE(job.waiting()) << "the lap is in";
        EXPECT_FALSE(rig.run(job).second);
    }
}

// A selection or reference change planned against the published workspace is refused once the
// workspace moved on; one that finds it as it was goes on.
TEST(ContextChangeJobs, AWorkspaceThatMovedSincePlanningRefusesASelectionOrReferenceChange) {
    using Start = PreparationJob (*)(const application::Payload&, kui::App&);
    struct Case {
        const char* name;
        Start start;
        std::string message;
    };
    const Case cases[] = {
        {"reference", start_reference_change, reference_workspace_changed_message},
        {"selection", start_selection_change, selection_context_changed_message},
    };
    for (const Case& c : cases) {
        for (const bool moved : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (moved ? ", moved" : ", as planned"));
            JobRig rig;
            // Captured by reference below, so raising it later looks to the job like a workspace
            // that moved. It starts at 4, the revision the plan carries.
            std::uint64_t workspace = 4;
            rig.app.set_global(PageListRevision{.of = [](kui::WindowHandle, const kui::App&) {
                return std::optional<std::uint64_t>(1);
            }});
            page_facts(rig.app).workspace_revision = [&](const kui::App&) { return workspace; };
            SelectionPlan plan;
            plan.workspace_revision = 4;
            auto job = c.start(
                application::Payload::of(std::make_shared<const SelectionPlan>(plan)), rig.app);
            ASSERT_TRUE(job) << job.error().message;
            // The move falls between the start and the first step, so a check made at the start
            // alone would miss it.
            if (moved)
                workspace = 5;
            auto advanced = *rig.app.update_window(
                rig.window, [&](kui::Window& w, kui::App& a) { return (*job)->advance(w, a); });
            // When nothing moved, the first step may be ready, go on or end without failure; a
            // failed answer is the one thing ruled out.
            const bool refused =
                advanced.final && advanced.final->kind == UiCommitStep::Kind::failed;
            ASSERT_EQ(refused, moved);
            if (moved) {
                EXPECT_EQ(advanced.final->error->code, ErrorCode::conflict);
                EXPECT_EQ(advanced.final->error->message, c.message);
            }
        }
    }
}

TEST(ContextChangeJobs, AJobStartsOnlyFromAPreparedChangeOfItsOwnKind) {
    kui::TestApp test;
    auto& app = test.app();
    const auto unit = application::Payload::of(std::make_shared<const UnitChangePreparation>());
    // A selection plan changes the selected laps; a reference plan keeps them.
    SelectionPlan changes_laps;
    // One entry in an otherwise default plan makes it a change of the selected laps. Its id is
    // random and belongs to no lap, which does not matter, as the job is refused for the kind of
    // plan.
    changes_laps.after.entries.push_back({.id = application::Uuid::random_v4()});
    const auto selection =
        application::Payload::of(std::make_shared<const SelectionPlan>(changes_laps));
    struct Case {
        std::string name;
        PreparationJob job;
        std::string message;
    };
    // The jobs are started while this array is filled, before the loop runs. A plain array builds
    // each job in place, where a vector filled from a braced list would copy it.
    Case cases[] = {
        {"a reference job from a unit change", start_reference_change(unit, app),
         missing_reference_preparation_message},
        {"a reference job from a plan that changes the selected laps",
         start_reference_change(selection, app), missing_reference_preparation_message},
        {"a reference job from nothing", start_reference_change({}, app),
         missing_reference_preparation_message},
        {"a unit job from a selection plan", start_unit_change(selection, app),
         missing_unit_preparation_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.job);
        EXPECT_EQ(c.job.error().code, ErrorCode::conflict);
        EXPECT_EQ(c.job.error().message, c.message);
    }
    EXPECT_TRUE(start_unit_change(unit, app)) << "no channel owners: nothing to rebuild";
    EXPECT_TRUE(start_reference_change(
        application::Payload::of(std::make_shared<const SelectionPlan>()), app))
        << "the undo of a first reference leaves none";
}

}  // namespace
}  // namespace kelvanor::desk
