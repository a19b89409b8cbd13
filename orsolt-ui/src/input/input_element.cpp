// The text input component: the field row around the text element, its looks by state, and the
// listeners through which the input's actions and pointer presses reach its state.

#include "orsolt-ui/input/input_element.hpp"
#include "input/auto_grow_rows.hpp"
#include "input/editor_scrollbar.hpp"
#include "input/input_gap.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/search_panel.hpp"
#include "orsolt-ui/input/text_input_element.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/menu/native_context_menu.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

using Weak = kui::WeakEntity<InputState>;

// Listens for action A and runs `step` on the state.
template <class A, class Step>
void listen(kui::Div& row, Weak weak, Step step) {
    row.on_action<A>([weak, step](const A& a, kui::Window& w, kui::App& app) {
        (void)app.update(weak,
                         [&](InputState& s, kui::Context<InputState>& cx) { step(a, s, w, cx); });
    });
}

// Actions the text input takes without anything to do for them here: this platform has no
// character palette to show.
template <class A>
void swallow(kui::Div& row) {
    row.on_action<A>([](const A&, kui::Window&, kui::App&) {});
}

void with_editing_listeners(kui::Div& r, Weak weak) {
    using W = kui::Window;
    using C = kui::Context<InputState>;
    listen<input::Backspace>(r, weak,
                             [](auto&, InputState& s, W& w, C& c) { s.on_backspace(w, c); });
    listen<input::Delete>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_delete(w, c); });
    listen<input::DeleteToBeginningOfLine>(
        r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_delete_to_beginning_of_line(w, c); });
    listen<input::DeleteToEndOfLine>(
        r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_delete_to_end_of_line(w, c); });
    listen<input::DeleteToPreviousWordStart>(r, weak, [](auto&, InputState& s, W& w, C& c) {
        s.on_delete_to_previous_word_start(w, c);
    });
    listen<input::DeleteToNextWordEnd>(
        r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_delete_to_next_word_end(w, c); });
    listen<input::Enter>(r, weak, [](const input::Enter& e, InputState& s, W& w, C& c) {
        s.on_enter(e.secondary, e.shift, w, c);
    });
    // Escape ends a composition (and may empty the input); closing a dialog or a popup is the
    // key's other bindings' work.
    listen<input::Escape>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_escape(w, c); });
    // Indentation belongs to inputs of several lines; elsewhere tab moves the focus on.
    const auto indent = [](bool block, bool in) {
        return [block, in](auto&, InputState& s, W& w, C& c) {
            if (!(in ? s.indent(block, w, c) : s.outdent(block, w, c)))
                w.propagate();
        };
    };
    listen<input::IndentInline>(r, weak, indent(false, true));
    listen<input::OutdentInline>(r, weak, indent(false, false));
    listen<input::Indent>(r, weak, indent(true, true));
    listen<input::Outdent>(r, weak, indent(true, false));
}

void with_motion_listeners(kui::Div& r, Weak weak) {
    using W = kui::Window;
    using C = kui::Context<InputState>;
    // Up and down mean nothing to a single-line input: its steps leave them to the keys' other
    // bindings (a number field steps with them).
    listen<input::MoveUp>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_move_up(w, c); });
    listen<input::MoveDown>(r, weak,
                            [](auto&, InputState& s, W& w, C& c) { s.on_move_down(w, c); });
    listen<input::MoveLeft>(r, weak,
                            [](auto&, InputState& s, W& w, C& c) { s.on_move_left(w, c); });
    listen<input::MoveRight>(r, weak,
                             [](auto&, InputState& s, W& w, C& c) { s.on_move_right(w, c); });
    listen<input::MoveHome>(r, weak,
                            [](auto&, InputState& s, W& w, C& c) { s.on_move_home(w, c); });
    listen<input::MoveEnd>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_move_end(w, c); });
    listen<input::MovePageUp>(r, weak,
                              [](auto&, InputState& s, W& w, C& c) { s.on_move_page_up(w, c); });
    listen<input::MovePageDown>(
        r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_move_page_down(w, c); });
    listen<input::MoveToStart>(r, weak, [](auto&, InputState& s, W& w, C& c) {
        s.collapse_to(0, ScrollStep::wrapped, w, c);
    });
    listen<input::MoveToEnd>(r, weak, [](auto&, InputState& s, W& w, C& c) {
        s.collapse_to(s.text_len(), ScrollStep::wrapped, w, c);
    });
    listen<input::MoveToPreviousWord>(r, weak, [](auto&, InputState& s, W& w, C& c) {
        s.collapse_to(s.previous_word_start(), ScrollStep::wrapped, w, c);
    });
    listen<input::MoveToNextWord>(r, weak, [](auto&, InputState& s, W& w, C& c) {
        s.collapse_to(s.next_word_end(), ScrollStep::wrapped, w, c);
    });
}

