/*
 * Turns the JSON result of a script preview into the rows, messages and curve that the desk shows.
 * The result's status, kind and event count are decoded first, because the steps that build the
 * summary, the notices and the events read them from the partly filled result. Members that are
 * absent or of the wrong type mostly fall back to a default or are skipped, so an incomplete
 * result still decodes. Curve points are scaled to the range 0 to 1, and text from the script is
 * cut to a character limit.
 */
#include "kelvanor-desk-model/math_channels/preview_result.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// Has static lifetime so that a lookup that finds nothing can still return a reference.
const Json null_json = nullptr;

// Yields null for a missing key and for a value that is not an object, so lookups can be nested
// without checks between them. The reference points into the given value, which must outlive it.
const Json& member(const Json& value, std::string_view key) {
    if (!value.is_object())
        return null_json;
    const auto found = value.find(key);
    return found == value.end() ? null_json : *found;
}

std::optional<double> number_of(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// Anything but a non-negative integer counts as zero: 7 gives 7, while -3, 2.5 and null give 0.
// Callers that must tell a real zero from a missing value have to check the type themselves.
std::uint64_t count_of(const Json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return 0;
}

// The fallback replaces a value that is not a string; an empty string is kept as it is.
std::string text_of(const Json& value, std::string_view fallback) {
    return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

std::string samples(std::uint64_t count) {
    return count == 1 ? "1 sample" : fmt::format("{} samples", count);
}

// A character starts at every byte that is not a continuation byte.
bool starts_character(char byte) {
    // The top two bits decide: in the two bytes C3 A9 of "é", C3 masks to C0 and starts a
    // character, while A9 masks to 80 and continues it.
    return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
}

// Each control is read by its record and kept in its written form, so the preview meets only
// complete controls with their kind named; one control that does not read empties the list.
std::vector<InputControl> input_controls_of(const Json& value) {
    using application::records::script_library::InputControlKind;
    std::vector<InputControl> controls;
    if (!value.is_array())
        return controls;
    for (const Json& item : value) {
        auto read = application::read_value<InputControlKind>(Json(item));
        if (!read)
            return {};
        controls.push_back(InputControlKind::write(*read));
    }
    return controls;
}

// Needs the kind and event count already set. With 95 values, 100 selected samples and 5
// explicitly missing, a curve gets "95 of 100 samples" and "5 samples" under Missing; zero counts
// add no row.
void add_summary(PreviewResult& out, const Json& r) {
    const Json& coverage = member(r, "coverage");
    if (out.kind == PreviewResultKind::events) {
        out.summary.push_back({"Events", std::to_string(out.event_count)});
    } else {
        out.summary.push_back(
            {"Values", fmt::format("{} of {} samples", count_of(member(coverage, "value_count")),
                                   count_of(member(coverage, "selected_samples")))});
        if (auto missing = count_of(member(coverage, "explicit_missing_count")); missing != 0)
            out.summary.push_back({"Missing", samples(missing)});
        if (auto unemitted = count_of(member(coverage, "unemitted_count")); unemitted != 0)
            out.summary.push_back({"Without output", samples(unemitted)});
    }
    if (auto pending = count_of(member(r, "pending_input_count")); pending != 0)
        out.summary.push_back({"Pending input", samples(pending)});
}

void add_input_messages(PreviewResult& out, const Json& inputs) {
    if (!inputs.is_array())
        return;
    for (const Json& item : inputs) {
        const Json& diagnostic = member(item, "diagnostic");
        // An input is reported if it has a diagnostic text or is marked unavailable; the others
        // need no message.
        if (!diagnostic.is_string() && member(item, "mode") != "unavailable")
            continue;
        const std::string note =
            diagnostic.is_string() ? diagnostic.get<std::string>() : "Unavailable for this outing.";
        // Messages are keyed by name, so a later input with the same name replaces the earlier
        // one, and unnamed inputs share the key "Input".
        out.input_messages[text_of(member(item, "name"), "Input")] = cut_preview_text(note);
    }
}

void add_diagnostics(PreviewResult& out, const Json& diagnostics) {
    if (!diagnostics.is_array())
        return;
    // One severity for the whole list, taken from the status, which must therefore be decoded
    // before this runs.
    const PreviewNoticeKind kind =
        out.status == "failed" ? PreviewNoticeKind::danger : PreviewNoticeKind::warning;
    for (const Json& item : diagnostics) {
        const Json& line = member(item, "line");
        const bool numbered = line.is_number_unsigned() ||
                              (line.is_number_integer() && line.get<std::int64_t>() >= 0);
        const std::string prefix = numbered ? fmt::format("Line {}: ", count_of(line)) : "";
        out.messages.push_back(
            {cut_preview_text(prefix + text_of(member(item, "message"), "Preview failed.")), kind});
    }
}

// The lap span widened to hold the event span; none unless it has a positive length.
std::optional<std::pair<double, double>> events_window(const Json& r,
                                                       const std::vector<PreviewEventRow>& rows) {
    // With no lap chosen, this grows over all laps that have both times: laps of 0 to 90 and 90 to
    // 180 give 0 to 180. An event ending at 185 then widens the window to 0 to 185.
    std::optional<std::pair<double, double>> lap_span;
    const Json& laps = member(r, "available_laps");
    const Json& lap = member(r, "lap");
    if (laps.is_array()) {
        for (const Json& item : laps) {
            const auto start = number_of(member(item, "start_time"));
            const auto end = number_of(member(item, "end_time"));
            if (lap.is_null()) {
                if (!start || !end)
                    continue;
                lap_span = lap_span ? std::pair{std::min(lap_span->first, *start),
                                                std::max(lap_span->second, *end)}
                                    : std::pair{*start, *end};
            } else if (member(item, "id") == lap) {
                if (start && end)
                    lap_span = std::pair{*start, *end};
                // The first lap with the chosen id settles the search. If it lacks a time, the
                // span stays empty and the events alone set the window.
                break;
            }
        }
    }
    std::optional<std::pair<double, double>> event_span;
    for (const PreviewEventRow& row : rows) {
        // An event without a valid end counts as a single instant.
        const double end = row.has_end ? row.end : row.timestamp;
        event_span = event_span ? std::pair{std::min(event_span->first, row.timestamp),
                                            std::max(event_span->second, end)}
                                : std::pair{row.timestamp, end};
    }
    std::optional<std::pair<double, double>> window = lap_span ? lap_span : event_span;
    if (lap_span && event_span)
        window = std::pair{std::min(lap_span->first, event_span->first),
                           std::max(lap_span->second, event_span->second)};
    // A lone instant at 12.0 with no lap would span 12.0 to 12.0, which has no width to place
    // anything in.
    if (window && window->first < window->second)
        return window;
    return std::nullopt;
}

void add_events(PreviewResult& out, const Json& r) {
    const Json& events = member(r, "events");
    if (events.is_array()) {
        for (const Json& item : events) {
            // Rows stop at the limit, and the window below is built from the kept rows. The notice
            // further down goes by the reported event count instead of the length of this array.
            if (out.events.size() == preview_event_limit)
                break;
            out.events.push_back(decode_preview_event(item));
        }
    }
    out.events_window = events_window(r, out.events);
    if (out.event_count > preview_event_limit)
        out.messages.push_back(
            {fmt::format("Showing the first {} generated events.", preview_event_limit),
             PreviewNoticeKind::information});
}

// The larger magnitude of the two bounds, so -20 and 50 give 50. The smallest normal double is the
// floor, which keeps the divisor above zero when both bounds are 0.
double scale_of(double a, double b) {
    return std::max({std::abs(a), std::abs(b), std::numeric_limits<double>::min()});
}

// Position of `value` in [low, high], computed on scaled values so huge magnitudes stay finite.
float unit_position(double value, double low, double high, double scale) {
    // A flat range has no span to divide by, so its points sit in the middle.
    if (high <= low)
        return 0.5F;
    // For 15 in -20 to 50 with scale 50 this is (0.3 + 0.4) / (1 + 0.4) = 0.5. Subtracting
    // unscaled bounds of -1e308 and 1e308 would overflow to infinity; scaled, the span is 2.
    const double position = (value / scale - low / scale) / (high / scale - low / scale);
    return static_cast<float>(std::clamp(position, 0.0, 1.0));
}

// Splits the samples into unbroken runs of scaled points. There is no curve unless timestamps and
// values are both arrays; empty arrays give a curve without segments.
std::optional<PreviewCurve> curve_of(const Json& r) {
    const Json& curve = member(r, "curve");
    const Json& times = member(curve, "timestamps");
    const Json& values = member(curve, "values");
    if (!times.is_array() || !values.is_array())
        return std::nullopt;
    PreviewCurve out;
    if (!times.empty()) {
        // The bounds are the first and last timestamps, not a minimum and maximum, so the times
        // are expected in ascending order. A time outside them is clamped to the edge.
        out.time_start = number_of(times.front()).value_or(0.0);
        out.time_end = number_of(times.back()).value_or(out.time_start);
    }
    bool any_value = false;
    for (const Json& value : values) {
        if (auto v = number_of(value)) {
            // The first number sets both bounds, so values 5 and 8 give 5 to 8 without a default
            // being mixed in.
            out.value_min = any_value ? std::min(out.value_min, *v) : *v;
            out.value_max = any_value ? std::max(out.value_max, *v) : *v;
            any_value = true;
        }
    }
    // Sample indices at which a new segment begins. They are searched by bisection below, so they
    // must arrive in ascending order.
    std::vector<std::uint64_t> breaks;
    if (const Json& given = member(curve, "discontinuities"); given.is_array())
        for (const Json& index : given)
            if (index.is_number_unsigned() ||
                (index.is_number_integer() && index.get<std::int64_t>() >= 0))
                breaks.push_back(count_of(index));
    const double time_scale = scale_of(out.time_start, out.time_end);
    const double value_scale = scale_of(out.value_min, out.value_max);
    std::vector<std::pair<float, float>> segment;
    // Moves the current run into the result and leaves an empty one to fill. Empty runs are
    // dropped, so a break next to a null adds no blank segment.
    const auto close_segment = [&] {
        if (!segment.empty())
            out.segments.push_back(std::exchange(segment, {}));
    };
    // Arrays of unequal length are read up to the shorter one.
    const std::size_t n = std::min(times.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A break ends the run before its sample and that sample opens the next, while a null ends
        // the run and adds no point. Values 1, 2, null, 4, 5 with a break at index 4 give three
        // segments: samples 0 and 1, sample 3, and sample 4.
        if (std::binary_search(breaks.begin(), breaks.end(), i) || values[i].is_null()) {
            close_segment();
            if (values[i].is_null())
                continue;
        }
        const auto t = number_of(times[i]);
        const auto v = number_of(values[i]);
        if (!t || !v)
            continue;
        segment.emplace_back(unit_position(*t, out.time_start, out.time_end, time_scale),
                             unit_position(*v, out.value_min, out.value_max, value_scale));
    }
    // The last run has no break after it and would be lost without this.
    close_segment();
    out.shown_points = times.size();
    out.total_points = count_of(member(curve, "original_count"));
    return out;
}

}  // namespace

// Counts characters, not bytes, and cuts where the first character past the limit starts, so a
// multi-byte character is not split. Were the limit 3, "abcd" would become "abc" plus an ellipsis,
// while "abc" would come back whole.
std::string cut_preview_text(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!starts_character(text[i]))
            continue;
        if (characters == preview_text_limit)
            return std::string(text.substr(0, i)) + "\u2026";
        ++characters;
    }
    return std::string(text);
}

