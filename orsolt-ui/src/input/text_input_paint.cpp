// The text input element's paint pass: the current-line band, highlights, search matches,
// selection, text, caret, gutter and fold markers in that order, then the input method
// registration, the layout summary for the state and the drag listeners.

#include "orsolt-ui/input/text_input_element.hpp"

#include "input/range_outline.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

// The gutter's background stops this far before the text, at the design root size.
constexpr float gutter_gap_rems = 10.f / 14.f;

// Slots in the highlight theme's editor colours. A slot can be unset, so the functions below test
// it before reading its value.
constexpr std::size_t editor_background = 0;
constexpr std::size_t editor_active_line = 2;
constexpr std::size_t editor_gutter = 6;

// A range's rows are filled as one outline, so a see-through colour never doubles where two
// rows meet.
void fill_shape(const TextInputShape& shape, kui::Hsla color, kui::Window& window) {
    if (!shape.rects.empty())
        window.paint_path(range_outline_path(shape.rects), color);
}

// No colour means no band at all: paint_layout then skips both the text part and the gutter part.
// The theme's own active-line colour decides whether there is a band, even for a disabled input,
// which only swaps the colour used.
std::optional<kui::Hsla> band_color(const Theme& theme, bool disabled) {
    if (!theme.highlight_theme)
        return std::nullopt;
    std::optional<kui::Hsla> active = theme.highlight_theme->style.editor[editor_active_line];
    if (!active)
        return std::nullopt;
    return disabled ? design::design_color("secondary") : *active;
}

// Tries the theme's gutter colour, then its editor background, then a design colour, so the caller
// gets a colour even when no highlight theme is set.
kui::Hsla gutter_color(const Theme& theme) {
    if (theme.highlight_theme) {
        const auto& editor = theme.highlight_theme->style.editor;
        if (editor[editor_gutter])
            return *editor[editor_gutter];
        if (editor[editor_background])
            return *editor[editor_background];
    }
    return design::design_color("selected");
}

void paint_whitespace(const ShapedInputLine& line, const WhitespaceIndicators& marks,
                      kui::Point origin, kui::Pixels h, kui::Window& window) {
    // A mark's x counts from the line's start; the gutter, scroll and alignment offsets are
    // already in origin.
    for (const WhitespaceMark& mark : line.whitespace)
        window.paint_shaped_line(mark.is_tab ? marks.tab : marks.space,
                                 {origin.x + mark.x, origin.y}, h);
}

// Thin vertical lines in the border colour, scrolling with the text and never over the gutter.
void paint_indent_guides(const TextInputLayout& layout, const kui::Bounds& bounds, kui::Pixels h,
                         kui::Window& window) {
    if (layout.indent_guides.empty())
        return;
    const kui::Hsla color = design::design_color("border");
    // One pixel at a root size of 14, two at 28, so the guides grow with the interface.
    const kui::Pixels width = window.rem_size() / 14;
    const kui::Pixels text_left = bounds.origin.x + layout.gutter_width;
    kui::Pixels y = layout.text_origin.y + layout.first_line_top;
    for (std::size_t i = 0; i < layout.lines.size() && i < layout.indent_guides.size(); ++i) {
        for (kui::Pixels x : layout.indent_guides[i]) {
            // The gutter width is not added here, as it is for the glyphs in paint_layout, so the
            // guide positions must already include it.
            const kui::Pixels at = layout.text_origin.x + x;
            if (at >= text_left)
                window.fill({{at, y}, {width, h}}, color);
        }
        // A guide is one row high, but the step covers the line's wrapped rows to stay level with
        // the text: with h at 20, a line of three rows moves the next guide down by 60.
        y += h * static_cast<float>(layout.lines[i].wrapped_rows);
    }
}

kui::Pixels alignment_offset(const TextInputLayout& layout) {
    kui::Pixels extra = layout.line_box_width - layout.text_width;
    kui::Pixels a = 0;
    if (layout.text_align == 1)
        a = extra / 2;
    else if (layout.text_align == 2)
        a = extra;
    // With a box of 200 and a text width of 120, the offset is 40 for alignment 1 and 80 for
    // alignment 2. When the text is the wider of the two the difference is negative, and the clamp
    // keeps the line's start at the left edge instead of pushing it out of view.
    return std::max(a, 0.f);
}

