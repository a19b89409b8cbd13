// The input state's construction, builder steps and the queries on its text: lines, words,
// character boundaries and the offset under the pointer.

#include "orsolt-ui/input/input_state.hpp"

#include "input/auto_grow_rows.hpp"
#include "orsolt-ui/input/rope_ext.hpp"
#include "orsolt-ui/input/utf_text.hpp"
#include "orsolt-ui/input/word_boundaries.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace orsolt::ui {

namespace {

constexpr auto text_input_group_interval = std::chrono::seconds(1);

}  // namespace

InputState InputState::make(kui::Window& window, kui::Context<InputState>& cx) {
    InputState state;
    state.history = EditHistory(cx.app().clock().now());
    state.history.group_interval = text_input_group_interval;
    state.history.max_undos = default_max_undos;
    // A long history takes a while to free: it is freed on a background task, not in the
    // middle of the update that drops the input.
    cx.on_release([](InputState& released, kui::App& app) { released.history.reset(app); });
    auto weak = cx.weak_entity();
    state.focus_subscription_ = std::make_shared<kui::Subscription>(
        window.on_focus(state.focus_handle, [weak](kui::Window&, kui::App& app) {
            (void)app.update(weak,
                             [&](InputState& s, kui::Context<InputState>& c) { s.on_focus(c); });
        }));
    state.blur_subscription_ = std::make_shared<kui::Subscription>(
        window.on_blur(state.focus_handle, [weak](kui::Window& w, kui::App& app) {
            (void)app.update(weak,
                             [&](InputState& s, kui::Context<InputState>& c) { s.on_blur(w, c); });
        }));
    state.activation_subscription_ = std::make_shared<kui::Subscription>(
        window.observe_activation([weak](kui::Window& w, kui::App& app) {
            (void)app.update(weak, [&](InputState& s, kui::Context<InputState>& c) {
                if (w.is_active() && s.focus_handle.is_focused(w))
                    s.blink_cursor.start(c);
            });
        }));
    return state;
}

InputState InputState::placeholder(std::string text) && {
    placeholder_text = std::move(text);
    return std::move(*this);
}

void InputState::replace_whole_text(std::string value) {
    text_ = Rope(value);
    text_copy_ = std::move(value);
    text_copy_stale_ = false;
    text_snapshot_.reset();
    text_replaced = true;
    reindex_lines();
    // The cursor stays where a new input has it, before the text; a selection left past a
    // shorter text is brought back inside it.
    selected_range = {std::min(selected_range.start, text_.len()),
                      std::min(selected_range.end, text_.len())};
}

InputState InputState::default_value(std::string value) && {
    replace_whole_text(std::move(value));
    if (highlighting)
        highlighting->reset(text_);
    return std::move(*this);
}

InputState InputState::prepared_value(PreparedCodeDocument document) && {
    const std::string& language = document.highlighter.language();
    if (mode.kind != InputModeKind::code_editor || mode.language != language)
        make_code_editor(language);
    replace_whole_text(std::move(document.text));
    highlighting->adopt(std::move(document.highlighter));
    refresh_foldable();
    return std::move(*this);
}

const std::string& InputState::text() const {
    if (text_copy_stale_) {
        text_copy_ = text_.to_string();
        text_copy_stale_ = false;
    }
    return text_copy_;
}

std::shared_ptr<const Rope> InputState::text_snapshot() const {
    if (!text_snapshot_)
        text_snapshot_ = std::make_shared<const Rope>(text_);
    return text_snapshot_;
}

InputState InputState::multi_line(std::size_t rows, std::size_t min_rows, std::size_t max_rows) && {
    mode = InputMode{};
    mode.kind = InputModeKind::multi_line;
    mode.rows = rows;
    mode.min_rows = min_rows;
    mode.max_rows = max_rows;
    mode.soft_wrap = true;
    return std::move(*this);
}

void InputState::make_code_editor(std::string language) {
    mode = InputMode{.kind = InputModeKind::code_editor,
                     .rows = 2,
                     .multi_line = true,
                     .soft_wrap = true,
                     .line_numbers = true,
                     .language = std::move(language),
                     .tab_size = TabSize{}};
    highlighting = std::make_shared<CodeHighlighting>(mode.language);
}

