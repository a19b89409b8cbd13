/*
 * Turns event rows into what a list of events shows: a header, fixed-height table rows, and a
 * details card that opens as a row's tooltip. The text helpers work from the row and its event
 * alone, while the lookups that tie an event to telemetry go through the page's loaded outings on
 * every call. render_event_row gets its location test and its jump as callbacks, with the same
 * shapes as event_in_telemetry and go_to_event. It asks the location test once per rendering, so
 * the click handler and the tooltip agree on the answer.
 */
#include "kelvanor-desk/events/event_row_view.hpp"

#include <fmt/format.h>

#include "kelvanor-desk-model/state/event_navigation.hpp"
#include "kelvanor-desk/events/event_sources.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr float header_height_px = 28;
constexpr float row_height_px = 48;
constexpr float cell_padding_px = 12;
// The header and the rows both take their time and value widths from here, with the same padding
// and gap, so the columns line up; the middle column takes the remaining width.
constexpr float time_width_px = 82;
constexpr float value_width_px = 84;
constexpr float tooltip_width_px = 380;
constexpr float detail_label_width_px = 64;
// The row's bottom border: the border colour at this part of its opacity.
constexpr float row_border_opacity = 0.4F;

// The kit's typography roles by their number in the kit's list, counted from 0 (H1).
design::TypeRole text_style(int number) {
    return static_cast<design::TypeRole>(number);
}

kui::Div typed(kui::Div element, int style) {
    return design::apply_type_spec(std::move(element), text_style(style));
}

// Without a colour the cell sets none of its own, so the time in a table row carries just its
// typography style.
kui::AnyElement styled_text(std::string text, int style, std::optional<kui::Hsla> color = {}) {
    auto cell = typed(kui::div(), style);
    if (color)
        cell.text_color(*color);
    cell.child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(std::move(cell));
}

// The type must match in full: "device.warning" and "device.error" get their own colours, and any
// longer or differently written type falls through to the foreground colour.
kui::Hsla type_color(const telemetry::TelemetryEvent& event) {
    if (event.event_type == "device.warning")
        return design::design_color("warning");
    if (event.event_type == "device.error")
        return design::design_color("danger");
    return design::design_color("foreground");
}

const char* source_label(const EventRow& row) {
    return row.scripted ? "Script" : "Recorded";
}

// The offset is subtracted: an event at 125.5 s with a lap offset of 120 shows as 5.5, and without
// an offset the outing time stays. LapSegment's offset has the opposite sign, being added to file
// time to get lap time.
double shown_time(const EventRow& row, std::optional<double> lap_offset) {
    return row.event->timestamp - lap_offset.value_or(0.0);
}

