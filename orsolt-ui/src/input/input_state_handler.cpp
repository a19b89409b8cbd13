// The input method seam of the input state: the platform's text input calls, in UTF-16 ranges,
// forwarded to the state's editing steps.

#include "orsolt-ui/input/input_state.hpp"

#include "orsolt-ui/input/utf_text.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orsolt::ui {

namespace {

// A masked field tells the input method its bullets, never its text: one per UTF-16 unit of the
// range, so the caret and replacement positions the input method works with stay the text's own.
std::string hidden_text(const InputState& st, std::size_t start, std::size_t end) {
    const std::size_t units =
        end > start ? st.rope().utf16_of_offset(end) - st.rope().utf16_of_offset(start) : 0;
    std::string bullets;
    bullets.reserve(units * 3);
    for (std::size_t i = 0; i < units; ++i)
        bullets += "\u2022";
    return bullets;
}

class InputStateHandler final : public kui::InputHandler {
  public:
    explicit InputStateHandler(kui::WeakEntity<InputState> state) : state_(std::move(state)) {}

    std::optional<kui::Utf16Selection> selected_text_range(kui::Window&, kui::App& app) override {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const InputState& st = app.read(*s);
        return kui::Utf16Selection{{st.rope().utf16_of_offset(st.selected_range.start),
                                    st.rope().utf16_of_offset(st.selected_range.end)},
                                   st.selection_reversed};
    }
    std::optional<kui::Utf16Range> marked_text_range(kui::Window&, kui::App& app) override {
        auto s = state_.upgrade();
        if (!s || !app.read(*s).marked_range)
            return std::nullopt;
        const InputState& st = app.read(*s);
        return kui::Utf16Range{st.rope().utf16_of_offset(st.marked_range->start),
                               st.rope().utf16_of_offset(st.marked_range->end)};
    }
    bool hides_text(kui::Window&, kui::App& app) override {
        auto s = state_.upgrade();
        return s && app.read(*s).is_masked;
    }
    std::optional<std::string> text_for_range(kui::Utf16Range r,
                                              std::optional<kui::Utf16Range>& adjusted_range,
                                              kui::Window&, kui::App& app) override {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const InputState& st = app.read(*s);
        const std::size_t start = st.offset_of_utf16(r.start);
        const std::size_t end = st.offset_of_utf16(r.end);
        adjusted_range =
            kui::Utf16Range{st.rope().utf16_of_offset(start), st.rope().utf16_of_offset(end)};
        if (st.is_masked)
            return hidden_text(st, start, end);
        return st.text_in({start, end});
    }
    void replace_text_in_range(std::optional<kui::Utf16Range> range, std::string_view text,
                               kui::Window& window, kui::App& app) override {
        (void)app.update(state_, [&](InputState& s, kui::Context<InputState>& cx) {
            (void)s.replace_text_in_range(range, text, window, cx);
        });
    }
    void replace_and_mark_text_in_range(std::optional<kui::Utf16Range> range, std::string_view text,
                                        std::optional<kui::Utf16Range> selected,
                                        kui::Window& window, kui::App& app) override {
        (void)app.update(state_, [&](InputState& s, kui::Context<InputState>& cx) {
            s.replace_and_mark_text_in_range(range, text, selected, window, cx);
        });
    }
    void unmark_text(kui::Window&, kui::App& app) override {
        (void)app.update(state_,
                         [&](InputState& s, kui::Context<InputState>& cx) { s.unmark_text(cx); });
    }
    // One line tall on the start's row, spanning from the start's x to the end's x (on whichever
    // row the end lies): where the input method places its candidate window. A start that is not
    // laid out stands at the text's top-left corner, an end not laid out at its left edge.
    std::optional<kui::Bounds> bounds_for_range(kui::Utf16Range r, kui::Window&,
                                                kui::App& app) override {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const InputState& st = app.read(*s);
        if (!st.last_layout)
            return std::nullopt;
        const InputLayoutSummary& l = *st.last_layout;
        // Where an offset is drawn, from the first laid-out row's top-left corner.
        const auto laid_out_at = [&](std::size_t at) -> std::optional<kui::Point> {
            const std::size_t row = st.display_row_of_offset(at);
            if (row < l.first_row || row - l.first_row >= l.lines.size())
                return std::nullopt;
            const LaidOutLine& laid = l.lines[row - l.first_row];
            const std::size_t column = std::min(st.shown_column(laid.start, at), laid.shape.len());
            return kui::Point{laid.shape.x_for_index(column),
                              static_cast<float>(row - l.first_row) * l.line_height};
        };
        const kui::Point text_top_left{0, -static_cast<float>(l.first_row) * l.line_height};
        const kui::Point start = laid_out_at(st.offset_of_utf16(r.start)).value_or(text_top_left);
        const auto end = laid_out_at(st.offset_of_utf16(std::max(r.start, r.end)));
        const float end_x = end ? end->x : 0;
        const float left = l.text_origin.x + std::min(start.x, end_x);
        return kui::Bounds{{left, l.text_origin.y + start.y},
                           {std::abs(end_x - start.x), l.line_height}};
    }
    // None for a point outside the text's last bounds or on no laid-out row (below the text);
    // else the nearest character on its row.
    std::optional<std::size_t> character_index_for_point(kui::Point point, kui::Window&,
                                                         kui::App& app) override {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const InputState& st = app.read(*s);
        if (!st.last_layout)
            return std::nullopt;
        const InputLayoutSummary& l = *st.last_layout;
        const kui::Bounds& b = l.bounds;
        if (point.x < b.left() || point.x >= b.right() || point.y < b.top() ||
            point.y >= b.bottom())
            return std::nullopt;
        const float rows_down = (point.y - l.text_origin.y) / l.line_height;
        if (!(rows_down >= 0) || rows_down >= static_cast<float>(l.lines.size()))
            return std::nullopt;
        return st.rope().utf16_of_offset(st.index_for_mouse_position(point));
    }

  private:
    kui::WeakEntity<InputState> state_;
};

}  // namespace

std::shared_ptr<kui::InputHandler> input_state_handler(kui::WeakEntity<InputState> state) {
    return std::make_shared<InputStateHandler>(std::move(state));
}

}  // namespace orsolt::ui
