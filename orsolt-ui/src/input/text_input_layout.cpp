// The text input element's layout and pre-paint: its height in rows, the visible lines shaped in
// the inherited text style, and the selection, caret and gutter shapes the paint pass draws.

#include "orsolt-ui/input/text_input_element.hpp"

#include "input/auto_grow_rows.hpp"
#include "input/caret_margins.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/rope_ext.hpp"
#include "orsolt-ui/input/search_panel.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/layout.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace orsolt::ui {

namespace {

// The gap between the line numbers and the text, at the design root size.
constexpr float gutter_gap_rems = 10.f / 14.f;
// The caret: 2 px wide at the 14 px root size, centred on the line and as tall as a share of it
// that grows with the input's size.
constexpr float caret_width_rems = 2.F / 14;

float caret_height_share(SizeStep size) {
    if (size.kind == SizeStep::Kind::small)
        return 0.75F;
    return size.kind == SizeStep::Kind::large ? 1.F : 0.85F;
}
// The least width of a row's selection or match outline, as a share of its size (6 px for a
// selection at the 14 px root size).
constexpr float outline_min_width_share = 6.f / 14.f;
// A code editor scrolls on past its last line by three lines or half its view, the larger.
constexpr float editor_rows_below_last = 3.f;
constexpr float editor_view_below_last = 0.5f;
// The gutter's column of fold chevrons, before the gap to the text.
constexpr float fold_column_rems = 18.f / 14.f;
// A fold chevron button: a rem square with this much room around its glyph.
constexpr float fold_button_padding_rems = 0.125f;

// Where a timed step starts: only while the input times itself and has no `figure` for the step
// yet (each is measured once).
std::optional<kui::Instant> timing_start(const InputState& state,
                                         std::optional<std::uint64_t> InputState::*figure,
                                         const kui::App& app) {
    if (!state.timing || state.*figure)
        return std::nullopt;
    return app.clock().now();
}

std::uint64_t microseconds_since(kui::Instant start, const kui::App& app) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(app.clock().now() - start).count());
}

kui::ShapedLine shape_text(std::string_view text, kui::Hsla color, const kui::TextStyle& style,
                           kui::Window& window, kui::App& app) {
    kui::TextRun run;
    run.len = text.size();
    run.font = style.font;
    run.color = color;
    return app.text_system().shape_line(text, style.font_size_px(window.rem_size()),
                                        std::span<const kui::TextRun>(&run, 1));
}

constexpr std::size_t editor_invisible_index = 5;  // "editor.invisible"

// The "•" and "→" drawn over spaces and tabs, in the editor's invisible colour (the muted text
// colour where the highlight theme sets none).
WhitespaceIndicators whitespace_indicators(const Theme& theme, const kui::TextStyle& style,
                                           kui::Window& window, kui::App& app) {
    std::optional<kui::Hsla> invisible;
    if (theme.highlight_theme)
        invisible = theme.highlight_theme->style.editor[editor_invisible_index];
    const kui::Hsla color = invisible.value_or(theme.colors.values[theme_entry::muted_text]);
    kui::TextStyle half = style;
    half.font_size = kui::px(style.font_size_px(window.rem_size()) * 0.5f);
    return {.space = shape_text("\u2022", color, half, window, app),
            .tab = shape_text("\u2192", color, style, window, app)};
}

// What a code line's runs show besides their syntax colours: a disabled editor dims them all,
// and the text an input method is composing is underlined in the text colour.
struct CodeRunLook {
    bool disabled = false;
    std::optional<ByteRange> marked;
};

void apply_run_look(kui::TextRun& run, std::size_t from, std::size_t to, kui::Hsla color,
                    const CodeRunLook& look) {
    if (look.marked && !look.marked->empty() && look.marked->start <= from &&
        to <= look.marked->end) {
        run.color = color;
        run.underline = true;
        run.underline_color = color;
    }
    if (look.disabled)
        run.color = design::design_color("muted");
}