// The window's root keeps the focused input alive while it is focused (a window without the
// kit's root, such as a bare test window, keeps nothing).
void record_focused_input(const kui::Entity<InputState>& state, kui::Window& window,
                          kui::App& app) {
    auto root = window.root().downcast<Root>();
    // Paint runs again and again while the input has focus, so the root is updated only when
    // another input was recorded.
    if (!root || app.read(*root).is_focused_input(state.id()))
        return;
    auto keep = std::make_shared<kui::Entity<InputState>>(state);
    Root::update(window, app, [&](Root& r, kui::Window&, kui::Context<Root>& cx) {
        r.set_focused_input(state.id(), keep, cx);
    });
}

}  // namespace

void TextInputElement::paint(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    if (layout_)
        paint_layout(bounds, *layout_, window, app);
}

void TextInputElement::paint_layout(kui::Bounds bounds, TextInputLayout& layout,
                                    kui::Window& window, kui::App& app) {
    const InputState& state = app.read(state_);
    const Theme& theme = Theme::global(app);
    bool focused = state.focus_handle.is_focused(window);
    // Focus alone is not enough: the caret also hides in the off phase of its blink, in a disabled
    // input and in an inactive window.
    bool show_caret =
        focused && !state.disabled && state.blink_cursor.caret_shown() && window.is_active();

    window.handle_input(state.focus_handle, input_state_handler(state_.downgrade()));
    if (focused)
        record_focused_input(state_, window, app);
    window.record_text_input({.state = state_.id(), .focused = focused});
    kui::Pixels h = window.line_height();
    // At a root size of 14 the gap is 10 pixels, so a gutter 50 wide is filled for 40.
    kui::Pixels gutter_fill_width = layout.gutter_width - gutter_gap_rems * window.rem_size();
    // The row laid out above the view, and a row cut by an edge, show only inside the element.
    window.push_content_mask(bounds);

    // Every input bands its caret's line across the text area, a plain field as well as an
    // editor; the gutter's part of the band is drawn with the line numbers below.
    std::optional<kui::Hsla> band = band_color(theme, state.disabled);
    // The caret's row is matched against each line's own row number, not its index in the layout,
    // so a caret outside the laid-out lines gives no band. With h at 20, a first top of -5 and
    // lines of one and three rows, a caret on the second line gets a band 60 high starting at 15.
    if (band && layout.cursor_row) {
        kui::Pixels y = layout.first_line_top;
        for (const ShapedInputLine& line : layout.lines) {
            kui::Pixels rows_h = h * static_cast<float>(line.wrapped_rows);
            if (line.row == *layout.cursor_row)
                window.fill(
                    {{bounds.origin.x, layout.text_origin.y + y}, {layout.text_width, rows_h}},
                    *band);
            y += rows_h;
        }
    }

    // The shape is moved out of the layout, which is why the layout is passed as mutable; painting
    // the same layout again would not draw it.
    if (auto highlight = std::exchange(layout.range_highlight, std::nullopt))
        fill_shape(*highlight, theme.colors.values[theme_entry::border], window);

    if (window.is_active()) {
        kui::Hsla match = design::design_color("selected");
        kui::Hsla selection = theme.colors.values[theme_entry::selection];
        // The current match is filled twice, with the selection colour over the match colour, and
        // the real selection goes on top of both.
        for (const SearchMatchShape& m : layout.search_matches) {
            fill_shape(m.shape, match, window);
            if (m.current)
                fill_shape(m.shape, selection, window);
        }
        if (auto shape = std::exchange(layout.selection_shape, std::nullopt))
            fill_shape(*shape, selection, window);
    }

    paint_indent_guides(layout, bounds, h, window);
    kui::Pixels a = alignment_offset(layout);
    kui::Pixels y = layout.first_line_top;
    // Text wider than the field (a long placeholder in a narrow popup, say) ends at the field's
    // edge instead of running under the icons beside it.
    window.push_content_mask(bounds);
    for (const ShapedInputLine& line : layout.lines) {
        const kui::Point origin{a + layout.gutter_width + layout.text_origin.x,
                                layout.text_origin.y + y};
        window.paint_shaped_line(line.shape, origin, h);
        if (layout.whitespace_indicators)
            paint_whitespace(line, *layout.whitespace_indicators, origin, h, window);
        y += h * static_cast<float>(line.wrapped_rows);
    }
    // Only the inner mask ends here. The outer one holds until the fold buttons are painted, so an
    // early return between the pushes and pops would leave the masks unbalanced.
    window.pop_content_mask();

    if (show_caret && layout.caret) {
        kui::Bounds caret = layout.caret->bounds;
        caret.origin.y += layout.caret->y_offset;
        window.fill(caret, theme.colors.values[theme_entry::caret]);
    }

    if (layout.line_numbers) {
        // Filled after the text so that text scrolled sideways disappears under the gutter. The
        // fill also covers the band drawn earlier, so the loop below paints the band's gutter part
        // again before the numbers.
        window.fill({bounds.origin, {gutter_fill_width, bounds.size.height}}, gutter_color(theme));
        kui::Pixels row_y = layout.first_line_top;
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            const ShapedInputLine& line = layout.lines[i];
            kui::Pixels top = layout.text_origin.y + row_y;
            if (band && layout.cursor_row && line.row == *layout.cursor_row)
                window.fill({{bounds.origin.x, top},
                             {gutter_fill_width, h * static_cast<float>(line.wrapped_rows)}},
                            *band);
            if (i < layout.line_numbers->size()) {
                kui::Pixels seg_top = top;
                // Each segment of a line number takes one row, stacked downwards from the line's
                // top.
                for (const kui::ShapedLine& segment : (*layout.line_numbers)[i]) {
                    window.paint_shaped_line(segment, {bounds.origin.x, seg_top}, h);
                    seg_top += h;
                }
            }
            row_y += h * static_cast<float>(line.wrapped_rows);
        }
    }

    bool gutter_hovered = layout.gutter_hitbox && window.is_hovered(*layout.gutter_hitbox);
    // Painted after the gutter fill, which would otherwise cover the buttons. A button shows while
    // the gutter is hovered, on the caret's row, or when its marker asks to stay visible.
    for (std::size_t i = 0; i < layout.fold_markers.size() && i < layout.fold_buttons.size(); ++i) {
        const FoldMarker& marker = layout.fold_markers[i];
        bool on_cursor_row = layout.cursor_row && marker.row == *layout.cursor_row;
        if (gutter_hovered || on_cursor_row || marker.always_visible)
            layout.fold_buttons[i].paint(window, app);
    }

    window.pop_content_mask();

    // The summary's text origin is the top left of the first laid-out line as painted, with
    // gutter, alignment and first top included. It must use the same terms as the glyph origin
    // above, or positions worked out from it would drift from the text.
    InputLayoutSummary summary{.bounds = bounds,
                               .text_origin = {layout.text_origin.x + layout.gutter_width + a,
                                               layout.text_origin.y + layout.first_line_top},
                               .gutter_width = layout.gutter_width,
                               .line_height = h,
                               .first_line = layout.lines.empty() ? 0 : layout.lines.front().row,
                               .first_row = layout.first_row,
                               .lines = {}};
    summary.lines.reserve(layout.lines.size());
    for (const ShapedInputLine& line : layout.lines)
        summary.lines.push_back(LaidOutLine{.start = line.start,
                                            .index = line.row,
                                            .shape = line.shape,
                                            .last_row = line.last_row});
    (void)app.update(state_, [&](InputState& s, kui::Context<InputState>&) {
        s.last_layout = std::move(summary);
    });

    // The listeners run after this call has returned, so they capture a weak handle and a copy of
    // the focus handle, not references to the state or the layout.
    auto weak = state_.downgrade();
    kui::FocusHandle focus = state.focus_handle;
    window.on_mouse_move([weak, focus](const kui::MouseMoveEvent& e, kui::DispatchPhase phase,
                                       kui::Window& w, kui::App& a) {
        // There is no bounds test, so a drag goes on when the pointer leaves the element, but it
        // stops having any effect once the input loses focus.
        if (phase != kui::DispatchPhase::bubble || !e.dragging() || !focus.is_focused(w))
            return;
        (void)a.update(weak, [&](InputState& s, kui::Context<InputState>& cx) {
            s.on_drag_move(e.position, w, cx);
        });
    });
    window.on_mouse_up(
        [weak](const kui::MouseUpEvent&, kui::DispatchPhase phase, kui::Window&, kui::App& a) {
            // Neither focus nor position is checked, so a release outside the element still
            // reaches the state.
            if (phase != kui::DispatchPhase::bubble)
                return;
            (void)a.update(weak,
                           [&](InputState& s, kui::Context<InputState>& cx) { s.on_mouse_up(cx); });
        });
}

}  // namespace orsolt::ui
