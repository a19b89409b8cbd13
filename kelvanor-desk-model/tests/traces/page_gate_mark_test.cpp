// Traces and the page refresh's mark: a trace takes the mark current when it is built, holds its
// refreshes back while the mark has expired, and catches up once it is given a mark that lets it.

#include "kelvanor-desk-model/traces/page_gate_mark.hpp"

#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::BaseChannel;

struct PageGateMarkTest : ::testing::Test {
    kui::TestApp app;
    test::FakeEnvironment environment;

    ~PageGateMarkTest() override { install_page_gate_mark(nullptr); }

    PageGateMark mark_due_in(std::int64_t ms) {
        auto mark = std::make_shared<RefreshDeadline>();
        mark->deadline_ms =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(environment.now) + ms);
        return mark;
    }
    ChannelTrace speed_trace() {
        PersistedTelemetryPlotChannel record;
        record.channel = BaseChannel::Speed;
        return ChannelTrace(record, true, app.app(), environment);
    }
};

TEST_F(PageGateMarkTest, ATraceTakesTheCurrentMarkAndAnExpiredOneHoldsItsRefreshBack) {
    const PageGateMark expired = mark_due_in(0);  // a deadline equal to now has passed
    EXPECT_EQ(install_page_gate_mark(expired), nullptr);
    ChannelTrace trace = speed_trace();
    EXPECT_EQ(trace.page_gate(), expired);
    EXPECT_EQ(trace.computations_started(), 0U) << "its first refresh waits for a later frame";

    expired->released = true;  // a released mark lets every refresh run
    trace.refresh_unless_gated();
    EXPECT_EQ(trace.computations_started(), environment.selected.size());
}

TEST_F(PageGateMarkTest, ANewMarkRunsTheHeldBackRefreshOnlyWhenTheOldOneHeldItBack) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> old_due;  // none: no mark
        std::optional<std::int64_t> new_due;
        bool refreshes;
    };
    const Case cases[] = {
        {"expired to ahead", 0, 50, true},          {"expired to none", -5, std::nullopt, true},
        {"expired to expired", -5, 0, false},       {"ahead to ahead", 50, 80, false},
        {"none to ahead", std::nullopt, 50, false},
    };
    for (const Case& c : cases) {
        install_page_gate_mark(c.old_due ? mark_due_in(*c.old_due) : nullptr);
        ChannelTrace trace = speed_trace();
        const std::uint64_t before = trace.computations_started();
        environment.selected.push_back(environment.all.back());  // a lap only a refresh computes
        trace.set_page_gate(c.new_due ? mark_due_in(*c.new_due) : nullptr);
        EXPECT_EQ(trace.computations_started() > before, c.refreshes) << c.name;
        environment.selected.pop_back();
    }
}

// A new x-axis seen after the frame's time is up leaves the drawn laps as they are until a
// frame with time left takes it up.
TEST_F(PageGateMarkTest, AnExpiredMarkKeepsTheCachesThroughAnAxisChange) {
    const PageGateMark mark = mark_due_in(50);
    install_page_gate_mark(mark);
    ChannelTrace trace = speed_trace();
    app.run_until_parked();
    const TraceLap lap = environment.selected.at(0);
    ASSERT_NE(trace.lap_series(lap), nullptr);
    const std::uint64_t started = trace.computations_started();
    environment.now += 100;
    environment.axis = telemetry::LapAxis::Time;
    trace.refresh_unless_gated();
    EXPECT_NE(trace.lap_series(lap), nullptr) << "still drawn on the old axis";
    EXPECT_EQ(trace.computations_started(), started);
    mark->released = true;
    trace.refresh_unless_gated();
    EXPECT_GT(trace.computations_started(), started)
        << "the axis is taken up once the mark lets it";
}

TEST_F(PageGateMarkTest, TheSameMarkAgainChangesNothing) {
    const PageGateMark expired = mark_due_in(-1);
    install_page_gate_mark(expired);
    ChannelTrace trace = speed_trace();
    trace.set_page_gate(expired);
    EXPECT_EQ(trace.computations_started(), 0U);
}

}  // namespace
}  // namespace kelvanor::desk::traces