// A code line in its syntax colours: the highlighter's runs of the visible lines (asked for
// once per layout, since each ask runs the queries) clipped to the line's bytes. The runs are
// in order, so a row starts at the first run that ends past its start and stops at its end: the
// rows of one long line each read only their own runs.
kui::ShapedLine shape_code_line(std::string_view text, std::size_t start,
                                const std::vector<StyledRun>& visible_runs, kui::Hsla color,
                                const CodeRunLook& look, const kui::TextStyle& style,
                                kui::Window& window, kui::App& app) {
    const std::size_t end = start + text.size();
    std::size_t covered = start;
    auto first = std::ranges::upper_bound(visible_runs, start, {}, [](const StyledRun& run) {
        return static_cast<std::size_t>(run.end);
    });
    const auto past = std::ranges::lower_bound(
        first, visible_runs.end(), end, {},
        [](const StyledRun& run) { return static_cast<std::size_t>(run.start); });
    kui::TextRun plain;
    plain.font = style.font;
    std::vector<kui::TextRun> runs;
    runs.reserve(static_cast<std::size_t>(past - first) + 1);
    for (const StyledRun& styled : std::ranges::subrange(first, past)) {
        const std::size_t from = std::max<std::size_t>(styled.start, start);
        const std::size_t to = std::min<std::size_t>(styled.end, end);
        if (from >= to)
            continue;
        kui::TextRun run = plain;
        run.len = to - from;
        run.color = styled.style.color.value_or(color);
        if (styled.style.font_weight)
            run.font.weight.value = *styled.style.font_weight;
        if (styled.style.font_style == ThemeFontStyle::italic)
            run.font.style = kui::FontStyle::italic;
        apply_run_look(run, from, to, color, look);
        runs.push_back(std::move(run));
        covered = to;
    }
    if (covered < end || runs.empty()) {
        kui::TextRun rest = std::move(plain);
        rest.len = end - covered;
        rest.color = color;
        apply_run_look(rest, covered, end, color, look);
        runs.push_back(std::move(rest));
    }
    return app.text_system().shape_line(text, style.font_size_px(window.rem_size()),
                                        std::move(runs));
}

// One "•" for each character of `text`, written into `out`.
std::string_view masked_text(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            out += "\u2022";
    return out;
}

