#include "orsolt-ui/combobox/combobox.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/state/global_state.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity_revisions.hpp"
#include "ui-framework/scene.hpp"

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/text_case.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using Kind = ComboboxEvent::Kind;
using Values = std::vector<kui::SharedString>;

// One combobox beside a focusable box, in a parent that counts the escapes reaching it.
struct ComboView {
    kui::Entity<ComboboxState> combo;
    kui::FocusHandle elsewhere;
    ComboboxOptions options;
    int parent_cancels = 0;
    int presses_elsewhere = 0;
    int releases_elsewhere = 0;
    std::vector<ComboboxEvent> events;
    kui::Subscription sub;

    kui::AnyElement render(kui::Window&, kui::Context<ComboView>& cx) {
        auto weak = cx.weak_entity();
        return kui::into_any(
            kui::div()
                .size_full()
                .flex()
                .flex_row()
                .gap(kui::px(20))
                .p(kui::px(10))
                .on_action<ui::Cancel>([weak](const ui::Cancel&, kui::Window&, kui::App& app) {
                    (void)app.update(weak, [](ComboView& v, auto&) { ++v.parent_cancels; });
                })
                .child(kui::div().w(kui::px(220)).child(Combobox{combo, std::nullopt, options}))
                .child(kui::div()
                           .id("elsewhere")
                           .track_focus(elsewhere)
                           .w(kui::px(40))
                           .h(kui::px(40))
                           .on_mouse_down(
                               kui::MouseButton::left,
                               [weak](const kui::MouseDownEvent&, kui::Window&, kui::App& app) {
                                   (void)app.update(
                                       weak, [](ComboView& v, auto&) { ++v.presses_elsewhere; });
                               })
                           .on_mouse_up(
                               kui::MouseButton::left,
                               [weak](const kui::MouseUpEvent&, kui::Window&, kui::App& app) {
                                   (void)app.update(
                                       weak, [](ComboView& v, auto&) { ++v.releases_elsewhere; });
                               })));
    }
};

struct ComboWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<ComboView>> view;

    ComboWindow(bool multiple, std::vector<IndexPath> initial = {}, bool searchable = false,
                bool in_root = false) {
        init(app);
        kui::WindowOptions options;
        options.size = {480, 360};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            auto combo = a.new_entity<ComboboxState>([&](ComboboxState::Cx& cx) {
                auto s =
                    ComboboxState::make({"Speed", "Throttle", "Brake", "Steering"}, initial, w, cx);
                s.multiple = multiple;
                s.searchable = searchable;
                return s;
            });
            view = a.new_entity_with(ComboView{combo, {}, {}, 0, 0, 0, {}, {}});
            a.update(*view, [&](ComboView& v, kui::Context<ComboView>& cx) {
                v.sub = cx.subscribe<ComboboxEvent>(
                    combo,
                    [](ComboView& v, const kui::Entity<ComboboxState>&, const ComboboxEvent& e,
                       kui::Context<ComboView>&) { v.events.push_back(e); });
            });
            if (in_root)
                return kui::to_any_view(Root::make(kui::to_any_view(*view), w, a));
            return kui::to_any_view(*view);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const ComboView& v() { return app.read(*view); }
    const ComboboxState& state() { return app.read(v().combo); }
    const ComboboxList& list() { return app.read(state().list); }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
    void focus(const kui::FocusHandle& h) {
        window().focus(h);
        settle();
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
    void click_field() { click(state().bounds.center()); }
    void set_options(ComboboxOptions o) {
        app.update(*view, [&](ComboView& v, kui::Context<ComboView>& cx) {
            v.options = std::move(o);
            cx.notify();
        });
        settle();
    }
    bool drawn(std::string_view text) {
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return true;
        return false;
    }
    bool icon_drawn(std::string_view path) {
        for (const kui::SvgPrimitive* icon : window().scene().all<kui::SvgPrimitive>())
            if (icon->path.str() == path)
                return true;
        return false;
    }
    std::size_t open_popups() { return GlobalState::global(app).open_popups.size(); }
    std::optional<kui::Point> icon_centre(std::string_view path) {
        if (const kui::SvgPrimitive* icon = drawn_icon(path))
            return icon->bounds.center();
        return std::nullopt;
    }
    const kui::SvgPrimitive* drawn_icon(std::string_view path) {
        for (const kui::SvgPrimitive* icon : window().scene().all<kui::SvgPrimitive>())
            if (icon->path.str() == path)
                return icon;
        return nullptr;
    }
};

TEST(Combobox, ASingleChoiceReplacesTheOldOneClosesAndReportsChangeThenClose) {
    ComboWindow w(false, {IndexPath{.row = 1}});
    EXPECT_TRUE(w.drawn("Throttle"));
    w.click_field();
    ASSERT_TRUE(w.state().open);
    EXPECT_EQ(w.open_popups(), 1u);
    EXPECT_EQ(w.window().focused(), w.list().focus_handle);
    // Confirming the row that is already the choice changes nothing and keeps the popup.
    w.key("enter");
    EXPECT_TRUE(w.state().open);
    EXPECT_TRUE(w.v().events.empty());
    w.key("down");
    w.key("enter");
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.open_popups(), 0u);
    EXPECT_EQ(w.window().focused(), w.state().focus_handle);
    ASSERT_EQ(w.v().events.size(), 2u);
    EXPECT_EQ(w.v().events[0], (ComboboxEvent{Kind::change, {"Brake"}}));
    EXPECT_EQ(w.v().events[1], (ComboboxEvent{Kind::close, {"Brake"}}));
    EXPECT_TRUE(w.drawn("Brake"));
}