void with_selection_listeners(kui::Div& r, Weak weak, bool multi_line) {
    using W = kui::Window;
    using C = kui::Context<InputState>;
    listen<input::SelectToStart>(r, weak,
                                 [](auto&, InputState& s, W&, C& c) { s.select_with_keys(0, c); });
    listen<input::SelectToEnd>(
        r, weak, [](auto&, InputState& s, W&, C& c) { s.select_with_keys(s.text_len(), c); });
    listen<input::SelectToStartOfLine>(
        r, weak, [](auto&, InputState& s, W&, C& c) { s.select_with_keys(s.start_of_line(), c); });
    listen<input::SelectToEndOfLine>(
        r, weak, [](auto&, InputState& s, W&, C& c) { s.select_with_keys(s.end_of_line(), c); });
    listen<input::SelectToPreviousWordStart>(r, weak, [](auto&, InputState& s, W&, C& c) {
        s.select_with_keys(s.previous_word_start(), c);
    });
    listen<input::SelectToNextWordEnd>(
        r, weak, [](auto&, InputState& s, W&, C& c) { s.select_with_keys(s.next_word_end(), c); });
    listen<input::SelectAll>(r, weak, [](auto&, InputState& s, W&, C& c) { s.select_all(c); });
    // A single-line input leaves up and down to the list or menu around it.
    if (multi_line) {
        listen<ui::SelectUp>(r, weak,
                             [](auto&, InputState& s, W& w, C& c) { s.on_select_up(w, c); });
        listen<ui::SelectDown>(r, weak,
                               [](auto&, InputState& s, W& w, C& c) { s.on_select_down(w, c); });
    }
    listen<ui::SelectLeft>(r, weak,
                           [](auto&, InputState& s, W& w, C& c) { s.on_select_left(w, c); });
    listen<ui::SelectRight>(r, weak,
                            [](auto&, InputState& s, W& w, C& c) { s.on_select_right(w, c); });
}

// Copying and searching read the text; the changes (cut, paste, undo, redo) are an editable
// input's alone, so that a disabled one leaves their keys to the views around it.
void with_clipboard_listeners(kui::Div& r, Weak weak, bool editable) {
    using W = kui::Window;
    using C = kui::Context<InputState>;
    listen<input::Copy>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_copy(w, c); });
    if (editable) {
        listen<input::Cut>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_cut(w, c); });
        listen<input::Paste>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.on_paste(w, c); });
        listen<input::Undo>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.undo(w, c); });
        listen<input::Redo>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.redo(w, c); });
    }
    // An input that is not searchable takes the key all the same: it does not propagate.
    listen<input::Search>(r, weak, [](auto&, InputState& s, W& w, C& c) { s.open_search(w, c); });
    swallow<input::ShowCharacterPalette>(r);
}

// A code editor sits on the editor background of the highlight theme, else on "selected", so
// that it reads as a page of code rather than a field.
std::optional<kui::Hsla> code_editor_fill(const InputState& state, const kui::App& app) {
    if (state.mode.kind != InputModeKind::code_editor || state.disabled)
        return std::nullopt;
    const Theme& theme = Theme::global(app);
    if (theme.highlight_theme) {
        constexpr std::size_t editor_background = 0;
        if (const auto& fill = theme.highlight_theme->style.editor[editor_background])
            return *fill;
    }
    return design::design_color("selected");
}

// The text's own box: it takes the room the prefix, suffix and search bar leave, the whole
// height of a multi-line input, and never lets a long line push the box wider.
kui::Div input_state_view(const kui::Entity<InputState>& state, bool multi_line, std::size_t rows) {
    auto view = kui::div();
    view.id("input-state")
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::relative(0))
        .overflow_x_hidden()
        .child(TextInputElement(state, rows));
    if (multi_line)
        view.h_full();
    return view;
}

// The box's paddings in pixels, an unset edge as 0. A fraction counts against the window's text
// size: the box's own width is not known before layout.
kui::Edges<float> resolved_paddings(const kui::StyleRefinement& style, const kui::Window& window) {
    const float rem = window.rem_size();
    const float text_size = window.text_style().font_size_px(rem);
    const auto resolve = [&](const std::optional<kui::DefiniteLength>& edge) {
        return edge ? edge->resolve(rem, text_size) : 0.F;
    };
    const auto& p = style.padding;
    return {resolve(p.top), resolve(p.right), resolve(p.bottom), resolve(p.left)};
}

