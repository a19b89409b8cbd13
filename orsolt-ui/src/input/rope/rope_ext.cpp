#include "orsolt-ui/input/rope_ext.hpp"

#include "orsolt-ui/input/utf_text.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The characters of a whole-character piece of text (a stray byte counts as one).
std::size_t chars_in(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// The bytes of the first `count` characters of `text`, stopping at its end.
std::size_t bytes_of_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    while (count > 0 && at < text.size()) {
        at = ceil_char_boundary(text, at + 1);
        --count;
    }
    return at;
}

}  // namespace

std::size_t row_count(const Rope& rope) {
    return rope.line_feeds() + 1;
}

std::size_t row_start(const Rope& rope, std::size_t row) {
    return row < row_count(rope) ? rope.offset_of_row(row) : rope.len();
}

std::size_t row_end(const Rope& rope, std::size_t row) {
    if (row + 1 >= row_count(rope))
        return rope.len();
    return rope.offset_of_row(row + 1) - 1;  // before its LF
}

std::size_t snap_offset(const Rope& rope, std::size_t offset, SnapSide side) {
    if (offset >= rope.len())
        return rope.len();
    const Rope::ChunkView chunk = rope.chunk_at(offset);
    std::size_t at = offset - chunk.start;
    if (!is_continuation(chunk.text[at]))
        return offset;
    if (side == SnapSide::before) {
        while (at > 0 && is_continuation(chunk.text[at]))
            --at;
    } else {
        while (at < chunk.text.size() && is_continuation(chunk.text[at]))
            ++at;
    }
    return chunk.start + at;
}

ByteRange snap_range(const Rope& rope, ByteRange range) {
    const std::size_t start = snap_offset(rope, range.start, SnapSide::before);
    return {start, snap_offset(rope, std::max(range.end, start), SnapSide::after)};
}

RowColumn point_of_offset(const Rope& rope, std::size_t offset) {
    const std::size_t at = snap_offset(rope, offset, SnapSide::before);
    const std::size_t row = rope.row_of_offset(at);
    const std::size_t start = row_start(rope, row);
    return {row, at > start ? at - start : 0};
}

std::size_t offset_of_position(const Rope& rope, const CharPosition& position) {
    const std::size_t start = row_start(rope, position.row);
    std::string scratch;
    return start +
           bytes_of_chars(rope.view(start, row_end(rope, position.row), scratch), position.column);
}

std::size_t char_index_of_offset(const Rope& rope, std::size_t offset) {
    const std::size_t end = snap_offset(rope, offset, SnapSide::after);
    std::size_t chars = 0;
    rope.for_each_chunk(0, end, [&](std::string_view piece) { chars += chars_in(piece); });
    return chars;
}

std::size_t offset_of_char_index(const Rope& rope, std::size_t index) {
    std::size_t offset = 0;
    rope.for_each_chunk(0, rope.len(), [&](std::string_view piece) {
        if (index == 0)
            return;
        const std::size_t in_piece = chars_in(piece);
        if (in_piece <= index) {
            index -= in_piece;
            offset += piece.size();
            return;
        }
        offset += bytes_of_chars(piece, index);
        index = 0;
    });
    return offset;
}

}  // namespace orsolt::ui