// Its owner may let it go while its menu is open (a dialog confirmed by the enter that opened
// it): the app's record of open popups must not keep it, or every text field would go on seeing
// a popup open.
TEST(Combobox, OneDroppedWithItsMenuOpenLeavesNoPopupOnRecord) {
    ComboWindow w(false);
    w.click_field();
    ASSERT_TRUE(w.state().open);
    ASSERT_EQ(w.open_popups(), 1u);
    kui::Window& window = w.window();
    w.app.update(*w.view, [&](ComboView& v, kui::Context<ComboView>& cx) {
        v.sub = {};
        v.combo = cx.app().new_entity<ComboboxState>(
            [&](ComboboxState::Cx& c) { return ComboboxState::make({"Speed"}, {}, window, c); });
        cx.notify();
    });
    w.settle();
    EXPECT_EQ(w.open_popups(), 0u);
}

TEST(Combobox, ChipsAreAddedAndRemovedByChoosingRowsAndThePopupStaysOpen) {
    ComboWindow w(true, {IndexPath{.row = 2}, IndexPath{.row = 0}});
    EXPECT_EQ(w.state().values(), (Values{"Brake", "Speed"}));
    EXPECT_EQ(w.list().selected_index, (IndexPath{.row = 2}));
    EXPECT_TRUE(w.drawn("Brake") && w.drawn("Speed"));
    w.focus(w.state().focus_handle);
    w.key("down");  // opens; the highlight stays on Brake
    ASSERT_TRUE(w.state().open);
    w.key("down");  // Steering
    w.key("enter");
    EXPECT_EQ(w.state().values(), (Values{"Brake", "Speed", "Steering"}));
    EXPECT_TRUE(w.state().open);
    w.key("up");
    w.key("enter");  // Brake again: removed
    EXPECT_EQ(w.state().values(), (Values{"Speed", "Steering"}));
    EXPECT_TRUE(w.state().open);
    ASSERT_EQ(w.v().events.size(), 2u);
    EXPECT_EQ(w.v().events[1], (ComboboxEvent{Kind::change, {"Speed", "Steering"}}));
    // The owner drops a chip itself.
    w.app.update(w.v().combo, [](ComboboxState& s, ComboboxState::Cx& cx) {
        EXPECT_TRUE(s.remove_selected(0, cx));
        EXPECT_FALSE(s.remove_selected(0, cx));
    });
    w.settle();
    EXPECT_EQ(w.state().values(), (Values{"Steering"}));
    EXPECT_EQ(w.list().delegate.selected.size(), 1u) << "the check marks follow the choices";
}