// The characters of the line number field: five for texts under 10 000 lines, one more for
// each further digit, and at most eight.
std::size_t line_number_field(std::size_t lines) {
    if (lines < 10'000)
        return 5;
    if (lines < 100'000)
        return 6;
    if (lines < 1'000'000)
        return 7;
    return 8;
}

// The line's number right-aligned in the field, padded with spaces.
std::string line_number_text(std::size_t line, std::size_t field) {
    std::string number = std::to_string(line + 1);
    if (number.size() < field)
        number.insert(0, field - number.size(), ' ');
    return number;
}

// One guide per indent level of each line, a level being `tab size` columns `unit` wide; a blank
// line carries on the guides of the line above it, and a wrapped line's later rows get none.
std::vector<std::vector<kui::Pixels>> indent_guide_xs(const TextInputLayout& layout,
                                                      const InputState& state, kui::Pixels unit) {
    const std::size_t tab = std::max<std::size_t>(state.mode.tab_size.size, 1);
    std::vector<std::vector<kui::Pixels>> guides;
    guides.reserve(layout.lines.size());
    std::vector<kui::Pixels> last;
    for (const ShapedInputLine& line : layout.lines) {
        if (line.line_row > 0) {
            guides.emplace_back();
            continue;
        }
        const std::string text =
            state.text_in({state.line_start(line.row), state.drawn_line_end(line.row)});
        if (!text.empty()) {
            last.clear();
            const std::size_t columns = indent_width(tab, text);
            for (std::size_t k = 0; k < columns; k += tab)
                last.push_back(unit * static_cast<float>(k / tab) + layout.gutter_width);
        }
        guides.push_back(last);
    }
    return guides;
}

// For each laid-out row, the width of the widest laid-out row of its line.
std::vector<kui::Pixels> widest_row_of_line(const std::vector<ShapedInputLine>& lines) {
    std::vector<kui::Pixels> widest(lines.size());
    for (std::size_t first = 0; first < lines.size();) {
        std::size_t past = first;
        kui::Pixels w = 0;
        for (; past < lines.size() && lines[past].row == lines[first].row; ++past)
            w = std::max(w, lines[past].shape.width());
        std::fill(widest.begin() + static_cast<std::ptrdiff_t>(first),
                  widest.begin() + static_cast<std::ptrdiff_t>(past), w);
        first = past;
    }
    return widest;
}

// The rectangles of `range` over the visible lines, moved right by the lines' alignment shift.
// A row's rectangle is at least `min_width` wide, so a selected line break or a thin character
// still shows. A row the range runs on past, to a later row of the same wrapped line, is filled
// to the line's widest row, so the range's right edge is straight down the line.
TextInputShape range_shape(const TextInputLayout& layout, ByteRange range, kui::Pixels h,
                           kui::Pixels align_shift, const InputState& state,
                           kui::Pixels min_width) {
    TextInputShape shape;
    kui::Pixels y = layout.first_line_top;
    const std::vector<kui::Pixels> widest = widest_row_of_line(layout.lines);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const ShapedInputLine& line = layout.lines[i];
        const std::size_t end_of_line = line.end;
        if (range.end >= line.start && range.start <= end_of_line && !range.empty()) {
            const std::size_t a = state.shown_column(line.start, range.start);
            const std::size_t b = state.shown_column(line.start, std::min(range.end, end_of_line));
            kui::Pixels x0 = line.shape.x_for_index(a);
            kui::Pixels x1 = line.shape.x_for_index(b);
            // An offset at a soft break is the start of the line's next row: a range ending
            // there runs on past this row, one starting there lies wholly below it.
            if (!line.last_row && range.end >= end_of_line && range.start < end_of_line)
                x1 = std::max(x1, widest[i]);
            // A selection running on past the line shows its line break as room after it.
            const bool takes_break =
                range.end > end_of_line && line.last_row && line.row + 1 < state.line_count();
            if (x1 > x0 || takes_break)
                x1 = std::max(x1, x0 + min_width);
            if (x1 > x0)
                shape.rects.push_back(
                    kui::Bounds{{layout.text_origin.x + layout.gutter_width + align_shift + x0,
                                 layout.text_origin.y + y},
                                {x1 - x0, h}});
        }
        y += h * static_cast<float>(line.wrapped_rows);
    }
    return shape;
}

// A chevron button on each visible line where a fold starts, centred in the gutter's fold
// column just before the gap to the text; folded ones always show.
void add_fold_markers(TextInputLayout& layout, const InputState& state, kui::Bounds bounds,
                      kui::Pixels line_height, kui::Pixels rem) {
    const auto& foldable = state.folds.foldable();
    if (foldable.empty() || layout.lines.empty())
        return;
    const kui::Pixels x = bounds.origin.x + layout.gutter_width - gutter_gap_rems * rem -
                          fold_column_rems * rem + (fold_column_rems * rem - rem) * 0.5f;
    kui::Pixels y = layout.text_origin.y + layout.first_line_top;
    for (const ShapedInputLine& line : layout.lines) {
        const auto starts_here = [&](const FoldRange& r) { return r.start_line == line.row; };
        if (line.line_row == 0 && std::ranges::any_of(foldable, starts_here)) {
            const bool folded = std::ranges::any_of(state.folds.folded(), starts_here);
            layout.fold_markers.push_back({.row = line.row,
                                           .always_visible = folded,
                                           .origin = {x, y + (line_height - rem) * 0.5f},
                                           .folded = folded});
        }
        y += line_height;
    }
}

// The outlines of the search panel's matches on the visible lines, while the panel is open.
void add_search_matches(TextInputLayout& layout, const InputState& state, kui::Pixels h,
                        kui::Pixels align_shift, const kui::App& app) {
    if (!state.search_panel || layout.lines.empty())
        return;
    const SearchPanel& panel = state.search_panel->read(app);
    if (!panel.open)
        return;
    const TextMatches& matches = *panel.matcher.matches();
    const kui::Pixels font_size = Theme::global(app).font_size;
    const std::size_t top = layout.lines.front().start;
    const std::size_t bottom = layout.lines.back().end;
    auto it = std::ranges::lower_bound(matches, top, {}, &ByteRange::end);
    for (; it != matches.end() && it->start <= bottom; ++it) {
        TextInputShape shape =
            range_shape(layout, *it, h, align_shift, state, outline_min_width_share * font_size);
        if (shape.rects.empty())
            continue;
        const auto ix = static_cast<std::size_t>(it - matches.begin());
        layout.search_matches.push_back(
            {.shape = std::move(shape), .current = ix == panel.matcher.current_match_ix});
    }
}

// The display rows laid out for a view scrolled `top` pixels down: those in sight and the one
// row wholly above them, so that the caret moving up from the top row finds its row laid out.
// Only these are shaped: a long script costs its visible rows.
std::pair<std::size_t, std::size_t> laid_out_rows(std::size_t total_rows, kui::Pixels top,
                                                  kui::Pixels view_h, kui::Pixels line_h) {
    if (line_h <= 0)
        return {0, 1};
    top = std::max(top, 0.f);
    const auto above = static_cast<std::size_t>(top / line_h);
    const std::size_t first = std::min(above > 0 ? above - 1 : 0, total_rows - 1);
    const auto bottom = static_cast<std::size_t>(std::ceil((top + view_h) / line_h));
    return {first, std::clamp(bottom, first + 1, total_rows)};
}

// The width of the text's longest line as shown (bullets for hidden text); lines are shaped
// once and kept by the text system, so a frame that shows other lines costs nothing more.
kui::Pixels longest_line_width(const InputState& state, const kui::TextStyle& style,
                               kui::Window& window, kui::App& app) {
    const std::size_t line = state.wrapper.longest_line().line;
    if (state.text_empty() || line >= state.line_count())
        return 0;
    std::string scratch;
    std::string bullets;
    std::string_view text =
        state.rope().view(state.line_start(line), state.line_end(line), scratch);
    if (state.is_masked)
        text = masked_text(text, bullets);
    return shape_text(text, style.color, style, window, app).width();
}

// The room a code editor scrolls on past its last row: the rows it is told, else three rows or
// half its view, the larger.
kui::Pixels code_editor_space_below(const InputState& state, kui::Pixels line_h,
                                    kui::Pixels view_h) {
    if (state.mode.kind != InputModeKind::code_editor)
        return 0;
    if (state.scroll_beyond_rows)
        return static_cast<float>(*state.scroll_beyond_rows) * line_h;
    return std::max(editor_rows_below_last * line_h, view_h * editor_view_below_last);
}

// One display row: the line it belongs to and its bytes in the text.
struct VisibleRow {
    std::size_t line = 0;
    std::size_t line_row = 0;
    bool last_row = true;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The rows a placeholder is shown in: one per line of it in an input of several lines, else
// the whole text in one.
std::vector<std::string_view> placeholder_rows(std::string_view placeholder, bool multi_line) {
    if (!multi_line)
        return {placeholder};
    std::vector<std::string_view> rows;
    for (std::size_t start = 0;;) {
        const std::size_t end = placeholder.find('\n', start);
        rows.push_back(placeholder.substr(start, end - start));
        if (end == std::string_view::npos)
            return rows;
        start = end + 1;
    }
}

VisibleRow visible_row(const InputState& state, std::size_t display_row) {
    const std::size_t wrapped = state.wrapped_row_of_display(display_row);
    const std::size_t line = state.wrapper.line_of_row(wrapped);
    const std::size_t first_of_line = state.wrapper.row_starts()[line];
    const ByteRange segment = state.wrapper.row(wrapped);
    const std::size_t line_start = state.line_start(line);
    const std::size_t line_end = state.drawn_line_end(line);
    const std::size_t start = std::min(line_start + segment.start, line_end);
    return {.line = line,
            .line_row = wrapped - first_of_line,
            .last_row = wrapped + 1 == first_of_line + state.wrapper.rows_of(line).size(),
            .start = start,
            .end = std::max(start, std::min(line_start + segment.end, line_end))};
}

// No glyph is taken to be wider than this many em advances, and a tab than this many columns:
// a line that cannot reach the wrap width at those is not shaped at all.
constexpr float widest_glyph_ems = 2.f;
constexpr std::size_t widest_tab_columns = 8;

// Whether `line` may be wider than `width`: its bytes, tabs counted as whole tab stops, at the
// widest glyph. Wrapping a long script then shapes only its long lines.
bool may_exceed(std::string_view line, float width, float em_px) {
    const auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    const std::size_t columns = line.size() + tabs * (widest_tab_columns - 1);
    return static_cast<float>(columns) * em_px * widest_glyph_ems > width;
}

// The soft breaks of one line at a width, as the text system wraps it in `font`.
LineBreaker text_system_breaker(kui::TextSystem& text_system, kui::Font font, float font_size) {
    const float em_px = text_system.em_advance(font, font_size);
    return [&text_system, font = std::move(font), font_size, em_px](std::string_view line,
                                                                    float width) {
        if (em_px > 0 && !may_exceed(line, width, em_px))
            return std::vector<std::size_t>{};
        kui::TextRun run;
        run.len = line.size();
        run.font = font;
        const auto rows =
            text_system.shape_text(line, font_size, std::span<const kui::TextRun>(&run, 1), width);
        std::vector<std::size_t> breaks;
        for (std::size_t i = 1; i < rows.size(); ++i)
            breaks.push_back(rows[i].start);
        return breaks;
    };
}

// Multi-line inputs that wrap break their lines at the text's width, in the text style's font;
// the others keep one row per line.
// A line longer than this is shown in the text colour: colouring it would cost more than its
// colours tell.
constexpr std::size_t most_coloured_line_bytes = 10000;

bool too_long_to_colour(const InputState& state, std::size_t line) {
    return state.line_end(line) - state.line_start(line) > most_coloured_line_bytes;
}

// The syntax colours of the visible rows, asked for once per run of rows on lines short enough
// to colour: a long line between them is never handed to the highlighter.
std::vector<StyledRun> visible_code_runs(const InputState& state,
                                         const std::vector<VisibleRow>& rows,
                                         const HighlightTheme& theme) {
    std::vector<StyledRun> runs;
    for (std::size_t i = 0; i < rows.size();) {
        if (too_long_to_colour(state, rows[i].line)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < rows.size() && !too_long_to_colour(state, rows[j + 1].line))
            ++j;
        std::vector<StyledRun> group =
            state.highlighting->styles(static_cast<std::uint32_t>(rows[i].start),
                                       static_cast<std::uint32_t>(rows[j].end), theme);
        runs.insert(runs.end(), std::make_move_iterator(group.begin()),
                    std::make_move_iterator(group.end()));
        i = j + 1;
    }
    return runs;
}

// Where the scrollbar goes: over the text and its paddings to the box's right and bottom edges,
// from the text's left edge (in an editor with line numbers, from the gutter's end, on by the
// left padding and back by the gap after the numbers). The content it scrolls is measured from
// the same left edge, with the gap after the text added.
InputState::ScrollbarPlacement scrollbar_placement(const InputState& s, kui::Bounds bounds,
                                                   kui::Pixels gutter, kui::Pixels gap) {
    const kui::Edges<float>& pad = s.text_paddings;
    const kui::Pixels left = gutter > 0 ? gutter + pad.left - gap : 0;
    return {
        .origin = {bounds.origin.x + left, bounds.origin.y - pad.top},
        .size = {bounds.size.width - left + pad.right, bounds.size.height + pad.top + pad.bottom},
        .content_size = {s.last_content_size.width - left + pad.right + gap,
                         s.last_content_size.height},
        .offset = s.scroll_offset,
        .vertical_only = s.mode.soft_wrap};
}

void keep_wrapped(const kui::Entity<InputState>& entity, const kui::TextStyle& style,
                  kui::Pixels text_width, kui::Window& window, kui::App& app) {
    const InputState& state = app.read(entity);
    const bool wraps = state.wraps_lines() && text_width > 0;
    const std::optional<float> width = wraps ? std::optional<float>(text_width) : std::nullopt;
    const float size = style.font_size_px(window.rem_size());
    (void)app.update(entity, [&](InputState& s, kui::Context<InputState>&) {
        (void)s.set_wrap(style.font, size, width,
                         text_system_breaker(app.text_system(), style.font, size));
    });
}

}  // namespace

kui::LayoutId TextInputElement::request_layout(kui::Window& window, kui::App& app) {
    const InputState& state = app.read(state_);
    // Prepaint runs outside the inherited text style, so the style is kept from here.
    text_style_ = window.text_style();
    line_height_ = window.line_height();
    kui::StyleRefinement style;
    style.w_full().flex_grow(1).min_w(kui::px(0));
    const auto rows_high = [&](std::size_t rows) {
        return kui::px(window.line_height() * static_cast<float>(std::max<std::size_t>(rows, 1)));
    };
    // An input of several lines fills what holds it: a text area that grows with its text is
    // never shorter than the rows its text takes, any other than one line.
    if (state.is_multi_line())
        style.h_full().min_h(rows_high(grows_with_text(state.mode) ? rows_ : 1));
    else
        style.h(rows_high(rows_));
    return window.request_layout(kui::refined(kui::Style{}, style), {});
}

void TextInputElement::prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    const auto started = timing_start(app.read(state_), &InputState::layout_duration_us, app);
    lay_out(bounds, window, app);
    // An edit asks for its scroll before the line it changed is shaped again: once it is, a
    // caret that the edit pushed past the view's edge is brought back in.
    if (follow_caret(bounds, window, app))
        lay_out(bounds, window, app);
    prepaint_fold_buttons(window, app);
    if (started)
        (void)app.update(state_, [&](InputState& s, kui::Context<InputState>&) {
            s.layout_duration_us = microseconds_since(*started, app);
        });
}

