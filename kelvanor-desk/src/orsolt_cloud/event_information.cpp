/*
 * Draws an event's free text as a headed, bordered box of paragraphs and bullet lists.
 * render_event_information has the text cut into trimmed paragraphs, then passes each one to
 * render_information_paragraph, which looks at its lines to decide between a list and plain text.
 * The splitting helpers work on views into the caller's text, and copies are made where a
 * paragraph is stored or handed to the UI.
 */
#include "kelvanor-desk/orsolt_cloud/event_information.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr float bullet_dot_px = 4;
constexpr std::string_view white_space = " \t\n\r\f\v";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(white_space);
    // Blank text has to leave here: first is npos, and substr throws when asked to start past the
    // end.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

std::vector<std::string_view> lines_of(std::string_view paragraph) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = paragraph.find('\n', start);
        // On the last line end is npos, so end - start is a huge count that substr clamps to what
        // is left. An empty paragraph yields one empty line, so the result has at least one
        // element.
        lines.push_back(paragraph.substr(start, end - start));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

bool is_bullet(std::string_view line) {
    return line.size() > 1 && (line.starts_with("- ") || line.starts_with("* "));
}

kui::Div text_in(std::string_view text, design::TypeRole role, const char* colour) {
    auto box = kui::div();
    box.role(kui::AccessRole::label).aria_label(kui::SharedString(std::string(text)));
    if (colour) {
        box.text_color(design::design_color(colour));
    }
    box.child(kui::text(kui::SharedString(std::string(text))));
    return design::apply_type_spec(std::move(box), role);
}

// Needs a line that passed is_bullet, since substr(2) drops the two-character marker. The zero
// minimum width lets the text shrink beside the fixed dot instead of widening the row.
kui::AnyElement bullet_line(std::string_view line) {
    return kui::into_any(kui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .gap(kui::px(8))
                             .child(kui::div()
                                        .flex_none()
                                        .w(kui::px(bullet_dot_px))
                                        .h(kui::px(bullet_dot_px))
                                        .rounded(kui::px(bullet_dot_px / 2))
                                        .bg(design::design_color("muted")))
                             .child(text_in(line.substr(2), design::TypeRole::T2, nullptr)
                                        .flex_grow()
                                        .min_w(kui::px(0))));
}

}  // namespace

// Splits at two line feeds and drops blank pieces. "A\n\n\nB" is cut into "A" and "\nB", which is
// trimmed to "B"; four line feeds in a row leave an empty piece in between, which is skipped.
std::vector<std::string> information_paragraphs(std::string_view text) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\n\n", start);
        if (const std::string_view piece = trimmed(text.substr(start, end - start));
            !piece.empty()) {
            paragraphs.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            return paragraphs;
        }
        start = end + 2;
    }
}

kui::AnyElement render_information_paragraph(const std::string& paragraph) {
    const std::vector<std::string_view> lines = lines_of(paragraph);
    // One line without a marker makes the whole paragraph plain text: "Bring:\n- helmet" stays a
    // single text with its dash, while "- helmet\n- gloves" becomes two bullets.
    if (!std::ranges::all_of(lines, is_bullet)) {
        return kui::into_any(text_in(paragraph, design::TypeRole::T2, nullptr));
    }
    auto list = kui::div().flex().flex_col().gap(kui::px(4));
    for (const std::string_view line : lines) {
        list.child(bullet_line(line));
    }
    return kui::into_any(std::move(list));
}

kui::AnyElement render_event_information(std::string_view general_info) {
    auto box = kui::div();
    box.id("cloud-event-information")
        .flex()
        .flex_col()
        .gap(kui::px(8))
        .p(kui::px(12))
        .border_1()
        .border_color(design::design_color("border"))
        .rounded(kui::px(6));
    for (const std::string& paragraph : information_paragraphs(general_info)) {
        box.child(render_information_paragraph(paragraph));
    }
    return kui::into_any(
        kui::div()
            .flex()
            .flex_col()
            .gap(kui::px(8))
            .child(text_in("Event information", design::TypeRole::L1, "foreground"))
            .child(std::move(box)));
}

}  // namespace kelvanor::desk
