/*
 * Drives selects through a test app, by keystrokes, clicks and direct updates of their state, and
 * checks the open flag, the focus, the app-wide count of open popups, the events sent and what is
 * drawn. The fixture's view holds two selects over the same four laps, the first starting with
 * "Lap 2" committed; the drawing cases open a window around one select instead. The fixture's
 * input helpers end by settling, so that a case reads the state after pending work has run and
 * frames have been drawn. Many expectations turn on the difference between the list's highlight,
 * which follows the arrow keys, and the select's committed values, which those keys leave alone.
 */
#include "orsolt-ui/select/select_state.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/state/global_state.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity_revisions.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

// Rows count from zero: row 1 is "Lap 2", and row 4 is the first one past the end.
std::vector<kui::SharedString> lap_choices() {
    return {"Lap 1", "Lap 2", "Lap 3", "Lap 4"};
}

// Two selects and a plain focusable box, inside a parent that counts what reaches it.
struct SelectsView {
    // Starts with row 1 committed rather than row 0, so that a case can tell a restored choice
    // from a cleared one and from a fall back to the first row.
    kui::Entity<SelectState> first;
    kui::Entity<SelectState> second;
    kui::FocusHandle elsewhere;
    bool first_disabled = false;
    int parent_clicks = 0;
    int parent_cancels = 0;
    // Holds what the first select told its owner. The second select is not subscribed to, so its
    // events do not show up here.
    std::vector<SelectEvent> events;
    std::vector<kui::Subscription> subscriptions;

    SelectsView(kui::Window& window, kui::Context<SelectsView>& cx)
        : first(make(window, cx, IndexPath{.row = 1})), second(make(window, cx, std::nullopt)) {
        subscriptions.push_back(cx.template subscribe<SelectEvent>(
            first, [](SelectsView& v, const kui::Entity<SelectState>&, const SelectEvent& e,
                      kui::Context<SelectsView>&) { v.events.push_back(e); }));
    }
    // A select is built with the context of its own entity, not the view's, hence the callback
    // inside new_entity. With nullopt the select starts without a choice.
    static kui::Entity<SelectState> make(kui::Window& window, kui::Context<SelectsView>& cx,
                                         std::optional<IndexPath> selected) {
        return cx.app().template new_entity<SelectState>([&](kui::Context<SelectState>& c) {
            return SelectState::make(lap_choices(), selected, window, c);
        });
    }

    kui::AnyElement render(kui::Window&, kui::Context<SelectsView>& cx) {
        // The click and cancel handlers get a weak handle, so that the elements drawn for the view
        // do not own it.
        auto weak = cx.weak_entity();
        // The padding of 10 and the gap of 20 put the first select at x 10 to 150, the second at
        // 170 to 310 and the box at 330 to 370, all inside the window's 600. A case that clicks by
        // coordinates relies on these places, so a change here must be carried over to its points.
        auto root = kui::div();
        root.size_full()
            .flex()
            .flex_row()
            .gap(kui::px(20))
            .p(kui::px(10))
            .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                (void)app.update(weak, [](SelectsView& v, auto&) { ++v.parent_clicks; });
            })
            .on_action<ui::Cancel>([weak](const ui::Cancel&, kui::Window&, kui::App& app) {
                (void)app.update(weak, [](SelectsView& v, auto&) { ++v.parent_cancels; });
            })
            .child(kui::div()
                       .w(kui::px(140))
                       .child(SelectElement{first, "first", "Pick a lap", first_disabled}))
            .child(kui::div().w(kui::px(140)).child(SelectElement{second, "second"}))
            .child(kui::div().id("elsewhere").track_focus(elsewhere).w(kui::px(40)).h(kui::px(40)));
        return kui::into_any(std::move(root));
    }
};

