// The input state's edits: replacing a range as one recorded edit (checked against the mask),
// composition, undo and redo, values set from outside, number steps and the deletion steps.

#include "orsolt-ui/input/input_state.hpp"

#include "orsolt-ui/input/number_format.hpp"
#include "orsolt-ui/input/rope_ext.hpp"
#include "orsolt-ui/input/search_panel.hpp"
#include "orsolt-ui/input/utf_text.hpp"
#include "orsolt-ui/input/word_boundaries.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

kui::Utf16Range utf16_range_of(const Rope& text, ByteRange r) {
    return {text.utf16_of_offset(r.start), text.utf16_of_offset(r.end)};
}

}  // namespace

void InputState::follow_search(kui::Context<InputState>& cx) {
    if (!search_panel)
        return;
    cx.app().update(*search_panel, [&](SearchPanel& panel, kui::Context<SearchPanel>& pcx) {
        panel.matcher.update(text_snapshot());
        pcx.notify();
    });
}

void InputState::push_history(ByteRange range, std::string_view replacement, kui::App& app) {
    if (history.ignore)
        return;
    range = snap_range(text_, range);
    EditChange change{.old_text = text_.slice(range.start, range.end),
                      .new_text = std::string(replacement),
                      .old_range = range,
                      .new_range = {range.start, range.start + replacement.size()}};
    history.push(std::move(change), app.clock().now());
}

SyntaxEdit InputState::replace_bytes(ByteRange range, std::string_view new_text, kui::App& app) {
    const auto point_at = [this](std::size_t offset) {
        const std::size_t row = line_of(offset);
        return SyntaxPoint{static_cast<std::uint32_t>(row),
                           static_cast<std::uint32_t>(offset - line_start(row))};
    };
    SyntaxEdit edit{.start_byte = static_cast<std::uint32_t>(range.start),
                    .old_end_byte = static_cast<std::uint32_t>(range.end),
                    .new_end_byte = static_cast<std::uint32_t>(range.start + new_text.size()),
                    .start_point = point_at(range.start),
                    .old_end_point = point_at(range.end)};
    push_history(range, new_text, app);
    text_.replace(range.start, range.end, new_text);
    text_copy_stale_ = true;
    text_snapshot_.reset();
    reindex_lines_after(range, new_text.size());
    edit.new_end_point = point_at(edit.new_end_byte);
    std::size_t at = range.start + new_text.size();
    selected_range = {at, at};
    selection_reversed = false;
    selected_word_range.reset();
    at_line_end = false;
    return edit;
}

// A single-line edit is taken back when the new text is refused (by the validator or the mask)
// while the text before it was empty or passed; an edit of a text that fails already stays.
bool InputState::refuses_single_line_text(std::string_view candidate) const {
    const auto passes = [this](std::string_view t) {
        return (!validate || validate(t)) && input_mask.accepts(t);
    };
    if (candidate.empty() || passes(candidate))
        return false;
    const std::string& before = text();
    return before.empty() || passes(before);
}

// The whole new text as the mask writes it, with the cursor after what was typed, or nothing
// when the mask leaves the text as it is.
std::optional<InputState::MaskedEdit> InputState::masked_edit(std::string_view candidate,
                                                              ByteRange target,
                                                              std::size_t inserted_bytes) const {
    if (!input_mask.formats())
        return std::nullopt;
    std::string written = input_mask.format(candidate);
    if (written == candidate)
        return std::nullopt;
    const auto grown = static_cast<std::ptrdiff_t>(written.size() + inserted_bytes) -
                       static_cast<std::ptrdiff_t>(candidate.size());
    const std::size_t cursor =
        std::min(target.start + static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, grown)),
                 written.size());
    const std::size_t at = floor_char_boundary(written, cursor);
    return MaskedEdit{.text = std::move(written), .cursor = at};
}

