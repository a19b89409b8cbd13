// The input state's selection and cursor steps: extending the selection, collapsing the cursor,
// moves by character and line, the scroll offset, and the focus-loss step.

#include "orsolt-ui/input/input_state.hpp"

#include "input/caret_margins.hpp"
#include "orsolt-ui/input/number_format.hpp"
#include "orsolt-ui/input/rope_ext.hpp"
#include "orsolt-ui/input/utf_text.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orsolt::ui {

void InputState::select_to(std::size_t offset, kui::Context<InputState>& cx) {
    offset = std::min(offset, text_.len());
    if (selection_reversed)
        selected_range.start = offset;
    else
        selected_range.end = offset;
    if (selected_range.end < selected_range.start) {
        std::swap(selected_range.start, selected_range.end);
        selection_reversed = !selection_reversed;
    }
    // A double-clicked word stays selected however the selection is shrunk.
    if (selected_word_range) {
        selected_range.start = std::min(selected_range.start, selected_word_range->start);
        selected_range.end = std::max(selected_range.end, selected_word_range->end);
    }
    if (selected_range.empty())
        update_cursor_context();
    cx.notify();
}

void InputState::select_with_keys(std::size_t offset, kui::Context<InputState>& cx) {
    const ByteRange before = selected_range;
    select_to(offset, cx);
    // Selecting everything shows the text where it is; a drag that scrolls by itself owns the
    // view.
    const bool all_selected = !text_empty() && selected_range.length() == text_len();
    if (selected_range == before || all_selected || !is_multi_line() || !last_layout ||
        last_layout->line_height <= 0 || auto_scroll.state->active == 1)
        return;
    const kui::Pixels h = last_layout->line_height;
    const kui::Pixels view_h = last_layout->bounds.size.height;
    const kui::Pixels top =
        static_cast<float>(display_row_of_offset(cursor())) * h + scroll_offset.y;
    // An end further than a row past the view's edge was a jump (to the text's start or end),
    // which the view does not chase.
    if (top + h < -h || top > view_h + h)
        return;
    const kui::Pixels margin = caret_margin_y(*this, h, view_h);
    if (top + margin > view_h)
        update_scroll_offset(kui::Point{scroll_offset.x, scroll_offset.y - h}, cx);
    else if (top + h - margin < 0)
        update_scroll_offset(kui::Point{scroll_offset.x, std::min(scroll_offset.y + h, 0.f)}, cx);
}

void InputState::collapse_to(std::size_t offset, ScrollStep step, kui::Window&,
                             kui::Context<InputState>& cx) {
    at_line_end = false;
    offset = std::min(offset, text_.len());
    // The direction stays: a later select-all goes on from the end the selection went on from.
    selected_range = {offset, offset};
    scroll_to(offset, step, cx);
    blink_cursor.pause(cx);
    update_cursor_context();
    cx.notify();
}

// The selection's direction and a double-clicked word stay: Shift and an arrow go on from the
// end they went on from before.
void InputState::select_all(kui::Context<InputState>& cx) {
    selected_range = {0, text_.len()};
    cx.notify();
}

const LaidOutLine* InputState::laid_out_row(std::size_t display_row) const {
    if (!last_layout || display_row < last_layout->first_row ||
        display_row - last_layout->first_row >= last_layout->lines.size())
        return nullptr;
    return &last_layout->lines[display_row - last_layout->first_row];
}

void InputState::update_cursor_context() {
    preferred_position.reset();
    const std::size_t at = cursor();
    const std::size_t row = display_row_of_offset(at);
    const LaidOutLine* laid = laid_out_row(row);
    // A caret drawn at the end of a wrapped row aims from there, not from the next row's start.
    if (at_line_end && laid != nullptr && laid->start == at && row > 0)
        if (const LaidOutLine* above = laid_out_row(row - 1); above && !above->last_row)
            laid = above;
    if (laid == nullptr || at < laid->start)
        return;
    const std::size_t column = std::min(shown_column(laid->start, at), laid->shape.len());
    preferred_position = PreferredPosition{
        .x = laid->shape.x_for_index(column), .column = at - laid->start, .offset = at};
}