// The order of the members matters. The app reference needs test_app built first, and view is
// initialised by open(), which assigns handle; with handle declared after view, it would be
// assigned before its own construction.
struct SelectTest : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    kui::Entity<SelectsView> view = open();

    // Calls init before the window is opened, as the view's constructor already makes selects. The
    // view's entity is caught from the context inside the builder, because open_window gives back
    // a window handle and not the entity.
    kui::Entity<SelectsView> open() {
        init(app);
        std::optional<kui::Entity<SelectsView>> made;
        handle = test_app.open_window<SelectsView>(
            {600, 300}, [&](kui::Window& w, kui::Context<SelectsView>& cx) {
                made = cx.entity();
                return SelectsView(w, cx);
            });
        return *made;
    }
    kui::Window& window() { return test_app.window(handle); }
    // This reader and the ones below look the entity up again on each call, so an expectation sees
    // the state left by the latest update.
    const SelectsView& v() { return app.read(view); }
    const SelectState& first() { return app.read(v().first); }
    const SelectList& first_list() { return app.read(first().list); }
    // The count belongs to the whole app, not to one select. It therefore shows both a key left
    // behind by a closed select and a second key added by one that was already open.
    std::size_t open_popups() { return GlobalState::global(app).open_popups.size(); }
    // One round is not enough: drawing can itself leave work to do, so the second round runs what
    // the first draw queued and draws the outcome.
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
    // Settles before returning, so that a select the focus has just left has already reacted when
    // the next line of a case runs.
    void focus(const kui::FocusHandle& h) {
        window().focus(h);
        settle();
    }
    // Takes a point in window coordinates. The press and the release fall on the same point with
    // nothing drawn in between, which makes them one click on one target.
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
};

TEST_F(SelectTest, EnterOpensOnceAndMovesFocusIntoTheList) {
    settle();
    focus(first().focus_handle);
    key("enter");
    EXPECT_TRUE(first().open);
    EXPECT_EQ(open_popups(), 1u);
    EXPECT_TRUE(list_contains_focus(first_list(), window(), app));
    // Confirm again on the trigger while open: still one key.
    app.update(v().first, [&](SelectState& s, kui::Context<SelectState>& cx) {
        (void)s.on_confirm(window(), cx);
    });
    // on_confirm was called on the state directly, because a keystroke would have gone to the
    // list, which now has the focus. Registering the popup a second time would make this 2.
    EXPECT_EQ(open_popups(), 1u);
}

// The parent's counter tells the two escapes apart. The first meets a closed select and goes on to
// the parent, raising the count to 1; the second is used up by closing the popup, so the count is
// still 1 afterwards.
TEST_F(SelectTest, EscapeClosesAnOpenSelectAndIsLeftToOuterHandlersWhenClosed) {
    settle();
    focus(first().focus_handle);
    key("escape");
    EXPECT_EQ(v().parent_cancels, 1);
    // On the closed field Down opens the popup and does not step the choice: the text checked at
    // the end is still "Lap 2".
    key("down");
    ASSERT_TRUE(first().open);
    const std::size_t events_before = v().events.size();
    // The list takes escape first, then the select closes with its values unchanged and
    // tells its owner of no choice.
    key("escape");
    EXPECT_FALSE(first().open);
    EXPECT_EQ(open_popups(), 0u);
    EXPECT_EQ(window().focused(), first().focus_handle);
    EXPECT_EQ(v().parent_cancels, 1);
    EXPECT_EQ(v().events.size(), events_before);
    EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{"Lap 2"});
}