InputState InputState::code_editor(std::string language) && {
    make_code_editor(std::move(language));
    highlighting->reset(text_);
    return std::move(*this);
}

InputState InputState::min_value(double v) && {
    min_value_ = v;
    return std::move(*this);
}

InputState InputState::max_value(double v) && {
    max_value_ = v;
    return std::move(*this);
}

InputState InputState::searchable(bool on) && {
    is_searchable = on;
    return std::move(*this);
}

InputState InputState::clean_on_escape(bool on) && {
    cleans_on_escape = on;
    return std::move(*this);
}

InputState InputState::line_breaks_only_with_shift(bool on) && {
    breaks_lines_only_with_shift = on;
    return std::move(*this);
}

void InputState::refresh_foldable() {
    if (!highlighting || !highlighting->highlighter().parse_complete())
        return;
    folds.set_foldable(highlighting->fold_ranges());
    // The shown rows follow at once: a fold the tree dropped must not go on hiding its lines.
    folds.rebuild(wrapper.row_count(), wrapper.row_starts());
}

void InputState::reindex_lines() {
    reindex_line_starts();
    wrapper.wrap_all(lined_text(), line_breaker);
    folds.rebuild(wrapper.row_count(), wrapper.row_starts());
}

void InputState::reindex_line_starts() {
    line_starts_.assign(1, 0);
    line_starts_.reserve(text_.line_feeds() + 1);
    std::size_t piece_start = 0;
    text_.for_each_chunk(0, text_.len(), [&](std::string_view piece) {
        const char* base = piece.data();
        const char* end = base + piece.size();
        for (const char* p = base; p < end;) {
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (!nl)
                break;
            p = static_cast<const char*>(nl) + 1;
            line_starts_.push_back(piece_start + static_cast<std::size_t>(p - base));
        }
        piece_start += piece.size();
    });
}

void InputState::reindex_lines_after(ByteRange replaced, std::size_t inserted_bytes) {
    const std::size_t first_old = line_of(replaced.start);
    const std::size_t last_old = line_of(replaced.end);
    // A wrapper not yet in step with the lines (a state never laid out) wraps everything.
    const bool in_step = wrapper.line_count() == line_starts_.size();
    shift_line_starts(replaced, inserted_bytes);
    if (in_step)
        wrapper.update(lined_text(), first_old, last_old, line_of(replaced.start),
                       line_of(replaced.start + inserted_bytes), line_breaker,
                       replaced.start - line_starts_[line_of(replaced.start)]);
    else
        wrapper.wrap_all(lined_text(), line_breaker);
    folds.rebuild(wrapper.row_count(), wrapper.row_starts());
}

void InputState::shift_line_starts(ByteRange replaced, std::size_t inserted_bytes) {
    // Line starts inside the replaced bytes go; the ones after them move by the size change.
    const auto first = std::upper_bound(line_starts_.begin(), line_starts_.end(), replaced.start);
    const auto last = std::upper_bound(first, line_starts_.end(), replaced.end);
    const auto shift = static_cast<std::ptrdiff_t>(inserted_bytes) -
                       static_cast<std::ptrdiff_t>(replaced.length());
    for (auto it = last; it != line_starts_.end(); ++it)
        *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + shift);
    std::vector<std::size_t> inserted;
    std::size_t piece_start = replaced.start;
    text_.for_each_chunk(replaced.start, replaced.start + inserted_bytes, [&](std::string_view p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '\n')
                inserted.push_back(piece_start + i + 1);
        }
        piece_start += p.size();
    });
    const auto at = line_starts_.erase(first, last);
    line_starts_.insert(at, inserted.begin(), inserted.end());
}

bool InputState::set_wrap(const kui::Font& font, float font_size, std::optional<float> wrap_width,
                          LineBreaker breaker) {
    if (!wrapper.set_font(lined_text(), font, font_size, wrap_width, breaker)) {
        if (wrapper.line_count() == line_starts_.size())
            return false;
        wrapper.wrap_all(lined_text(), breaker);
    }
    line_breaker = std::move(breaker);
    folds.rebuild(wrapper.row_count(), wrapper.row_starts());
    return true;
}

