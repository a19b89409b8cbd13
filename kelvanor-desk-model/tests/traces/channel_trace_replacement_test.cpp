// A trace rebuilt from a saved form produced again keeps what the old trace loaded only when the
// form names the same trace, data and look; anything else loads afresh.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::BaseChannel;

// Traces keep reading the environment they were built with, so it is a fixture member here and
// lives longer than the traces in a test body.
struct CarryOverFixture : ::testing::Test {
    kui::TestApp app;
    test::FakeEnvironment environment;

    // Each call gives an equal record with the same first id byte, 7, so two calls stand for one
    // saved form produced twice and a test can change exactly one field between them.
    static PersistedTelemetryPlotChannel speed_record() {
        PersistedTelemetryPlotChannel record;
        record.id[0] = 7;
        record.channel = BaseChannel::Speed;
        return record;
    }
    // A shown trace with its selected laps computed.
    ChannelTrace loaded(const PersistedTelemetryPlotChannel& record) {
        // Building with true starts the selected laps' computations, and running the app delivers
        // them, so the counters read afterwards no longer move by themselves.
        ChannelTrace trace(record, true, app.app(), environment);
        app.run_until_parked();
        return trace;
    }
};

TEST_F(CarryOverFixture, AnUnchangedSavedFormKeepsTheLoadedLapsAndRaisesTheDataVersion) {
    ChannelTrace old = loaded(speed_record());
    const TraceLap lap = environment.selected.at(0);
    const LapCacheHandle cache = old.lap_cache(lap);
    ASSERT_TRUE(cache && cache->result);
    const std::uint64_t computed = old.computations_started();
    const std::uint64_t version = old.version();

    // The new trace gets another environment object with equal content, so keeping the laps cannot
    // depend on both traces sharing one environment.
    test::FakeEnvironment rebuilt_environment = environment;
    auto carried = ChannelTrace::carry_over_trace(old, speed_record(), rebuilt_environment);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->lap_cache(lap), cache) << "shared, not computed again";
    EXPECT_EQ(carried->shared_cells(), old.shared_cells());
    // The kept caches are the same objects, so only the raised version tells a reader who compares
    // versions that the trace was replaced.
    EXPECT_EQ(carried->version(), version + 1);
    // Both traces now hold the same cells and caches; the old one is suspended and only the
    // carried one goes on.
    EXPECT_TRUE(old.suspended());
    EXPECT_FALSE(carried->suspended());
    // A refresh that also prunes would start a computation for a lap whose cache did not match its
    // inputs, so the unchanged count below shows that the kept caches are valid for the new trace.
    carried->refresh_series(carried->drawn_laps(), true);
    app.run_until_parked();
    EXPECT_EQ(carried->computations_started(), computed) << "every drawn lap was kept";
    EXPECT_NE(carried->lap_series(lap), nullptr);
}

TEST_F(CarryOverFixture, AnotherTraceDataOrLookIsNotCarriedOver) {
    struct Case {
        const char* name;
        std::function<void(PersistedTelemetryPlotChannel&)> change;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"another trace", [](auto& r) { r.id[0] = 8; }},
        {"another channel", [](auto& r) { r.channel = BaseChannel::Heading; }},
        {"another display unit", [](auto& r) { r.display_unit_override = ConcreteUnit{}; }},
        {"another smoothing", [](auto& r) { r.smoothness = 0.5; }},
        {"another fill opacity", [](auto& r) { r.fill_opacity = 0.25; }},
        {"another line style", [](auto& r) { r.line_style = LineStyle::Dashed; }},
        {"another point radius", [](auto& r) { r.point_radius = 3.0F; }},
        {"another value flag", [](auto& r) { r.show_value = !r.show_value; }},
        {"a fill opacity that is not a number, on both", [nan](auto& r) { r.fill_opacity = nan; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistedTelemetryPlotChannel before = speed_record();
        PersistedTelemetryPlotChannel after = speed_record();
        c.change(after);
        // NaN is not equal to itself, so this case puts it in both records. With it in one record
        // only, the refusal would come from two different opacities and prove nothing about NaN.
        if (std::isnan(after.fill_opacity))
            before.fill_opacity = nan;
        ChannelTrace old = loaded(before);
        // The refusal must come before the old trace is touched: it stays in use, so suspending it
        // first would leave a trace that no longer works and no replacement.
        EXPECT_FALSE(ChannelTrace::carry_over_trace(old, after, environment));
        EXPECT_FALSE(old.suspended()) << "the old trace goes on as it was";
    }
    // The record here is the unchanged one, so the suspension is the only reason left for
    // refusing. One retire step is enough to suspend the trace, even though its caches are not all
    // released yet.
    ChannelTrace suspended = loaded(speed_record());
    (void)suspended.retire_step();  // as a replaced state is retired
    EXPECT_FALSE(ChannelTrace::carry_over_trace(suspended, speed_record(), environment))
        << "a suspended trace is not carried over";
}

// A view's link, with the cell it refers to kept alive by the test.
struct OwnerCell {
    // The link refers to the cell weakly and readers have to lock it, so the view counts as alive
    // only while this pointer is held.
    std::shared_ptr<int> cell = std::make_shared<int>(0);
    kui::EntityId id = 0;

    TraceOwnerLink link(TraceOwnerLink::Kind kind = TraceOwnerLink::Kind::Plot) const {
        return {.kind = kind, .view = id, .view_cell = cell, .second = std::nullopt};
    }
};

TEST_F(CarryOverFixture, ACarriedTraceBelongsToTheViewRebuildingItNeverToTheOldOne) {
    // Only the id is given; the cell keeps its default initializer, so each view gets a cell of
    // its own and the two can be told apart by either.
    const OwnerCell old_plot{.id = 11};
    const OwnerCell new_plot{.id = 12};
    ChannelTrace old = loaded(speed_record());
    old.set_owner(old_plot.link());
    const std::uint64_t version = old.version();

    auto carried =
        ChannelTrace::carry_over_trace_for_owner(old, speed_record(), new_plot.link(), environment);
    ASSERT_TRUE(carried);
    ASSERT_TRUE(carried->owner());
    EXPECT_EQ(carried->owner()->view, 12u);
    EXPECT_EQ(carried->owner()->view_cell.lock(), new_plot.cell);
    EXPECT_EQ(carried->version(), version + 1);
    EXPECT_EQ(carried->lap_cache(environment.selected.at(0)),
              old.lap_cache(environment.selected.at(0)));

    PersistedTelemetryPlotChannel other = speed_record();
    other.channel = BaseChannel::Heading;
    // This trace never gets an owner, so a link found on it after the refusal could only have come
    // from the call.
    ChannelTrace kept = loaded(speed_record());
    EXPECT_FALSE(
        ChannelTrace::carry_over_trace_for_owner(kept, other, new_plot.link(), environment));
    EXPECT_FALSE(kept.owner()) << "a refused carry-over hands the link to no trace";
}

}  // namespace
}  // namespace kelvanor::desk::traces