// The popup list's cancel closes the select and gives it the focus back, also when the select
// had closed already with the focus left in the list; a disabled select stays as it is.
TEST_F(SelectTest, TheListsCancelClosesTheSelectAndRefocusesItUnlessDisabled) {
    struct Case {
        const char* name;
        bool closed_before;
        bool disabled;
    };
    for (const Case& c : {Case{"open", false, false}, Case{"closed already", true, false},
                          Case{"disabled", false, true}}) {
        SCOPED_TRACE(c.name);
        settle();
        // Each round starts from the box, so that focusing the field is a real change of focus
        // even when the round before ended with the focus there.
        focus(v().elsewhere);
        focus(first().focus_handle);
        key("enter");
        ASSERT_TRUE(list_contains_focus(first_list(), window(), app));
        app.update(v().first, [&](SelectState& s, kui::Context<SelectState>& cx) {
            if (c.closed_before)
                (void)s.toggle_open(window(), cx);  // the field's toggle leaves the focus
            // Sets the flag on the state alone, without going through the element's settings,
            // which would close the popup. The disabled case thus reaches the cancel with the
            // select open and the focus still in its list.
            s.disabled = c.disabled;
        });
        app.update(first().list,
                   [&](SelectList& l, SelectList::Cx& cx) { l.cancel(window(), cx); });
        // Runs the pending work but asks for no draw. A draw would hand over the element's
        // settings, in which first_disabled is false, and the flag set above could be lost before
        // the checks.
        test_app.run_until_parked();
        // For the disabled case the three checks expect an open select, a field without the focus
        // and a list that still has it. For the other two cases each of them is the reverse.
        EXPECT_EQ(first().open, c.disabled);
        EXPECT_EQ(window().focused() == first().focus_handle, !c.disabled);
        EXPECT_EQ(list_contains_focus(first_list(), window(), app), c.disabled);
        // Ends the round with the select enabled and closed, whichever case ran. The disabled case
        // leaves it open, and the flag has to be lifted before the cancel, since a disabled select
        // stays as it is.
        app.update(v().first, [&](SelectState& s, kui::Context<SelectState>& cx) {
            s.disabled = false;
            (void)s.on_cancel(window(), cx);
        });
    }
}

TEST_F(SelectTest, FocusLeavingRestoresTheCommittedHighlightAndCloses) {
    settle();
    focus(first().focus_handle);
    key("enter");
    // Two steps down take the highlight from the committed row 1 to row 3. Without them the check
    // for row 1 below would pass even if nothing were restored.
    key("down");
    key("down");
    ASSERT_EQ(first_list().selected_index->row, 3u);
    focus(v().elsewhere);
    EXPECT_FALSE(first().open);
    EXPECT_EQ(open_popups(), 0u);
    ASSERT_TRUE(first_list().selected_index);
    EXPECT_EQ(first_list().selected_index->row, 1u);
    EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{"Lap 2"});
}

TEST_F(SelectTest, TheHighlightWrapsAtBothEnds) {
    settle();
    focus(first().focus_handle);
    key("enter");
    struct Step {
        const char* key;
        std::uint64_t row;
    };
    // The steps run on in one open popup, each starting where the last one ended. From the
    // committed row 1, Down gives 2 and 3, then wraps to 0; Up from 0 wraps to 3, then gives 2.
    for (Step step :
         {Step{"down", 2}, Step{"down", 3}, Step{"down", 0}, Step{"up", 3}, Step{"up", 2}}) {
        key(step.key);
        ASSERT_TRUE(first_list().selected_index);
        EXPECT_EQ(first_list().selected_index->row, step.row) << step.key;
    }
}

TEST_F(SelectTest, ConfirmingARowCommitsItAndCloses) {
    settle();
    focus(first().focus_handle);
    // The first Enter goes to the field and opens the popup; the second goes to the list and
    // confirms row 2, one below the committed row 1.
    key("enter");
    key("down");
    key("enter");
    EXPECT_FALSE(first().open);
    EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{"Lap 3"});
    EXPECT_EQ(window().focused(), first().focus_handle);
}

TEST_F(SelectTest, TwoOpenSelectsHoldTwoKeysUntilBothClose) {
    settle();
    // Both are toggled on their states and not by keys, because moving the focus over to the
    // second select would close the first.
    for (auto select : {v().first, v().second})
        app.update(select, [&](SelectState& s, kui::Context<SelectState>& cx) {
            (void)s.toggle_open(window(), cx);
        });
    EXPECT_EQ(open_popups(), 2u);
    app.update(v().first, [&](SelectState& s, kui::Context<SelectState>& cx) {
        (void)s.toggle_open(window(), cx);
    });
    // One of the two keys is gone, yet a popup is still open: the answer has to come from the keys
    // that remain, not from the last select to close.
    EXPECT_TRUE(GlobalState::global(app).has_open_popup());
    app.update(v().second, [&](SelectState& s, kui::Context<SelectState>& cx) {
        (void)s.toggle_open(window(), cx);
    });
    EXPECT_FALSE(GlobalState::global(app).has_open_popup());
}