// A fixed ASCII set, independent of the locale. Bytes of multi-byte UTF-8 characters match none of
// these, so cutting at spaces can't split such a character.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Blank text runs the first loop to the end, which leaves the second nothing to do and gives an
// empty string. For "  ab " start stops at 2 and end at 4, giving "ab".
std::string trimmed(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && is_space(text[start]))
        ++start;
    while (end > start && is_space(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

// The label keeps its fixed width so the values of successive lines start at the same place. The
// value's minimum width of 0 lets it shrink to the space left instead of pushing the line wider
// than the card.
kui::AnyElement render_detail_line(std::string label, std::string value) {
    auto name = typed(kui::div(), 6);
    name.text_color(design::design_color("support"))
        .w(kui::px(detail_label_width_px))
        .flex_shrink_0()
        .child(kui::text(kui::SharedString(std::move(label))));
    auto text = typed(kui::div(), 6);
    text.flex_grow()
        .flex_shrink()
        .min_w(kui::px(0))
        .child(kui::text(kui::SharedString(std::move(value))));
    auto line = kui::div();
    line.flex()
        .flex_row()
        .items_start()
        .gap(kui::px(cell_padding_px))
        .child(std::move(name))
        .child(std::move(text));
    return kui::into_any(std::move(line));
}

// Holds its own row, offset and located answer, so the card draws from what the table row was
// rendered with and does no lookup of its own.
struct EventDetailsTooltip {
    EventRow row;
    std::optional<double> lap_offset;
    bool located = false;

    kui::AnyElement render(kui::Window& window, kui::Context<EventDetailsTooltip>& cx) {
        auto card = kui::div();
        card.id("event-details")
            .w(kui::px(tooltip_width_px))
            .p(kui::px(cell_padding_px))
            .rounded(kui::px(6))
            .border_1()
            .border_color(design::design_color("border"))
            .bg(design::design_color("floating"))
            .child(render_event_details(row, lap_offset, located, window, cx.app()));
        return kui::into_any(std::move(card));
    }
};

// Gives nothing when the outing isn't among the page's loaded ones, which callers must expect, as
// a row can outlast the outing it came from.
std::optional<kui::Entity<LoadedOuting>> outing_of(std::uint64_t outing, const kui::App& app) {
    for (const auto& loaded : page_loaded_outings(app))
        if (loaded.id() == outing)
            return loaded;
    return std::nullopt;
}

}  // namespace

// An outing that isn't loaded ends the test before its source is read, so its events count as
// having no telemetry.
bool event_in_telemetry(const EventRow& row, const kui::App& app) {
    const auto outing = outing_of(row.outing, app);
    return outing && find_event_lap(outing->read(app).source, row.event->timestamp, app);
}

// Looks the outing up again at the time of the call, and does nothing if it is gone. The window is
// refreshed only when the jump reports success.
void go_to_event(const EventRow& row, kui::Window& window, kui::App& app) {
    if (const auto outing = outing_of(row.outing, app))
        if (jump_to_event(outing->read(app).source, row.event->timestamp, app))
            window.refresh();
}

// The precision is itself an argument of the format: 12.5 with 3 decimals gives "12.500 s". Table
// rows ask for 3 decimals and the details card for 6.
std::string event_seconds_text(double seconds, int decimals) {
    return fmt::format("{:.{}f} s", seconds, decimals);
}

// A missing value shows as a dash, so the table's value column isn't left blank; the details card
// leaves its value line out in that case.
std::string event_value_text(const telemetry::TelemetryEvent& event) {
    if (!event.value)
        return "\u2014";
    return fmt::format("{} {}", event.value->value, event.value->unit);
}

// Folds the message into one line for the fixed-height row: "  Box\r\n\tnow " becomes "Box now".
// The source label stands in only for missing text; text that is present but blank gives an empty
// line.
std::string event_message_line(const EventRow& row) {
    if (!row.event->text)
        return source_label(row);
    std::string line;
    bool in_space = false;
    // Trimming first means the loop starts and ends on a visible character, so no space is written
    // at either end. A run of spaces is merely noted, and one space is written when the next
    // visible character arrives.
    for (char c : trimmed(*row.event->text)) {
        if (is_space(c)) {
            in_space = true;
            continue;
        }
        if (in_space)
            line += ' ';
        in_space = false;
        line += c;
    }
    return line;
}

// Splits a message for the details card, dropping blank lines: "Category: Test\r\n\r\nBox now"
// gives the label "Category" with "Test", then "Box now" without a label. Trimming is used just to
// test for blankness, so a kept line retains its indentation.
std::vector<EventDetailLine> event_message_lines(const std::string& text) {
    std::string normal;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A carriage return becomes a line break, and a newline right after it is skipped, so the
        // pair counts as one break and a lone carriage return still ends a line.
        if (text[i] == '\r') {
            normal += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            normal += text[i];
        }
    }
    std::vector<EventDetailLine> lines;
    std::size_t start = 0;
    // The bound includes the size so that the text after the last break is read too. On that last
    // line end equals the size, start moves one past it and the loop stops; empty text makes one
    // pass and adds nothing.
    while (start <= normal.size()) {
        std::size_t end = normal.find('\n', start);
        if (end == std::string::npos)
            end = normal.size();
        const std::string line = normal.substr(start, end - start);
        start = end + 1;
        if (trimmed(line).empty())
            continue;
        // Splits at the first ": " and only for the two known labels, so "Source: a: b" keeps "a:
        // b" as its text, while "Note: x" stays whole as an unlabelled line.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            const std::string label = line.substr(0, colon);
            if (label == "Category" || label == "Source") {
                lines.push_back({.label = label, .text = line.substr(colon + 2)});
                continue;
            }
        }
        lines.push_back({.label = std::nullopt, .text = line});
    }
    return lines;
}

kui::AnyElement render_event_table_header(kui::Window&, kui::App&) {
    auto header = typed(kui::div(), 3);
    header.flex()
        .flex_row()
        .items_center()
        .w_full()
        .h(kui::px(header_height_px))
        .flex_shrink_0()
        .px(kui::px(cell_padding_px))
        .gap(kui::px(cell_padding_px))
        .border_b(kui::px(1))
        .border_color(design::design_color("border"))
        .text_color(design::design_color("support"))
        .child(kui::div().w(kui::px(time_width_px)).child(kui::text("Time")))
        // The header keeps to its one line in a narrow table: the title is cut, not wrapped
        // over the rows below.
        .child(kui::div()
                   .flex_grow()
                   .flex_shrink()
                   .min_w(kui::px(0))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .child(kui::text("Event / Message")))
        .child(
            kui::div().w(kui::px(value_width_px)).flex().justify_end().child(kui::text("Value")));
    return kui::into_any(std::move(header));
}