TEST(Combobox, TheClearButtonShowsOnlyWhileSomethingIsChosenAndEmptiesTheChoice) {
    ComboWindow w(true, {IndexPath{.row = 3}});
    EXPECT_FALSE(w.icon_drawn("icons/circle-x.svg"));
    EXPECT_TRUE(w.icon_drawn("icons/figma-chevron-down.svg"));
    w.set_options({.cleanable = true});
    EXPECT_TRUE(w.icon_drawn("icons/circle-x.svg"));
    EXPECT_FALSE(w.icon_drawn("icons/figma-chevron-down.svg"));
    w.app.update(w.v().combo,
                 [&](ComboboxState& s, ComboboxState::Cx& cx) { (void)s.clear(w.window(), cx); });
    w.settle();
    EXPECT_TRUE(w.state().selected.empty());
    EXPECT_FALSE(w.state().open);
    ASSERT_EQ(w.v().events.size(), 1u);
    EXPECT_EQ(w.v().events[0], (ComboboxEvent{Kind::change, {}}));
    EXPECT_FALSE(w.icon_drawn("icons/circle-x.svg"));
    EXPECT_TRUE(w.drawn("Please select"));
}

// The press on the clear button of an open combobox lies outside its popup: it closes the
// popup, and the click it ends in clears.
TEST(Combobox, TheClearButtonOfAnOpenComboboxClosesItThenClears) {
    ComboWindow w(true, {IndexPath{.row = 3}});
    w.set_options({.cleanable = true});
    w.click_field();
    ASSERT_TRUE(w.state().open);
    const std::optional<kui::Point> clear = w.icon_centre("icons/circle-x.svg");
    ASSERT_TRUE(clear);
    w.click(*clear);
    EXPECT_FALSE(w.state().open);
    EXPECT_TRUE(w.state().selected.empty());
    EXPECT_EQ(w.v().events,
              (std::vector<ComboboxEvent>{{Kind::close, {"Steering"}}, {Kind::change, {}}}));
    // The released press leaves the field ready to open again.
    w.click_field();
    EXPECT_TRUE(w.state().open);
}

// A disabled combobox shows its clear button in the disabled colour, and a click on it clears
// nothing.
TEST(Combobox, ADisabledComboboxShowsItsClearButtonDisabled) {
    ComboWindow w(true, {IndexPath{.row = 3}});
    w.set_options({.cleanable = true, .disabled = true});
    const kui::SvgPrimitive* clear = w.drawn_icon("icons/circle-x.svg");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->color, design::design_color("disabled_foreground"));
    w.click(clear->bounds.center());
    EXPECT_EQ(w.state().values(), (Values{"Steering"}));
    EXPECT_FALSE(w.state().open);
    EXPECT_TRUE(w.v().events.empty());
}

TEST(Combobox, EscapeClosesAnOpenPopupAndIsLeftToTheParentWhenClosed) {
    ComboWindow w(false, {IndexPath{.row = 0}});
    w.focus(w.state().focus_handle);
    w.key("escape");
    EXPECT_EQ(w.v().parent_cancels, 1);
    w.key("enter");
    ASSERT_TRUE(w.state().open);
    w.key("escape");
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.open_popups(), 0u);
    EXPECT_EQ(w.window().focused(), w.state().focus_handle);
    EXPECT_EQ(w.v().parent_cancels, 1);
    // The field's escape and then the list's own cancel both report the closing.
    ASSERT_EQ(w.v().events.size(), 2u);
    EXPECT_EQ(w.v().events[0], (ComboboxEvent{Kind::close, {"Speed"}}));
    EXPECT_EQ(w.v().events[1], (ComboboxEvent{Kind::close, {"Speed"}}));
}