void InputState::set_soft_wrap(bool on, kui::Context<InputState>& cx) {
    mode.soft_wrap = on;
    if (on)
        update_scroll_offset(kui::Point{0, scroll_offset.y}, cx);
    cx.notify();
}

void InputState::toggle_fold(std::size_t line, kui::Context<InputState>& cx) {
    folds.toggle_fold(line, wrapper.row_count(), wrapper.row_starts());
    cx.notify();
}

std::size_t InputState::display_row_count() const {
    if (folds.folded().empty())
        return wrapper.row_count();
    return folds.visible_rows().size();
}

std::size_t InputState::wrapped_row_of_display(std::size_t display_row) const {
    if (folds.folded().empty())
        return display_row;
    const auto& visible = folds.visible_rows();
    return visible.empty() ? 0 : visible[std::min(display_row, visible.size() - 1)];
}

std::size_t InputState::display_row_of_offset(std::size_t offset) const {
    return display_row_of_wrapped_row(wrapper.offset_to_display_point(lined_text(), offset).row);
}

std::size_t InputState::display_row_of_wrapped_row(std::size_t row) const {
    if (folds.folded().empty())
        return row;
    const auto& visible = folds.visible_rows();
    auto it = std::upper_bound(visible.begin(), visible.end(), row);
    return it == visible.begin() ? 0 : static_cast<std::size_t>(it - visible.begin()) - 1;
}

std::size_t InputState::cursor() const {
    if (marked_range)
        return marked_range->end;
    return selection_reversed ? selected_range.start : selected_range.end;
}

CharPosition InputState::cursor_position() const {
    const std::size_t at = std::min(cursor(), text_.len());
    const std::size_t row = line_of(at);
    // Only the cursor's line is read: characters are the bytes that start a UTF-8 sequence.
    std::size_t column = 0;
    text_.for_each_chunk(line_start(row), at, [&](std::string_view piece) {
        for (const char byte : piece)
            if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U)
                ++column;
    });
    return {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)};
}

bool InputState::is_multi_line() const {
    // A text area is of several lines when it has them, or may grow to them with its text.
    if (mode.kind == InputModeKind::multi_line)
        return mode.rows >= 2 || grows_with_text(mode);
    return mode.multi_line;
}

std::size_t InputState::offset_of_utf16(std::size_t utf16) const {
    // An offset between the halves of a surrogate pair names the character it falls in, from
    // its start, as the rope counts it.
    return text_.offset_of_utf16(utf16);
}

std::size_t InputState::line_of(std::size_t offset) const {
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<std::size_t>(it - line_starts_.begin()) - 1;
}

// A line ending in CR LF keeps its CR: its end lies between the CR and the LF.
std::size_t InputState::line_end(std::size_t line) const {
    if (line + 1 < line_starts_.size())
        return line_starts_[line + 1] - 1;  // before the line feed
    return text_.len();
}

std::size_t InputState::drawn_line_end(std::size_t line) const {
    const std::size_t end = line_end(line);
    if (line + 1 < line_starts_.size() && end > line_starts_[line] &&
        text_.byte_at(end - 1) == '\r')
        return end - 1;
    return end;
}

ByteRange InputState::line_range_at(std::size_t offset) const {
    std::size_t line = line_of(std::min(offset, text_.len()));
    return {line_starts_[line], line_end(line)};
}

std::optional<ByteRange> InputState::word_range_at(std::size_t offset) const {
    return orsolt::ui::word_range_at(text_, offset);
}

std::optional<FoldRange> InputState::fold_hiding(std::size_t line) const {
    for (const FoldRange& fold : folds.folded())
        if (fold.start_line < line && line < fold.end_line)
            return fold;
    return std::nullopt;
}