// Kept without a redraw: the text element laid out in the same frame places the scrollbar over
// them, and until it does there is no placement.
void keep_text_paddings(const kui::Entity<InputState>& state, kui::Edges<float> paddings,
                        kui::App& app) {
    const InputState& s = app.read(state);
    if (s.text_paddings == paddings && !s.scrollbar_placement)
        return;
    (void)app.update(state, [&](InputState& st, kui::Context<InputState>&) {
        st.text_paddings = paddings;
        st.scrollbar_placement.reset();
    });
}

// The box of a multi-line input's text: it takes the room left beside the prefix and suffix (and
// below the search bar), and holds the text and the scrollbar over it.
kui::Div text_box(const kui::Entity<InputState>& state, std::size_t rows) {
    auto box = kui::div();
    box.relative_position()
        .flex()
        .flex_grow(1)
        .flex_shrink(1)
        .flex_basis(kui::relative(0))
        .child(input_state_view(state, true, rows))
        .child(EditorScrollbarElement(state));
    return box;
}

float field_height_rems(SizeStep size) {
    return size.kind == SizeStep::Kind::xsmall ? design::design_geometry("compact_tile")
                                               : design::design_geometry("control");
}

// The alignment a style sets for its text, as the state counts it; left when it sets none.
std::uint8_t text_align_of(const kui::StyleRefinement& style) {
    if (!style.text.align)
        return 0;
    return *style.text.align == kui::TextAlign::center  ? 1
           : *style.text.align == kui::TextAlign::right ? 2
                                                        : 0;
}

}  // namespace

void Input::push_settings(kui::App& app) const {
    const InputState& state = app.read(state_);
    const std::uint8_t align = text_align_.value_or(text_align_of(style_));
    const bool aligns = !state.is_multi_line() && state.text_align != align;
    if (!aligns && state.size == size_ && state.disabled == disabled_ &&
        state.context_menu_builder == context_menu_)
        return;
    (void)app.update(state_, [&](InputState& s, kui::Context<InputState>&) {
        if (aligns)
            s.text_align = align;
        s.size = size_;
        s.disabled = disabled_;
        s.context_menu_builder = context_menu_;
    });
}