// A disabled select takes no click of its own: a click on it opens nothing and goes on to what
// holds it.
TEST_F(SelectTest, ADisabledSelectPassesItsClicksOnAndClosesWhenDisabled) {
    settle();
    focus(first().focus_handle);
    key("enter");
    ASSERT_TRUE(first().open);
    app.update(view, [](SelectsView& s, kui::Context<SelectsView>& cx) {
        // Disables the select through the view's flag, the way an owner would. The state learns of
        // it when the element hands over its settings during the draws in settle.
        s.first_disabled = true;
        cx.notify();
    });
    settle();
    EXPECT_FALSE(first().open);
    EXPECT_EQ(open_popups(), 0u);
    // Unlike a cancel, this way of closing does not give the focus back to the field, which is
    // disabled by now; the window is left with no focus.
    EXPECT_FALSE(window().focused().has_value());
    click({30, 20});
    EXPECT_FALSE(first().open);
    EXPECT_EQ(v().parent_clicks, 1);
    click({500, 250});  // beside the selects too
    EXPECT_EQ(v().parent_clicks, 2);
    // Choosing by index is refused as well while the select is disabled: row 0 would have given
    // "Lap 1".
    app.update(v().first,
               [&](SelectState& s, kui::Context<SelectState>& cx) { s.set_selected_index(0, cx); });
    EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{"Lap 2"});
}

// The element hands its settings over while the frame is drawn: the sync closes the popup there,
// drawn closed by that same frame, and asks for no other.
TEST_F(SelectTest, TheSettingsThatDisableAnOpenSelectCloseItWithoutARedraw) {
    settle();
    focus(first().focus_handle);
    key("enter");
    key("down");  // the highlight leaves the committed "Lap 2"
    ASSERT_TRUE(first().open);
    ASSERT_NE(first_list().selected_index, (IndexPath{.row = 1}));
    const kui::Entity<SelectState> select = v().first;
    const std::uint64_t before = kui::entity_revision(app, select);
    std::uint64_t after_sync = 0;
    // Only the disabled flag is set; the other settings are handed over with their defaults.
    SelectProps disabled;
    disabled.disabled = true;
    app.update(select, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.sync_props(std::move(disabled), window(), cx);
        // Read inside the same update, right after the sync, so that the comparison covers the
        // sync's own effect and nothing that follows it.
        after_sync = kui::entity_revision(app, select);
    });
    EXPECT_EQ(after_sync, before) << "no redraw asked for";
    EXPECT_FALSE(first().open);
    EXPECT_EQ(open_popups(), 0u);
    EXPECT_EQ(first_list().selected_index, (IndexPath{.row = 1})) << "back on the choice";
    EXPECT_FALSE(window().focused().has_value());
}

TEST_F(SelectTest, ClearingEmptiesTheSelectionUnlessDisabled) {
    settle();
    auto clear = [&] {
        return app.update(v().first, [&](SelectState& s, kui::Context<SelectState>& cx) {
            return s.clear(window(), cx);
        });
    };
    app.update(v().first, [](SelectState& s, kui::Context<SelectState>&) { s.disabled = true; });
    // The disabled select stops the action just as the enabled one does further down, so the
    // result cannot tell the two apart; the texts and the events can.
    EXPECT_EQ(clear(), SelectState::Propagation::stop);
    EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{"Lap 2"});
    EXPECT_TRUE(v().events.empty());
    app.update(v().first, [](SelectState& s, kui::Context<SelectState>&) { s.disabled = false; });
    EXPECT_EQ(clear(), SelectState::Propagation::stop);
    EXPECT_TRUE(first().selected_values.empty());
    // The highlight goes together with the committed value. Left behind, it would still mark a row
    // the select no longer holds.
    EXPECT_FALSE(first_list().selected_index);
    // The owner is told of a confirmation without a value.
    ASSERT_EQ(v().events.size(), 1u);
    EXPECT_TRUE(v().events[0].values.empty());
}

