/*
 * Checks the list's selection rules through keys and direct calls: moving and wrapping,
 * confirming, cancelling, scroll requests, and lists that are not selectable. The selection is
 * held twice, in the list state and in the delegate, and several tests compare both to see that
 * they stay equal. Results reach the outside in two ways, as delegate callbacks and as events that
 * ListWindow records, so the tests look at each.
 */
#include "list_fixture.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui::testing {
namespace {

// A row of section 0, the only section these lists use, counted from zero: row(4) is the last of
// five.
IndexPath row(std::uint64_t r) {
    return {0, r, 0};
}

// Whether the confirm event can be made with the secondary flag beside the row.
template <class Event>
constexpr bool confirm_event_takes_a_flag = requires {
    Event{IndexPath{}, true};
};

// Each case sets a start row, sends one key and expects one new row and one event.
TEST(ListNavigation, KeysMoveTheSelectionAndWrapAround) {
    struct Case {
        const char* name;
        std::optional<IndexPath> start;
        const char* key;
        IndexPath expected;
    };
    const Case cases[] = {
        {"down from nothing selects the first row", std::nullopt, "down", row(0)},
        {"up from nothing selects the last row", std::nullopt, "up", row(4)},
        {"down from the last row wraps to the first", row(4), "down", row(0)},
        {"up from the first row wraps to the last", row(0), "up", row(4)},
        {"down moves one row", row(1), "down", row(2)},
        {"a selection not in the table goes to the first row", row(9), "down", row(0)},
    };
    for (const Case& c : cases) {
        ListWindow w(numbered(5));
        // Setting the start row emits no event, as the count of one below shows; the single event
        // is the key's.
        w.app.update(*w.list, [&](TextList& s, TextList::Cx&) { s.set_selected_index(c.start); });
        EXPECT_TRUE(w.key(c.key)) << c.name;
        EXPECT_EQ(w.selected(), c.expected) << c.name;
        ASSERT_EQ(w.events.size(), 1u) << c.name;
        EXPECT_EQ(std::get<ListSelected>(w.events[0]).index, c.expected) << c.name;
    }
}

TEST(ListNavigation, ConfirmAndCancelReachTheDelegateAndTheOwner) {
    ListWindow w(numbered(3));
    // Holds the row and the secondary flag of each confirm, in order. The callbacks below write to
    // these locals by reference.
    std::vector<std::pair<IndexPath, bool>> confirmed;
    std::vector<std::optional<IndexPath>> cancelled;
    w.app.update(*w.list, [&](TextList& s, TextList::Cx&) {
        s.delegate.on_confirm = [&](IndexPath ix, bool sec) { confirmed.push_back({ix, sec}); };
        s.delegate.on_cancel = [&](std::optional<IndexPath> ix) { cancelled.push_back(ix); };
    });
    // Enter with nothing selected does nothing.
    w.key("enter");
    EXPECT_TRUE(confirmed.empty());
    EXPECT_TRUE(w.events.empty());

    // Two presses of down select row(1) and emit events 0 and 1, so the two confirms are events 2
    // and 3.
    w.key("down");
    w.key("down");
    w.key("enter");
    w.key("secondary-enter");
    ASSERT_EQ(confirmed.size(), 2u);
    EXPECT_EQ(confirmed[0], std::make_pair(row(1), false));
    // Both keys confirm the same row; secondary-enter is told apart by the flag alone.
    EXPECT_EQ(confirmed[1], std::make_pair(row(1), true));
    // The owner hears which row was confirmed; the variant used is the delegate's to know.
    ASSERT_EQ(w.events.size(), 4u);
    EXPECT_EQ(std::get<ListConfirmed>(w.events[2]).index, row(1));
    EXPECT_EQ(std::get<ListConfirmed>(w.events[3]).index, row(1));
    // Decided when compiling: the check is a template, so an event that cannot be built with the
    // flag gives false instead of an error.
    static_assert(!confirm_event_takes_a_flag<ListConfirmed>);

    // Escape always cancels and clears the selection; the delegate sees it already cleared.
    w.key("escape");
    EXPECT_EQ(w.selected(), std::nullopt);
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0], std::nullopt);
    EXPECT_TRUE(std::holds_alternative<ListCancelled>(w.events.back()));
}

