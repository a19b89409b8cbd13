// The editor's find-and-replace bar on a real window: matching, stepping through the matches,
// replacing one or all of them as single edits, and where the keys and the focus go.

#include "input/input_fixture.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/input/search_matcher.hpp"
#include "orsolt-ui/input/search_panel.hpp"

#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

TEST(SearchMatcher, FindsEveryNonOverlappingOccurrenceLeftmostFirst) {
    struct Case {
        const char* name;
        const char* text;
        const char* pattern;
        bool case_insensitive;
        std::vector<ByteRange> expected;
    };
    // Expected ranges are half-open byte offsets. In "xABab" the A is byte 1, so ignoring case
    // gives {1, 3} and {3, 5}. After a match the search goes on at its end, which is why "aaaa"
    // yields two matches and not three. The two accented letters share their first byte and differ
    // in the second (A9 and 89); folding covers ASCII letters, so the capital one is no match.
    const Case cases[] = {
        {"ASCII case ignored", "xABab", "ab", true, {{1, 3}, {3, 5}}},
        {"case kept", "xABab", "ab", false, {{3, 5}}},
        {"no overlaps", "aaaa", "aa", true, {{0, 2}, {2, 4}}},
        {"odd run leaves the tail", "aaa", "aa", false, {{0, 2}}},
        {"pattern longer than the text", "ab", "abc", true, {}},
        {"a match at the very end", "xyab", "AB", true, {{2, 4}}},
        {"non-ASCII letters match only themselves", "\xC3\xA9\xC3\x89", "\xC3\xA9", true, {{0, 2}}},
        {"pattern of punctuation", "a.b.c", ".", true, {{1, 2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SearchQuery q{.pattern = c.pattern, .case_insensitive = c.case_insensitive};
        EXPECT_EQ(find_matches(Rope(c.text), q), c.expected) << c.name;
    }
}

// Every leftmost non-overlapping occurrence, found in one flat string, the reference the chunked
// search must agree with.
std::vector<ByteRange> flat_matches(std::string_view text, std::string_view pattern) {
    std::vector<ByteRange> found;
    // Resuming at the end of the last match keeps the matches apart: "aaa" searched for "aa" gives
    // {0, 2} alone. The pattern must not be empty, or the search would resume where it just
    // matched and never end.
    for (std::size_t at = text.find(pattern); at != std::string_view::npos;
         at = text.find(pattern, at + pattern.size()))
        found.push_back({at, at + pattern.size()});
    return found;
}

// A long text is searched in the rope's chunks: a match that runs across a join is found
// once, as are matches that follow one that does, whatever the pattern's length, even one
// longer than a chunk.
TEST(SearchMatcher, MatchesRunningAcrossTheJoinsOfALongTextsChunksAreFound) {
    for (const std::string& pattern :
         {std::string("ab"), std::string("abcab"), std::string("aa"), std::string(2500, 'q')}) {
        SCOPED_TRACE(pattern.size());
        std::string text(12000, '.');
        // This rope of dots serves to learn where the joins fall. The replacements below keep the
        // length at 12000, so the text searched later is as long as the one measured here.
        const Rope plain(text);
        // Put the pattern just before, across and just after every join of the chunks.
        std::vector<std::size_t> joins;
        // A chunk's start plus its size is the next chunk's start, so `at` hops from join to join.
        // The loop stops at the rope's length, which keeps the end of the text from counting as a
        // join.
        for (std::size_t at = plain.chunk_at(0).text.size(); at < plain.len();
             at = plain.chunk_at(at).start + plain.chunk_at(at).text.size())
            joins.push_back(at);
        ASSERT_GE(joins.size(), 3u) << "a text of several chunks";
        // `before` is how many of the pattern's bytes land ahead of the join: all of them, half of
        // them, or one. Later copies may overwrite earlier ones. With "ab" at join J the first
        // copy fills J-2 and J-1, then the next puts its a on J-1, leaving "aab" and one match
        // across the join. That is why the expected ranges are searched for in the finished text
        // and not noted down here. The condition keeps the subtraction from wrapping and the copy
        // inside the text, so that its length stays the same.
        for (const std::size_t join : joins)
            for (const std::size_t before : {pattern.size(), pattern.size() / 2, std::size_t{1}})
                if (join >= before + pattern.size() && join - before + pattern.size() < text.size())
                    text.replace(join - before, pattern.size(), pattern);
        const Rope rope(text);
        const auto found = find_matches(rope, SearchQuery{.pattern = pattern});
        // The query leaves the case setting at its default, which ignores case, while the flat
        // search is exact. Both agree because the text has no capital letters.
        EXPECT_EQ(found, flat_matches(text, pattern));
        EXPECT_FALSE(found.empty());
        std::string upper = pattern;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(find_matches(rope, SearchQuery{.pattern = upper}), found) << "case ignored";
    }
}

TEST(SearchMatcher, KeepsTheCurrentMatchOnlyWhenAskedAndClampsIt) {
    const auto text = [](const char* t) { return std::make_shared<const Rope>(t); };
    SearchMatcher m;
    m.update(text("a a a"));
    m.set_query(SearchQuery{.pattern = "a"});
    ASSERT_EQ(m.count(), 3u);
    // With three matches the last index is 2. The next text has two, so the kept index comes down
    // to 1. The flag serves one update: it is cleared there, and the update after it starts again
    // at 0.
    m.current_match_ix = 2;
    m.keep_current = true;
    m.update(text("a a"));
    EXPECT_EQ(m.current_match_ix, 1u) << "kept, clamped to the new count";
    EXPECT_FALSE(m.keep_current);
    m.update(text("a"));
    EXPECT_EQ(m.current_match_ix, 0u) << "reset without the flag";
    // matches() hands back a pointer, so the comparison below is one of identity: a second search
    // would have produced a new list. The text passed is a different Rope object with the same
    // bytes, so it is the content that decides.
    const auto before = m.matches();
    m.update(text("a"));
    EXPECT_EQ(m.matches(), before) << "the same text is not searched again";
    m.set_query(std::nullopt);
    EXPECT_EQ(m.count(), 0u);
}

// A searchable editor of several lines with its panel opened through the keyboard.
struct SearchWindow : InputWindow {
    // Opens the editor and leaves the focus in it, which search_for() relies on for its first key.
    // Permission to replace is set as a field on the finished state, and the fixed width keeps the
    // layout the same from test to test.
    void open_editor(const char* text, bool replace_permitted = true) {
        app.set_asset_source(std::make_shared<KitAssetSource>());
        open(
            [text, replace_permitted](InputState s) {
                InputState e =
                    std::move(s).multi_line(6, 1, 6).searchable(true).default_value(text);
                e.replace_permitted = replace_permitted;
                return e;
            },
            [](kui::Entity<InputState> s) {
                return kui::into_any(
                    kui::div()
                        .key_context("Host")
                        .p(kui::px(10))
                        .child(Input(std::move(s)).style(kui::StyleRefinement().w(kui::px(480)))));
            });
        focus();
    }
    // Valid once ctrl-f has been pressed: until then the editor holds no panel to dereference.
    // p(), query(), matches() and with_panel() all go through here and share that condition.
    kui::Entity<SearchPanel> panel() { return *s().search_panel; }
    const SearchPanel& p() { return app.read(panel()); }
    const InputState& query() { return app.read(p().search_input); }
    // Returns a copy, so a list taken before a key press does not change with the next search.
    std::vector<ByteRange> matches() { return *p().matcher.matches(); }
    // Runs `f` inside an update of the panel, with the window and context its methods need. The
    // panel defers its edits of the editor, so they have not happened yet when `f` returns;
    // running until parked carries them out. Check the editor's text after this call, and what the
    // panel sets at once inside `f`.
    template <class F>
    void with_panel(F&& f) {
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            a.update(panel(),
                     [&](SearchPanel& sp, kui::Context<SearchPanel>& cx) { f(sp, w, cx); });
        });
        t.run_until_parked();
        draw();
    }
    // The text goes to the query field because opening the panel moves the focus there. The keys
    // therefore stay with the panel afterwards, and a test that wants to edit or undo in the
    // editor calls focus() first.
    void search_for(const char* q) {
        key("ctrl-f");
        type(q);
        t.run_until_parked();
        draw();
    }
    // The buttons of the last frame that lie inside the panel, in their order.
    std::vector<kui::Point> panel_buttons() {
        // The nodes of the whole window are gone through and picked by role alone, so the host
        // view must have no buttons of its own. The centre of each is kept, in window coordinates,
        // ready for click().
        std::vector<kui::Point> at;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button)
                at.push_back({node.bounds.origin.x + node.bounds.size.width / 2,
                              node.bounds.origin.y + node.bounds.size.height / 2});
        return at;
    }
    // Press and release fall on the same point, which makes them a click. The work it causes is
    // finished and a new frame drawn before returning, so the next check sees the result.
    void click(kui::Point at) {
        t.simulate_mouse_down(handle, at);
        t.simulate_mouse_up(handle, at);
        t.run_until_parked();
        draw();
    }
};

