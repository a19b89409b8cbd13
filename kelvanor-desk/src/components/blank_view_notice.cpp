#include "kelvanor-desk/components/blank_view_notice.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

std::vector<std::string> blank_view_reasons(const kui::App& app,
                                            const std::vector<std::optional<std::string>>& traces,
                                            BlankWhen when, bool on_track_axis) {
    if (on_track_axis && track_distance_unavailable(app))
        return {std::string(no_track_distance_text)};
    const auto blank = static_cast<std::size_t>(
        std::count_if(traces.begin(), traces.end(), [](const auto& r) { return r.has_value(); }));
    const bool is_blank =
        when == BlankWhen::any_trace_blank ? blank > 0 : blank > 0 && blank == traces.size();
    std::vector<std::string> reasons;
    if (!is_blank)
        return reasons;
    for (const auto& reason : traces)
        if (reason && std::find(reasons.begin(), reasons.end(), *reason) == reasons.end())
            reasons.push_back(*reason);
    return reasons;
}

std::vector<std::string> with_script_failures(
    std::vector<std::string> said, const std::vector<std::optional<std::string>>& failures) {
    if (!said.empty())
        return said;
    for (const auto& failure : failures)
        if (failure && std::find(said.begin(), said.end(), *failure) == said.end())
            said.push_back(*failure);
    return said;
}