bool InputState::replace_text_in_range(std::optional<kui::Utf16Range> range,
                                       std::string_view new_text, kui::Window& window,
                                       kui::Context<InputState>& cx) {
    if (disabled)
        return false;
    // A range that starts or ends inside a character takes the whole character.
    const ByteRange target = snap_range(
        text_, range ? ByteRange{offset_of_utf16(range->start), offset_of_utf16(range->end)}
                     : marked_range.value_or(selected_range));
    std::optional<std::string> plain;
    if (input_mask.is_number())
        plain = normalize_number_chars(new_text);
    std::string_view inserted = plain ? std::string_view(*plain) : new_text;
    std::optional<MaskedEdit> masked;
    if (!taking_value_ && !is_multi_line()) {
        std::string candidate = text();
        candidate.replace(target.start, target.length(), inserted);
        if (refuses_single_line_text(candidate))
            return false;
        if (!composing_)
            masked = masked_edit(candidate, target, inserted.size());
    }
    if (highlighting)
        folds.edit(text_, target, inserted);
    // A text the mask writes differently replaces the whole text, as one recorded edit.
    const SyntaxEdit edit = masked ? replace_bytes({0, text_.len()}, masked->text, cx.app())
                                   : replace_bytes(target, inserted, cx.app());
    if (masked)
        selected_range = {masked->cursor, masked->cursor};
    if (highlighting && !replacing_document_) {
        highlighting->edited(edit, text_, cx.app(), [weak = cx.weak_entity(), &app = cx.app()] {
            (void)app.update(weak, [](InputState& s, kui::Context<InputState>& c) {
                s.refresh_foldable();
                c.notify();
            });
        });
        const SyntaxHighlighter& h = highlighting->highlighter();
        if (h.parse_complete())
            folds.update_foldable(h.pieces(), edit.start_byte, edit.new_end_byte, text_);
    }
    // A commit through this step ends the composition: the flag set for it is cleared after the
    // commit was recorded, so composition and commit undo together.
    marked_range.reset();
    history.group_with_previous = false;
    // A composition's steps leave the caret's blink as it is; its commit holds the caret as
    // typing does.
    if (!composing_)
        blink_cursor.pause(cx);
    scroll_to(cursor(), ScrollStep::wrapped, cx);
    (void)window;
    // A composition's steps are no change of the value yet: only its commit is told, and only
    // the committed text is searched.
    if (!composing_) {
        follow_search(cx);
        if (change_notifications)
            cx.emit(InputEvent{.kind = InputEvent::Kind::change});
    }
    cx.notify();
    return true;
}

void InputState::replace_and_mark_text_in_range(std::optional<kui::Utf16Range> range,
                                                std::string_view new_text,
                                                std::optional<kui::Utf16Range> selected,
                                                kui::Window& window, kui::Context<InputState>& cx) {
    if (disabled)
        return;
    // The first marked text starts its own group as any edit may; the later ones and the commit
    // join it, so a composition undoes as one step without taking earlier typing with it. Were
    // it to join the group before it, text written only through an input method would all be
    // one group, and one undo would take all of it.
    std::optional<ByteRange> was_marked = marked_range;
    history.group_with_previous = was_marked.has_value();
    const ByteRange target = snap_range(
        text_, range ? ByteRange{offset_of_utf16(range->start), offset_of_utf16(range->end)}
                     : was_marked.value_or(selected_range));
    composing_ = true;
    bool made = replace_text_in_range(utf16_range_of(text_, target), new_text, window, cx);
    composing_ = false;
    history.group_with_previous = true;
    if (!made)
        return;
    marked_range = ByteRange{target.start, target.start + new_text.size()};
    if (new_text.empty())
        marked_range.reset();
    std::size_t at = target.start;
    if (selected) {
        const std::string composed = text_.slice(at, at + new_text.size());
        selected_range = {at + byte_offset_of(composed, selected->start),
                          at + byte_offset_of(composed, selected->end)};
    }
    cx.notify();
}

void InputState::unmark_text(kui::Context<InputState>& cx) {
    marked_range.reset();
    history.group_with_previous = false;
    cx.notify();
}

namespace {

// Applies a group handed back by the history without recording it again.
template <class Apply>
void apply_unrecorded(InputState& s, Apply&& apply) {
    s.history.ignore = true;
    apply();
    s.history.ignore = false;
}

}  // namespace

