// Pointer presses on the kit text input: placing the cursor, word and line selection, shift
// extension, and the context menu on the secondary button.

#include "input/input_fixture.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/input/open_popup_query.hpp"
#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/menu/native_context_menu.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"
#include "orsolt-ui/state/global_state.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace orsolt::ui {
namespace {

using kui::MouseButton;
using testing::InputWindow;

struct ShownMenu {
    std::vector<NativeMenuEntry> entries;
    kui::Point position;
};

// An input over "one two\nthree four" with a presenter that records the menus shown.
struct PointerInput : InputWindow {
    std::vector<ShownMenu> shown;
    void open_text(const char* text = "one two") {
        open([&](InputState s) { return std::move(s).default_value(text); });
        app.set_global(NativeMenuPresenter{
            [this](const NativeContextMenu& m, kui::Point at, kui::Window&, kui::App&) {
                shown.push_back({m.entries(), at});
            }});
        focus();
    }
    void click(std::size_t offset, MouseButton button = MouseButton::left, int count = 1,
               bool shift = false) {
        kui::MouseDownEvent e{.button = button,
                              .position = point_at(offset),
                              .modifiers = {.shift = shift},
                              .click_count = count};
        press(e);
    }
};

TEST(InputPointer, PressesPlaceTheCursorAndSelectWordsAndLines) {
    struct Press {
        std::size_t offset;
        MouseButton button;
        int count;
        bool shift;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        ByteRange selection;
        bool word_anchor;
    };
    const Case cases[] = {
        {"single click places the cursor", {{5, MouseButton::left, 1, false}}, {5, 5}, false},
        {"a middle click is left to the views around the field",
         {{2, MouseButton::middle, 1, false}},
         {0, 0},
         false},
        {"double click selects the word and anchors it",
         {{5, MouseButton::left, 2, false}},
         {4, 7},
         true},
        {"double click on a blank selects the run of blanks",
         {{3, MouseButton::left, 2, false}},
         {3, 4},
         true},
        {"double click past the end of the text changes nothing",
         {{1, MouseButton::left, 1, false}, {7, MouseButton::left, 2, true}},
         {1, 1},
         false},
        {"triple click selects the line and drops the anchor",
         {{5, MouseButton::left, 2, false}, {5, MouseButton::left, 3, false}},
         {0, 7},
         false},
        {"shift click extends from the cursor",
         {{1, MouseButton::left, 1, false}, {6, MouseButton::left, 1, true}},
         {1, 6},
         false},
        {"shift click after a triple click extends the line without word widening",
         {{5, MouseButton::left, 2, false},
          {5, MouseButton::left, 3, false},
          {2, MouseButton::left, 1, true}},
         {0, 2},
         false},
        {"shift click never shrinks below the double-clicked word",
         {{5, MouseButton::left, 2, false}, {5, MouseButton::left, 1, true}},
         {4, 7},
         true},
    };
    for (const Case& c : cases) {
        PointerInput w;
        w.open_text();
        for (const Press& p : c.presses)
            w.click(p.offset, p.button, p.count, p.shift);
        EXPECT_EQ(w.s().selected_range, c.selection) << c.name;
        EXPECT_EQ(w.s().selected_word_range.has_value(), c.word_anchor) << c.name;
        EXPECT_TRUE(w.shown.empty()) << c.name;
    }
}

// The field is taller than its one row of text: a press in the room above or below the row
// places the caret by x, as a press on the row does.
TEST(InputPointer, APressAboveOrBelowAFieldsTextPlacesTheCaretByX) {
    PointerInput w;
    w.open_text();
    const InputLayoutSummary& l = *w.s().last_layout;
    const float row_top = l.text_origin.y;
    const float row_bottom = row_top + l.line_height;
    for (const float y : {row_top - 4, row_bottom + 4}) {
        SCOPED_TRACE(y);
        kui::MouseDownEvent e{.button = MouseButton::left,
                              .position = {w.point_at(5).x, y},
                              .modifiers = {},
                              .click_count = 1};
        w.press(e);
        EXPECT_EQ(w.s().selected_range, (ByteRange{5, 5}));
    }
}

// A line that ends in CR LF is selected with its CR; the last line runs to the text's end.
// The left and right buttons take the focus to the field; the others pass it by.
TEST(InputPointer, OnlyTheLeftAndRightButtonsFocusTheField) {
    struct Case {
        MouseButton button;
        bool focuses;
    };
    for (const Case& c : {Case{MouseButton::left, true}, Case{MouseButton::right, true},
                          Case{MouseButton::middle, false}, Case{MouseButton::back, false}}) {
        SCOPED_TRACE(static_cast<int>(c.button));
        PointerInput w;
        w.open_text();
        w.window().blur();
        w.draw();
        w.click(2, c.button);
        EXPECT_EQ(w.s().focus_handle.is_focused(w.window()), c.focuses);
    }
}

TEST(InputPointer, ATripleClickSelectsTheLineWithItsCarriageReturn) {
    InputWindow w;
    w.open([](InputState s) {
        return std::move(s).multi_line(3, 3, 3).default_value("lap 1\r\nlap 2");
    });
    w.focus();
    for (int count : {1, 2, 3}) {
        kui::MouseDownEvent press;
        press.position = w.point_at(2);
        press.click_count = count;
        w.press(press);
    }
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 6}));
}

