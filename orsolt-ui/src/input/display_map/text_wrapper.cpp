// Soft wrapping of an input's lines: rows kept in one flat list with the first row of every line
// beside it, so an edit splices the rows of the lines it touched and shifts the starts after them.

#include "orsolt-ui/input/text_wrapper.hpp"

#include "ui-framework/fatal.hpp"

#include <algorithm>

namespace orsolt::ui {

std::size_t LinedText::line_of(std::size_t offset) const {
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    return static_cast<std::size_t>(it - line_starts.begin()) - 1;
}

std::string_view LinedText::line(std::size_t index, std::string& scratch) const {
    const std::size_t start = line_starts[index];
    std::size_t end = index + 1 < line_starts.size() ? line_starts[index + 1] - 1 : text.len();
    return text.view(start, end, scratch);
}

std::size_t TextWrapper::append_line_rows(std::string_view line, const LineBreaker& breaker,
                                          std::vector<ByteRange>& rows, std::size_t from) const {
    const std::size_t before = rows.size();
    std::size_t previous = from;
    if (wrap_width_ && breaker && line.size() > from) {
        for (std::size_t tail_at : breaker(line.substr(from), *wrap_width_)) {
            const std::size_t at = from + tail_at;
            if (at <= previous || at > line.size())
                continue;  // a break must move on within the line
            rows.push_back({previous, at});
            previous = at;
        }
    }
    if (rows.size() == before || previous < line.size())
        rows.push_back({previous, line.size()});
    return rows.size() - before;
}

bool TextWrapper::set_font(LinedText text, const kui::Font& font, float font_size,
                           std::optional<float> wrap_width, const LineBreaker& breaker) {
    if (font_set_ && font == font_ && font_size == font_size_ && wrap_width == wrap_width_)
        return false;
    font_ = font;
    font_size_ = font_size;
    wrap_width_ = wrap_width;
    font_set_ = true;
    wrap_all(text, breaker);
    return true;
}

void TextWrapper::wrap_all(LinedText text, const LineBreaker& breaker) {
    rows_.clear();
    row_starts_.clear();
    longest_ = {};
    update(text, 0, 0, 0, text.line_count() - 1, breaker);
}

void TextWrapper::update(LinedText text, std::size_t first_old, std::size_t last_old,
                         std::size_t first_new, std::size_t last_new, const LineBreaker& breaker,
                         std::optional<std::size_t> edited_column) {
    const std::size_t old_lines = line_count();
    if (edited_column && first_old == last_old && first_new == last_new && first_old == first_new &&
        first_old < old_lines) {
        rewrap_tail(text, first_new, *edited_column, breaker);
        return;
    }
    if (old_lines == 0) {
        first_old = 0;
        last_old = 0;
    } else {
        first_old = std::min(first_old, old_lines - 1);
        last_old = std::clamp(last_old, first_old, old_lines - 1);
    }
    // The longest line is measured again only where the edit was; one after the edit keeps its
    // length and moves with the lines the edit added or took.
    if (longest_.line >= first_old && longest_.line <= last_old)
        longest_ = {};
    else if (longest_.line > last_old && old_lines > 0)
        longest_.line = longest_.line + (last_new - first_new) - (last_old - first_old);
    std::vector<ByteRange> fresh;
    fresh.reserve(last_new - first_new + 1);
    std::vector<std::size_t> counts;
    std::string scratch;
    for (std::size_t u = first_new; u <= last_new; ++u) {
        const std::string_view line = text.line(u, scratch);
        if (line.size() > longest_.length)
            longest_ = {u, line.size()};
        counts.push_back(append_line_rows(line, breaker, fresh));
    }
    const std::size_t from_row = old_lines == 0 ? 0 : row_starts_[first_old];
    const std::size_t to_row = old_lines == 0 ? 0 : row_starts_[last_old + 1];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from_row),
                rows_.begin() + static_cast<std::ptrdiff_t>(to_row));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(from_row), fresh.begin(), fresh.end());

    // Line starts of the replaced lines go; the new ones follow from their counts, and the later
    // ones move by the change in rows.
    std::vector<std::size_t> starts;
    std::size_t row = from_row;
    for (std::size_t c : counts) {
        starts.push_back(row);
        row += c;
    }
    const auto shift =
        static_cast<std::ptrdiff_t>(fresh.size()) - static_cast<std::ptrdiff_t>(to_row - from_row);
    if (old_lines == 0) {
        row_starts_ = std::move(starts);
        row_starts_.push_back(rows_.size());
        return;
    }
    const auto first = row_starts_.begin() + static_cast<std::ptrdiff_t>(first_old);
    const auto last = row_starts_.begin() + static_cast<std::ptrdiff_t>(last_old + 1);
    for (auto it = last; it != row_starts_.end(); ++it)
        *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + shift);
    const auto at = row_starts_.erase(first, last);
    row_starts_.insert(at, starts.begin(), starts.end());
    if (row_starts_.size() != text.line_count() + 1)
        kui::fatal("text wrapper: rows no longer mirror the lines of the text");
}