namespace {

constexpr float notice_pad_x = 8.0F;
constexpr float notice_pad_y = 4.0F;
constexpr float reason_gap = 2.0F;
// The type shrinks in these steps, to at most this share of its size, before lines are left out.
constexpr float type_step = 0.1F;
constexpr float smallest_type = 0.7F;
constexpr std::string_view ellipsis = "\u2026";

// The reasons' lines at one type size, wrapped to the width.
struct NoticeLines {
    std::vector<kui::ShapedLine> lines;
    std::vector<bool> starts_reason;
    float line_height = 0.0F;
    float font_size = 0.0F;
    float height = 0.0F;
    // Whether a word wider than the whole width had to end in an ellipsis.
    bool cut_word = false;
};

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \n", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// One reason broken into lines at its spaces only: a line never ends inside a word, which would
// read as two words ("unavail / able"). A word wider than the width on its own line is cut at
// its end with an ellipsis.
std::vector<kui::ShapedLine> wrap_at_words(std::string_view reason, const kui::TextStyle& style,
                                           float font_size, float width, kui::App& app,
                                           bool& cut_word) {
    kui::TextSystem& text = app.text_system();
    const auto shape = [&](const std::string& line) {
        const kui::TextRun run{.len = line.size(), .font = style.font, .color = style.color};
        return text.shape_line(line, font_size, std::span(&run, 1));
    };
    std::vector<kui::ShapedLine> lines;
    std::string current;
    const auto close_line = [&] {
        kui::ShapedLine line = shape(current);
        if (line.width() > width) {
            cut_word = true;
            line = shape(text.truncate_line(current, style.font, font_size, width));
        }
        lines.push_back(std::move(line));
        current.clear();
    };
    for (const std::string_view word : words_of(reason)) {
        if (current.empty()) {
            current = word;
            continue;
        }
        std::string longer = current + ' ' + std::string(word);
        if (shape(longer).width() <= width) {
            current = std::move(longer);
            continue;
        }
        close_line();
        current = word;
    }
    if (!current.empty() || lines.empty())
        close_line();
    return lines;
}

NoticeLines wrap_reasons(const std::vector<std::string>& reasons, const kui::TextStyle& style,
                         float scale, float width, kui::Window& window, kui::App& app) {
    NoticeLines out;
    out.font_size = style.font_size_px(window.rem_size()) * scale;
    out.line_height = style.line_height_px(window.rem_size()) * scale;
    for (std::size_t r = 0; r < reasons.size(); ++r) {
        const std::vector<kui::ShapedLine> wrapped = wrap_at_words(
            reasons[r], style, out.font_size, std::max(width, 1.0F), app, out.cut_word);
        for (std::size_t i = 0; i < wrapped.size(); ++i) {
            out.lines.push_back(wrapped[i]);
            out.starts_reason.push_back(i == 0 && r > 0);
        }
        out.height += out.line_height * static_cast<float>(wrapped.size());
    }
    out.height += reason_gap * static_cast<float>(reasons.size() > 0 ? reasons.size() - 1 : 0);
    return out;
}

// Keeps the lines that fit the height, the last one kept ending with an ellipsis: a reader sees
// that the notice goes on rather than a line sliced through.
void leave_out_lines(NoticeLines& fitted, const kui::TextStyle& style, float width, float height,
                     kui::App& app) {
    float used = 0.0F;
    std::size_t kept = 0;
    for (; kept < fitted.lines.size(); ++kept) {
        const float step = fitted.line_height + (fitted.starts_reason[kept] ? reason_gap : 0.0F);
        if (kept > 0 && used + step > height)
            break;
        used += step;
    }
    if (kept == fitted.lines.size())
        return;
    fitted.lines.resize(kept);
    fitted.starts_reason.resize(kept);
    fitted.height = used;
    const std::string last = fitted.lines.back().text() + std::string(ellipsis);
    const std::string cut =
        app.text_system().truncate_line(last, style.font, fitted.font_size, width);
    const kui::TextRun run{.len = cut.size(), .font = style.font, .color = style.color};
    fitted.lines.back() = app.text_system().shape_line(cut, fitted.font_size, std::span(&run, 1));
}

// The reasons in the largest type, down to a smallest, whose lines fit the area whole with every
// word whole; in the smallest type, what still does not fit is cut.
NoticeLines fit_reasons(const std::vector<std::string>& reasons, kui::Bounds area,
                        kui::Window& window, kui::App& app) {
    const kui::TextStyle& style = window.text_style();
    const float width = area.size.width - 2 * notice_pad_x;
    const float height = area.size.height - 2 * notice_pad_y;
    NoticeLines fitted;
    for (float scale = 1.0F; scale >= smallest_type - 1e-4F; scale -= type_step) {
        fitted = wrap_reasons(reasons, style, scale, width, window, app);
        if (fitted.height <= height && !fitted.cut_word)
            return fitted;
    }
    leave_out_lines(fitted, style, width, height, app);
    return fitted;
}

void paint_notice(const std::vector<std::string>& reasons, kui::Bounds area, kui::Window& window,
                  kui::App& app) {
    const NoticeLines fitted = fit_reasons(reasons, area, window, app);
    float widest = 0.0F;
    for (const kui::ShapedLine& line : fitted.lines)
        widest = std::max(widest, line.width());
    const kui::Size box{std::min(area.size.width, widest + 2 * notice_pad_x),
                        fitted.height + 2 * notice_pad_y};
    const kui::Point origin{area.left() + (area.size.width - box.width) / 2,
                            area.top() + std::max(0.0F, (area.size.height - box.height) / 2)};
    window.push_content_mask(area);
    // The lines sit on the view's own panel colour, so that grid lines or paths drawn beneath
    // never run through the text.
    window.paint_quad(kui::QuadPrimitive{.bounds = {origin, box},
                                         .radii = kui::Corners<kui::Pixels>::all(4.0F),
                                         .background = design::design_color("panel"),
                                         .border_color = design::design_color("panel"),
                                         .border_widths = kui::Edges<kui::Pixels>::all(0.0F)});
    float y = origin.y + notice_pad_y;
    for (std::size_t i = 0; i < fitted.lines.size(); ++i) {
        if (fitted.starts_reason[i])
            y += reason_gap;
        const kui::ShapedLine& line = fitted.lines[i];
        window.paint_shaped_line(line, {area.left() + (area.size.width - line.width()) / 2, y},
                                 fitted.line_height);
        y += fitted.line_height;
    }
    window.pop_content_mask();
}

}  // namespace

std::optional<kui::AnyElement> blank_view_notice(const std::vector<std::string>& reasons,
                                                 std::string_view id) {
    if (reasons.empty())
        return std::nullopt;
    // Painted to the area it is given: each reason wrapped and centred, in a smaller type when
    // the lines would not fit, and in a view too short even for that the lines that do fit, the
    // last ending with an ellipsis. Lines break between words only, and a word too wide for the
    // view even in the smallest type ends in an ellipsis. No line is ever sliced by the view's
    // edge.
    auto lines = kui::canvas([reasons](kui::Bounds area, kui::Window& window, kui::App& app) {
        paint_notice(reasons, area, window, app);
    });
    lines.size_full();
    return kui::into_any(kui::div()
                             .id(kui::ElementId(kui::SharedString(std::string(id))))
                             .absolute()
                             .inset(kui::px(0))
                             .overflow_hidden()
                             .text_color(design::design_color("muted"))
                             .child(std::move(lines)));
}

}  // namespace kelvanor::desk