void InputState::undo(kui::Window& window, kui::Context<InputState>& cx) {
    apply_unrecorded(*this, [&] {
        auto group = history.undo();
        if (!group)
            return;
        // The recorded texts passed the mask when they were typed. They go back as recorded:
        // each entry's range is in the text as the entry replayed before it left it, which a
        // text checked or written again would no longer match (the mask never wrote a
        // composition's steps).
        taking_value_ = true;
        for (const EditChange& c : *group)
            (void)replace_text_in_range(utf16_range_of(text_, c.new_range), c.old_text, window, cx);
        taking_value_ = false;
    });
}

void InputState::redo(kui::Window& window, kui::Context<InputState>& cx) {
    apply_unrecorded(*this, [&] {
        auto group = history.redo();
        if (!group)
            return;
        // Replayed as recorded, as in undo.
        taking_value_ = true;
        for (const EditChange& c : *group)
            (void)replace_text_in_range(utf16_range_of(text_, c.old_range), c.new_text, window, cx);
        taking_value_ = false;
    });
}

void InputState::set_value(std::string value, kui::Window& window, kui::Context<InputState>& cx) {
    apply_unrecorded(*this, [&] {
        const bool was_disabled = disabled;
        disabled = false;
        change_notifications = false;
        replacing_document_ = true;
        (void)replace_text_in_range(kui::Utf16Range{0, text_.len_utf16()}, value, window, cx);
        replacing_document_ = false;
        reset_syntax_state(cx);
        disabled = was_disabled;
        change_notifications = true;
    });
    // A new value is read from its start: a text area shows its first line with the cursor
    // before it, a field keeps the cursor after what it holds.
    const std::size_t at = is_multi_line() ? 0 : text_.len();
    selected_range = {at, at};
    selection_reversed = false;
    reset_scroll(cx);
    history.clear();
    cx.notify();
}

void InputState::reset_syntax_state(kui::Context<InputState>& cx) {
    if (highlighting)
        highlighting->reset(text_);
    cx.notify();
}

void InputState::clean(kui::Window& window, kui::Context<InputState>& cx) {
    bool was_disabled = disabled;
    disabled = false;
    replacing_document_ = true;
    (void)replace_text_in_range(kui::Utf16Range{0, text_.len_utf16()}, "", window, cx);
    replacing_document_ = false;
    reset_syntax_state(cx);
    disabled = was_disabled;
    selected_range = ByteRange{0, 0};
    selection_reversed = false;
    scroll_to(0, ScrollStep::wrapped, cx);
}

void InputState::set_loading(bool on, kui::Context<InputState>& cx) {
    loading = on;
    cx.notify();
}

void InputState::step(bool increment, kui::Window& window, kui::Context<InputState>& cx) {
    if (disabled)
        return;
    if (!number_settings) {
        cx.emit(NumberStepEvent{increment});
        return;
    }
    double current = parse_trimmed_number(text()).value_or(0.0);
    double amount = 1;
    if (const double* fixed = std::get_if<double>(&number_settings->step))
        amount = *fixed;
    else
        amount = std::get<NumberSettings::StepFn>(number_settings->step)(current, increment, cx);
    std::optional<std::string> next =
        format_step(text(), increment, amount, min_value_, max_value_);
    if (!next)
        return;
    if (!next->empty() && ((validate && !validate(*next)) || !input_mask.accepts(*next))) {
        cx.emit(NumberStepEvent{increment});
        return;
    }
    replace_text_in_range(kui::Utf16Range{0, text_.len_utf16()}, *next, window, cx);
}

void InputState::on_delete(kui::Window& window, kui::Context<InputState>& cx) {
    if (selected_range.empty())
        select_to(next_boundary(cursor()), cx);
    replace_text_in_range(std::nullopt, "", window, cx);
    blink_cursor.pause(cx);
    cx.notify();
}

void InputState::on_backspace(kui::Window& window, kui::Context<InputState>& cx) {
    if (selected_range.empty())
        select_to(previous_boundary(cursor()), cx);
    replace_text_in_range(std::nullopt, "", window, cx);
    blink_cursor.pause(cx);
    cx.notify();
}

void InputState::on_delete_to_previous_word_start(kui::Window& window,
                                                  kui::Context<InputState>& cx) {
    if (selected_range.empty()) {
        ByteRange r{previous_word_start(), cursor()};
        replace_text_in_range(utf16_range_of(text_, r), "", window, cx);
    } else {
        replace_text_in_range(std::nullopt, "", window, cx);
    }
    blink_cursor.pause(cx);
    cx.notify();
}