// Without a drawn text to point at, a point names the text's start; with a layout of no lines,
// its end. The cursor has no say in either.
TEST(InputPointer, APointBeforeAnyLineIsDrawnNamesTheStartOrTheEnd) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("lap 1"); });
    const kui::Point inside = w.point_at(3);
    // Asked within one update: the paint after it lays the text out again.
    w.update([&](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.selected_range = {2, 2};
        s.last_layout.reset();
        EXPECT_EQ(s.index_for_mouse_position(inside), 0u) << "no layout";
        s.last_layout = InputLayoutSummary{};
        s.last_layout->line_height = 20;
        EXPECT_EQ(s.index_for_mouse_position(inside), 5u) << "no laid-out lines";
    });
}

TEST(InputPointer, ARightClickShowsTheDefaultMenuAtThePointer) {
    PointerInput w;
    w.open_text();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.selected_range = {0, 3};
    });
    w.click(1, MouseButton::right);
    ASSERT_EQ(w.shown.size(), 1u);
    // Inside the selection: it stays.
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 3}));
    const auto& e = w.shown[0].entries;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].label.view(), localized("Input.Cut"));
    EXPECT_EQ(e[0].action->name(), "input::Cut");
    EXPECT_EQ(e[1].action->name(), "input::Copy");
    EXPECT_EQ(e[2].action->name(), "input::Paste");
    EXPECT_TRUE(e[3].separator);
    EXPECT_EQ(e[4].action->name(), "input::SelectAll");
    EXPECT_EQ(w.shown[0].position.x, w.point_at(1).x);

    // Outside it: the cursor moves to the click first.
    w.click(5, MouseButton::right);
    EXPECT_EQ(w.s().selected_range, (ByteRange{5, 5}));
}