TEST(Combobox, APressOutsideOrFocusLeavingCloses) {
    ComboWindow w(false);
    w.click_field();
    ASSERT_TRUE(w.state().open);
    w.click({460, 340});
    EXPECT_FALSE(w.state().open);
    ASSERT_EQ(w.v().events.size(), 1u);
    EXPECT_EQ(w.v().events[0].kind, Kind::close);
    // The press that closes the popup goes on to the box it lands on.
    w.click_field();
    ASSERT_TRUE(w.state().open);
    const kui::Point on_elsewhere{260, 30};
    w.click(on_elsewhere);
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.v().presses_elsewhere, 1);
    EXPECT_EQ(w.v().releases_elsewhere, 1);
    w.click(on_elsewhere);
    EXPECT_EQ(w.v().presses_elsewhere, 2) << "with the popup closed the box takes its press";
    // A press on the open field closes it and does not open it again.
    w.click_field();
    ASSERT_TRUE(w.state().open);
    w.click_field();
    EXPECT_FALSE(w.state().open);
    // Focus moving elsewhere closes without an event.
    w.click_field();
    ASSERT_TRUE(w.state().open);
    std::size_t before = w.v().events.size();
    w.focus(w.v().elsewhere);
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.open_popups(), 0u);
    EXPECT_EQ(w.v().events.size(), before);
}

TEST(Combobox, SearchingNarrowsTheRowsAndOpeningFocusesTheSearchField) {
    ComboWindow w(true, {}, true);
    w.click_field();
    ASSERT_TRUE(w.state().open);
    const auto& query = w.app.read(w.list().query_input);
    EXPECT_EQ(w.window().focused(), query.focus_handle);
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        win.input_handler()->replace_text_in_range(std::nullopt, "st", win, a);
    });
    w.settle();
    EXPECT_EQ(w.list().delegate.items_count(0, w.app), 1u);  // "Steering"
    w.key("enter");
    EXPECT_EQ(w.state().values(), (Values{"Steering"}));
    // The choice names the row it was made at, the search's first, and the fourth item.
    EXPECT_EQ(w.state().selected.front().position, IndexPath{});
    EXPECT_EQ(w.state().selected.front().item, 3u);
}

// A choice is the row it was made at and the item shown there: the chosen item taken again at
// another row after a search is a change, and so is another item taken at that same row. Each
// one tells the owner and closes the popup.
TEST(Combobox, ASearchedChoiceIsTheRowItWasMadeAtAndTheItemThere) {
    ComboWindow w(false, {IndexPath{.row = 3}}, true);  // "Steering", at its own row
    auto choose_searched = [&](const char* query) {
        w.click_field();
        ASSERT_TRUE(w.state().open);
        w.app.update(w.list().query_input,
                     [](InputState& q, kui::Context<InputState>& cx) { q.select_all(cx); });
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
            win.input_handler()->replace_text_in_range(std::nullopt, query, win, a);
        });
        w.settle();
        ASSERT_EQ(w.list().delegate.items_count(0, w.app), 1u) << query;
        w.key("enter");
    };
    choose_searched("st");  // "Steering" again, now at the first row
    ASSERT_EQ(w.v().events.size(), 2u);
    EXPECT_EQ(w.v().events[0], (ComboboxEvent{Kind::change, {"Steering"}}));
    EXPECT_EQ(w.v().events[1], (ComboboxEvent{Kind::close, {"Steering"}}));
    EXPECT_FALSE(w.state().open);
    choose_searched("sp");  // "Speed", at that same first row
    ASSERT_EQ(w.v().events.size(), 4u);
    EXPECT_EQ(w.v().events[2], (ComboboxEvent{Kind::change, {"Speed"}}));
    EXPECT_EQ(w.v().events[3], (ComboboxEvent{Kind::close, {"Speed"}}));
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.state().selected.front().item, 0u);
    // The same item at the same row changes nothing, and the popup stays open.
    choose_searched("sp");
    EXPECT_EQ(w.v().events.size(), 4u);
    EXPECT_TRUE(w.state().open);
}

// Tab or Shift-Tab from the open list, with or without its search field, moves the focus out of
// the combobox, and the popup closes behind it without an event.
TEST(Combobox, TabbingOutOfTheOpenListClosesThePopup) {
    for (bool searchable : {false, true}) {
        for (const char* keystroke : {"tab", "shift-tab"}) {
            SCOPED_TRACE(std::string(keystroke) + (searchable ? " searchable" : ""));
            ComboWindow w(false, {}, searchable, true);
            w.v().elsewhere.tab_stop(true);
            w.settle();
            w.click_field();
            ASSERT_TRUE(w.state().open);
            ASSERT_TRUE(w.state().focus_within(w.window(), w.app));
            w.key(keystroke);
            EXPECT_EQ(w.window().focused(), w.v().elsewhere);
            EXPECT_FALSE(w.state().open);
            EXPECT_EQ(w.open_popups(), 0u);
            EXPECT_TRUE(w.v().events.empty());
            // Closed, the field is the combobox's stop again.
            w.key(keystroke);
            EXPECT_EQ(w.window().focused(), w.state().focus_handle);
        }
    }
}

