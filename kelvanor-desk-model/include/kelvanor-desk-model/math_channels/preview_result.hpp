#pragma once
// The answer of a script preview as the preview pane draws it: figures, messages, the per-input
// notes, the events with the time window they are drawn in, or the curve already mapped into the
// unit square. Decoding never fails: a member that is missing or of another JSON type takes its
// default, so whatever the worker answers, the pane has something sound to show.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

// Texts shown from an answer keep at most this many characters, then an ellipsis.
inline constexpr std::size_t preview_text_limit = 320;
// The event rows shown of an event script's answer.
inline constexpr std::size_t preview_event_limit = 32;

enum class PreviewNoticeKind : std::uint8_t {
    success = 0,
    information = 1,
    warning = 2,
    danger = 3
};

enum class PreviewResultKind : std::uint8_t { curve = 0, events = 1, aggregation = 2 };

// One declared script input, as the worker describes it ("name", "kind", ...).
using InputControl = application::Json;
using InputControls = std::shared_ptr<const std::vector<InputControl>>;

struct PreviewSummaryItem {
    std::string label;
    std::string value;
};

struct PreviewMessage {
    std::string text;
    PreviewNoticeKind kind = PreviewNoticeKind::information;
};

struct PreviewEventRow {
    bool has_end = false;
    double end = 0.0;
    std::string time_label;
    std::string event_type;
    std::string text;
    std::string details;
    double timestamp = 0.0;
};

// One lap of an aggregation's answer.
struct PreviewLapRow {
    std::string label{};
    std::string lap_time{};  // the lap's duration as shown, "1:05.123"
    std::optional<double> value{};
    std::string value_text{};  // the value, "Error", "No value" or "Not evaluated"
    bool failed = false;
};

struct PreviewCurve {
    // Points in 0..1 on both axes; a gap in the data starts a new segment.
    std::vector<std::vector<std::pair<float, float>>> segments;
    double time_start = 0.0;
    double time_end = 0.0;
    double value_min = 0.0;
    double value_max = 0.0;
    std::uint64_t shown_points = 0;
    std::uint64_t total_points = 0;
};

struct PreviewResult {
    std::optional<std::pair<double, double>> events_window;
    std::string status = "unavailable";
    std::string unit;
    std::vector<PreviewSummaryItem> summary;
    std::vector<PreviewMessage> messages;
    std::vector<PreviewEventRow> events;
    std::vector<PreviewLapRow> lap_rows;
    std::optional<PreviewCurve> curve;
    InputControls input_controls = std::make_shared<const std::vector<InputControl>>();
    std::uint64_t execution_ms = 0;
    std::uint64_t event_count = 0;
    std::map<std::string, std::string, std::less<>> input_messages;
    PreviewResultKind kind = PreviewResultKind::curve;
};

// The answer's "result" member (null when it has none).
PreviewResult decode_preview_result(const application::Json& result);
PreviewEventRow decode_preview_event(const application::Json& event);

// 0 for exactly 0; otherwise fixed-point with 0 to 4 decimals, fewer the larger |x| is.
std::string format_preview_number(double x);

// The first `preview_text_limit` characters (not bytes) and "…" when anything was cut.
std::string cut_preview_text(std::string_view text);

}  // namespace kelvanor::desk