void TextInputElement::prepaint_fold_buttons(kui::Window& window, kui::App& app) {
    const kui::Pixels rem = window.rem_size();
    for (std::size_t i = 0; i < layout_->fold_markers.size(); ++i) {
        const FoldMarker& marker = layout_->fold_markers[i];
        auto button =
            Button("fold", static_cast<std::uint64_t>(i))
                .icon(kui::SharedString(IconName::path(
                    marker.folded ? IconName::figma_chevron_right : IconName::figma_chevron_down)))
                .style(kui::StyleRefinement()
                           .size(kui::rems(1))
                           .p(kui::rems(fold_button_padding_rems)))
                .on_click([weak = state_.downgrade(), line = marker.row](
                              const kui::ClickEvent&, kui::Window&, kui::App& a) {
                    (void)a.update(weak, [line](InputState& s, kui::Context<InputState>& cx) {
                        s.toggle_fold(line, cx);
                        cx.notify();
                    });
                })
                .render(window, app);
        // The press is the button's alone: the caret stays where it was.
        button.on_mouse_down(kui::MouseButton::left, [](const kui::MouseDownEvent&, kui::Window& w,
                                                        kui::App&) { w.stop_propagation(); });
        kui::AnyElement element = kui::into_any(std::move(button));
        (void)element.layout_as_root({kui::AvailableSpace::definite(fold_column_rems * rem),
                                      kui::AvailableSpace::definite(line_height_)},
                                     window, app);
        element.prepaint_at(marker.origin, window, app);
        layout_->fold_buttons.push_back(std::move(element));
    }
}

