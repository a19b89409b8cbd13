/*
 * Checks the gates that tell a page's traces whether the page is on show. A registry keeps one
 * gate for each page id and remembers which page is shown; changing that page switches the
 * registered gates. A gate also counts as visible while a timed hold lasts, and its mark carries
 * the same answer to traces. A PageGateScope makes its page's mark the current one for traces
 * built inside it.
 */
#include "kelvanor-desk/page/page_gate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kelvanor::desk {
namespace {

// The gate registry is per thread; each test runs on a thread of its own so that it starts with
// an empty registry whatever ran before it.
void on_fresh_thread(const std::function<void()>& body) {
    // The join keeps the borrowed body alive while it runs and has its failures recorded before
    // the test ends. A failed ASSERT inside the body leaves only the body.
    std::thread thread(body);
    thread.join();
}

TEST(PageGate, RegisteringGivesEachPageOneSharedGate) {
    on_fresh_thread([] {
        const PageGateHandle first = page_gate_register(1, {});
        EXPECT_EQ(page_gate_register(1, {}), first);
        EXPECT_NE(page_gate_register(2, {}), first);
        EXPECT_FALSE(first->page_active());

        auto found = page_gate_lookup(1);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->gate, first);
        EXPECT_FALSE(page_gate_lookup(3)) << "never registered";

        page_gate_unregister(1);
        EXPECT_FALSE(page_gate_lookup(1));
        EXPECT_FALSE(first->page_active()) << "a trace's handle outlives the entry";
    });
}

TEST(PageGate, ShowingAPageSwitchesEveryGateToWhetherItsPageIsShown) {
    on_fresh_thread([] {
        const PageGateHandle a = page_gate_register(1, {});
        const PageGateHandle b = page_gate_register(2, {});

        PageGateActivation shown = page_gate_set_active(1);
        EXPECT_TRUE(shown.changed);
        EXPECT_EQ(shown.switched_on, 1U);
        EXPECT_TRUE(a->page_active());
        EXPECT_FALSE(b->page_active());

        PageGateActivation again = page_gate_set_active(1);
        EXPECT_FALSE(again.changed) << "the same page changes nothing";

        PageGateActivation none = page_gate_set_active(std::nullopt);
        EXPECT_TRUE(none.changed);
        EXPECT_FALSE(none.switched_on);
        EXPECT_FALSE(a->page_active());

        // The change is judged by the page id, not by the gates: going from no page to 7 counts as
        // a change although no gate is switched on. The registry remembers 7, so a gate registered
        // for it afterwards starts active.
        PageGateActivation unknown = page_gate_set_active(7);
        EXPECT_TRUE(unknown.changed);
        EXPECT_FALSE(unknown.switched_on) << "page 7 has no gate yet";
        EXPECT_TRUE(page_gate_register(7, {})->page_active()) << "registered while shown";

        EXPECT_EQ(page_gate_set_active(1).switched_on, 1U) << "shown again";
        // The handle returned by registering page 7 was dropped at once, so this lookup relies on
        // the registry keeping the gate alive itself.
        EXPECT_FALSE(page_gate_lookup(7)->gate->page_active());
    });
}

TEST(PageGate, AHiddenPageIsVisibleOnlyUntilItsHoldPasses) {
    PageGate gate(false);
    EXPECT_FALSE(gate.is_visible(0)) << "a hold of 0 keeps nothing visible";

    // The end of a hold is exclusive: with 5000 the gate is visible at 4999 and hidden at 5000. An
    // active page ignores the hold, which is why 1'000'000 is visible further down.
    gate.hold_until(5000);
    EXPECT_TRUE(gate.is_visible(4999));
    EXPECT_FALSE(gate.is_visible(5000));

    gate.hold_until(3000);
    EXPECT_EQ(gate.hold_until_ms(), 5000U) << "a hold is never shortened";

    gate.set_page_active(true);
    EXPECT_TRUE(gate.is_visible(1'000'000));

    PageGate held(false);
    held.hold_from_now();
    EXPECT_TRUE(held.is_visible());
    EXPECT_GE(held.hold_until_ms(), page_gate_hold_ms);
}

// A trace holds back its refreshes exactly while its page is hidden and not held open.
TEST(PageGate, TheMarkATraceHoldsFollowsItsPagesVisibility) {
    on_fresh_thread([] {
        const PageGateHandle gate = page_gate_register(1, {});
        // Taken once, before any switch or hold. The later checks through this same reference show
        // that the mark follows the gate and needn't be fetched again.
        const traces::PageGateMark& mark = gate->trace_mark();
        // One clock reading serves the whole test, so the checks at now + 9 and now + 10 don't
        // depend on how long the test takes.
        const std::uint64_t now = page_gate_clock_ms();
        EXPECT_TRUE(traces::page_gate_expired(mark, now)) << "hidden, never held";
        (void)page_gate_set_active(1);
        EXPECT_FALSE(traces::page_gate_expired(mark, now)) << "shown";
        (void)page_gate_set_active(std::nullopt);
        gate->hold_until(now + 10);
        EXPECT_FALSE(traces::page_gate_expired(mark, now + 9)) << "held";
        EXPECT_TRUE(traces::page_gate_expired(mark, now + 10)) << "the hold has ended";
        EXPECT_EQ(gate->is_visible(now + 9), !traces::page_gate_expired(mark, now + 9));
    });
}

TEST(PageGate, RowBuildsHandTheirPagesGateToNewTraces) {
    on_fresh_thread([] {
        EXPECT_FALSE(traces::current_page_gate_mark())
            << "outside a build traces are never held back";
        {
            // Opening the scope also registers the page, so the lookup below finds a gate without
            // a page_gate_register call. Scopes nest: when the inner one closes, the outer page's
            // mark is current again, and after the outer one there is none.
            PageGateScope outer(1, {});
            const PageGateHandle outer_gate = page_gate_lookup(1)->gate;
            EXPECT_EQ(traces::current_page_gate_mark(), outer_gate->trace_mark())
                << "a trace built now takes the page's mark";
            {
                PageGateScope inner(2, {});
                EXPECT_EQ(traces::current_page_gate_mark(),
                          page_gate_lookup(2)->gate->trace_mark());
            }
            EXPECT_EQ(traces::current_page_gate_mark(), outer_gate->trace_mark());
        }
        EXPECT_FALSE(traces::current_page_gate_mark());
    });
}

}  // namespace
}  // namespace kelvanor::desk