TEST(SearchPanel, OpensWithTheSelectionAsItsQueryAndFindsItsMatches) {
    SearchWindow w;
    w.open_editor("foo bar FOO\nfoo");
    // The selection is set on the state directly, without keys or mouse; bytes 0 to 3 are the
    // first "foo", from which the panel takes its query.
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& c) {
        s.selected_range = {0, 3};
        c.notify();
    });
    ASSERT_TRUE(w.key("ctrl-f"));
    ASSERT_TRUE(w.s().search_panel);
    w.t.run_until_parked();
    w.draw();
    EXPECT_EQ(w.query().text(), "foo");
    EXPECT_EQ(w.query().selected_range, (ByteRange{0, 3})) << "the query is selected whole";
    EXPECT_TRUE(w.query().focus_handle.is_focused(w.window()));
    EXPECT_EQ(w.matches(), (std::vector<ByteRange>{{0, 3}, {8, 11}, {12, 15}}));
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 3})) << "the editor's selection stays";

    // Closed and opened again with nothing selected: the previous query stays, selected.
    w.key("escape");
    EXPECT_FALSE(w.p().open);
    EXPECT_TRUE(w.s().focus_handle.is_focused(w.window()));
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& c) {
        // An empty selection has no text to offer as a query, so reopening must fall back on the
        // one typed before.
        s.selected_range = {4, 4};
        c.notify();
    });
    w.key("ctrl-f");
    EXPECT_TRUE(w.p().open);
    EXPECT_EQ(w.query().text(), "foo");
    EXPECT_EQ(w.query().selected_range, (ByteRange{0, 3}));
}