TEST(Combobox, DisablingAnOpenComboboxClosesItSilentlyAndReleasesTheFocus) {
    ComboWindow w(false, {IndexPath{.row = 2}});
    w.click_field();
    w.key("down");
    ASSERT_TRUE(w.state().open);
    w.set_options({.disabled = true});
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.open_popups(), 0u);
    EXPECT_FALSE(w.window().focused().has_value());
    EXPECT_EQ(w.list().selected_index, (IndexPath{.row = 2})) << "back on the choice";
    EXPECT_TRUE(w.v().events.empty());
    w.click_field();
    EXPECT_FALSE(w.state().open);
}

// The element hands its options over while the frame is drawn: the sync closes the menu there,
// drawn closed by that same frame, and asks for no other.
TEST(Combobox, TheOptionsThatDisableAnOpenComboboxCloseItWithoutARedraw) {
    ComboWindow w(false, {IndexPath{.row = 2}});
    w.click_field();
    w.key("down");
    ASSERT_TRUE(w.state().open);
    const kui::Entity<ComboboxState> combo = w.v().combo;
    const std::uint64_t before = kui::entity_revision(w.app, combo);
    std::uint64_t after_sync = 0;
    w.app.update(combo, [&](ComboboxState& s, ComboboxState::Cx& cx) {
        s.sync_options({.disabled = true}, w.window(), cx);
        after_sync = kui::entity_revision(w.app, combo);
    });
    EXPECT_EQ(after_sync, before) << "no redraw asked for";
    EXPECT_FALSE(w.state().open);
    EXPECT_EQ(w.open_popups(), 0u);
    EXPECT_EQ(w.list().selected_index, (IndexPath{.row = 2})) << "back on the choice";
    EXPECT_FALSE(w.window().focused().has_value());
}

TEST(Combobox, ChosenRowsCarryTheOwnersMarkOrTheKitsCheck) {
    for (bool own : {false, true}) {
        ComboWindow w(true, {IndexPath{.row = 1}});
        if (own)
            w.app.update(w.v().combo, [](ComboboxState& s, ComboboxState::Cx&) {
                s.check_icon = std::make_shared<const Icon>(kui::SharedString("icons/star.svg"));
            });
        w.click_field();
        ASSERT_TRUE(w.state().open);
        EXPECT_EQ(w.icon_drawn("icons/star.svg"), own);
        EXPECT_EQ(w.icon_drawn("icons/check.svg"), !own);
    }
}

// An answer a search gave, kept by the test. The weak share keeps its count readable even were
// the answer let go of more often than it was shared.
struct KeptAnswer {
    SearchMatches rows;
    std::weak_ptr<const std::vector<std::size_t>> watch;
};
using KeptAnswers = std::map<std::string, KeptAnswer>;

// A search that answers after a delay of its own per query, so an older query can answer last.
// Each answer is also kept in `answers`, when given, under its query.
BackgroundSearch delayed_search(std::vector<std::string> items, std::map<std::string, int> delay_ms,
                                std::shared_ptr<std::vector<std::string>> queries,
                                std::shared_ptr<KeptAnswers> answers = nullptr) {
    return [items = std::move(items), delay_ms = std::move(delay_ms), queries = std::move(queries),
            answers = std::move(answers)](
               std::string query, kui::App& app) -> kui::Task<std::optional<SearchMatches>> {
        queries->push_back(query);
        return [](std::vector<std::string> items, std::string query, int delay,
                  std::shared_ptr<KeptAnswers> answers,
                  kui::App& app) -> kui::Task<std::optional<SearchMatches>> {
            co_await app.foreground().timer(std::chrono::milliseconds(delay));
            auto kept = co_await app.background().compute([&items, &query] {
                std::vector<std::size_t> rows;
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (contains_lowered(items[i], lower_text(query)))
                        rows.push_back(i);
                return rows;
            });
            auto answer = std::make_shared<const std::vector<std::size_t>>(std::move(kept));
            if (answers)
                (*answers)[query] = KeptAnswer{answer, answer};
            co_return answer;
        }(items, query, delay_ms.contains(query) ? delay_ms.at(query) : 0, answers, app);
    };
}