// Shows fewer decimals as the magnitude grows: 123.4 gives "123", 12.34 gives "12.3", 0.5 gives
// "0.500" and 0.001234 gives "0.0012". The choice precedes rounding, so 99.96 becomes "100.0".
// Negative zero also prints as "0".
std::string format_preview_number(double x) {
    if (x == 0.0)
        return "0";
    const double magnitude = std::abs(x);
    int decimals = 4;  // also for NaN
    if (magnitude >= 100)
        decimals = 0;
    else if (magnitude >= 10)
        decimals = 1;
    else if (magnitude >= 1)
        decimals = 2;
    else if (magnitude >= 0.01)
        decimals = 3;
    return fmt::format("{:.{}f}", x, decimals);
}

// A start of 12.5, an end of 14.0 and a value of 3.25 with unit "bar" give the label "12.500 s"
// and the details "1.500 s, 3.25 bar". Without a duration or a value the details are empty.
PreviewEventRow decode_preview_event(const application::Json& e) {
    PreviewEventRow row;
    row.timestamp = number_of(member(e, "timestamp")).value_or(0.0);
    if (auto end = number_of(member(e, "end_timestamp"))) {
        row.end = *end;
        // An end at or before the start is not a duration; the row is then treated as an instant.
        row.has_end = row.timestamp < row.end;
    }
    row.time_label = fmt::format("{:.3f} s", row.timestamp);
    row.event_type = cut_preview_text(text_of(member(e, "event_type"), "event"));
    row.text = cut_preview_text(text_of(member(e, "text"), ""));
    std::vector<std::string> parts;
    if (row.has_end)
        parts.push_back(fmt::format("{:.3f} s", row.end - row.timestamp));
    const Json& value = member(e, "value");
    if (auto v = number_of(member(value, "value"))) {
        std::string part = format_preview_number(*v);
        if (const Json& unit = member(value, "unit"); unit.is_string() && !unit.empty())
            part += " " + unit.get<std::string>();
        parts.push_back(std::move(part));
    }
    row.details = cut_preview_text(fmt::format("{}", fmt::join(parts, ", ")));
    return row;
}

