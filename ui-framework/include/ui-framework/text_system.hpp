#pragma once
// Fonts, line shaping and wrapping. A shaped line keeps its glyph positions, so measuring it, hit
// testing in it and painting it all agree. Shaped lines are cached across frames: a line asked
// for again in the next frame is not shaped again.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/error.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/text_style.hpp"

namespace kui {

// A stretch of a line's text (in UTF-8 bytes) drawn in one font and colour.
struct TextRun {
    std::size_t len = 0;
    Font font;
    Hsla color = black();
    bool underline = false;
    std::optional<Hsla> underline_color{};
};

namespace detail {
struct ShapedLineData;
struct TextShapes;
}  // namespace detail

class ShapedLine {
  public:
    ShapedLine() = default;

    Pixels width() const;
    Pixels font_size() const;
    const std::string& text() const;
    std::size_t len() const { return text().size(); }
    // The x offset of the caret before byte `index` (the end of the line past the last byte).
    Pixels x_for_index(std::size_t index) const;
    // The byte index of the caret nearest to `x`.
    std::size_t index_for_x(Pixels x) const;
    const std::vector<TextRun>& runs() const;

    // Framework use.
    ShapedLine(std::shared_ptr<const detail::ShapedLineData> data, std::vector<TextRun> runs)
        : data_(std::move(data)),
          runs_(std::make_shared<const std::vector<TextRun>>(std::move(runs))) {}
    const detail::ShapedLineData* data() const { return data_.get(); }

  private:
    std::shared_ptr<const detail::ShapedLineData> data_;
    // Shared, as the shapes are: every frame's scene holds a copy of each line it paints.
    std::shared_ptr<const std::vector<TextRun>> runs_;
};

// One line of wrapped text: its byte range in the source text and its shape.
struct WrappedLine {
    std::size_t start = 0;
    ShapedLine line;
};

// A text's lines at one wrap width, and the width of the widest.
struct WrappedText {
    std::vector<WrappedLine> lines;
    Pixels width = 0;
};

class TextSystem {
  public:
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Registers fonts from the bytes of TrueType or OpenType files, in order, stopping at the
    // first that cannot be read. The bytes are read where they lie, never copied: they must stay
    // as they are for the rest of the process, as files built into the program do.
    std::expected<void, UiError> add_fonts(std::span<const std::span<const unsigned char>> fonts);
    // Noto Sans and Noto Sans Mono, carried in the binary.
    void add_builtin_fonts();

    // Shapes one line; `runs` cover the text in order (a shorter cover is extended by the last).
    ShapedLine shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs);
    // The same with runs the line may keep: runs that cover the text exactly are not copied.
    ShapedLine shape_line(std::string_view text, Pixels font_size, std::vector<TextRun>&& runs);
    // Breaks text into lines no wider than `wrap_width` (at spaces, else anywhere) and at "\n".
    std::vector<WrappedLine> shape_text(std::string_view text, Pixels font_size,
                                        std::span<const TextRun> runs,
                                        std::optional<Pixels> wrap_width);
    // The shapes kept for one text in one look (its runs and font size), found again by every
    // measure and every later frame that asks for the same text: an element rebuilt each frame
    // keeps no state of its own. Dropped two frames after its last use, like shaped lines.
    std::shared_ptr<detail::TextShapes> text_shapes(std::string_view text, Pixels font_size,
                                                    std::span<const TextRun> runs);
    // The text's lines at `wrap_width` (none: broken only at "\n"). A text is wrapped at most
    // once per width while its shapes are kept; every width at least as wide as the unwrapped
    // text gets the unwrapped lines, as shape_text would. The reference is to what `shapes`
    // keeps, valid until the next call for the same shapes: a measure reads it without taking a
    // share of it (every share taken is an atomic count, and text is measured many times).
    const std::shared_ptr<const WrappedText>& wrapped(detail::TextShapes& shapes,
                                                      std::optional<Pixels> wrap_width);
    // How many times shape_text has broken a text into lines, for tests of the caches.
    std::size_t shape_text_count() const;

    // The text cut to fit `width` with "…" at its end; the text itself when it fits.
    std::string truncate_line(std::string_view text, const Font& font, Pixels font_size,
                              Pixels width);
    // The advance of "m" in the font: the width of one cell of a monospace font.
    Pixels em_advance(const Font& font, Pixels font_size);

    // Ends a frame: lines not used in the last two frames leave the cache.
    void end_frame();
    std::size_t cached_line_count() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kui
