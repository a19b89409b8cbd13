#pragma once
// The soft-wrapped rows of an input's text: for every buffer line, the byte ranges (relative to
// the line) of the rows it is broken into at the current font, size and wrap width, and the first
// row of every line. Offsets convert to display points (row, column) and back. An edit re-wraps
// only the lines it touched; a change of font, size or width re-wraps everything.
//
// Line starts are the caller's (the input keeps them for its text); the wrapper keeps rows only.

#include "orsolt-ui/history/edit_history.hpp"
#include "orsolt-ui/input/rope.hpp"

#include "ui-framework/text_style.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {

// Where the soft breaks of one line fall at `width`: byte indices into the line, ascending, each a
// character boundary.
using LineBreaker = std::function<std::vector<std::size_t>(std::string_view line, float width)>;

struct DisplayPoint {
    std::size_t row = 0;       // the wrapped row over the whole text
    std::size_t line_row = 0;  // that row's index within its buffer line
    std::size_t column = 0;    // bytes from the row's start
    friend bool operator==(const DisplayPoint&, const DisplayPoint&) = default;
};

// The text as the wrapper is told of it: the bytes and the start of every line (the first 0).
struct LinedText {
    const Rope& text;
    std::span<const std::size_t> line_starts;

    std::size_t line_count() const { return line_starts.size(); }
    std::size_t line_of(std::size_t offset) const;
    // The line's bytes without its line feed (in `scratch` when they span two chunks).
    std::string_view line(std::size_t index, std::string& scratch) const;
};

class TextWrapper {
  public:
    struct LongestLine {
        std::size_t line = 0;
        std::size_t length = 0;
    };

    // Stores the font, size and width and wraps `text` whole, unless they all equal the stored
    // ones; says whether it wrapped.
    bool set_font(LinedText text, const kui::Font& font, float font_size,
                  std::optional<float> wrap_width, const LineBreaker& breaker);
    // After lines first_old..=last_old of the old text became first_new..=last_new of `text`.
    // When one line stayed one line and `edited_column` says where in it the edit began, the
    // rows ending before the edit are kept and only the rest of the line is wrapped again.
    void update(LinedText text, std::size_t first_old, std::size_t last_old, std::size_t first_new,
                std::size_t last_new, const LineBreaker& breaker,
                std::optional<std::size_t> edited_column = std::nullopt);
    // Every line of `text` wrapped anew.
    void wrap_all(LinedText text, const LineBreaker& breaker);

    DisplayPoint offset_to_display_point(LinedText text, std::size_t offset) const;
    std::size_t display_point_to_offset(LinedText text, std::size_t row, std::size_t column) const;

    std::size_t row_count() const { return rows_.size(); }
    std::size_t line_count() const { return row_starts_.empty() ? 0 : row_starts_.size() - 1; }
    // The first wrapped row of each line (one entry per line).
    std::span<const std::size_t> row_starts() const { return {row_starts_.data(), line_count()}; }
    // The rows of line `line`, relative to its start.
    std::span<const ByteRange> rows_of(std::size_t line) const;
    // The row's range relative to its line, and the line that holds it.
    ByteRange row(std::size_t index) const { return rows_.at(index); }
    std::size_t line_of_row(std::size_t row) const;
    const std::optional<float>& wrap_width() const { return wrap_width_; }
    LongestLine longest_line() const { return longest_; }

  private:
    // Appends the rows of one line from byte `from` on (a row start); returns how many.
    std::size_t append_line_rows(std::string_view line, const LineBreaker& breaker,
                                 std::vector<ByteRange>& rows, std::size_t from = 0) const;

    // Wraps line `line_index` again from one row before the row holding `edited_column`.
    void rewrap_tail(LinedText text, std::size_t line_index, std::size_t edited_column,
                     const LineBreaker& breaker);

    std::vector<ByteRange> rows_;
    std::vector<std::size_t> row_starts_;  // one per line, and the row count after the last
    std::optional<float> wrap_width_;
    kui::Font font_;
    float font_size_ = 0;
    bool font_set_ = false;
    LongestLine longest_;
};

}  // namespace orsolt::ui
