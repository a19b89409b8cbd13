/*
 * Measures and paints text with optional highlighted stretches. Layout resolves the inherited
 * style, shapes the text once and registers a measuring callback that wraps those shapes at
 * whatever width the layout offers. Paint wraps the same shapes again at the final width and draws
 * line by line, so it relies on the style, sizes and shapes that request_layout stored.
 */
#include "ui-framework/text_element.hpp"

#include <algorithm>

#include "ui-framework/pooled_allocator.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window.hpp"

namespace kui {

namespace {

TextRun run_for(const TextStyle& style, std::size_t len) {
    return TextRun{len, style.font, style.color, style.underline, style.underline_color};
}

const char* const ellipsis = "\xE2\x80\xA6";

}  // namespace

// Storage comes from a pool, and the paired delete gives it back with its size.
void* Text::operator new(std::size_t size) {
    return detail::pooled_allocate(size);
}

void Text::operator delete(void* p, std::size_t size) noexcept {
    detail::pooled_release(p, size);
}

std::vector<TextRun> Text::runs() const {
    std::vector<TextRun> out;
    std::size_t at = 0;
    // Highlights follow one another from the start of the text, and one that runs past the end is
    // cut. A text of 10 bytes with highlights of 4 and 3 gives runs of 4, 3 and 3, the last in the
    // plain style.
    for (const Highlight& h : highlights_) {
        if (at >= text_.size())
            break;
        std::size_t len = std::min(h.len, text_.size() - at);
        out.push_back(run_for(refined(style_, h.style), len));
        at += len;
    }
    // Empty text still gets one run of length zero, so the list is never empty.
    if (at < text_.size() || out.empty())
        out.push_back(run_for(style_, text_.size() - at));
    return out;
}

void Text::shape(App& app, std::optional<Pixels> wrap_width) {
    wrapped_ = app.text_system().wrapped(*shapes_, wrap_width);
}

LayoutId Text::request_layout(Window& window, App& app) {
    style_ = window.text_style();
    font_size_ = style_.font_size_px(window.rem_size());
    line_height_ = style_.line_height_px(window.rem_size());
    if (highlights_.empty()) {
        // One run in the inherited style: no list to build.
        TextRun whole = run_for(style_, text_.size());
        shapes_ = app.text_system().text_shapes(text_.view(), font_size_, std::span(&whole, 1));
    } else {
        shapes_ = app.text_system().text_shapes(text_.view(), font_size_, runs());
    }
    wrapped_.reset();
    // The callback keeps this and a reference to app, so the element must stay where it is until
    // measuring is done.
    return window.request_measured_layout([this, &app](SizeOf<std::optional<Pixels>> known,
                                                       SizeOf<AvailableSpace> available) {
        bool wraps = style_.white_space == WhiteSpace::normal;
        bool ellipsis_text = style_.overflow == TextOverflow::ellipsis;
        std::optional<Pixels> wrap;
        // A width fixed by the layout goes before the available one. Min-content wraps at zero to
        // find the narrowest form, while max-content leaves the width unset and so does not wrap.
        if (wraps) {
            if (known.width) {
                wrap = *known.width;
            } else if (available.width.is_definite()) {
                wrap = available.width.value;
            } else if (available.width.kind == AvailableSpace::Kind::min_content) {
                wrap = 0.f;
            }
        }
        // Read where the text system keeps it: measuring takes no share of the lines.
        const WrappedText& wrapped = *app.text_system().wrapped(*shapes_, wrap);
        Pixels width = wrapped.width;
        if (!wraps && ellipsis_text && available.width.kind == AvailableSpace::Kind::min_content) {
            // Cut text may shrink down to its ellipsis.
            width = app.text_system().shape_line(ellipsis, font_size_, runs()).width();
        }
        // The width is rounded up to the next 1/64 pixel, so 10.01 becomes 10.015625. Rounding
        // down could make paint, which wraps at the final width, break a line that had fitted.
        Size size{std::ceil(width * 64) / 64,
                  line_height_ * static_cast<Pixels>(wrapped.lines.size())};
        if (known.width)
            size.width = *known.width;
        if (known.height)
            size.height = *known.height;
        return size;
    });
}

void Text::paint(Bounds bounds, Window& window, App& app) {
    bool wraps = style_.white_space == WhiteSpace::normal;
    // The callback may have measured at several widths, so the lines are wrapped again for the
    // width the box really got.
    if (wraps) {
        shape(app, bounds.size.width);
    } else {
        shape(app, std::nullopt);
    }
    Pixels y = bounds.top();
    for (const WrappedLine& wrapped : wrapped_->lines) {
        const ShapedLine* shown = &wrapped.line;
        // Declared outside the branch because shown may point at it until the line is painted.
        ShapedLine cut_line;
        // The half pixel absorbs rounding: in a box of 100, a line of 100.3 is drawn whole and one
        // of 100.6 is cut.
        if (!wraps && style_.overflow == TextOverflow::ellipsis &&
            shown->width() > bounds.size.width + 0.5f) {
            std::string cut = app.text_system().truncate_line(shown->text(), style_.font,
                                                              font_size_, bounds.size.width);
            cut_line = app.text_system().shape_line(cut, font_size_, runs());
            shown = &cut_line;
        }
        const ShapedLine& line = *shown;
        Pixels x = bounds.left();
        // A line of 60 in a box of 100 moves right by 20 when centred and by 40 when
        // right-aligned.
        if (style_.align == TextAlign::center)
            x += (bounds.size.width - line.width()) / 2;
        if (style_.align == TextAlign::right)
            x += bounds.size.width - line.width();
        window.paint_shaped_line(line, {x, y}, line_height_);
        y += line_height_;
    }
}

}  // namespace kui
