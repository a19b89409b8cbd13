#pragma once
// The pieces event tables are drawn from: the column header ("Time", "Event / Message",
// "Value"), one event row (time, type and message, value; its details card as tooltip) and the
// details card. A row whose event lies inside telemetry moves the cursor to it on a click; one
// outside every lap does not react. With a lap offset, times are shown relative to the lap
// start; without one they are outing times.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/events/event_row.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// "12.346 s" with `decimals` digits.
std::string event_seconds_text(double seconds, int decimals);
// "12.5 bar", "12.5 " with an empty unit, "—" without a value.
std::string event_value_text(const telemetry::TelemetryEvent& event);
// The event's text on one line (white space runs as one space, trimmed), else "Script" or
// "Recorded".
std::string event_message_line(const EventRow& row);

// A line of the details card's message: a labelled line for "Category: ..." and "Source: ...",
// else plain text.
struct EventDetailLine {
    std::optional<std::string> label;
    std::string text;
    friend bool operator==(const EventDetailLine&, const EventDetailLine&) = default;
};
// Line ends normalised (CR LF and lone CR as LF), blank lines left out.
std::vector<EventDetailLine> event_message_lines(const std::string& text);

// Whether a lap of the event's loaded outing holds the event's time.
bool event_in_telemetry(const EventRow& row, const kui::App& app);
// Selects the lap that holds the event and moves the cursor there; nothing when none does.
void go_to_event(const EventRow& row, kui::Window& window, kui::App& app);

// The outing's telemetry holds the event's time: a row then moves the cursor on a click.
using EventJump = std::function<void(const EventRow&, kui::Window&, kui::App&)>;
using EventLocated = std::function<bool(const EventRow&, const kui::App&)>;

kui::AnyElement render_event_table_header(kui::Window& window, kui::App& app);
// With `dismiss`, a click that jumps to the event also closes the dialog the row lies in.
kui::AnyElement render_event_row(const EventRow& row, std::size_t index, bool dismiss,
                                 std::optional<double> lap_offset, const EventLocated& located,
                                 const EventJump& jump, kui::Window& window, kui::App& app);
kui::AnyElement render_event_details(const EventRow& row, std::optional<double> lap_offset,
                                     bool located, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