TEST_F(SelectTest, SelectingByIndexTakesTheRowOrNothingPastTheEnd) {
    settle();
    struct Case {
        std::size_t row;
        std::vector<kui::SharedString> texts;
    };
    // Row 4 is one past the four laps and empties the selection. It comes after a valid row, so
    // that there is a choice to lose, and before row 0, which shows that an emptied select takes a
    // choice again.
    for (Case c : {Case{3, {"Lap 4"}}, Case{4, {}}, Case{0, {"Lap 1"}}}) {
        std::size_t events_before = v().events.size();
        app.update(v().first, [&](SelectState& s, kui::Context<SelectState>& cx) {
            s.set_selected_index(c.row, cx);
        });
        EXPECT_EQ(first().selected_texts(), c.texts) << c.row;
        EXPECT_EQ(v().events.size(), events_before) << "selecting by index confirms nothing";
    }
}

TEST_F(SelectTest, ASearchNarrowsThePopupAndConfirmingTakesTheMatchedItem) {
    // Set before the popup is opened, since it decides where the focus goes: into the list's query
    // input, as checked below.
    app.update(v().first, [](SelectState& s, kui::Context<SelectState>&) { s.searchable = true; });
    settle();
    focus(first().focus_handle);
    key("enter");
    ASSERT_TRUE(first().open);
    EXPECT_EQ(window().focused(), app.read(first_list().query_input).focus_handle);
    app.update(first_list().query_input, [&](InputState& q, kui::Context<InputState>& cx) {
        q.replace_text_in_range(std::nullopt, "4", window(), cx);
    });
    settle();
    // Of the four laps only "Lap 4" contains the query.
    EXPECT_EQ(first_list().delegate.items_count(0, app), 1u);
    // The one row shown is the fourth item: confirming it commits that item, not the first.
    app.update(first().list,
               [&](SelectList& l, SelectList::Cx& cx) { l.confirm(false, window(), cx); });
    settle();
    EXPECT_FALSE(first().open);
    EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{"Lap 4"});
    EXPECT_EQ(first().selected_values.front().position, IndexPath{}) << "the row it was made at";
    // The position tells where the row stood in the narrowed list, while the item counts among all
    // the choices. "Lap 4" was shown first but is item 3, so mixing up the two would commit "Lap
    // 1".
    EXPECT_EQ(first().selected_values.front().item, 3u);
}

