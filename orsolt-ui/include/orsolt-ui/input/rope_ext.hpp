#pragma once
// The editor's conversions over its rope: byte offsets, rows, byte columns and character
// indices, snapping onto character boundaries, and the read-only queries a double or triple
// click and the indent guides make.
//
// Every helper is total: an offset, row or count outside the text is clamped (to the text's end,
// or to the end of the row), so stale offsets and offsets from an input method are safe to pass.
// Rows split at LF only; a CR is ordinary content and stays in its row's text.

#include "orsolt-ui/history/edit_history.hpp"
#include "orsolt-ui/input/rope.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {

struct RowColumn {
    std::size_t row = 0;
    std::size_t column = 0;  // bytes from the row's first byte
    friend bool operator==(const RowColumn&, const RowColumn&) = default;
};

// Where a caret is, counted from 0: its line, and its column in characters on that line.
struct CharPosition {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    friend bool operator==(const CharPosition&, const CharPosition&) = default;
};

// Which way an offset inside a character moves.
enum class SnapSide { before, after };

std::size_t row_count(const Rope& rope);
std::size_t row_start(const Rope& rope, std::size_t row);
std::size_t row_end(const Rope& rope, std::size_t row);
std::size_t snap_offset(const Rope& rope, std::size_t offset, SnapSide side);
// `range` grown outward to whole characters, its end never before its start: what an edit of
// it replaces, so that no edit splits a character.
ByteRange snap_range(const Rope& rope, ByteRange range);
RowColumn point_of_offset(const Rope& rope, std::size_t offset);
// The offset `position.column` characters into its row, never past the row's end (before its
// LF); the text's end for a row past the last.
std::size_t offset_of_position(const Rope& rope, const CharPosition& position);
// Characters before `offset`; an offset inside a character counts that character.
std::size_t char_index_of_offset(const Rope& rope, std::size_t offset);
std::size_t offset_of_char_index(const Rope& rope, std::size_t index);

// ---- queries of the pointer and the indent guides ----

// The row holding `offset`, without its LF (a CR before it stays).
ByteRange line_range_at(const Rope& rope, std::size_t offset);
// What a double click selects: a run of word characters or of blanks around the character at
// `offset` (at most 128 characters each way), or a single punctuation mark or line break alone.
// None at the end of the text.
std::optional<ByteRange> word_range_at(const Rope& rope, std::size_t offset);
// The same over contiguous text.
std::optional<ByteRange> word_range_in(std::string_view text, std::size_t offset);
// Columns of a line's leading blanks: a TAB counts `tab_size`, a space 1.
std::size_t indent_width(std::size_t tab_size, std::string_view line);

}  // namespace orsolt::ui