void InputState::scroll_to(std::size_t offset, ScrollStep step, kui::Context<InputState>& cx) {
    if (!last_layout || last_layout->line_height <= 0)
        return;
    const InputLayoutSummary& l = *last_layout;
    kui::Pixels h = l.line_height;
    offset = std::min(offset, text_.len());
    const std::size_t row = display_row_of_offset(offset);
    kui::Point target = scroll_offset;
    kui::Pixels top = static_cast<float>(row) * h;
    kui::Pixels view_h = l.bounds.size.height;
    // A move up or down keeps the band of rows; a jump (a click, a step sideways,
    // a search that wrapped) only brings its row into sight.
    const kui::Pixels margin = step == ScrollStep::wrapped ? h : caret_margin_y(*this, h, view_h);
    const kui::Pixels shown_y = scroll_y_showing(top, h, target.y, view_h, margin);
    // A move towards the text's start never scrolls the view towards its end, nor the other way.
    if ((step == ScrollStep::backward && shown_y > target.y) ||
        (step == ScrollStep::forward && shown_y <= target.y) || step == ScrollStep::wrapped)
        target.y = shown_y;
    // The caret's x: measured on the laid-out row when it is visible, else left alone.
    if (row >= l.first_row && row - l.first_row < l.lines.size()) {
        const LaidOutLine& laid = l.lines[row - l.first_row];
        const std::size_t column = std::min(shown_column(laid.start, offset), laid.shape.len());
        target.x = scroll_x_following_move(laid.shape.x_for_index(column), target.x,
                                           l.bounds.size.width - l.gutter_width, text_align,
                                           Theme::global(cx.app()).font_size);
    }
    update_scroll_offset(target, cx);
}

void InputState::update_scroll_offset(std::optional<kui::Point> offset,
                                      kui::Context<InputState>& cx) {
    kui::Point target = offset.value_or(scroll_offset);
    float extra = 0;
    if (text_align != 0)
        extra = -(Theme::global(cx.app()).font_size * (1.0f / 7.0f));
    float dy = last_viewport_size.height - last_content_size.height;
    float min_y = dy <= 0 ? dy : 0;
    float min_x = std::min(extra, last_viewport_size.width - last_content_size.width + extra);
    float y = is_multi_line() ? std::clamp(target.y, min_y, 0.0f) : 0.0f;
    float x = std::clamp(target.x, std::min(min_x, 0.0f), 0.0f);
    scroll_offset = {x, y};
    cx.notify();
}

void InputState::reset_scroll(kui::Context<InputState>& cx) {
    scroll_offset = {};
    // A field's cursor may sit past its right edge: the view stays at the start all the same.
    if (!is_multi_line())
        followed_selection = selected_range;
    cx.notify();
}

void InputState::on_select_right(kui::Window&, kui::Context<InputState>& cx) {
    select_with_keys(next_boundary(cursor()), cx);
}

void InputState::on_select_left(kui::Window&, kui::Context<InputState>& cx) {
    select_with_keys(previous_boundary(cursor()), cx);
}

void InputState::on_select_up(kui::Window&, kui::Context<InputState>& cx) {
    if (!is_multi_line())
        return;
    // Across the line break (or a wrapped row's edge) and one character into the row above.
    std::size_t start = start_of_line();
    select_with_keys(previous_boundary(start > 0 ? start - 1 : 0), cx);
}

void InputState::on_select_down(kui::Window&, kui::Context<InputState>& cx) {
    if (!is_multi_line())
        return;
    // Across the line break and one character into the next row; the column is not kept.
    select_with_keys(next_boundary(std::min(end_of_line() + 1, text_.len())), cx);
}

void InputState::on_move_left(kui::Window& window, kui::Context<InputState>& cx) {
    std::size_t to = selected_range.empty() ? previous_boundary(cursor()) : selected_range.start;
    selected_word_range.reset();
    collapse_to(to, ScrollStep::wrapped, window, cx);
}