void InputState::on_delete_to_next_word_end(kui::Window& window, kui::Context<InputState>& cx) {
    if (selected_range.empty()) {
        ByteRange r{cursor(), next_word_end()};
        replace_text_in_range(utf16_range_of(text_, r), "", window, cx);
    } else {
        replace_text_in_range(std::nullopt, "", window, cx);
    }
    blink_cursor.pause(cx);
    cx.notify();
}

// With nothing selected, deletes to the edge of the cursor's line; at that edge already, the line
// break beyond it goes, joining the two lines. A selection is deleted as it stands.
void InputState::on_delete_to_end_of_line(kui::Window& window, kui::Context<InputState>& cx) {
    std::optional<kui::Utf16Range> range;
    if (selected_range.empty()) {
        std::size_t end = end_of_line();
        if (end == cursor())
            end = std::min(end + 1, text_.len());
        range = utf16_range_of(text_, ByteRange{cursor(), end});
    }
    replace_text_in_range(range, "", window, cx);
    blink_cursor.pause(cx);
}

void InputState::on_delete_to_beginning_of_line(kui::Window& window, kui::Context<InputState>& cx) {
    std::optional<kui::Utf16Range> range;
    if (selected_range.empty()) {
        std::size_t start = start_of_line();
        if (start == cursor())
            start = start > 0 ? start - 1 : 0;
        range = utf16_range_of(text_, ByteRange{start, cursor()});
    }
    replace_text_in_range(range, "", window, cx);
    blink_cursor.pause(cx);
}

void InputState::on_copy(kui::Window&, kui::Context<InputState>& cx) {
    if (!selected_range.empty() && !is_masked)
        cx.app().write_to_clipboard(kui::ClipboardItem{selected_text()});
}

void InputState::on_cut(kui::Window& window, kui::Context<InputState>& cx) {
    if (selected_range.empty() || disabled || is_masked)
        return;
    cx.app().write_to_clipboard(kui::ClipboardItem{selected_text()});
    replace_text_in_range(std::nullopt, "", window, cx);
}

void InputState::on_paste(kui::Window& window, kui::Context<InputState>& cx) {
    auto item = cx.app().read_from_clipboard();
    if (!item)
        return;
    std::string pasted = item->text;
    // A single-line input takes pasted lines joined as they are: the line feeds go, a CR stays.
    if (!is_multi_line())
        std::erase(pasted, '\n');
    replace_text_in_range(std::nullopt, pasted, window, cx);
}

void InputState::on_enter(bool secondary, bool shift, kui::Window& window,
                          kui::Context<InputState>& cx) {
    // Both enters break a line of a multi-line input; subscribers still tell them apart. Where
    // no line breaks (a single line, or an input that breaks lines only with Shift held) the
    // subscribers are told of enter and the key is left to its other bindings (a dialog's
    // confirm).
    if (is_multi_line() && (shift || !breaks_lines_only_with_shift))
        replace_text_in_range(std::nullopt, "\n" + line_break_indentation(), window, cx);
    else
        window.propagate();
    cx.emit(
        InputEvent{.kind = InputEvent::Kind::press_enter, .secondary = secondary, .shift = shift});
}

// A code editor starts the new line at the indentation of the line it breaks: the longer of
// the blank runs at the start and at the end of the cursor's row.
std::string InputState::line_break_indentation() const {
    if (mode.kind != InputModeKind::code_editor)
        return {};
    const auto blank_run = [this](std::size_t from) {
        return ByteRange{from, blank_run_end(text_, from)};
    };
    const ByteRange leading = blank_run(start_of_line());
    const ByteRange trailing = blank_run(end_of_line());
    const ByteRange longer = trailing.length() > leading.length() ? trailing : leading;
    return text_.slice(longer.start, longer.end);
}

void InputState::on_escape(kui::Window& window, kui::Context<InputState>& cx) {
    // The composed text stays; only the composition ends.
    if (marked_range)
        unmark_text(cx);
    if (cleans_on_escape)
        clean(window, cx);
    else
        window.propagate();
}

}  // namespace orsolt::ui
