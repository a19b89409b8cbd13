/*
 * Checks how typed text becomes a search: trimming, skipping repeats, filtering, selection and the
 * loading flag. The tests type through ListWindow, which lets the search run before it returns.
 * They then read the delegate's search counter, the last query and the rows shown. The loading
 * flag depends on time, so tests about it move the test clock by hand.
 */
#include "list_fixture.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui::testing {
namespace {

// The counter goes 1 for the blank text, 2 for "ab", stays at 2 for the two padded forms of it,
// and reaches 3 with "st".
TEST(ListSearch, EveryDistinctTrimmedQuerySearchesOnce) {
    ListWindow w({"Speed", "Throttle", "Brake", "Steering"}, true);
    // The first change searches even when the trimmed text is empty: no query is recorded yet.
    w.type_query("  ");
    EXPECT_EQ(w.state().delegate.searches, 1u);
    w.type_query("ab");
    w.type_query("ab ");
    w.type_query(" ab");
    EXPECT_EQ(w.state().delegate.searches, 2u);
    EXPECT_EQ(w.state().last_query, "ab");
    w.type_query("st");
    EXPECT_EQ(w.state().delegate.searches, 3u);
    EXPECT_EQ(w.state().delegate.shown(), 1u);  // "Steering"
}

TEST(ListSearch, WhiteSpaceOfEveryKindAroundTheQueryIsTrimmed) {
    struct Case {
        const char* name;
        const char* typed;
    };
    const Case cases[] = {
        {"no-break spaces", "\u00a0ab\u00a0"},
        {"an ideographic space", "ab\u3000"},
        {"a tab and a line separator", "\tab\u2028"},
        {"a next-line control", "\u0085ab"},
    };
    // "ab" is typed first and accounts for the one search. The padded form trims to the recorded
    // query, so it must not add a second.
    for (const Case& c : cases) {
        ListWindow w({"Speed", "Throttle"}, true);
        w.type_query("ab");
        w.type_query(c.typed);
        EXPECT_EQ(w.state().delegate.searches, 1u) << c.name;
        EXPECT_EQ(w.state().last_query, "ab") << c.name;
    }
    EXPECT_EQ(trim_white_space("\u00a0a\u00a0b\u00a0"), "a\u00a0b") << "inner spaces stay";
    EXPECT_EQ(trim_white_space("\u3000"), "");
    // The byte 0xff occurs nowhere in valid UTF-8. It has to be kept and must not stop the space
    // after it from being trimmed.
    EXPECT_EQ(trim_white_space("\xff "), "\xff") << "a malformed byte is not white space";
}

TEST(ListSearch, RefreshingTheQuerySearchesAgainWithTheSameText) {
    struct Case {
        const char* name;
        const char* typed;  // nullptr: nothing typed before the refresh
        std::string expected_query;
    };
    const Case cases[] = {
        {"an unchanged query", "ab", "ab"},
        {"an empty search field", nullptr, ""},
    };
    for (const Case& c : cases) {
        ListWindow w(numbered(5), true);
        if (c.typed)
            w.type_query(c.typed);
        // Measured rather than assumed, because the case that types "ab" has already searched once
        // and the other has not searched.
        const std::size_t before = w.state().delegate.searches;
        // 200 ms outlasts the loading delay, so the flag is off here and finding it on at the end
        // can only come from the refresh.
        w.test_app.advance_clock(std::chrono::milliseconds(200));
        ASSERT_FALSE(w.loading()) << c.name;
        w.app.update(*w.list,
                     [&](TextList& s, TextList::Cx& cx) { s.refresh_query(w.window(), cx); });
        EXPECT_EQ(w.state().delegate.searches, before + 1) << c.name;
        EXPECT_EQ(w.state().last_query, c.expected_query) << c.name;
        EXPECT_TRUE(w.loading()) << c.name;
    }
}

TEST(ListSearch, TheListIsFocusedWhenItOrItsSearchFieldHoldsTheFocus) {
    ListWindow w(numbered(3), true);
    // Asks the window again at each call, so one lambda serves before and after the focus moves.
    const auto focused = [&] { return w.state().is_focused(w.window(), w.app); };
    EXPECT_TRUE(focused()) << "the fixture focuses the list";
    w.window().focus(w.app.read(w.state().query_input).focus_handle);
    EXPECT_TRUE(focused());
    w.window().blur();
    EXPECT_FALSE(focused()) << "nothing focused in the window";
}

TEST(ListSearch, AQueryFiltersTheRowsAndSelectsTheFirst) {
    ListWindow w({"Speed", "Throttle", "Brake", "Steering"}, true);
    w.type_query("e");
    // All four texts contain an "e", so nothing is filtered out, yet the new query still selects
    // the first row.
    EXPECT_EQ(w.state().delegate.shown(), 4u);
    EXPECT_EQ(w.selected(), (IndexPath{0, 0, 0}));
    w.type_query("ering");
    ASSERT_EQ(w.state().delegate.shown(), 1u);
    EXPECT_EQ(w.state().delegate.text_at(0), "Steering");
    // Keys still move and confirm within the filtered rows.
    w.key("down");
    // With a single row left, down wraps from that row to itself.
    EXPECT_EQ(w.selected(), (IndexPath{0, 0, 0}));
}

TEST(ListSearch, AQueryOverAnEmptyTableClearsTheSelection) {
    ListWindow w({}, true);
    // Gives the search a selection to clear; without it the final check would hold even if the
    // search left the selection alone.
    w.app.update(*w.list, [](TextList& s, TextList::Cx&) { s.set_selected_index(IndexPath{}); });
    w.type_query("x");
    EXPECT_EQ(w.selected(), std::nullopt);
}

// The first search starts at 0 ms and the second at 60. At 120 the first one's 100 ms are over,
// yet the flag is on; it is still on at 159 and off at 161, as the second one's delay ends at 160.
TEST(ListSearch, LoadingStaysOnUntilAFixedTimeAfterTheNewestSearch) {
    ListWindow w(numbered(20), true);
    w.type_query("1");
    EXPECT_TRUE(w.loading());
    w.test_app.advance_clock(std::chrono::milliseconds(60));
    // A second query cancels the first task; its timer never clears the flag.
    w.type_query("12");
    w.test_app.advance_clock(std::chrono::milliseconds(60));
    EXPECT_TRUE(w.loading()) << "the first search's 100 ms have passed but it was cancelled";
    w.test_app.advance_clock(std::chrono::milliseconds(39));
    EXPECT_TRUE(w.loading());
    w.test_app.advance_clock(std::chrono::milliseconds(2));
    EXPECT_FALSE(w.loading());
}

TEST(ListSearch, TypingIntoTheFocusedSearchBoxFilters) {
    ListWindow w({"Speed", "Throttle", "Brake", "Ballast"}, true);
    w.window().focus(w.app.read(w.state().query_input).focus_handle);
    // The draw after the focus change comes before typing because type goes through the window's
    // input handler.
    w.draw();
    w.type("b");
    w.type("r");
    EXPECT_EQ(w.app.read(w.state().query_input).text(), "br");
    EXPECT_EQ(w.state().delegate.shown(), 1u);
    w.key("backspace");
    w.test_app.run_until_parked();
    EXPECT_EQ(w.app.read(w.state().query_input).text(), "b");
    // The list's keys reach it from the search box: "b" leaves two rows to move between.
    w.draw();
    ASSERT_EQ(w.state().delegate.shown(), 2u);
    // The query already selected row 0, Brake, so one press of down reaches row 1, Ballast.
    w.key("down");
    EXPECT_EQ(w.selected(), (IndexPath{0, 1, 0}));
    w.key("escape");
    EXPECT_TRUE(std::holds_alternative<ListCancelled>(w.events.back()));
}

}  // namespace
}  // namespace orsolt::ui::testing
