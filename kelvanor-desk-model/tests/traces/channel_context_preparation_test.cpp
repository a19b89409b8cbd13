/*
 * Drives a context preparation through its life: begin checks the lap and owner limits, repeated
 * steps collect a job per trace with its lap caches, validate detects changes made meanwhile, and
 * commit puts the rebuilt traces in place. Fake owners go into the app's registry, where the
 * preparation finds them. The tests then read the batch's counts, the laps passed to the check and
 * the owners' traces. Lap series are computed from the commit on, so a test that reads them has to
 * wait for the computations first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kelvanor-desk-model/traces/reload/channel_context_preparation.hpp"
#include "support/test_app.hpp"
#include "traces/reload_owner_fixture.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using application::ErrorCode;
using telemetry::scripting::BaseChannel;

// The same text is expected from begin, for too many laps, and from a later step, for too many
// channels or caches.
const std::string limit_text =
    "Context preparation supports 16 selected laps, 128 available laps, 16 channels and 256 "
    "channel/lap caches.";
// A step and validate report a change with this same text, so it does not tell at which stage the
// change was noticed.
const std::string conflict_text =
    "Channel membership or configuration changed during context preparation.";

// A new fixture is made for each test, so the app, the environment and the list of checked laps
// start anew. Loops over cases inside one test share them and have to reset what they register.
struct ContextFixture : ::testing::Test {
    kui::TestApp app;
    test::FakeEnvironment environment;
    std::vector<TraceLap> checked;

    // Makes laps with consecutive identities and no data behind them, for tests where the count or
    // the identity matters: laps(2) gives 1000 and 1001, and laps(2, 5) gives 1005 and 1006.
    SharedLaps laps(std::size_t count, std::size_t from = 0) {
        std::vector<TraceLap> list;
        for (std::size_t k = 0; k < count; ++k)
            list.push_back({TraceLapKind::Recorded, 1000 + from + k});
        return std::make_shared<const std::vector<TraceLap>>(std::move(list));
    }
    // Takes the first laps the environment knows, so their data can be read. The count must not
    // exceed environment.all, as the iterator range is not checked.
    SharedLaps real_laps(std::size_t count) {
        return std::make_shared<const std::vector<TraceLap>>(environment.all.begin(),
                                                             environment.all.begin() + count);
    }

    // The check accepts every lap and appends it to checked, repeats included, so the list's
    // length is the number of checks made. It captures the fixture and must not outlive it.
    ContextLapCheck recording_check() {
        return [this](const TraceLap& lap) -> std::expected<void, ApplicationError> {
            checked.push_back(lap);
            return {};
        };
    }

    std::shared_ptr<test::FakeOwner> add_owner(kui::EntityId id, OwnerLapScope scope,
                                               std::size_t traces,
                                               DrawnLaps drawn = DrawnLaps::Selected) {
        auto owner = std::make_shared<test::FakeOwner>(id, scope);
        for (std::size_t k = 0; k < traces; ++k) {
            PersistedTelemetryPlotChannel record;
            // The index goes into one byte of the id, which tells up to 256 traces of an owner
            // apart; the largest owner here has 17.
            record.id[0] = static_cast<std::uint8_t>(k);
            record.channel = BaseChannel::Speed;
            owner->traces.emplace_back(record, true, app.app(), environment);
            owner->traces.back().set_laps(drawn);
        }
        register_channel_owner(app.app(), owner);
        return owner;
    }

    // Lets the owner's lap computations, which start at the commit, finish.
    void wait_for_computations(const test::FakeOwner& owner) {
        const auto loading = [&] {
            return std::any_of(owner.traces.begin(), owner.traces.end(),
                               [](const ChannelTrace& trace) { return trace.loading(); });
        };
        // The readiness gate is looked at on the pool's timer.
        for (int i = 0; i < 2000 && loading(); ++i) {
            // The real sleep gives the pool's threads time to work, while advancing the app's
            // clock lets its timers fire. After 2000 rounds the wait ends without an error, and
            // the caller's own expectations then show what is missing.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app.advance_clock(std::chrono::milliseconds(25));
        }
    }

    // Steps until complete; the error of the step that failed otherwise.
    std::expected<std::size_t, ApplicationError> run(ChannelContextPreparation& preparation) {
        // The bound turns a preparation that never completes into an error instead of a hanging
        // test. The value returned on success is the number of steps taken, counted from 1.
        for (std::size_t steps = 1; steps < 10'000; ++steps) {
            auto done = preparation.step(app.app());
            if (!done)
                return std::unexpected(done.error());
            if (*done)
                return steps;
            // Work queued by a step runs before the next one is asked for, so a step waiting on
            // such work can make progress.
            app.run_until_parked();
        }
        return std::unexpected(ApplicationError::make(ErrorCode::internal, "no end"));
    }
};

// The limits are checked before any owner is looked at.
TEST_F(ContextFixture, TooManyLapsAreRefusedAtTheStart) {
    // 65 owners are one more than allowed. They have no traces, so neither the channel nor the
    // cache limit can come into play.
    for (kui::EntityId id = 1; id <= 65; ++id)
        add_owner(id, OwnerLapScope::Selected, 0);
    struct Case {
        std::size_t selected, available;
        std::string message;
    };
    // The first two cases exceed a lap limit by one and get the lap message although there are too
    // many owners as well. The third sits exactly on both lap limits, passes them and is stopped
    // by the owner count.
    const std::vector<Case> cases = {
        {17, 0, limit_text},
        {0, 129, limit_text},
        {16, 128, "This context change exceeds 64 channel owners."},
    };
    for (const auto& c : cases) {
        auto begun = ChannelContextPreparation::begin(std::nullopt, laps(c.selected),
                                                      laps(c.available), nullptr, app.app());
        ASSERT_FALSE(begun) << c.selected << "/" << c.available;
        EXPECT_EQ(begun.error().code, ErrorCode::limit_exceeded);
        EXPECT_EQ(begun.error().message, c.message);
        // No retry time is given, unlike for a busy lap: waiting does not bring the counts down.
        EXPECT_FALSE(begun.error().retry_after_ms);
    }
}

TEST_F(ContextFixture, WithoutOwnersTheFirstStepCompletes) {
    auto preparation =
        ChannelContextPreparation::begin(std::nullopt, laps(2), laps(4), nullptr, app.app());
    ASSERT_TRUE(preparation);
    // A step yields an error or a flag for completion, so comparing with true demands both success
    // and the end.
    EXPECT_EQ(preparation->step(app.app()), true);
    EXPECT_TRUE(preparation->validate(app.app()));
    preparation->batch().commit(true, app.app());
    EXPECT_TRUE(preparation->batch().jobs().empty());
}

// Every trace of a selected-lap owner is rebuilt with a cache per selected lap, the context lap
// checked with each; an owner of no laps gets jobs without caches. The commit shows the laps.
TEST_F(ContextFixture, EveryTraceIsRebuiltForItsScopesLaps) {
    auto plot = add_owner(1, OwnerLapScope::Selected, 2);
    auto empty = add_owner(2, OwnerLapScope::NoLaps, 2);
    const SharedLaps selected = real_laps(3);
    auto preparation = ChannelContextPreparation::begin(environment.all[0], selected, laps(0),
                                                        recording_check(), app.app());
    ASSERT_TRUE(preparation);
    ASSERT_TRUE(run(*preparation));
    // Two owners with two traces each give four jobs; the owner without laps counts here although
    // it adds no caches.
    EXPECT_EQ(preparation->batch().jobs().size(), 4u);
    EXPECT_EQ(preparation->batch().cache_count, 6u) << "two traces, three laps; none for NoLaps";
    // Six caches with two checks each make 12. The context lap is also one of the selected laps,
    // and its repeated checks are not merged.
    EXPECT_EQ(checked.size(), 12u) << "each lap, then the context lap";
    ASSERT_TRUE(preparation->validate(app.app()));
    EXPECT_EQ(plot->traces[0].reference_lap(), std::nullopt) << "nothing shows before the commit";

    preparation->batch().commit(true, app.app());
    wait_for_computations(*plot);
    EXPECT_EQ(plot->traces[0].reference_lap(), environment.all[0]);
    // The new reference reaches the owner without laps too, though nothing was warmed for it.
    EXPECT_EQ(empty->traces[1].reference_lap(), environment.all[0]);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NE(plot->traces[1].lap_series(environment.all[k]), nullptr) << k;
}

// A trace drawing every lap is warmed over its scope's laps only, like any other: the other laps
// of the new context come to it after the commit, when its view follows the new laps. So three
// such traces with the most available laps stay within the cache limit.
TEST_F(ContextFixture, ATraceDrawingEveryLapIsWarmedOverItsScopesLapsOnly) {
    // Warming these traces over all available laps would take 3 x 128 = 384 caches, above the
    // limit of 256; over the two selected laps it takes 6.
    add_owner(1, OwnerLapScope::Selected, 3, DrawnLaps::All);
    auto preparation =
        ChannelContextPreparation::begin(std::nullopt, real_laps(2), laps(128), nullptr, app.app());
    ASSERT_TRUE(preparation);
    auto outcome = run(*preparation);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(preparation->batch().cache_count, 6u) << "three traces, two selected laps";
}

// Live follow rebuilds only the owners of the selected laps, and takes prepared laps unchecked.
TEST_F(ContextFixture, LiveFollowSkipsOtherOwnersAndTrustsPreparedLaps) {
    add_owner(1, OwnerLapScope::Available, 1);
    add_owner(2, OwnerLapScope::Selected, 1);
    add_owner(3, OwnerLapScope::NoLaps, 1);
    auto prepared = std::make_shared<PreparedLaps>();
    // Prepared laps are found by identity. The second selected lap is left out on purpose of the
    // comparison below: it has to go through the check.
    prepared->emplace(environment.all[0].identity, *environment.read_lap(environment.all[0]));
    auto preparation = ChannelContextPreparation::begin_live_follow(
        real_laps(2), std::nullopt, prepared, recording_check(), app.app());
    ASSERT_TRUE(preparation);
    ASSERT_TRUE(run(*preparation));
    ASSERT_EQ(preparation->batch().jobs().size(), 1u);
    // The index is the owner's place among all those registered, not among the rebuilt ones: the
    // second owner keeps index 1 although the first is skipped.
    EXPECT_EQ(preparation->batch().jobs()[0].owner_index, 1u);
    EXPECT_EQ(checked, (std::vector<TraceLap>{environment.all[1]}));
}

// Edits between steps and before the commit end the preparation with the conflict message.
TEST_F(ContextFixture, AnEditOrANewScopeIsAConflict) {
    struct Case {
        std::string name;
        std::function<void(test::FakeOwner&)> edit;
        bool before_commit;
    };
    // Rebuilds the trace from its own record with one flag flipped. The id and the channel stay
    // the same, so the conflict has to come from the configuration alone.
    const auto restyle = [this](test::FakeOwner& owner) {
        PersistedTelemetryPlotChannel record = owner.traces[0].style_snapshot();
        record.show_value = !record.show_value;
        owner.traces[0] = ChannelTrace(record, true, app.app(), environment);
    };
    const std::vector<Case> cases = {
        {"value flag between steps", restyle, false},
        {"value flag before the commit", restyle, true},
        {"scope between steps", [](test::FakeOwner& o) { o.scope = OwnerLapScope::Available; },
         false},
        {"scope before the commit", [](test::FakeOwner& o) { o.scope = OwnerLapScope::Available; },
         true},
        {"view gone", [](test::FakeOwner& o) { o.is_gone = true; }, false},
    };
    for (const auto& c : cases) {
        // An empty registry drops the owner of the previous case, which was registered under the
        // same id.
        app.app().set_global(ChannelOwnerRegistry{});
        auto owner = add_owner(1, OwnerLapScope::Selected, 1);
        auto preparation = ChannelContextPreparation::begin(std::nullopt, real_laps(2), laps(0),
                                                            nullptr, app.app());
        ASSERT_TRUE(preparation);
        std::expected<void, ApplicationError> outcome;
        if (c.before_commit) {
            ASSERT_TRUE(run(*preparation)) << c.name;
            c.edit(*owner);
            outcome = preparation->validate(app.app());
        } else {
            // This first step must succeed without completing, otherwise the edit would no longer
            // fall between two steps.
            ASSERT_EQ(preparation->step(app.app()), false);  // the job is collected
            c.edit(*owner);
            auto stepped = run(*preparation);
            // A run that completes in spite of the edit becomes a success here, which the
            // assertion below then reports with the case's name.
            outcome = stepped ? std::expected<void, ApplicationError>{}
                              : std::unexpected(stepped.error());
        }
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error().code, ErrorCode::conflict) << c.name;
        EXPECT_EQ(outcome.error().message, conflict_text) << c.name;
    }
}

TEST_F(ContextFixture, ALapStillBeingPreparedMakesThePreparationBusy) {
    add_owner(1, OwnerLapScope::Selected, 1);
    const ContextLapCheck busy = [](const TraceLap&) -> std::expected<void, ApplicationError> {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Context preparation requires immutable completed lap/reference data.",
            250));
    };
    auto preparation =
        ChannelContextPreparation::begin(std::nullopt, real_laps(1), laps(0), busy, app.app());
    ASSERT_TRUE(preparation);
    // The run stops at the first failed step and does not try again, so the check's own error
    // arrives with its code and its 250 ms retry time.
    auto outcome = run(*preparation);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, ErrorCode::busy);
    EXPECT_EQ(outcome.error().retry_after_ms, 250u);
}

// Sixteen channels pass and the seventeenth is refused; so is the 257th lap cache.
TEST_F(ContextFixture, TheSeventeenthJobAndThe257thCacheAreRefused) {
    struct Case {
        std::size_t traces;
        OwnerLapScope scope;
        std::size_t available;
        bool refused;
    };
    // Owners without laps test the channel limit by itself, as their jobs need no caches. With 128
    // laps, two traces need exactly 256 caches and pass, while three need 384 and go over.
    const std::vector<Case> cases = {
        {16, OwnerLapScope::NoLaps, 0, false},
        {17, OwnerLapScope::NoLaps, 0, true},
        {2, OwnerLapScope::Available, 128, false},
        {3, OwnerLapScope::Available, 128, true},
    };
    for (const auto& c : cases) {
        app.app().set_global(ChannelOwnerRegistry{});
        add_owner(1, c.scope, c.traces);
        auto preparation = ChannelContextPreparation::begin(std::nullopt, laps(0),
                                                            laps(c.available), nullptr, app.app());
        // Beginning succeeds in all four cases, the refused ones included: channels and caches are
        // counted while stepping, so their limits appear as the error of a step.
        ASSERT_TRUE(preparation);
        auto outcome = run(*preparation);
        EXPECT_EQ(!outcome, c.refused) << c.traces << " traces";
        if (!outcome) {
            EXPECT_EQ(outcome.error().message, limit_text);
        }
    }
}

// A track change's new laps are known to no trace yet: they are read from the prepared context
// and not checked. The preparation is complete once every lap has its cache; the caches compute
// only once the commit has swapped them in, so a change refused or dropped computes nothing.
TEST_F(ContextFixture, LapsNotYetInstalledAreReadFromThePreparedContextAndComputedFromTheCommit) {
    auto plot = add_owner(1, OwnerLapScope::Selected, 2);
    const SharedLaps pending = laps(2);  // identities the environment does not know
    // The pending identities are given the data of laps the environment does know: 1000 gets that
    // of the first and 1001 that of the second. The traces can then compute series for laps they
    // could not look up.
    auto prepared = std::make_shared<PreparedLaps>();
    for (std::size_t k = 0; k < pending->size(); ++k)
        prepared->emplace((*pending)[k].identity, *environment.read_lap(environment.all[k]));
    // The context lap is one of the pending laps, so it is prepared as well and the check has
    // nothing left to see.
    auto preparation = ChannelContextPreparation::begin((*pending)[0], pending, laps(0),
                                                        recording_check(), app.app(), prepared);
    ASSERT_TRUE(preparation);
    ASSERT_TRUE(run(*preparation));
    EXPECT_TRUE(checked.empty()) << "prepared laps are not checked";
    EXPECT_EQ(preparation->batch().cache_count, 4u);
    ASSERT_TRUE(preparation->validate(app.app()));
    preparation->batch().commit(true, app.app());
    // Loading is looked at straight after the commit, before the clock is advanced, while the
    // computations are still outstanding. The wait has to come after this loop and before the
    // series are read.
    for (const ChannelTrace& trace : plot->traces)
        EXPECT_TRUE(trace.loading()) << "nothing was computed before the commit";
    wait_for_computations(*plot);
    for (ChannelTrace& trace : plot->traces)
        for (const TraceLap& lap : *pending)
            EXPECT_NE(trace.lap_series(lap), nullptr) << lap.identity;
    EXPECT_EQ(plot->traces[0].reference_lap(), (*pending)[0]);
}

}  // namespace
}  // namespace kelvanor::desk::traces