void InputState::on_move_right(kui::Window& window, kui::Context<InputState>& cx) {
    std::size_t to = selected_range.empty() ? next_boundary(cursor()) : selected_range.end;
    selected_word_range.reset();
    collapse_to(to, ScrollStep::wrapped, window, cx);
}

void InputState::move_vertically(std::ptrdiff_t rows, kui::Window& window,
                                 kui::Context<InputState>& cx) {
    // Rows are what was drawn: before the first paint there are none to move between.
    if (!last_layout)
        return;
    // A run of vertical moves keeps aiming at the x where it began, through short rows too.
    if (!preferred_position || preferred_position->offset != cursor())
        update_cursor_context();
    const std::optional<PreferredPosition> aim = preferred_position;
    // By display rows: a wrapped line is walked row by row, a fold is stepped over whole.
    DisplayPoint point = wrapper.offset_to_display_point(lined_text(), cursor());
    // A caret drawn at the end of a wrapped row moves from that row, not from the next.
    if (at_line_end && point.line_row > 0 && point.column == 0) {
        --point.row;
        point.column = wrapper.row(point.row).length();
    }
    const std::size_t row = display_row_of_wrapped_row(point.row);
    const std::size_t last_row = display_row_count() > 0 ? display_row_count() - 1 : 0;
    // Past the first or the last row the cursor stays on it, at the aimed x.
    const std::size_t steps = static_cast<std::size_t>(rows < 0 ? -rows : rows);
    const std::size_t to_row = rows < 0 ? (row > steps ? row - steps : 0)
                                        : std::min(row + std::min(steps, last_row), last_row);
    const std::size_t target = wrapped_row_of_display(to_row);
    const std::size_t line = wrapper.line_of_row(target);
    std::size_t offset = 0;
    const LaidOutLine* laid = laid_out_row(to_row);
    if (aim && laid != nullptr) {
        offset = std::min(offset_of_shown_column(laid->start, laid->shape.index_for_x(aim->x)),
                          line_end(line));
    } else {
        const std::size_t column = aim ? aim->column : point.column;
        offset =
            std::min(wrapper.display_point_to_offset(lined_text(), target, column), line_end(line));
    }
    offset = snap_offset(text_, offset, SnapSide::before);
    collapse_to(offset, rows < 0 ? ScrollStep::backward : ScrollStep::forward, window, cx);
    if (aim)
        preferred_position =
            PreferredPosition{.x = aim->x, .column = aim->column, .offset = offset};
    // Landing on the end of a row its line goes on after: the caret stays on that row.
    const ByteRange target_row = wrapper.row(target);
    const bool row_goes_on =
        target + 1 < wrapper.row_count() && wrapper.line_of_row(target + 1) == line;
    if (row_goes_on && offset == line_start(line) + target_row.end && target_row.end > 0)
        at_line_end = true;
}

void InputState::on_move_up(kui::Window& window, kui::Context<InputState>& cx) {
    if (!is_multi_line()) {
        window.propagate();
        return;
    }
    // A selection first collapses onto its start, and the move goes on from there.
    if (!selected_range.empty())
        collapse_to(selected_range.start, ScrollStep::backward, window, cx);
    move_vertically(-1, window, cx);
}

void InputState::on_move_down(kui::Window& window, kui::Context<InputState>& cx) {
    if (!is_multi_line()) {
        window.propagate();
        return;
    }
    if (!selected_range.empty())
        collapse_to(selected_range.end, ScrollStep::forward, window, cx);
    move_vertically(1, window, cx);
}

std::size_t InputState::rows_per_page() const {
    if (!last_layout || !(last_layout->line_height > 0))
        return 0;
    const float rows = last_layout->bounds.size.height / last_layout->line_height;
    if (!(rows >= 1))
        return 0;
    return rows >= static_cast<float>(PTRDIFF_MAX / 2) ? PTRDIFF_MAX / 2
                                                       : static_cast<std::size_t>(rows);
}