void TextWrapper::rewrap_tail(LinedText text, std::size_t line_index, std::size_t edited_column,
                              const LineBreaker& breaker) {
    std::string scratch;
    const std::string_view line = text.line(line_index, scratch);
    // As for any edit, the longest line is measured again only where the edit was.
    if (longest_.line == line_index)
        longest_ = {};
    if (line.size() > longest_.length)
        longest_ = {line_index, line.size()};
    const std::size_t first_row = row_starts_[line_index];
    const std::size_t end_row = row_starts_[line_index + 1];
    // The row holding the edit may now take words from the row after it, and the row before it
    // words from its start: wrapping starts again one row before the edit's.
    std::size_t edit_row = first_row;
    while (edit_row + 1 < end_row && rows_[edit_row].end <= edited_column)
        ++edit_row;
    const std::size_t restart = edit_row > first_row ? edit_row - 1 : first_row;
    const std::size_t from = rows_[restart].start;
    const std::size_t kept_rows = restart - first_row;
    std::vector<ByteRange> fresh;
    append_line_rows(line, breaker, fresh, std::min(from, line.size()));
    const std::size_t from_row = first_row + kept_rows;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from_row),
                rows_.begin() + static_cast<std::ptrdiff_t>(end_row));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(from_row), fresh.begin(), fresh.end());
    const auto shift = static_cast<std::ptrdiff_t>(kept_rows + fresh.size()) -
                       static_cast<std::ptrdiff_t>(end_row - first_row);
    for (std::size_t i = line_index + 1; i < row_starts_.size(); ++i)
        row_starts_[i] =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(row_starts_[i]) + shift);
}

std::span<const ByteRange> TextWrapper::rows_of(std::size_t line) const {
    if (line + 1 >= row_starts_.size())
        kui::fatal("text wrapper: line outside the wrapped text");
    return std::span<const ByteRange>(rows_).subspan(row_starts_[line],
                                                     row_starts_[line + 1] - row_starts_[line]);
}

std::size_t TextWrapper::line_of_row(std::size_t row) const {
    auto it = std::upper_bound(row_starts_.begin(), row_starts_.end() - 1, row);
    return static_cast<std::size_t>(it - row_starts_.begin()) - 1;
}

DisplayPoint TextWrapper::offset_to_display_point(LinedText text, std::size_t offset) const {
    offset = std::min(offset, text.text.len());
    const std::size_t line = text.line_of(offset);
    const std::size_t local = offset - text.line_starts[line];
    const std::span<const ByteRange> rows = rows_of(line);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].start <= local && local < rows[k].end)
            return {row_starts_[line] + k, k, local - rows[k].start};
    }
    const std::size_t k = rows.size() - 1;
    return {row_starts_[line] + k, k, rows[k].end - rows[k].start};
}

std::size_t TextWrapper::display_point_to_offset(LinedText text, std::size_t row,
                                                 std::size_t column) const {
    if (row >= rows_.size())
        return text.text.len();
    const std::size_t line = line_of_row(row);
    const ByteRange r = rows_[row];
    return text.line_starts[line] + std::min(r.end, r.start + column);
}

}  // namespace orsolt::ui
