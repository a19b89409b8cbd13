#pragma once
// The element that draws a text input's text: its pre-paint pass shapes the visible lines and
// computes every shape to draw into a TextInputLayout; its paint pass draws the current-line band,
// highlights, selection, text, caret, line-number gutter and fold markers, registers the input
// method handler and the drag listeners, and hands the layout summary back to the state.

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/whitespace_marks.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/text_style.hpp"
#include "ui-framework/text_system.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orsolt::ui {

// A filled shape: a run of rectangles, one per line it covers.
struct TextInputShape {
    std::vector<kui::Bounds> rects;
};

struct SearchMatchShape {
    TextInputShape shape;
    bool current = false;
};

// A fold's chevron button in the gutter's fold column: right while its lines are folded away,
// down while shown. `origin` is where the button is placed, in window coordinates.
struct FoldMarker {
    std::size_t row = 0;
    bool always_visible = false;
    kui::Point origin;
    bool folded = false;
};

struct CaretShape {
    kui::Bounds bounds;
    kui::Pixels y_offset = 0;
};

// One row on screen: a whole line, or one soft-wrapped row of it.
struct ShapedInputLine {
    std::size_t row = 0;  // the buffer line it shows
    std::size_t start = 0;
    std::size_t end = 0;  // the text offset after the row's last shown byte
    kui::ShapedLine shape;
    std::size_t wrapped_rows = 1;
    std::size_t line_row = 0;                // which wrapped row of its line
    bool last_row = true;                    // the line's last wrapped row
    std::vector<WhitespaceMark> whitespace;  // while the input shows whitespace
};

struct TextInputLayout {
    std::optional<std::size_t> cursor_row;
    std::vector<std::size_t> rows;
    std::vector<ShapedInputLine> lines;
    std::optional<WhitespaceIndicators> whitespace_indicators;
    kui::Pixels first_line_top = 0;
    std::size_t first_row = 0;  // the display row of the first of `lines`
    kui::Point text_origin;
    kui::Pixels text_width = 0;
    kui::Pixels gutter_width = 0;
    std::optional<kui::Pixels> wrap_width;
    std::uint8_t text_align = 0;
    kui::Pixels line_box_width = 0;
    std::optional<std::vector<std::vector<kui::ShapedLine>>> line_numbers;
    // A code editor's indent guides: per entry of `lines`, the x of each guide from the text's
    // unscrolled start (the gutter included).
    std::vector<std::vector<kui::Pixels>> indent_guides;
    std::vector<SearchMatchShape> search_matches;
    std::optional<TextInputShape> range_highlight;
    std::optional<TextInputShape> selection_shape;
    std::optional<CaretShape> caret;
    // The caret's x from the start of its row, unscrolled, while the caret's row is laid out.
    std::optional<kui::Pixels> caret_text_x;
    std::vector<FoldMarker> fold_markers;
    // The markers' buttons, laid out and placed by prepaint, one per marker in order.
    std::vector<kui::AnyElement> fold_buttons;
    std::optional<kui::Hitbox> gutter_hitbox;
};

class TextInputElement final : public kui::Element {
  public:
    TextInputElement(kui::Entity<InputState> state, std::size_t rows) noexcept
        : state_(std::move(state)), rows_(rows) {}

    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override;
    void prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;
    void paint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;

    // The paint pass proper, over a layout built by prepaint (tests build their own).
    void paint_layout(kui::Bounds bounds, TextInputLayout& layout, kui::Window& window,
                      kui::App& app);

  private:
    // Shapes the visible lines and works out where everything the paint pass draws goes.
    void lay_out(kui::Bounds bounds, kui::Window& window, kui::App& app);
    // After the selection moved: scrolls a caret that lies past the view's edge back into it
    // and says whether the view moved.
    bool follow_caret(kui::Bounds bounds, kui::Window& window, kui::App& app);
    // Each fold marker's button, whose click folds or unfolds its line.
    void prepaint_fold_buttons(kui::Window& window, kui::App& app);

    kui::Entity<InputState> state_;
    std::size_t rows_ = 1;
    std::optional<TextInputLayout> layout_;
    kui::TextStyle text_style_;
    kui::Pixels line_height_ = 0;
};

}  // namespace orsolt::ui