TEST(SearchPanel, EnterStepsThroughTheMatchesAndWrapsAround) {
    SearchWindow w;
    w.open_editor("ab ab ab");
    w.search_for("ab");
    ASSERT_EQ(w.matches().size(), 3u);
    EXPECT_EQ(w.p().matcher.current_match_ix, 0u);
    struct Step {
        const char* key;
        std::size_t expected;
    };
    // The steps share one window, and each starts from the match the last one reached. Enter from
    // index 2 goes to 0, and shift-enter from 0 goes back to 2.
    const Step steps[] = {{"enter", 1},       {"enter", 2},       {"enter", 0},
                          {"shift-enter", 2}, {"shift-enter", 1}, {"shift-enter", 0}};
    for (const Step& s : steps) {
        w.key(s.key);
        EXPECT_EQ(w.p().matcher.current_match_ix, s.expected) << s.key;
    }
    EXPECT_EQ(w.s().text(), "ab ab ab") << "stepping edits nothing";
    EXPECT_TRUE(w.query().focus_handle.is_focused(w.window()));
}

TEST(SearchPanel, ReplacingOneMatchIsOneEditAndKeepsTheNextCurrent) {
    SearchWindow w;
    w.open_editor("a a");
    w.search_for("a");
    w.with_panel([](SearchPanel& p, kui::Window& win, kui::Context<SearchPanel>& cx) {
        cx.app().update(p.replace_input, [&](InputState& r, kui::Context<InputState>& rc) {
            r.set_value("Z", win, rc);
        });
        // Match 0 is replaced and the index moves to 1 at once. After the deferred edit the text
        // is "Z a" with one match at {2, 3}, so that index 1 is clamped to 0, which is still the
        // match that followed the replaced one.
        p.replace_one(win, cx);
        EXPECT_EQ(p.matcher.current_match_ix, 1u) << "set before the deferred edit";
    });
    EXPECT_EQ(w.s().text(), "Z a");
    EXPECT_EQ(w.matches(), (std::vector<ByteRange>{{2, 3}}));
    EXPECT_EQ(w.p().matcher.current_match_ix, 0u) << "kept and clamped to the one match left";
    // The query field has the focus after search_for(). Without this the undo key would not go to
    // the editor.
    w.focus();
    w.key("ctrl-z");
    EXPECT_EQ(w.s().text(), "a a");
}

