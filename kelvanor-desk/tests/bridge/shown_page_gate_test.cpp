// The main window shows one page at a time and tells the page gate which: the traces of the
// other pages hold a closed gate and skip their refreshes, and a page shown again opens its gate.

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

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

}  // namespace
}  // namespace kelvanor::desk