bool TextInputElement::follow_caret(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    const InputState& state = app.read(state_);
    const bool moved = state.followed_selection != state.selected_range;
    // Selecting everything shows the text where it is.
    const bool all_selected =
        !state.text_empty() && state.selected_range.length() == state.text_len();
    if (!moved || !layout_ || !layout_->caret_text_x || state.wraps_lines())
        return false;
    const kui::Pixels scroll_x = state.scroll_offset.x;
    const kui::Pixels wanted = all_selected
                                   ? scroll_x
                                   : scroll_x_showing(*layout_->caret_text_x, scroll_x,
                                                      bounds.size.width - layout_->gutter_width,
                                                      state.text_align, window.rem_size());
    bool scrolled = false;
    (void)app.update(state_, [&](InputState& s, kui::Context<InputState>& cx) {
        s.followed_selection = s.selected_range;
        // Set as it is: the margin may take the view past the end of the text, which the
        // clamp of a scroll by other means does not allow.
        const kui::Pixels x = std::min(wanted, 0.f);
        if (x != scroll_x) {
            s.scroll_offset.x = x;
            cx.notify();
            scrolled = true;
        }
    });
    return scrolled;
}

void TextInputElement::lay_out(kui::Bounds bounds, kui::Window& window, kui::App& app) {
    const InputState& state = app.read(state_);
    const Theme& theme = Theme::global(app);
    kui::Pixels h = line_height_;
    TextInputLayout layout;
    layout.text_align = state.text_align;

    const bool editor = state.mode.kind == InputModeKind::code_editor && state.is_multi_line();
    const bool numbered = editor && state.mode.line_numbers;
    // Folds come from the syntax tree, so only a highlighted editor has a fold column.
    const bool folding = editor && state.highlighting != nullptr;
    const std::size_t number_field = line_number_field(state.line_count());
    const kui::Pixels rem = window.rem_size();
    if (editor) {
        // As wide as the widest number could be, so the text does not move as lines are added.
        if (numbered)
            layout.gutter_width =
                shape_text(std::string(number_field, '+'),
                           theme.colors.values[theme_entry::muted_text], text_style_, window, app)
                    .width();
        layout.gutter_width += gutter_gap_rems * rem;
        if (folding)
            layout.gutter_width += fold_column_rems * rem;
    }
    layout.text_origin = {bounds.origin.x + state.scroll_offset.x, bounds.origin.y};
    layout.text_width = bounds.size.width - layout.gutter_width;
    layout.line_box_width = layout.text_width;

    // Wrapped rows end a gap before the element's right edge.
    keep_wrapped(state_, text_style_, layout.text_width - gutter_gap_rems * rem, window, app);
    // A new width or text may wrap into another number of rows: an auto-growing area is drawn
    // again at its new height.
    if (const auto grown = auto_grow_rows(state); grown && *grown != rows_)
        (void)app.update(state_, [](InputState&, kui::Context<InputState>& c) { c.notify(); });
    const std::size_t total_rows = std::max<std::size_t>(state.display_row_count(), 1);
    const auto [first, last] =
        laid_out_rows(total_rows, -state.scroll_offset.y, bounds.size.height, h);
    layout.first_line_top = static_cast<float>(first) * h + state.scroll_offset.y;
    layout.first_row = first;

    bool show_placeholder = state.text_empty() && !state.placeholder_text.empty();
    const bool highlighted =
        state.highlighting && theme.highlight_theme && !show_placeholder && !state.is_masked;
    std::vector<VisibleRow> rows;
    for (std::size_t d = first; d < last; ++d)
        rows.push_back(visible_row(state, d));
    std::vector<StyledRun> visible_runs;
    if (highlighted && !state.highlighting->highlighter().parse_complete()) {
        // A new document not parsed yet, or an edit left to the background: it is parsed now
        // or meanwhile, and its tree gives the folds as an edit's parse does.
        const auto started = timing_start(state, &InputState::highlight_duration_us, app);
        state.highlighting->parse_rest(app, [weak = state_.downgrade(), &app] {
            (void)app.update(weak, [](InputState& s, kui::Context<InputState>& c) {
                s.refresh_foldable();
                c.notify();
            });
        });
        if (started)
            (void)app.update(state_, [&](InputState& s, kui::Context<InputState>&) {
                s.highlight_duration_us = microseconds_since(*started, app);
            });
    }
    if (highlighted)
        visible_runs = visible_code_runs(state, rows, *theme.highlight_theme);
    if (state.show_whitespace && !show_placeholder && !state.is_masked)
        layout.whitespace_indicators = whitespace_indicators(theme, text_style_, window, app);
    const CodeRunLook code_look{.disabled = state.disabled, .marked = state.marked_range};
    kui::Pixels widest = 0;
    std::string scratch;
    std::string bullets;
    // An empty input of several lines shows each line of its placeholder on a row of its own.
    std::vector<std::string_view> placeholder_lines;
    if (show_placeholder) {
        placeholder_lines = placeholder_rows(state.placeholder_text, state.is_multi_line());
        rows.assign(placeholder_lines.size(), VisibleRow{});
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = {.line = 0, .line_row = i, .last_row = i + 1 == rows.size()};
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VisibleRow& row = rows[i];
        std::string_view text = state.rope().view(row.start, row.end, scratch);
        kui::Hsla color = state.disabled ? design::design_color("muted") : text_style_.color;
        if (show_placeholder) {
            text = placeholder_lines[i];
            color = theme.colors.values[theme_entry::muted_text];
        } else if (state.is_masked) {
            text = masked_text(text, bullets);
        }
        ShapedInputLine shaped{.row = row.line,
                               .start = show_placeholder ? 0 : row.start,
                               .end = show_placeholder ? 0 : row.end,
                               .shape = highlighted && !too_long_to_colour(state, row.line)
                                            ? shape_code_line(text, row.start, visible_runs, color,
                                                              code_look, text_style_, window, app)
                                            : shape_text(text, color, text_style_, window, app),
                               .wrapped_rows = 1,
                               .line_row = row.line_row,
                               .last_row = row.last_row,
                               .whitespace = {}};
        if (layout.whitespace_indicators)
            shaped.whitespace =
                whitespace_marks(text, shaped.shape, layout.whitespace_indicators->space.width());
        widest = std::max(widest, shaped.shape.width());
        layout.rows.push_back(row.line);
        layout.lines.push_back(std::move(shaped));
    }
    // Aligned lines are placed within the box by the width of their text.
    kui::Pixels align_shift = 0;
    if (state.text_align != 0) {
        layout.text_width = widest;
        kui::Pixels extra = std::max(layout.line_box_width - widest, 0.f);
        align_shift = state.text_align == 1 ? extra / 2 : extra;
    }

    std::size_t cursor = state.cursor();
    layout.cursor_row = state.line_of(cursor);
    // The selection shows only where typing would go, and gives way to a composition.
    const bool composing = state.marked_range && !state.marked_range->empty();
    if (!state.selected_range.empty() && !composing && state.focus_handle.is_focused(window))
        layout.selection_shape = range_shape(layout, state.selected_range, h, align_shift, state,
                                             outline_min_width_share * window.rem_size());
    if (state.marked_range && !state.marked_range->empty())
        layout.range_highlight = range_shape(layout, *state.marked_range, h, align_shift, state, 0);
    add_search_matches(layout, state, h, align_shift, app);
    // The caret's row: at a soft break it starts the next row, at a line's end it ends the last.
    std::size_t caret_row = state.display_row_of_offset(cursor);
    // After End the caret at a soft break is drawn at the end of the row above.
    if (state.at_line_end && caret_row > first && caret_row - first < layout.lines.size() &&
        layout.lines[caret_row - first].line_row > 0 &&
        layout.lines[caret_row - first].start == cursor)
        --caret_row;
    if (caret_row >= first && caret_row - first < layout.lines.size()) {
        const ShapedInputLine& line = layout.lines[caret_row - first];
        const std::size_t column =
            std::min(state.shown_column(line.start, cursor), line.shape.len());
        kui::Pixels x = show_placeholder ? 0 : line.shape.x_for_index(column);
        layout.caret_text_x = x;
        const kui::Pixels caret_h = h * caret_height_share(state.size);
        const kui::Pixels caret_w = caret_width_rems * rem;
        kui::Pixels caret_x = layout.text_origin.x + layout.gutter_width + align_shift + x;
        // A right-aligned caret after the last character stays inside the box.
        if (state.text_align == 2)
            caret_x = std::min(caret_x, bounds.right() - caret_w);
        layout.caret = CaretShape{
            .bounds = {{caret_x, layout.text_origin.y + layout.first_line_top +
                                     h * static_cast<float>(caret_row - first) + (h - caret_h) / 2},
                       {caret_w, caret_h}},
            .y_offset = 0};
    }

    if (state.mode.kind == InputModeKind::code_editor && state.is_multi_line())
        layout.indent_guides = indent_guide_xs(
            layout, state,
            shape_text(std::string(state.mode.tab_size.size, ' '),
                       theme.colors.values[theme_entry::border], text_style_, window, app)
                .width());

    if (numbered) {
        std::vector<std::vector<kui::ShapedLine>> numbers;
        const auto& editor = theme.highlight_theme
                                 ? theme.highlight_theme->style.editor
                                 : decltype(theme.highlight_theme->style.editor){};
        kui::Hsla plain = editor[3].value_or(theme.colors.values[theme_entry::muted_text]);
        kui::Hsla active = editor[4].value_or(theme.colors.values[theme_entry::foreground]);
        for (const ShapedInputLine& line : layout.lines) {
            // A wrapped line is numbered on its first row only.
            if (line.line_row > 0) {
                numbers.emplace_back();
                continue;
            }
            numbers.push_back({shape_text(line_number_text(line.row, number_field),
                                          line.row == *layout.cursor_row ? active : plain,
                                          text_style_, window, app)});
        }
        layout.line_numbers = std::move(numbers);
    }
    if (folding)
        add_fold_markers(layout, state, bounds, h, rem);
    // The hover area that shows the fold markers is the gutter as drawn, the element's full
    // height. Laid from the first laid-out line's top instead, it would rise above the element
    // by the row kept above the view and leave the gutter's bottom rows without markers.
    if (editor)
        layout.gutter_hitbox = window.insert_hitbox(
            kui::Bounds{bounds.origin, {layout.gutter_width, bounds.size.height}});

    // The sizes the scroll clamp works with. The content is as wide as the wrap width or the
    // text's longest line, wherever the view is; a left-aligned text wider than the view scrolls
    // on past its end by the caret's margin, and a code editor scrolls its last line up into the
    // view, so typing at the end is not on the edge.
    // The longest line is kept by bytes, so a visible row of wider glyphs may be wider still.
    const kui::Pixels content =
        state.wrapper.wrap_width()
            ? *state.wrapper.wrap_width()
            : std::max(widest, longest_line_width(state, text_style_, window, app));
    kui::Pixels content_width = content + layout.gutter_width;
    if (state.text_align == 0 && content_width + gutter_gap_rems * rem > bounds.size.width)
        content_width += gutter_gap_rems * rem;
    const kui::Pixels below_last = code_editor_space_below(state, h, bounds.size.height);
    (void)app.update(state_, [&](InputState& s, kui::Context<InputState>&) {
        s.last_viewport_size = bounds.size;
        s.last_content_size = {
            content_width, std::max(bounds.size.height,
                                    h * static_cast<float>(s.display_row_count()) + below_last)};
        s.scrollbar_placement =
            scrollbar_placement(s, bounds, layout.gutter_width, gutter_gap_rems * rem);
    });
    layout_ = std::move(layout);
}

}  // namespace orsolt::ui