// After a replacement the view shows the match that became current, not the replaced text,
// whether it lies further down or the replacement wrapped back to the first match.
TEST(SearchPanel, ReplacingOneMatchBringsTheNextMatchIntoView) {
    struct Case {
        const char* name;
        int steps_before;  // presses of enter before replacing
        std::size_t shown_line;
        std::size_t hidden_line;
    };
    const Case cases[] = {
        {"the next match further down", 0, 60, 0},
        {"the last match wraps to the first", 1, 0, 60},
    };
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += i == 0 || i == 60 ? "lap target\n" : "lap " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchWindow w;
        w.open_editor(text.c_str());
        w.search_for("target");
        ASSERT_EQ(w.matches().size(), 2u);
        for (int i = 0; i < c.steps_before; ++i)
            w.key("enter");
        w.with_panel([](SearchPanel& p, kui::Window& win, kui::Context<SearchPanel>& cx) {
            cx.app().update(p.replace_input, [&](InputState& r, kui::Context<InputState>& rc) {
                // The replacement does not hold "target", so one match is left after the edit.
                r.set_value("finish line", win, rc);
            });
            p.replace_one(win, cx);
        });
        ASSERT_EQ(w.matches().size(), 1u);
        const InputLayoutSummary& l = *w.s().last_layout;
        // The scroll offset is negative when the text has moved up, so its negation is the
        // position in the text of the first visible pixel.
        const float top = -w.s().scroll_offset.y;
        // A line counts as shown when the whole of it is in view, with half a pixel of slack for
        // rounding. Multiplying the index by the line height holds because these short lines do
        // not wrap.
        const auto shown = [&](std::size_t line) {
            const float y = static_cast<float>(line) * l.line_height;
            return y >= top - 0.5F && y + l.line_height <= top + l.bounds.size.height + 0.5F;
        };
        EXPECT_TRUE(shown(c.shown_line)) << "the current match's line, " << c.shown_line;
        EXPECT_FALSE(shown(c.hidden_line)) << "the replaced line, " << c.hidden_line;
    }
}

TEST(SearchPanel, ReplacingAllMatchesIsOneEditThatUndoesAtOnce) {
    struct Case {
        const char* name;
        const char* text;
        const char* query;
        const char* replacement;
        const char* expected;
    };
    // The replacements differ in length from their matches, so the later ranges shift: in "a a"
    // the second match starts at 2, but its "xyz" ends up at 4. The third case puts the query into
    // the result twice over, so text already replaced must not be searched again.
    const Case cases[] = {
        {"a longer replacement", "a a", "a", "xyz", "xyz xyz"},
        {"matches between hyphens", "a-a-a", "a", "bb", "bb-bb-bb"},
        {"a replacement holding the query", "ab ab", "ab", "abab", "abab abab"},
        {"an empty replacement", "x1x1", "1", "", "xx"},
    };
    for (const Case& c : cases) {
        SearchWindow w;
        w.open_editor(c.text);
        w.search_for(c.query);
        w.with_panel([&](SearchPanel& p, kui::Window& win, kui::Context<SearchPanel>& cx) {
            cx.app().update(p.replace_input, [&](InputState& r, kui::Context<InputState>& rc) {
                r.set_value(c.replacement, win, rc);
            });
            p.replace_all(win, cx);
        });
        EXPECT_EQ(w.s().text(), c.expected) << c.name;
        w.focus();
        w.key("ctrl-z");
        EXPECT_EQ(w.s().text(), c.text) << c.name << ": one undo step";
    }
}

TEST(SearchPanel, ReplacementsDoNothingWithoutMatchesOrPermission) {
    SearchWindow w;
    w.open_editor("abc", /*replace_permitted=*/false);
    w.search_for("b");
    w.with_panel([](SearchPanel& p, kui::Window& win, kui::Context<SearchPanel>& cx) {
        // The mode is forced on by hand, since this editor offers no button for it. "b" does
        // match, so permission alone is what stops the edit.
        p.replace_mode = true;
        p.replace_all(win, cx);
        EXPECT_FALSE(p.replace_mode) << "an editor that refuses replacing turns the mode off";
    });
    EXPECT_EQ(w.s().text(), "abc");

    SearchWindow none;
    none.open_editor("abc");
    none.search_for("zz");
    // With a count of zero there is no match to replace and no index to wrap round to. All three
    // calls must leave the text alone and the index at 0.
    none.with_panel([](SearchPanel& p, kui::Window& win, kui::Context<SearchPanel>& cx) {
        p.replace_one(win, cx);
        p.replace_all(win, cx);
        p.select_adjacent_match(true, win, cx);
    });
    EXPECT_EQ(none.s().text(), "abc");
    EXPECT_EQ(none.p().matcher.current_match_ix, 0u);
}