TEST(InputPointer, MenuEntriesAreDisabledBySelectionStateAndClipboard) {
    struct Case {
        const char* name;
        ByteRange selection;
        bool disabled;
        const char* clipboard;
        bool cut_off, copy_off, paste_off;
    };
    const Case cases[] = {
        {"empty selection", {2, 2}, false, "x", true, true, false},
        {"selection, clipboard text", {0, 3}, false, "x", false, false, false},
        {"disabled input", {0, 3}, true, "x", true, false, true},
        {"empty clipboard", {0, 3}, false, nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        PointerInput w;
        w.open_text();
        if (c.clipboard)
            w.app.write_to_clipboard({c.clipboard});
        else
            w.app.write_to_clipboard({""});
        w.disabled = c.disabled;
        w.update([&](InputState& s, kui::Window&, kui::Context<InputState>&) {
            s.selected_range = c.selection;
        });
        w.click(1, MouseButton::right);
        ASSERT_EQ(w.shown.size(), 1u) << c.name;
        const auto& e = w.shown[0].entries;
        EXPECT_EQ(e[0].disabled, c.cut_off) << c.name;
        EXPECT_EQ(e[1].disabled, c.copy_off) << c.name;
        EXPECT_EQ(e[2].disabled, c.paste_off) << c.name;
        EXPECT_FALSE(e[4].disabled) << c.name;
    }
}

TEST(InputPointer, NoMenuWhileAPopupIsOpenOrWhenTheMenuIsOff) {
    PointerInput w;
    w.open_text();
    w.app.set_global(OpenPopupQuery{[](const kui::App&) { return true; }});
    w.click(5, MouseButton::right);
    EXPECT_TRUE(w.shown.empty());
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 0})) << "the cursor did not move";

    w.app.set_global(OpenPopupQuery{});
    // An open popover counts too.
    kui::FocusHandle popover_focus;
    GlobalState::global_mut(w.app).open_popup(popover_focus);
    w.click(5, MouseButton::right);
    EXPECT_TRUE(w.shown.empty());
    GlobalState::global_mut(w.app).close_popup(popover_focus);
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.context_menu_enabled = false;
    });
    w.click(5, MouseButton::right);
    EXPECT_TRUE(w.shown.empty());
}

TEST(InputPointer, AMenuBuilderReplacesTheDefaultMenu) {
    PointerInput w;
    w.open_text();
    w.context_menu = std::make_shared<const InputContextMenuBuilder>(
        [](NativeContextMenu m, kui::Window&, kui::App&) {
            return std::move(m).action("Only", false, true, std::nullopt,
                                       std::make_unique<input::Undo>());
        });
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.context_menu_enabled = false;
    });
    w.click(5, MouseButton::right);
    ASSERT_EQ(w.shown.size(), 1u);
    ASSERT_EQ(w.shown[0].entries.size(), 1u);
    EXPECT_EQ(w.shown[0].entries[0].label.view(), "Only");

    // The builder is the field's for as long as it is given: rendered without one, the field
    // shows the default menu again.
    w.context_menu.reset();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.context_menu_enabled = true;
    });
    w.click(5, MouseButton::right);
    ASSERT_EQ(w.shown.size(), 2u);
    EXPECT_EQ(w.shown[1].entries.size(), 5u) << "Cut, Copy, Paste, a separator and Select All";
}

TEST(InputPointer, MenuLabelsFollowTheLocaleAndFallBackToEnglish) {
    struct Case {
        const char* locale;
        const char* cut;
        const char* select_all;
    };
    std::string before = current_locale();
    for (Case c : {Case{"zh-TW", "\u526A\u4E0B", "\u5168\u9078"}, Case{"en", "Cut", "Select All"},
                   Case{"xx-unknown", "Cut", "Select All"}}) {
        set_current_locale(c.locale);
        PointerInput w;
        w.open_text();
        w.click(1, MouseButton::right);
        ASSERT_EQ(w.shown.size(), 1u) << c.locale;
        EXPECT_EQ(w.shown[0].entries[0].label.view(), c.cut) << c.locale;
        EXPECT_EQ(w.shown[0].entries[4].label.view(), c.select_all) << c.locale;
    }
    set_current_locale(before);
    // A key no locale has shows itself.
    EXPECT_EQ(std::string(localized("Input.NoSuchKey")), "Input.NoSuchKey");
}

