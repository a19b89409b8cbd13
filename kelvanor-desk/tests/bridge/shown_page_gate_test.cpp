// The main window shows one page at a time and tells the page gate which: the traces of the
// other pages hold a closed gate and skip their refreshes, and a page shown again opens its gate.

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/structural/widget_transfer.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"

namespace kelvanor::desk {
namespace {

using testing::DeskBridgeWindow;

struct ShownPageWindow : DeskBridgeWindow {
    ShownPageWindow() {
        // A second page of plots is added and shown, then the first is shown again.
        change_root([](root::Root& view, kui::Window& window, kui::Context<root::Root>& cx) {
            view.add_basic_telemetry_page(window, cx);
        });
        show(0);
    }
    template <class F>
    void change_root(F&& change) {
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.update(
                *root::root_of_window(handle, a),
                [&](root::Root& view, kui::Context<root::Root>& cx) { change(view, window, cx); });
        });
        settle();
    }
    void show(std::size_t index) {
        change_root([index](root::Root& view, kui::Window& window, kui::Context<root::Root>& cx) {
            view.select_page(view.pages().at(index).sequence, window, cx);
        });
    }
    // The mark that the first trace of the page's first plot holds.
    traces::PageGateMark first_trace_mark(std::size_t index) {
        for (const PageRow& row : page(index).read(app).rows)
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                for (const auto& axis : plot->read(app).axes())
                    if (!axis.traces.empty())
                        return axis.traces.front().page_gate();
        ADD_FAILURE() << "page " << index << " has no trace";
        return nullptr;
    }
    PageGateHandle gate(std::size_t index) {
        const auto found = page_gate_lookup(page(index).id());
        EXPECT_TRUE(found) << "page " << index << " has no gate";
        return found ? found->gate : nullptr;
    }
    // The mark of the first trace of the widget drawn by `view`; none for a widget without one.
    traces::PageGateMark widget_trace_mark(kui::EntityId view) {
        traces::PageGateMark mark;
        const auto& owners = app.global<traces::ChannelOwnerRegistry>().owners;
        if (const auto owner = owners.find(view); owner != owners.end())
            (void)owner->second->visit_trace(
                0, [&](traces::ChannelTrace& trace, kui::App&) { mark = trace.page_gate(); }, app);
        return mark;
    }
    bool held_back(std::size_t index) {
        return traces::page_gate_expired(first_trace_mark(index), page_gate_clock_ms());
    }
};

TEST(ShownPageGate, OnlyTheShownPagesTracesRefreshAndAPageShownAgainCatchesUp) {
    ShownPageWindow w;
    ASSERT_EQ(w.root().pages().size(), 2U);
    ASSERT_EQ(w.root().active_page(), 0U);
    // Each trace holds its own page's gate.
    EXPECT_EQ(w.first_trace_mark(0), w.gate(0)->trace_mark());
    EXPECT_EQ(w.first_trace_mark(1), w.gate(1)->trace_mark());
    EXPECT_TRUE(w.gate(0)->page_active());
    EXPECT_FALSE(w.gate(1)->page_active());
    EXPECT_FALSE(w.held_back(0));
    EXPECT_TRUE(w.held_back(1)) << "the hidden page's traces skip their refreshes";

    w.show(1);
    EXPECT_FALSE(w.gate(0)->page_active());
    EXPECT_TRUE(w.gate(1)->page_active());
    EXPECT_TRUE(w.held_back(0));
    EXPECT_FALSE(w.held_back(1)) << "shown again, the page refreshes";

    // A hold keeps a hidden page's traces refreshing until it ends.
    w.gate(0)->hold_from_now();
    EXPECT_FALSE(w.held_back(0));
    EXPECT_TRUE(
        traces::page_gate_expired(w.first_trace_mark(0), page_gate_clock_ms() + page_gate_hold_ms));
}

// Every widget of a page with a channel trace (the track map's among them) is bound to its own
// page's gate by the refresh pass, as the plots are.
TEST(ShownPageGate, EveryWidgetsTraceHoldsItsOwnPagesGate) {
    ShownPageWindow w;
    for (std::size_t index = 0; index < 2; ++index) {
        std::size_t maps = 0;
        std::size_t bound = 0;
        for (const PageRow& row : w.page(index).read(w.app).rows) {
            if (!row.widgets)
                continue;
            for (const auto& widget : row.widgets->read(w.app).widgets) {
                const auto& content = widget.read(w.app).content;
                if (!content)
                    continue;
                const traces::PageGateMark mark = w.widget_trace_mark(content->entity_id());
                if (!mark)
                    continue;
                EXPECT_EQ(mark, w.gate(index)->trace_mark()) << "page " << index;
                ++bound;
                if (content->downcast<widgets::TrackMapView>())
                    ++maps;
            }
        }
        EXPECT_GT(bound, 0U) << "page " << index;
        EXPECT_GT(maps, 0U) << "page " << index << " has a track map with a trace";
    }
}

// A widget carried from a hidden page to the shown one loads by the shown page's gate from the
// next refresh on: its traces are bound to the page they now lie on.
TEST(ShownPageGate, AWidgetMovedToTheShownPageTakesItsGate) {
    ShownPageWindow w;
    add_page_change_adapter(w.app);
    std::optional<kui::Entity<TelemetryWidget>> carried;
    for (const PageRow& row : w.page(1).read(w.app).rows)
        if (row.widgets)
            for (const auto& widget : row.widgets->read(w.app).widgets)
                if (!carried && widget.read(w.app).content &&
                    w.widget_trace_mark(widget.read(w.app).content->entity_id()))
                    carried = widget;
    ASSERT_TRUE(carried) << "the hidden page has a widget with a trace";
    const kui::EntityId view = carried->read(w.app).content->entity_id();
    ASSERT_EQ(w.widget_trace_mark(view), w.gate(1)->trace_mark());

    const auto moved = w.run(structural::WidgetTransferFeature{}, "move",
                             {{"target", carried->read(w.app).id().to_string()},
                              {"page", w.page(0).read(w.app).id.to_string()},
                              {"index", 0}});
    ASSERT_TRUE(moved.ok()) << moved.message();
    w.settle();
    EXPECT_EQ(w.widget_trace_mark(view), w.gate(0)->trace_mark());
    EXPECT_FALSE(traces::page_gate_expired(w.widget_trace_mark(view), page_gate_clock_ms()))
        << "it refreshes with the shown page";
}

}  // namespace
}  // namespace kelvanor::desk