// The status, kind and event count must be set before the helpers run, since they read them from
// the result.
PreviewResult decode_preview_result(const application::Json& r) {
    PreviewResult out;
    out.input_controls = std::make_shared<const std::vector<InputControl>>(
        input_controls_of(member(r, "input_controls")));
    out.status = text_of(member(r, "status"), "unavailable");
    out.execution_ms = count_of(member(r, "execution_ms"));
    out.unit = cut_preview_text(text_of(member(r, "unit"), ""));
    // Any kind other than "events", including a missing one, is treated as a curve.
    out.kind = member(r, "kind") == "events" ? PreviewResultKind::events : PreviewResultKind::curve;
    out.event_count = count_of(member(r, "event_count"));
    add_summary(out, r);
    add_input_messages(out, member(r, "inputs"));
    add_diagnostics(out, member(r, "diagnostics"));
    if (auto duplicates = count_of(member(r, "duplicate_timestamp_rows")); duplicates != 0)
        out.messages.push_back(
            {fmt::format("{} duplicate timestamp rows; callbacks use the last row at each "
                         "timestamp.",
                         duplicates),
             PreviewNoticeKind::information});
    if (auto pending = count_of(member(r, "pending_callback_rows")); pending != 0)
        out.messages.push_back(
            {fmt::format("{} confirmed rows await the next timestamp or outing end.", pending),
             PreviewNoticeKind::information});
    // Fills either the events or the curve, according to the kind.
    if (out.kind == PreviewResultKind::events)
        add_events(out, r);
    else
        out.curve = curve_of(r);
    return out;
}

}  // namespace kelvanor::desk