// The place just before a CR is no stop: a step goes over the CR and the character beside it
// at once, so a CR LF line end stops between the two.
std::size_t InputState::next_boundary(std::size_t offset) const {
    const std::size_t len = text_.len();
    if (offset >= len)
        return len;
    std::size_t next = snap_offset(text_, offset + 1, SnapSide::after);
    if (next < len && text_.byte_at(next) == '\r')
        ++next;
    // A step into the hidden lines of a fold goes on to the start of its last line.
    if (auto fold = fold_hiding(line_of(next)))
        return line_start(static_cast<std::size_t>(fold->end_line));
    return next;
}

std::size_t InputState::previous_boundary(std::size_t offset) const {
    offset = std::min(offset, text_.len());
    if (offset == 0)
        return 0;
    std::size_t previous = snap_offset(text_, offset - 1, SnapSide::before);
    if (previous > 0 && text_.byte_at(previous) == '\r')
        previous = snap_offset(text_, previous - 1, SnapSide::before);
    // A step back into a fold's hidden lines lands at the end of its first, shown line.
    if (auto fold = fold_hiding(line_of(previous)))
        return line_end(static_cast<std::size_t>(fold->start_line));
    return previous;
}

// From the selection's start, also when the cursor is at its end.
std::size_t InputState::previous_word_start() const {
    return previous_word_start_in(text_, selected_range.start);
}

std::size_t InputState::next_word_end() const {
    return next_word_end_in(text_, cursor());
}

std::size_t InputState::index_for_mouse_position(kui::Point position) const {
    // A placeholder is drawn where the empty text is, so every offset there is 0; before the
    // first paint nothing is drawn yet to point at.
    if (text_.empty() || !last_layout)
        return 0;
    if (last_layout->lines.empty() || last_layout->line_height <= 0)
        return text_.len();
    const InputLayoutSummary& l = *last_layout;
    // A field's one row stands for the whole height of its box: a press in the room above or
    // below the text places the caret by its x alone.
    if (!is_multi_line()) {
        const LaidOutLine& line = l.lines.front();
        const std::size_t column = line.shape.index_for_x(position.x - l.text_origin.x);
        return std::min(text_.len(), offset_of_shown_column(line.start, column));
    }
    float row = (position.y - l.text_origin.y) / l.line_height;
    if (row < 0)
        return l.lines.front().start;
    // Below the laid-out rows lies the rest of the text, shown or scrolled out of the view.
    auto index = static_cast<std::size_t>(row);
    if (index >= l.lines.size())
        return text_.len();
    const LaidOutLine& line = l.lines[index];
    std::size_t column = line.shape.index_for_x(position.x - l.text_origin.x);
    // Past the end of a soft-wrapped row the caret stays on that row, before its last character
    // (the offset after it starts the next row).
    if (!line.last_row && column >= line.shape.len() && column > 0)
        return snap_offset(text_, offset_of_shown_column(line.start, column - 1), SnapSide::before);
    return std::min(text_.len(), offset_of_shown_column(line.start, column));
}

namespace {
// The bytes of the bullet a masked input shows for each character of its text.
constexpr std::size_t mask_bullet_bytes = 3;
}  // namespace

std::size_t InputState::shown_column(std::size_t row_start, std::size_t offset) const {
    if (offset <= row_start)
        return 0;
    if (!is_masked)
        return offset - row_start;
    return (char_index_of_offset(text_, offset) - char_index_of_offset(text_, row_start)) *
           mask_bullet_bytes;
}

std::size_t InputState::offset_of_shown_column(std::size_t row_start, std::size_t column) const {
    if (!is_masked)
        return row_start + column;
    return offset_of_char_index(
        text_, char_index_of_offset(text_, row_start) + column / mask_bullet_bytes);
}

std::string InputState::selected_text() const {
    return text_in(selected_range);
}

std::string InputState::shown_text() const {
    if (!is_masked)
        return text();
    std::string bullets;
    const std::size_t chars = char_index_of_offset(text_, text_.len());
    bullets.reserve(chars * mask_bullet_bytes);
    for (std::size_t i = 0; i < chars; ++i)
        bullets += "\u2022";
    return bullets;
}

kui::SharedString InputState::unmasked_value() const {
    return kui::SharedString(input_mask.strip(text()));
}

}  // namespace orsolt::ui