TEST(ListNavigation, CancelClearsTheSelectionOnlyWhenTheListResetsOnCancel) {
    // after is the row expected everywhere once escape is pressed: in the list, in the delegate
    // and in the value the cancel callback receives.
    struct Case {
        const char* name;
        bool reset_on_cancel;
        std::optional<IndexPath> after;
    };
    const Case cases[] = {
        {"resets on cancel (the default)", true, std::nullopt},
        {"keeps its row on cancel", false, row(2)},
    };
    for (const Case& c : cases) {
        ListWindow w(numbered(5));
        std::vector<std::optional<IndexPath>> cancelled;
        w.app.update(*w.list, [&](TextList& s, TextList::Cx&) {
            // Set before the key is sent, as the cancel itself reads it.
            s.reset_on_cancel = c.reset_on_cancel;
            s.set_selected_index(row(2));
            s.delegate.on_cancel = [&](std::optional<IndexPath> ix) { cancelled.push_back(ix); };
        });
        w.key("escape");
        EXPECT_EQ(w.selected(), c.after) << c.name;
        EXPECT_EQ(w.state().delegate.selected(), c.after) << c.name;
        ASSERT_EQ(cancelled.size(), 1u) << c.name;
        // The callback sees the selection as it stands after the reset, if there is one: empty in
        // the first case, row(2) in the second.
        EXPECT_EQ(cancelled[0], c.after) << c.name;
        EXPECT_TRUE(std::holds_alternative<ListCancelled>(w.events.back())) << c.name;
    }
}

TEST(ListNavigation, AnEmptyListIgnoresNavigationAndConfirm) {
    // Wrapping needs a last row, so this guards the case where there is none: neither arrow key
    // may invent a selection, and enter has nothing to confirm.
    ListWindow w({});
    w.key("down");
    w.key("up");
    w.key("enter");
    EXPECT_EQ(w.selected(), std::nullopt);
    EXPECT_TRUE(w.events.empty());
}

TEST(ListSelection, ClearingNeitherScrollsNorRedrawsAndSettingAnIndexDoesBoth) {
    ListWindow w(numbered(5));
    int redraws = 0;
    // Counts the list's notifications. The subscription is kept in a variable so that it lasts for
    // the whole test.
    kui::Subscription watch =
        w.app.observe(*w.list, [&](const kui::Entity<TextList>&, kui::App&) { ++redraws; });
    w.app.update(*w.list, [](TextList& s, TextList::Cx& cx) {
        s.set_selected_index_and_scroll(std::nullopt, cx);
    });
    EXPECT_EQ(w.selected(), std::nullopt);
    // A request left behind would make the next draw scroll although no row is selected.
    EXPECT_FALSE(w.state().deferred_scroll_to_index);
    EXPECT_EQ(redraws, 0) << "a cleared selection asks for no frame";
    w.app.update(*w.list, [](TextList& s, TextList::Cx& cx) {
        s.set_selected_index_and_scroll(row(3), cx);
    });
    EXPECT_EQ(w.selected(), row(3));
    EXPECT_EQ(w.state().delegate.selected(), row(3)) << "the row source holds it too";
    // No draw has happened since the call, so the request is still waiting; drawing would use it
    // up.
    ASSERT_TRUE(w.state().deferred_scroll_to_index);
    EXPECT_EQ(w.state().deferred_scroll_to_index->index, row(3));
    EXPECT_EQ(w.state().deferred_scroll_to_index->strategy, 0);
    EXPECT_EQ(redraws, 1);
}

TEST(ListSelection, AListThatIsNotSelectableKeepsItsRowThroughEverySelectionCall) {
    ListWindow w(numbered(5), /*searchable=*/true, /*selectable=*/false);
    // The row it holds from before (a list made not selectable holds none of its own).
    w.app.update(*w.list, [](TextList& s, TextList::Cx&) {
        // Written straight into both fields, because the usual setters do nothing on a list that
        // is not selectable.
        s.selected_index = row(1);
        s.delegate.set_selected_index(row(1));
    });
    // Run after every step, so a failure names the call that moved the row, cleared it or left a
    // scroll request.
    const auto kept = [&](const char* step) {
        EXPECT_EQ(w.selected(), row(1)) << step;
        EXPECT_EQ(w.state().delegate.selected(), row(1)) << step;
        EXPECT_FALSE(w.state().deferred_scroll_to_index) << step;
    };
    w.app.update(*w.list, [](TextList& s, TextList::Cx& cx) {
        // Covers the three forms the owner can use: a plain set, a set with a scroll, and a clear.
        s.set_selected_index(row(3));
        s.set_selected_index_and_scroll(row(4), cx);
        s.set_selected_index_and_scroll(std::nullopt, cx);
    });
    kept("the owner's calls");
    w.key("down");
    w.key("up");
    kept("the keys");
    // On a selectable list this query would leave one match and select it as row(0); here row(1)
    // has to survive.
    w.type_query("Row 2");
    kept("a new search");
    // The list resets on cancel by default, so this shows that being not selectable takes
    // precedence over the reset.
    w.key("escape");
    kept("a cancel");
    // Other events, such as the cancel, may be recorded; only a selection event would be wrong.
    for (const ListEvent& event : w.events)
        EXPECT_FALSE(std::holds_alternative<ListSelected>(event));
}

}  // namespace
}  // namespace orsolt::ui::testing