kui::Div Input::render(kui::Window& window, kui::App& app) && {
    push_settings(app);
    const InputState& state = app.read(state_);
    bool focused = state.focus_handle.is_focused(window);
    // Tab reaches every field at the owner's place in the order, a disabled one too: its text
    // can still be selected and copied.
    state.focus_handle.tab_stop(true).tab_index(tab_index_);
    Weak weak = state_.downgrade();
    kui::FocusHandle focus = state.focus_handle;

    auto row = kui::div();
    row.id(kui::ElementId("input", state_.id()))
        .flex()
        .flex_row()
        .items_center()
        .key_context("Input")
        .track_focus(focus)
        .role(role_.value_or(state.is_multi_line() ? kui::AccessRole::multi_line_text_input
                                                   : kui::AccessRole::text_input))
        .aria_text_value(kui::SharedString(state.shown_text()))
        .aria_disabled(state.disabled)
        .gap(gap_.value_or(input_gap(size_)));
    // A disabled field takes no typing, so it shows no I-beam.
    if (!state.disabled)
        row.cursor(kui::CursorStyle::ibeam);
    // The field's own text role, whatever its surroundings set; code lines up in columns only
    // in the monospaced face of the Code role.
    design::apply_type_spec(std::move(row), design::TypeRole::T1);  // styles `row` in place
    if (state.mode.kind == InputModeKind::code_editor)
        design::apply_type_spec(std::move(row), design::TypeRole::Code);
    // Only a field drawn with its looks has a border. It is drawn inside the padding, so the text
    // starts where it does without one.
    const bool with_border = appearance_ && bordered_;
    const float border_rems = with_border ? design::design_geometry("border") : 0.f;
    row.px(kui::rems(design::design_geometry("input_padding") - border_rems));
    // The field spans the room its owner gives it; one line is as tall as its size says.
    row.w_full();
    if (!state.is_multi_line()) {
        if (size_.kind == SizeStep::Kind::pixels)
            row.h(kui::px(size_.pixels));
        else
            row.h(kui::rems(field_height_rems(size_)));
    }
    if (height_)
        row.h(*height_);
    if (min_w_)
        row.min_w(*min_w_);
    // A disabled field shows it by its own fill, whatever its focus; the text keeps the colour
    // of the views around it, dimmed by the text element while disabled.
    design::ControlColors colors =
        design::design_control_colors("input", state.disabled ? "disabled" : "normal");
    if (appearance_) {
        row.bg(code_editor_fill(state, app).value_or(colors.background))
            .rounded(kui::px(Theme::global(app).radius));
    }
    if (with_border) {
        row.border(kui::rems(design::design_geometry("border"))).border_color(colors.border);
        if (Theme::global(app).small_shadow)
            row.shadow({kui::BoxShadow{.color = kui::Hsla{0, 0, 0, 0.05f},
                                       .offset = {0, 1},
                                       .blur_radius = 2,
                                       .spread_radius = 0}});
    }
    // The pointer over an enabled field darkens its border, unless the owner gave it a border
    // colour of its own (an error's red) or the focus border already shows.
    if (with_border && !state.disabled && !(focused && focus_bordered_) &&
        !style_.border_color_value)
        row = field_hover(std::move(row));
    row.refine_style(style_);
    if (state.is_multi_line())
        keep_text_paddings(state_, resolved_paddings(row.style(), window), app);
    // Any key the field hears holds the caret still for a moment, as typing does; the key goes on
    // to the views around the field.
    row.on_key_down([weak](const kui::KeyDownEvent&, kui::Window&, kui::App& a) {
        (void)a.update(
            weak, [](InputState& s, kui::Context<InputState>& cx) { s.blink_cursor.pause(cx); });
    });
    // The left button places the caret or selects, the right one opens the context menu; the
    // other buttons are the views' around the field.
    const auto press = [weak, focus](const kui::MouseDownEvent& e, kui::Window& w, kui::App& a) {
        w.focus(focus);
        (void)a.update(
            weak, [&](InputState& s, kui::Context<InputState>& cx) { s.on_mouse_down(e, w, cx); });
        w.stop_propagation();
    };
    row.on_mouse_down(kui::MouseButton::left, press).on_mouse_down(kui::MouseButton::right, press);
    row.on_scroll_wheel([weak](const kui::ScrollWheelEvent& e, kui::Window& w, kui::App& a) {
        bool moved = false;
        (void)a.update(weak, [&](InputState& s, kui::Context<InputState>& cx) {
            const kui::Pixels line = s.last_layout && s.last_layout->line_height > 0
                                         ? s.last_layout->line_height
                                         : w.line_height();
            const kui::Point d = e.delta.pixel_delta(line);
            const kui::Point old = s.scroll_offset;
            s.update_scroll_offset(kui::Point{old.x + d.x, old.y + d.y}, cx);
            moved = s.scroll_offset.x != old.x || s.scroll_offset.y != old.y;
        });
        // Text at its scroll limit leaves the wheel to the scroll area around it.
        if (moved)
            w.stop_propagation();
    });
    // A disabled input still moves, selects, copies and searches; its edit keys find no
    // listener here and go on to the views around it.
    if (!state.disabled)
        with_editing_listeners(row, weak);
    with_motion_listeners(row, weak);
    with_selection_listeners(row, weak, state.is_multi_line());
    with_clipboard_listeners(row, weak, !state.disabled);

    if (prefix_) {
        // The text gives way to a long value; the prefix keeps its width.
        auto prefix = kui::div();
        prefix.flex_shrink_0();
        if (state.disabled)
            prefix.text_color(design::design_color("muted"));
        row.child(std::move(prefix).child((*prefix_)(window, app)));
    }
    const std::size_t rows = shown_rows(state);
    if (state.search_panel && state.is_multi_line()) {
        // The find-and-replace bar sits above the text, which takes the rest of the height.
        row.child(kui::div()
                      .flex()
                      .flex_col()
                      .w_full()
                      .h_full()
                      .child(*state.search_panel)
                      .child(text_box(state_, rows).w_full()));
    } else if (state.is_multi_line()) {
        row.child(text_box(state_, rows).h_full());
    } else {
        row.child(input_state_view(state_, false, rows));
    }
    if (auto suffix = suffix_row(state, window, app)) {
        row.child(std::move(*suffix));
        // The suffix sets the right edge: a field action sits closer to it than text would.
        const float inset = shows_field_action(state)
                                ? design::design_geometry("field_action_inset")
                                : design::design_geometry("input_padding");
        row.pr(kui::rems(inset - border_rems));
    }
    // The focus border shows where typing goes, over the owner's border colour (an error's red).
    if (with_border && focused && focus_bordered_ && !state.disabled)
        row.border_color(design::design_control_colors("input", "focus").border);
    if (state.drawn_menu)
        row.child(render_kit_drawn_menu(*state.drawn_menu, state.drawn_menu_at, window, app));
    return row;
}

}  // namespace orsolt::ui