TEST(InputPointer, WithoutANativeMenuTheInputDrawsItsMenuAndRunsTheChosenEntry) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("one two"); });
    w.focus();
    kui::MouseDownEvent right;
    right.button = MouseButton::right;
    right.position = w.point_at(2);
    w.press(right);
    ASSERT_TRUE(w.s().drawn_menu);
    const kui::Entity<PopupMenu> drawn = *w.s().drawn_menu;
    EXPECT_EQ(drawn.read(w.app).group_name(0).view(), std::to_string(drawn.id()) + ":item-0")
        << "the menu is an entity, and its rows are grouped by it";
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "input_context_menu.png"));
    // Select All is the last row, below Cut, Copy, Paste and the separator; find it by moving
    // down until a click selects the whole text.
    kui::Point p{right.position.x + 30, right.position.y};
    for (int dy = 0; dy < 200 && w.s().selected_range != ByteRange{0, 7}; dy += 4) {
        p.y = right.position.y + static_cast<float>(dy);
        if (!w.s().drawn_menu)
            break;
        w.t.simulate_mouse_move(w.handle, p);
        if (dy > 90) {
            w.t.simulate_mouse_down(w.handle, p);
            w.t.simulate_mouse_up(w.handle, p);
        }
    }
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 7}));
    EXPECT_FALSE(w.s().drawn_menu) << "the menu closed";
}

TEST(InputPointer, ADragWithTheButtonHeldExtendsTheSelection) {
    PointerInput w;
    w.open_text();
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
        kui::MouseDownEvent down;
        down.position = w.point_at(1);
        win.dispatch_mouse_down(down);
        kui::MouseMoveEvent move;
        move.position = w.point_at(6);
        move.pressed_button = MouseButton::left;
        win.dispatch_mouse_move(move);
        kui::MouseUpEvent up;
        up.position = w.point_at(6);
        win.dispatch_mouse_up(up);
    });
    w.draw();
    EXPECT_EQ(w.s().selected_range, (ByteRange{1, 6}));
    EXPECT_FALSE(w.s().selecting);
}

// A drag held below or above a text area keeps it scrolling every 16 ms, the selection following
// the text that comes into view; between the edge zones and after the release it stops.
TEST(InputPointer, ADragHeldPastAnEdgeKeepsScrollingUntilItComesBackOrEnds) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "sector " + std::to_string(i) + "\n";
    InputWindow w;
    w.open([&](InputState s) { return std::move(s).multi_line(5, 5, 5).default_value(text); });
    w.focus();
    const kui::Bounds box = w.s().last_layout->bounds;
    const float x = box.origin.x + 20;
    const auto drag_to = [&](float y) {
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
            kui::MouseMoveEvent move;
            move.position = {x, y};
            move.pressed_button = MouseButton::left;
            win.dispatch_mouse_move(move);
        });
        w.draw();
    };
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) {
            w.t.advance_clock(std::chrono::milliseconds(16));
            w.draw();
        }
    };
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
        kui::MouseDownEvent down;
        down.position = {x, box.origin.y + 4};
        win.dispatch_mouse_down(down);
    });
    w.draw();
    const std::size_t anchor = w.s().cursor();
    drag_to(box.origin.y + box.size.height + 200);  // far below: the fastest speed
    const float at_start = w.s().scroll_offset.y;
    tick(3);
    const float after_three = w.s().scroll_offset.y;
    // 64 px a tick at full depth; the caret kept in view at the bottom may add a little.
    EXPECT_LE(after_three, at_start - 3 * 64 + 0.5f);
    EXPECT_GT(after_three, at_start - 4 * 64);
    EXPECT_GT(w.s().line_of(w.s().selected_range.end), 5u) << "the selection follows";
    EXPECT_EQ(w.s().selected_range.start, anchor);

    drag_to(box.origin.y + box.size.height / 2);  // between the zones
    const float held = w.s().scroll_offset.y;
    tick(5);
    EXPECT_EQ(w.s().scroll_offset.y, held) << "it stops between the zones";

    drag_to(box.origin.y - 1);  // just above the top: scrolls back towards the start
    tick(2);
    EXPECT_GT(w.s().scroll_offset.y, held);
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
        kui::MouseUpEvent up;
        up.position = {x, box.origin.y - 1};
        win.dispatch_mouse_up(up);
    });
    w.draw();
    const float released = w.s().scroll_offset.y;
    tick(5);
    EXPECT_EQ(w.s().scroll_offset.y, released) << "the release stops it";
    EXPECT_FALSE(w.s().selecting);
}

