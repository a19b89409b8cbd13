// A page taken off the page list stops the loads of its plots' traces at once, even while
// something still holds the page; the pages that stay load as before.

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {
namespace {

// The defaults describe a trace whose load is still running, so TraceState{} doubles as the
// expected value for an untouched trace. The defaulted equality lets whole vectors be compared in
// one check, length included.
struct TraceState {
    bool stopped = false;
    bool cancelled = false;
    friend bool operator==(const TraceState&, const TraceState&) = default;
};

// Each plot trace of the page, rows first, then the side column.
std::vector<TraceState> plot_traces(const kui::Entity<TelemetryPage>& page, kui::App& app) {
    std::vector<TraceState> found;
    const TelemetryPage& read = page.read(app);
    for (const auto* list : {&read.rows, &read.column_rows})
        for (const PageRow& row : *list) {
            const auto plot = row.plot.view.downcast<TelemetryPlot>();
            // The downcast gives nothing for a view of another type, so the plot must be tested
            // before it is read below.
            if (row.kind != RowKind::Plot || !plot)
                continue;
            // One entry per trace, not per plot: a plot with two axes of two traces each adds
            // four.
            for (const PlotAxisTraces& axis : plot->read(app).axes())
                for (const traces::ChannelTrace& trace : axis.traces)
                    found.push_back({.stopped = trace.suspended(),
                                     .cancelled = trace.shared_cells()->cancelled.load()});
        }
    return found;
}

TEST(PageTraceLoads, ARemovedPageStopsItsPlotsTracesAndTheOthersGoOn) {
    testing::DeskBridgeWindow w;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
        app.update(*root::root_of_window(window, app),
                   [&](root::Root& view, kui::Context<root::Root>& cx) {
                       view.add_basic_telemetry_page(window, cx);
                   });
    });
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 2U);
    // Both handles are taken before the removal, since positions in the page list shift once a
    // page is gone.
    const kui::Entity<TelemetryPage> removed = w.page(0);  // held past its removal
    const kui::Entity<TelemetryPage> kept = w.page(1);
    const std::vector<TraceState> before = plot_traces(removed, w.app);
    // An empty list would equal an empty expectation, and the checks on the removed page would
    // then pass without looking at a single trace.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before, std::vector<TraceState>(before.size(), TraceState{}));

    const std::uint64_t sequence = w.root().pages().front().sequence;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
        app.update(*root::root_of_window(window, app),
                   [&](root::Root& view, kui::Context<root::Root>& cx) {
                       view.remove_page(sequence, window, cx);
                   });
    });
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 1U);
    // The length comes from the earlier reading, so the removed page must still hold as many
    // traces as before, each with both flags set: three traces before means three {true, true}
    // now.
    EXPECT_EQ(
        plot_traces(removed, w.app),
        std::vector<TraceState>(before.size(), TraceState{.stopped = true, .cancelled = true}));
    const std::vector<TraceState> going_on = plot_traces(kept, w.app);
    // A single flag set on the page that stays fails this.
    EXPECT_EQ(going_on, std::vector<TraceState>(going_on.size(), TraceState{}));
}

}  // namespace
}  // namespace kelvanor::desk