// A select whose owner runs the search (a channel or cloud select): each query is answered by
// replacing the items, in one section or in sections. The person types and presses Enter: the
// first row found is highlighted and taken, wherever the committed choice ("Lap 2") lies.
TEST_F(SelectTest, TypingInAnOwnersSearchHighlightsTheFirstRowFoundAndEnterTakesIt) {
    struct Case {
        const char* name;
        bool sectioned;
        std::vector<const char*> keys;
        std::optional<std::string> taken;  // none: Enter takes nothing and the popup stays
    };
    // Typing "lap" finds all four rows, "4" and "3" find one each and "x" finds none. Where "lap"
    // is typed, the committed row 1 is among the results, so a highlight that stayed on it would
    // take "Lap 2" instead of "Lap 1".
    const std::vector<Case> cases = {
        {"the committed row is found but is not first", false, {"l", "a", "p"}, "Lap 1"},
        {"the committed row is filtered out", false, {"4"}, "Lap 4"},
        {"in sections", true, {"3"}, "Lap 3"},
        {"in sections, several found", true, {"l", "a", "p"}, "Lap 1"},
        {"nothing found", false, {"x"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search is stored and called later with only the app at hand, so it keeps a handle to
        // the select; a reference to the state would be good only during this update.
        const kui::Entity<SelectState> select = v().first;
        const bool sectioned = c.sectioned;
        app.update(select, [&](SelectState& s, kui::Context<SelectState>& cx) {
            s.set_owner_search(
                [select, sectioned](const std::string& query, kui::App& a) {
                    std::vector<kui::SharedString> found;
                    // Only the item is lower-cased, so the query has to be in lower case to match,
                    // as the keys above are. An empty query is found at position 0 of each item
                    // and brings back all four laps.
                    for (const kui::SharedString& item : lap_choices())
                        if (lower_text(item.view()).find(query) != std::string::npos)
                            found.push_back(item);
                    a.update(select, [&](SelectState& s, kui::Context<SelectState>& scx) {
                        // Taken before found is moved into set_items, after which its size can no
                        // longer be relied on.
                        const std::size_t count = found.size();
                        s.set_items(std::move(found), scx);
                        // The single section spans all the rows found, so its count has to match
                        // the items just set: 1 for "3" and 4 for "lap".
                        if (sectioned)
                            s.set_sections({{kui::SharedString("Laps"), count}}, scx);
                    });
                },
                cx);
            // Returns the choice to row 1 at the start of each round, as the round before may have
            // confirmed another lap.
            s.show_value(1, cx);
        });
        settle();
        focus(first().focus_handle);
        key("enter");
        ASSERT_TRUE(first().open);
        // Each key is settled before the next one, so the items can be replaced several times, for
        // "l", "la" and "lap", before Enter is pressed.
        for (const char* k : c.keys)
            key(k);
        if (c.taken) {
            EXPECT_EQ(first().highlighted_title(app), kui::SharedString(*c.taken))
                << "the field shows the highlighted row";
        }
        key("enter");
        if (c.taken) {
            EXPECT_FALSE(first().open);
            EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{*c.taken});
        } else {
            // With no row to take, Enter leaves the popup open, and Escape is needed to end the
            // round closed like the others.
            EXPECT_TRUE(first().open);
            key("escape");
        }
        // The next case starts from an empty query.
        app.update(first_list().query_input,
                   [&](InputState& q, kui::Context<InputState>& cx) { q.clean(window(), cx); });
        settle();
    }
}

// A search in a select of sections leaves out the sections it empties: the first row found is
// highlighted, shown in the field, and taken by Enter, though it lies in a later section.
TEST_F(SelectTest, ASearchInSectionsHighlightsTheFirstRowOfTheSectionsLeft) {
    app.update(v().first, [&](SelectState& s, kui::Context<SelectState>& cx) {
        s.searchable = true;
        // The counts split the laps in order, two and two, which makes "Lap 4" the second row of
        // the second section. Searching for "4" empties the first section, so one is left and the
        // row moves to its top.
        s.set_sections({{kui::SharedString("First laps"), 2}, {kui::SharedString("Last laps"), 2}},
                       cx);
    });
    settle();
    focus(first().focus_handle);
    key("enter");
    ASSERT_TRUE(first().open);
    key("4");
    EXPECT_EQ(first_list().delegate.sections_count(app), 1u);
    EXPECT_EQ(first().highlighted_title(app), kui::SharedString("Lap 4"));
    key("enter");
    EXPECT_FALSE(first().open);
    EXPECT_EQ(first().selected_texts(), std::vector<kui::SharedString>{"Lap 4"});
}

// One select inside a window of its own, drawn with the settings the test gives.
struct LoneSelect {
    // The cases fill this struct by position, as in LoneSelect{*select, {}, 3}, so the order of
    // select, style and inset must be kept.
    kui::Entity<SelectState> select;
    kui::StyleRefinement style;
    // How far the field lies from the window's top-left corner.
    float inset = 10;
    kui::AnyElement render(kui::Window&, kui::Context<LoneSelect>&) {
        SelectElement element{select, "lone"};
        // The style is copied and not moved, because the view needs its own again for the next
        // frame; the element itself is made anew on each render.
        element.style = style;
        return kui::into_any(kui::div()
                                 .size_full()
                                 .p(kui::px(inset))
                                 .child(kui::div().w(kui::px(200)).child(std::move(element))));
    }
};

// A field nearer the window's left edge than the menu's margin opens its menu at its own left
// edge: the menu is moved only when it would leave the window.
TEST(SelectPopup, TheMenuOfAFieldNearTheLeftEdgeStartsUnderTheField) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    std::optional<kui::Entity<SelectState>> select;
    auto handle = test_app.open_window<LoneSelect>(
        {300, 200}, [&](kui::Window& w, kui::Context<LoneSelect>& cx) {
            select = cx.app().new_entity<SelectState>([&](kui::Context<SelectState>& c) {
                return SelectState::make(lap_choices(), std::nullopt, w, c);
            });
            // The inset of 3 puts the field's left edge at x 3, the value the menu's left edge is
            // compared with below.
            return LoneSelect{*select, {}, 3};
        });
    kui::Window& window = test_app.window(handle);
    test_app.draw(handle);
    app.update(*select, [&](SelectState& s, kui::Context<SelectState>& cx) {
        (void)s.toggle_open(window, cx);
    });
    test_app.draw(handle);
    test_app.draw(handle);
    std::optional<kui::Bounds> panel;
    // The menu is recognised by its background and border colours together, and by a top below y
    // 20, which leaves out the field, starting at y 3. If several quads match, the last one in the
    // scene is taken.
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->background == design::design_color("app") &&
            quad->border_color == design::design_color("border") && quad->bounds.top() > 20)
            panel = quad->bounds;
    ASSERT_TRUE(panel) << "the menu is drawn";
    EXPECT_NEAR(panel->left(), 3, 0.5);
}

