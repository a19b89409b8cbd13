/*
 * Checks a reload batch through its whole course: jobs are collected per trace, validated against
 * the live traces, committed by swapping states, and released in steps. FakeOwner holds the traces
 * and can be made gone, which lets a test change something between collecting and validating.
 * Follow-ups write their owner's id to a log shared by the fixture, and that log gives the order
 * in which they ran.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk-model/traces/reload/reload_batch.hpp"
#include "support/test_app.hpp"
#include "traces/reload_owner_fixture.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::ComputedChannel;

struct ReloadFixture : ::testing::Test {
    kui::TestApp app;
    test::FakeEnvironment environment;
    std::shared_ptr<std::vector<kui::EntityId>> follow_ups =
        std::make_shared<std::vector<kui::EntityId>>();

    // Builds a trace with the fixture's environment; only the first byte of the record's id is set
    // from the argument, so callers tell traces apart by that byte.
    ChannelTrace trace_of(telemetry::scripting::Channel channel, std::uint8_t id = 1) {
        PersistedTelemetryPlotChannel record;
        record.id[0] = id;
        record.channel = std::move(channel);
        return ChannelTrace(record, true, app.app(), environment);
    }

    // Trace ids start at 0 for each owner, so two owners hold equal trace ids and differ only in
    // the entity id.
    std::shared_ptr<test::FakeOwner> owner_with(std::size_t traces, kui::EntityId id = 1) {
        auto owner = std::make_shared<test::FakeOwner>(id);
        for (std::size_t k = 0; k < traces; ++k)
            owner->traces.push_back(trace_of(BaseChannel::Speed, static_cast<std::uint8_t>(k)));
        owner->follow_up_log = follow_ups;
        return owner;
    }

    // Collects a unit job for every trace of every owner.
    void collect_all(ReloadBatch& batch) {
        for (std::size_t o = 0; o < batch.owners().size(); ++o) {
            // Has no bound of its own: the batch reports NoSuchTrace for the index after the last
            // one, and that ends the loop.
            for (std::size_t t = 0;; ++t) {
                auto collected =
                    batch.collect_job(o, t, unit_job_builder(UnitSet::Imperial), app.app());
                if (collected.outcome == CollectOutcome::NoSuchTrace)
                    break;
                // A job reaches the batch's list in two moves, first into current and then through
                // push_current.
                batch.current = std::move(collected.job);
                batch.push_current();
            }
        }
    }
};

// Only the look, the generation and the shared cells tell an edit: smoothness and the unit
// override are left to the rebuilt trace.
TEST_F(ReloadFixture, ValidationSeesEditsOfTheLookButNotOfTheSmoothness) {
    auto owner = owner_with(2);
    ReloadBatch batch({owner});
    collect_all(batch);
    ASSERT_EQ(batch.jobs().size(), 2u);
    ASSERT_EQ(batch.groups().size(), 1u);
    EXPECT_EQ(batch.groups()[0].trace_indices, (std::vector<std::size_t>{0, 1}));
    // Edits the live trace in place after its job was collected; validation must still pass.
    owner->traces[1].set_smoothness(0.5);
    EXPECT_TRUE(batch.validate(app.app()));

    PersistedTelemetryPlotChannel dashed = owner->traces[1].style_snapshot();
    dashed.line_style = LineStyle::Dashed;
    // Puts a whole new trace in the slot, where the smoothness edit above kept the same one.
    owner->traces[1] = ChannelTrace(dashed, true, app.app(), environment);
    EXPECT_FALSE(batch.validate(app.app())) << "a new trace state is not the one collected";
}

TEST_F(ReloadFixture, ValidationFailsOnceAnOwnersViewIsGone) {
    auto owner = owner_with(1);
    ReloadBatch batch({owner});
    collect_all(batch);
    owner->is_gone = true;
    EXPECT_FALSE(batch.validate(app.app()));
}

TEST_F(ReloadFixture, CollectingPastTheLastTraceFindsNoSuchTrace) {
    auto owner = owner_with(1);
    ReloadBatch batch({owner});
    // With a single trace, index 1 is the first one past the end.
    const auto collected = batch.collect_job(0, 1, unit_job_builder(UnitSet::Imperial), app.app());
    EXPECT_EQ(collected.outcome, CollectOutcome::NoSuchTrace);
    EXPECT_FALSE(collected.job);
}

// A reference change leaves traces of recorded channels alone.
TEST_F(ReloadFixture, AReferenceChangeBuildsJobsOnlyForReferenceMeasuredTraces) {
    auto owner = owner_with(0);
    owner->traces.push_back(trace_of(BaseChannel::Speed));
    owner->traces.push_back(trace_of(ComputedChannel::DeltaT, 2));
    ReloadBatch batch({owner});
    const auto builder = reference_job_builder(environment.all[3]);
    // Speed is a recorded channel, so the builder has nothing to rebuild and the outcome is NoJob,
    // which differs from a trace that doesn't exist.
    EXPECT_EQ(batch.collect_job(0, 0, builder, app.app()).outcome, CollectOutcome::NoJob);
    const auto delta = batch.collect_job(0, 1, builder, app.app());
    ASSERT_EQ(delta.outcome, CollectOutcome::Job);
    ASSERT_TRUE(delta.job->replacement);
    EXPECT_EQ(delta.job->replacement->reference_lap(), environment.all[3]);
    EXPECT_EQ(delta.job->trace_index, 1u);
}

// The commit swaps each rebuilt trace in and keeps the old state, suspended, for release.
TEST_F(ReloadFixture, TheCommitInstallsEveryReplacementAndKeepsTheOldStates) {
    auto owner = owner_with(2);
    // Read before the commit, as the installed trace must come out exactly one generation later.
    const std::uint64_t generation = owner->traces[0].generation();
    ReloadBatch batch({owner});
    collect_all(batch);
    ASSERT_TRUE(batch.validate(app.app()));
    batch.commit(false, app.app());
    for (const ChannelTrace& trace : owner->traces) {
        EXPECT_EQ(trace.unit_system(), UnitSet::Imperial);
        EXPECT_EQ(trace.generation(), generation + 1);
        EXPECT_FALSE(trace.suspended());
    }
    // After the swap, replacement holds the state that was replaced: still metric and now
    // suspended, while the owner's trace is imperial and active.
    for (const ReloadJob& job : batch.jobs()) {
        ASSERT_TRUE(job.replacement);
        EXPECT_TRUE(job.replacement->suspended());
        EXPECT_EQ(job.replacement->unit_system(), UnitSet::Metric);
    }
    // Shows that the installed trace can still load: after the refresh and the pending work, it
    // has a series for the selected lap.
    owner->traces[0].refresh_series(owner->traces[0].drawn_laps(), true);
    app.run_until_parked();
    EXPECT_NE(owner->traces[0].lap_series(environment.selected[0]), nullptr);
}

// Release: every follow-up first, the last returned first, then the old states from the last
// pushed job to the first, each over as many calls as its release needs.
TEST_F(ReloadFixture, ReleaseStartsFollowUpsThenRetiresJobsFromTheLast) {
    // Jobs are pushed owner by owner, so their owner indices read 0, 0, 1 and a release from the
    // back must give 1, 0, 0.
    auto first = owner_with(2, 1);
    auto second = owner_with(1, 2);
    ReloadBatch batch({first, second});
    collect_all(batch);
    // Passing true makes each FakeOwner hand back a follow-up, hence the count of two.
    batch.commit(true, app.app());
    ASSERT_EQ(batch.follow_up_count(), 2u);
    // One step per follow-up; the log then reads 2, 1, the reverse of the order in which the
    // owners were committed.
    batch.release_step(app.app());
    batch.release_step(app.app());
    app.run_until_parked();
    EXPECT_EQ(*follow_ups, (std::vector<kui::EntityId>{2, 1}));
    EXPECT_EQ(batch.jobs().size(), 3u) << "no state is released while follow-ups wait";

    std::vector<std::size_t> retired_owners;
    std::size_t steps = 0;
    // The cap of 1000 turns a release that never finishes into a failed expectation instead of a
    // hanging test.
    while (!batch.released() && steps < 1000) {
        const std::size_t before = batch.jobs().size();
        // The size and the last job's owner are read before the step, because the step may remove
        // that job; a smaller size afterwards means it was retired.
        const std::size_t owner_index = batch.jobs().back().owner_index;
        batch.release_step(app.app());
        if (batch.jobs().size() < before)
            retired_owners.push_back(owner_index);
        ++steps;
    }
    EXPECT_EQ(retired_owners, (std::vector<std::size_t>{1, 0, 0}));
    EXPECT_GT(steps, 3u) << "a state with lap caches takes more than one call";
    app.run_until_parked();
}

}  // namespace
}  // namespace kelvanor::desk::traces
