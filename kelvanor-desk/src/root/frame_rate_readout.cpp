/*
 * Keeps a bounded history of frame instants, formats a frame rate and paints it right-aligned. The
 * functions share no state: the deque, the rate and the text all come from the caller.
 */
#include "kelvanor-desk/root/frame_rate_readout.hpp"

#include <span>

#include <fmt/format.h>

#include "ui-framework/text_system.hpp"

namespace kelvanor::desk::root {

void record_frame_instant(std::deque<kui::Instant>& instants, kui::Instant now) {
    instants.push_back(now);
    // The oldest instants go first; a loop also trims a deque that came in several entries too
    // long.
    while (instants.size() > frame_history_length) {
        instants.pop_front();
    }
}

std::string readout_text(float frames_per_second) {
    // Rounded to a whole number: 59.7 gives "60 FPS".
    return fmt::format("{:.0f} FPS", frames_per_second);
}

void paint_readout(const std::string& text, kui::Bounds bounds, kui::Window& window,
                   kui::App& app) {
    const kui::TextStyle& style = window.text_style();
    const kui::Pixels font_size = style.font_size_px(window.rem_size());
    const kui::Pixels line_height = style.line_height_px(window.rem_size());
    const kui::TextRun run{text.size(), style.font, style.color, false, std::nullopt};
    const kui::ShapedLine line = app.text_system().shape_line(text, font_size, std::span(&run, 1));
    const kui::Point origin{bounds.right() - line.width(),
                            bounds.top() + (bounds.size.height - line_height) / 2};
    window.paint_shaped_line(line, origin, line_height);
}

}  // namespace kelvanor::desk::root
