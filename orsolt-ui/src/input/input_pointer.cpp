// The input state's pointer steps: a press places the cursor, selects a word or a line, extends
// the selection with shift, or opens the context menu; moves with the button held extend it.

#include "orsolt-ui/input/input_state.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/input/open_popup_query.hpp"
#include "orsolt-ui/input/rope_ext.hpp"
#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/menu/native_context_menu.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// The default menu: Cut, Copy, Paste, a separator and Select All.
NativeContextMenu default_input_menu(NativeContextMenu menu, const InputState& s, kui::App& app) {
    bool empty = s.selected_range.empty();
    // The clipboard is read only when pasting is possible at all.
    auto clipboard_empty = [&] {
        auto item = app.read_from_clipboard();
        return !item || item->text.empty();
    };
    bool paste_disabled = s.disabled || clipboard_empty();
    return std::move(menu)
        .action(kui::SharedString(localized("Input.Cut")), empty || s.disabled, false, std::nullopt,
                std::make_unique<input::Cut>())
        .action(kui::SharedString(localized("Input.Copy")), empty, false, std::nullopt,
                std::make_unique<input::Copy>())
        .action(kui::SharedString(localized("Input.Paste")), paste_disabled, false, std::nullopt,
                std::make_unique<input::Paste>())
        .separator()
        .action(kui::SharedString(localized("Input.Select All")), false, false, std::nullopt,
                std::make_unique<input::SelectAll>());
}

}  // namespace

void InputState::on_mouse_down(const kui::MouseDownEvent& event, kui::Window& window,
                               kui::Context<InputState>& cx) {
    cx.notify();
    if (marked_range && marked_range->empty())
        marked_range.reset();
    selecting = true;
    std::size_t offset = index_for_mouse_position(event.position);
    bool primary = event.button == kui::MouseButton::left;
    if (primary && event.click_count >= 3) {
        // The whole line of the text, a CR before its line feed included.
        selected_range = orsolt::ui::line_range_at(text_, offset);
        selection_reversed = false;
        selected_word_range.reset();
    } else if (primary && event.click_count == 2) {
        std::optional<ByteRange> word = word_range_at(offset);
        if (!word)
            return;
        selected_range = *word;
        selection_reversed = false;
        selected_word_range = word;
    } else if (event.button == kui::MouseButton::right) {
        show_context_menu(event, offset, window, cx);
        return;
    } else if (event.modifiers.shift) {
        cx.notify();
        select_to(offset, cx);
    } else {
        collapse_to(offset, ScrollStep::wrapped, window, cx);
    }
    cx.notify();
}

void InputState::show_context_menu(const kui::MouseDownEvent& event, std::size_t offset,
                                   kui::Window& window, kui::Context<InputState>& cx) {
    if (!context_menu_builder && !context_menu_enabled)
        return;
    if (has_open_popup(cx.app()))
        return;
    if (offset < selected_range.start || offset >= selected_range.end)
        collapse_to(offset, ScrollStep::wrapped, window, cx);
    NativeContextMenu menu(window.handle());
    if (context_menu_builder)
        menu = (*context_menu_builder)(std::move(menu), window, cx.app());
    else
        menu = default_input_menu(std::move(menu), *this, cx.app());
    if (has_native_menu_presenter(cx.app())) {
        show_native_context_menu(std::move(menu), event.position, window, cx.app());
        return;
    }
    if (!menu.empty()) {
        auto close = [weak = cx.weak_entity()](kui::Window&, kui::App& a) {
            (void)a.update(weak, [](InputState& s, kui::Context<InputState>& input) {
                s.drawn_menu.reset();
                input.notify();
            });
        };
        drawn_menu = kit_drawn_menu(menu, std::move(close), window, cx.app());
        drawn_menu_at = event.position;
        cx.notify();
    }
}

void InputState::on_drag_move(kui::Point position, kui::Window& window,
                              kui::Context<InputState>& cx) {
    if (!selecting)
        return;
    drag_position = position;
    select_to(index_for_mouse_position(position), cx);
    // Only text that scrolls vertically scrolls by itself; the zones lie at the input's own top
    // and bottom edges, the text's bounds grown by the paddings around it.
    if (is_multi_line() && last_layout) {
        const kui::Bounds& text = last_layout->bounds;
        auto_scroll_update(
            auto_scroll.state, auto_scroll.task, cx, position.y, text.origin.y - text_paddings.top,
            text_paddings.top + text.size.height + text_paddings.bottom, window.rem_size());
    }
    // Past the top or bottom edge the view moves only by itself: a drag below the rows selects
    // to the text's end, which is no place to jump the view to.
    if (auto_scroll.state->active != 1)
        scroll_to(cursor(), ScrollStep::wrapped, cx);
}

bool InputState::auto_scroll_tick(float speed, kui::Context<InputState>& cx) {
    update_scroll_offset(kui::Point{scroll_offset.x, scroll_offset.y + speed}, cx);
    if (drag_position)
        select_to(index_for_mouse_position(*drag_position), cx);
    cx.notify();
    return true;
}

void InputState::on_mouse_up(kui::Context<InputState>& cx) {
    auto_scroll_stop(*auto_scroll.state, auto_scroll.task);
    drag_position.reset();
    if (!selecting)
        return;
    selecting = false;
    cx.notify();
}

}  // namespace orsolt::ui
