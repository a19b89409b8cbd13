// Indenting and outdenting a text area or a code editor by one unit (spaces, or a TAB with hard
// tabs): at the cursor, or on every line the selection touches. Each change is an ordinary
// recorded edit.

#include "orsolt-ui/input/input_state.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace orsolt::ui {

namespace {

// The lengths of the pieces of `text` between line feeds, empty ones (and an empty last one)
// included.
std::vector<std::size_t> piece_lengths(std::string_view text) {
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    for (;;) {
        const auto newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lengths.push_back(text.size() - start);
            return lengths;
        }
        lengths.push_back(newline - start);
        start = newline + 1;
    }
}

// Replaces the bytes `range` with `replacement` as one recorded edit.
void replace_range(InputState& s, ByteRange range, std::string_view replacement,
                   kui::Window& window, kui::Context<InputState>& cx) {
    s.marked_range.reset();
    s.selected_range = range;
    s.selection_reversed = false;
    (void)s.replace_text_in_range(std::nullopt, replacement, window, cx);
}

void select(InputState& s, std::size_t start, std::size_t end, kui::Context<InputState>& cx) {
    s.selected_range = {start, std::max(start, end)};
    s.selection_reversed = false;
    cx.notify();
}

// An input of several lines indents, unless it grows with its text; Tab in a single line or in
// a growing notes field is left to the views around it, which move the focus on.
bool indents(const InputState& s) {
    const bool grows = s.mode.kind == InputModeKind::multi_line && s.mode.max_rows >= 2;
    return s.is_multi_line() && !grows;
}

}  // namespace

bool InputState::indent(bool block, kui::Window& window, kui::Context<InputState>& cx) {
    if (!indents(*this))
        return false;
    const std::string unit = mode.tab_size.indent_unit();
    const ByteRange selection = selected_range;
    if (!block && selection.empty()) {
        replace_range(*this, {selection.start, selection.start}, unit, window, cx);
        select(*this, selection.start + unit.size(), selection.start + unit.size(), cx);
        return true;
    }
    const std::size_t line_start = line_range_at(selection.start).start;
    const auto pieces = piece_lengths(text_in({line_start, selection.end}));
    std::size_t at = line_start;
    std::size_t inserted = 0;
    for (const std::size_t length : pieces) {
        replace_range(*this, {at, at}, unit, window, cx);
        inserted += unit.size();
        at += length + unit.size() + 1;
    }
    if (selection.empty())
        select(*this, selection.start + inserted, selection.start + inserted, cx);
    else
        select(*this, line_start, selection.end + inserted, cx);
    return true;
}

bool InputState::outdent(bool block, kui::Window& window, kui::Context<InputState>& cx) {
    if (!indents(*this))
        return false;
    const std::string unit = mode.tab_size.indent_unit();
    const ByteRange selection = selected_range;
    const std::size_t line_start = line_range_at(selection.start).start;
    const auto starts_with_unit = [&](std::size_t at) {
        return text_in({at, at + unit.size()}) == unit;
    };
    // The cursor stays on its line: it moves back over the removed unit, never past the line's
    // start into the line before, where the next outdent would take a unit off that line
    // instead of this one.
    const auto moved_back = [&](std::size_t offset, std::size_t by) {
        return std::max(line_start, offset >= by ? offset - by : 0);
    };
    if (!block && selection.empty()) {
        if (starts_with_unit(line_start)) {
            replace_range(*this, {line_start, line_start + unit.size()}, "", window, cx);
            const std::size_t at = moved_back(selection.start, unit.size());
            select(*this, at, at, cx);
        } else {
            select(*this, selection.start, selection.end, cx);
        }
        return true;
    }
    const auto pieces = piece_lengths(text_in({line_start, selection.end}));
    std::size_t at = line_start;
    std::size_t removed = 0;
    for (std::size_t length : pieces) {
        if (length >= unit.size() && starts_with_unit(at)) {
            replace_range(*this, {at, at + unit.size()}, "", window, cx);
            removed += unit.size();
            length -= unit.size();
        }
        at += length + 1;
    }
    if (selection.empty()) {
        const std::size_t cursor_at = moved_back(selection.start, removed);
        select(*this, cursor_at, cursor_at, cx);
    } else {
        select(*this, line_start, selection.end >= removed ? selection.end - removed : 0, cx);
    }
    return true;
}

}  // namespace orsolt::ui