TEST(Combobox, ABackgroundSearchShowsOnlyTheNewestQuerysRowsWhenAnOlderOneAnswersLater) {
    ComboWindow w(true, {}, true);
    auto queries = std::make_shared<std::vector<std::string>>();
    w.app.update(w.v().combo, [&](ComboboxState& s, ComboboxState::Cx& cx) {
        s.set_background_search(delayed_search({"Speed", "Throttle", "Brake", "Steering"},
                                               {{"t", 50}, {"te", 10}}, queries),
                                cx);
    });
    w.click_field();
    ASSERT_TRUE(w.state().open);
    for (const char* typed : {"t", "e"}) {
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
            win.input_handler()->replace_text_in_range(std::nullopt, typed, win, a);
        });
        w.settle();
    }
    EXPECT_EQ(*queries, (std::vector<std::string>{"t", "te"}));
    EXPECT_EQ(w.list().delegate.items_count(0, w.app), 4u) << "no answer yet: every row";
    w.test_app.advance_clock(std::chrono::milliseconds(20));
    w.settle();
    EXPECT_EQ(w.list().delegate.items_count(0, w.app), 1u) << "the newest query answered";
    EXPECT_TRUE(w.drawn("Steering"));
    EXPECT_FALSE(w.drawn("Throttle"));
    w.test_app.advance_clock(std::chrono::milliseconds(200));
    w.settle();
    EXPECT_EQ(w.list().delegate.items_count(0, w.app), 1u) << "the older answer is dropped";
    EXPECT_FALSE(w.drawn("Throttle"));
    EXPECT_FALSE(w.app.read(w.list().query_input).loading) << "the search has settled";
    w.key("enter");
    EXPECT_EQ(w.state().values(), (Values{"Steering"}));
}

// The list holds a share of the answer it shows and of no other: an answer that came too late,
// and one a newer answer replaced, are each let go of once, leaving the test's share alone.
TEST(Combobox, ABackgroundSearchLetsGoOfEachAnswerOnceItIsNoLongerShown) {
    ComboWindow w(true, {}, true);
    auto queries = std::make_shared<std::vector<std::string>>();
    auto answers = std::make_shared<KeptAnswers>();
    w.app.update(w.v().combo, [&](ComboboxState& s, ComboboxState::Cx& cx) {
        s.set_background_search(delayed_search({"Speed", "Throttle", "Brake", "Steering"},
                                               {{"t", 50}, {"te", 10}}, queries, answers),
                                cx);
    });
    w.click_field();
    ASSERT_TRUE(w.state().open);
    auto type = [&](const char* typed) {
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
            win.input_handler()->replace_text_in_range(std::nullopt, typed, win, a);
        });
        w.settle();
    };
    type("t");
    type("e");
    w.test_app.advance_clock(std::chrono::milliseconds(200));
    w.settle();
    ASSERT_TRUE(answers->contains("t") && answers->contains("te"));
    EXPECT_EQ(answers->at("t").rows.use_count(), 1) << "the late answer is dropped";
    EXPECT_EQ(answers->at("te").rows.use_count(), 2) << "the shown answer is the list's too";
    type("x");
    ASSERT_EQ(*queries, (std::vector<std::string>{"t", "te", "tex"}));
    EXPECT_EQ(w.list().delegate.items_count(0, w.app), 0u) << "the newest answer is shown";
    EXPECT_EQ(answers->at("te").rows.use_count(), 1) << "the replaced answer is let go of";
    EXPECT_EQ(answers->at("tex").rows.use_count(), 2);
    EXPECT_EQ(*answers->at("t").rows, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(*answers->at("te").rows, (std::vector<std::size_t>{3}));
}

}  // namespace
}  // namespace orsolt::ui