void InputState::on_move_page_up(kui::Window& window, kui::Context<InputState>& cx) {
    // A single-line input leaves the page keys to the view around it, as it does up and down.
    if (!is_multi_line()) {
        window.propagate();
        return;
    }
    if (const std::size_t rows = rows_per_page(); rows > 0)
        move_vertically(-static_cast<std::ptrdiff_t>(rows), window, cx);
}

void InputState::on_move_page_down(kui::Window& window, kui::Context<InputState>& cx) {
    if (!is_multi_line()) {
        window.propagate();
        return;
    }
    if (const std::size_t rows = rows_per_page(); rows > 0)
        move_vertically(static_cast<std::ptrdiff_t>(rows), window, cx);
}

std::optional<ByteRange> InputState::wrapped_row_at_cursor() const {
    if (mode.kind != InputModeKind::code_editor || !mode.soft_wrap || !wrapper.wrap_width())
        return std::nullopt;
    const DisplayPoint point = wrapper.offset_to_display_point(lined_text(), cursor());
    std::size_t row = point.row;
    // A caret drawn at the end of the row above stands in that row.
    if (at_line_end && point.line_row > 0 && point.column == 0)
        --row;
    const std::size_t start = line_start(wrapper.line_of_row(row));
    const ByteRange segment = wrapper.row(row);
    return ByteRange{start + segment.start, start + segment.end};
}

std::size_t InputState::start_of_line() const {
    if (!is_multi_line())
        return 0;
    const std::size_t whole = line_range_at(cursor()).start;
    // A first press goes to the edge of the wrapped row, a second to the edge of the line.
    if (auto row = wrapped_row_at_cursor(); row && row->start != cursor())
        return row->start;
    return whole;
}

std::size_t InputState::end_of_line() const {
    if (!is_multi_line())
        return text_.len();
    const std::size_t whole = line_range_at(cursor()).end;
    if (auto row = wrapped_row_at_cursor(); row && row->end != cursor())
        return std::min(row->end, whole);
    return whole;
}

void InputState::on_move_home(kui::Window& window, kui::Context<InputState>& cx) {
    collapse_to(start_of_line(), ScrollStep::backward, window, cx);
}

void InputState::on_move_end(kui::Window& window, kui::Context<InputState>& cx) {
    collapse_to(end_of_line(), ScrollStep::forward, window, cx);
    // At the end of a wrapped row the caret is drawn there, not at the start of the next.
    at_line_end = true;
    update_cursor_context();
}

void InputState::on_focus(kui::Context<InputState>& cx) {
    blink_cursor.start(cx);
    cx.emit(InputEvent{.kind = InputEvent::Kind::focus});
    cx.notify();
}

void InputState::on_blur(kui::Window& window, kui::Context<InputState>& cx) {
    cx.notify();
    blink_cursor.stop(cx);
    // The root lets go of the handle it kept while this input was focused.
    if (window.root().downcast<Root>()) {
        kui::EntityId id = cx.entity_id();
        Root::update(window, cx.app(), [id](Root& r, kui::Window&, kui::Context<Root>&) {
            r.clear_focused_input(id);
        });
    }
    if (!is_multi_line() && input_mask.is_number() && (min_value_ || max_value_)) {
        std::optional<double> value = parse_number(unmasked_value().view());
        std::optional<double> bound;
        if (value && min_value_ && *value < *min_value_)
            bound = min_value_;
        else if (value && max_value_ && *value > *max_value_)
            bound = max_value_;
        if (bound) {
            std::string clamped = format_shortest(*bound);
            if ((!validate || validate(clamped)) && input_mask.accepts(clamped))
                replace_text_in_range(kui::Utf16Range{0, text_.len_utf16()}, clamped, window, cx);
        }
    }
    cx.emit(InputEvent{.kind = InputEvent::Kind::blur});
    cx.notify();
}

}  // namespace orsolt::ui