TEST(SearchPanel, MatchesFollowEveryEditOfTheEditor) {
    SearchWindow w;
    w.open_editor("cat");
    w.search_for("cat");
    ASSERT_EQ(w.matches().size(), 1u);
    w.focus();
    // The caret goes behind "cat", so the typed text makes "cat cat" and the second match lies at
    // {4, 7}.
    w.key("end");
    w.type(" cat");
    EXPECT_EQ(w.matches(), (std::vector<ByteRange>{{0, 3}, {4, 7}}));
    w.key("ctrl-z");
    EXPECT_EQ(w.matches().size(), 1u) << "undo reaches the matcher too";
    // The matches refer to the editor's own snapshot of its text, not a copy of it.
    EXPECT_EQ(w.p().matcher.text(), w.s().text_snapshot());
}

TEST(SearchPanel, TabHandsTheKeysBackAndTheToggleButtonsWork) {
    SearchWindow w;
    w.open_editor("xABab");
    w.search_for("ab");
    EXPECT_EQ(w.matches().size(), 2u);
    // Tab moves the focus without closing the panel, unlike escape, which does both.
    w.key("tab");
    EXPECT_TRUE(w.s().focus_handle.is_focused(w.window()));
    EXPECT_TRUE(w.p().open);

    // Buttons in order: case, replace mode, previous, next, close.
    auto buttons = w.panel_buttons();
    ASSERT_EQ(buttons.size(), 5u);
    // With case kept, the "AB" at 1 no longer matches and {3, 5} remains.
    w.click(buttons[0]);
    EXPECT_FALSE(w.p().case_insensitive);
    EXPECT_EQ(w.matches(), (std::vector<ByteRange>{{3, 5}}));
    w.click(buttons[1]);
    EXPECT_TRUE(w.p().replace_mode);
    EXPECT_TRUE(w.app.read(w.p().replace_input).focus_handle.is_focused(w.window()));
    testing::save_screenshot(w.window(), w.app, "search_panel_replace.png");
    // The points were taken before replace mode opened and are used again here and for the close
    // button, so these buttons must stay in place when the replace controls appear.
    w.click(buttons[1]);
    EXPECT_FALSE(w.p().replace_mode);
    EXPECT_TRUE(w.query().focus_handle.is_focused(w.window()));
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 0})) << "presses on the panel leave the caret";
    w.click(buttons[4]);
    EXPECT_FALSE(w.p().open);
}

TEST(SearchPanel, AnEditorThatRefusesReplacingShowsNoReplaceControls) {
    SearchWindow w;
    w.open_editor("abc", /*replace_permitted=*/false);
    w.search_for("b");
    // One fewer than in an editor that permits replacing: the replace mode toggle is missing.
    EXPECT_EQ(w.panel_buttons().size(), 4u) << "case, previous, next, close";
}

TEST(SearchPanel, TheCurrentMatchStartsAtTheTopOfTheVisibleText) {
    SearchWindow w;
    // The query occurs once in each line, so a match's index is also its row.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line x" + std::to_string(i) + "\n";
    w.open_editor(text.c_str());
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& c) {
        // Scrolled before the panel opens, because the starting match is chosen from what is in
        // view when the query is entered.
        s.scroll_offset.y = -20.f * s.last_layout->line_height;
        c.notify();
    });
    w.search_for("x");
    ASSERT_EQ(w.matches().size(), 40u);
    const std::size_t top = w.s().last_layout->lines.front().start;
    const std::size_t ix = w.p().matcher.current_match_ix;
    // Together the two comparisons say that the current match is the first one ending at or after
    // the first laid-out line. If that is row 20, which starts at byte 10 * 8 + 10 * 9 = 170,
    // match 20 ends at 176 and match 19 at 167.
    EXPECT_GE(w.matches()[ix].end, top);
    // Stops the test before `ix - 1` could wrap below zero. It also shows that the search did not
    // simply start at the top of the text.
    ASSERT_GT(ix, 0u);
    EXPECT_LT(w.matches()[ix - 1].end, top);
}

TEST(SearchPanel, TheTextNotSearchableIgnoresTheSearchKey) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(4, 1, 4).default_value("abc"); });
    w.focus();
    EXPECT_TRUE(w.key("ctrl-f")) << "taken, not passed on";
    EXPECT_FALSE(w.s().search_panel);
}

}  // namespace
}  // namespace orsolt::ui