TEST(SelectPopup, TheStateTakesTheElementsStyle) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    // Keeps the view and not the select, because the style is changed on the view and has to
    // travel through the element to be drawn.
    std::optional<kui::Entity<LoneSelect>> view;
    auto handle = test_app.open_window<LoneSelect>(
        {300, 200}, [&](kui::Window& w, kui::Context<LoneSelect>& cx) {
            view = cx.entity();
            auto select = cx.app().new_entity<SelectState>([&](kui::Context<SelectState>& c) {
                return SelectState::make(lap_choices(), std::nullopt, w, c);
            });
            return LoneSelect{select, {}};
        });
    kui::Window& window = test_app.window(handle);
    app.update(*view, [&](LoneSelect& v, kui::Context<LoneSelect>& cx) {
        v.style = std::move(kui::StyleRefinement().bg(kui::rgb(0x123456)));
        cx.notify();
    });
    test_app.draw(handle);
    bool styled = false;
    // One quad with exactly this background is enough, wherever it comes in the scene.
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        styled = styled || quad->background == kui::rgb(0x123456);
    EXPECT_TRUE(styled) << "the element's style is drawn over the field's";
}

TEST(SelectPopup, AnEmptyListShowsTheOwnersContentOrElseThePlaceholder) {
    // Each pass has an app and a window of its own, so nothing set for one can show in the other.
    for (bool custom : {false, true}) {
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        init(app);
        std::optional<kui::Entity<SelectState>> select;
        auto handle = test_app.open_window<LoneSelect>(
            {300, 200}, [&](kui::Window& w, kui::Context<LoneSelect>& cx) {
                select = cx.app().new_entity<SelectState>([&](kui::Context<SelectState>& c) {
                    return SelectState::make({}, std::nullopt, w, c);
                });
                return LoneSelect{*select, {}};
            });
        kui::Window& window = test_app.window(handle);
        // The renderer is set before the popup is opened, in the same update, so the one frame
        // drawn afterwards already uses it.
        app.update(*select, [&](SelectState& s, kui::Context<SelectState>& cx) {
            if (custom)
                s.empty_renderer = std::make_shared<const EmptyContentFn>(
                    [](kui::Window&, kui::App&) { return kui::into_any(kui::text("No laps")); });
            (void)s.toggle_open(window, cx);
        });
        test_app.draw(handle);
        bool inbox = false, text = false;
        for (const kui::SvgPrimitive* icon : window.scene().all<kui::SvgPrimitive>())
            inbox = inbox || icon->path.str() == "icons/inbox.svg";
        for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
            text = text || line->line.text() == "No laps";
        // Both marks are checked on both passes: the owner's content takes the place of the inbox
        // icon and does not join it.
        EXPECT_EQ(inbox, !custom);
        EXPECT_EQ(text, custom);
    }
}

}  // namespace
}  // namespace orsolt::ui