kui::AnyElement render_event_row(const EventRow& row, std::size_t index, bool dismiss,
                                 std::optional<double> lap_offset, const EventLocated& located,
                                 const EventJump& jump, kui::Window&, kui::App& app) {
    // An empty callback counts as not located, which leaves the row without a click action and
    // makes the tooltip say that telemetry is missing.
    const bool in_telemetry = located && located(row, app);
    auto event_cell = kui::div();
    event_cell.flex()
        .flex_col()
        .gap(kui::px(2))
        .flex_grow()
        .flex_shrink()
        .min_w(kui::px(0))
        .overflow_hidden()
        .child(styled_text(row.event->event_type, 5, type_color(*row.event)))
        .child(styled_text(event_message_line(row), 6, design::design_color("support")));
    auto value_cell = typed(kui::div(), 8);
    value_cell.w(kui::px(value_width_px))
        .flex()
        .justify_end()
        .child(kui::text(kui::SharedString(event_value_text(*row.event))));
    auto line = kui::div();
    line.id(kui::ElementId("event", index))
        .flex()
        .flex_row()
        .items_center()
        .w_full()
        .h(kui::px(row_height_px))
        .min_w(kui::px(0))
        .overflow_hidden()
        .px(kui::px(cell_padding_px))
        .gap(kui::px(cell_padding_px))
        .border_b(kui::px(1))
        .border_color(design::design_color("border").opacity(row_border_opacity));
    line = orsolt::ui::hover_bg_theme_panel(std::move(line), app);
    line.child(kui::div()
                   .w(kui::px(time_width_px))
                   .flex_shrink_0()
                   .child(styled_text(event_seconds_text(shown_time(row, lap_offset), 3), 8)))
        .child(std::move(event_cell))
        .child(std::move(value_cell))
        .tooltip([row, lap_offset, in_telemetry](kui::Window&, kui::App& a) {
            // The card is built when the tooltip is asked for, after this call has returned, so
            // the lambda captures copies and not the references passed in.
            return kui::to_any_view(a.new_entity_with(EventDetailsTooltip{
                .row = row, .lap_offset = lap_offset, .located = in_telemetry}));
        });
    if (in_telemetry) {
        // Only a located row gets the pointer and the click action. The handler owns copies of the
        // row and the jump, since it runs later; the jump comes first, then the dialog closes if
        // the caller asked for that.
        line.cursor_pointer().on_click(
            [row, jump, dismiss](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                if (jump)
                    jump(row, w, a);
                if (dismiss)
                    orsolt::ui::close_top_dialog(w, a);
            });
    }
    return kui::into_any(std::move(line));
}

// Draws the card's content without its frame, which the tooltip adds. Optional parts of the event
// add a line only when they are set.
kui::AnyElement render_event_details(const EventRow& row, std::optional<double> lap_offset,
                                     bool located, kui::Window&, kui::App&) {
    const telemetry::TelemetryEvent& event = *row.event;
    auto card = kui::div();
    card.flex().flex_col().w_full().gap(kui::px(8));
    card.child(styled_text(event.event_type, 2, type_color(event)));
    auto when = kui::div();
    when.flex()
        .flex_row()
        .w_full()
        .gap(kui::px(cell_padding_px))
        .justify_between()
        .child(styled_text(event_seconds_text(shown_time(row, lap_offset), 6), 8))
        .child(styled_text(source_label(row), 6, design::design_color("support")));
    card.child(std::move(when));
    // With an offset the heading shows lap time, so the untouched timestamp gets a line of its
    // own; without one the heading already is the outing time.
    if (lap_offset)
        card.child(render_detail_line("Outing time", event_seconds_text(event.timestamp, 6)));
    if (event.end_timestamp)
        card.child(render_detail_line(
            "Duration", event_seconds_text(*event.end_timestamp - event.timestamp, 6)));
    if (event.value)
        card.child(render_detail_line("Value", event_value_text(event)));
    if (event.text) {
        card.child(kui::div().w_full().h(kui::px(1)).bg(design::design_color("border")));
        // The lines belong to a temporary list that lives as long as the loop, so their texts can
        // be moved out.
        for (EventDetailLine& line : event_message_lines(*event.text)) {
            if (line.label)
                card.child(render_detail_line(*line.label, std::move(line.text)));
            else
                card.child(kui::div().w_full().child(styled_text(std::move(line.text), 6)));
        }
    }
    if (!located)
        card.child(
            styled_text("No telemetry at this timestamp", 6, design::design_color("support")));
    return kui::into_any(std::move(card));
}

}  // namespace kelvanor::desk