// Below the last laid-out row lies the rest of the text: a drag there selects to its end at
// once, and the view is left to scroll by itself rather than jump there.
TEST(InputPointer, ADragBelowATextAreaSelectsToTheTextsEndAndLeavesTheView) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "sector " + std::to_string(i) + "\n";
    InputWindow w;
    w.open([&](InputState s) { return std::move(s).multi_line(5, 5, 5).default_value(text); });
    w.focus();
    const kui::Bounds box = w.s().last_layout->bounds;
    const float x = box.origin.x + 20;
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
        kui::MouseDownEvent down;
        down.position = {x, box.origin.y + 4};
        win.dispatch_mouse_down(down);
    });
    const std::size_t anchor = w.s().cursor();
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
        kui::MouseMoveEvent move;
        move.position = {x, box.origin.y + box.size.height + 40};
        move.pressed_button = MouseButton::left;
        win.dispatch_mouse_move(move);
    });
    w.draw();
    EXPECT_EQ(w.s().selected_range, (ByteRange{anchor, text.size()}));
    EXPECT_EQ(w.s().scroll_offset.y, 0.f);
}

// The edge zones lie at the input's own top and bottom edges: a text area with vertical padding
// scrolls by itself while the pointer is within 16 px of the padded box's edge, also over the
// padding, and not over the first or last line of text further in.
TEST(InputPointer, TheEdgeZonesOfADragLieAtThePaddedInputsEdges) {
    constexpr float padding = 20;
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "sector " + std::to_string(i) + "\n";
    InputWindow w;
    w.open(
        [&](InputState s) { return std::move(s).multi_line(5, 5, 5).default_value(text); },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .p(kui::px(10))
                    .child(
                        Input(std::move(s))
                            .style(kui::StyleRefinement().w(kui::px(300)).py(kui::px(padding)))));
        });
    w.focus();
    const kui::Bounds box = w.s().last_layout->bounds;
    ASSERT_FLOAT_EQ(w.s().text_paddings.top, padding);
    const float x = box.origin.x + 20;
    const auto pointer = [&](auto dispatch) {
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) { dispatch(win); });
        w.draw();
    };
    const auto drag_to = [&](float y) {
        pointer([&](kui::Window& win) {
            kui::MouseMoveEvent move;
            move.position = {x, y};
            move.pressed_button = MouseButton::left;
            win.dispatch_mouse_move(move);
        });
    };
    const auto release = [&](float y) {
        pointer([&](kui::Window& win) {
            kui::MouseUpEvent up;
            up.position = {x, y};
            win.dispatch_mouse_up(up);
        });
    };
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) {
            w.t.advance_clock(std::chrono::milliseconds(16));
            w.draw();
        }
    };
    // How far the text scrolls by itself in three ticks with the pointer held at `y`.
    const auto scrolled_by_itself = [&](float y) {
        pointer([&](kui::Window& win) {
            kui::MouseDownEvent down;
            down.position = {x, box.origin.y + box.size.height / 2};
            win.dispatch_mouse_down(down);
        });
        drag_to(y);
        const float held = w.s().scroll_offset.y;
        tick(3);
        const float moved = w.s().scroll_offset.y - held;
        release(y);
        return moved;
    };
    // Somewhere in the middle of the text first, so that it can scroll either way.
    EXPECT_LT(scrolled_by_itself(box.origin.y + box.size.height + 200), 0.f);

    const float top = box.origin.y;
    const float bottom = box.origin.y + box.size.height;
    EXPECT_EQ(scrolled_by_itself(top + 8), 0.f) << "over the first line, 28 px from the edge";
    EXPECT_EQ(scrolled_by_itself(bottom - 8), 0.f) << "over the last line, 28 px from the edge";
    EXPECT_GT(scrolled_by_itself(top - 10), 0.f) << "over the top padding";
    EXPECT_LT(scrolled_by_itself(bottom + 10), 0.f) << "over the bottom padding";
}

}  // namespace
}  // namespace orsolt::ui
