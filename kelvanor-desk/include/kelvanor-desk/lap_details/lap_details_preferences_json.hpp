#pragma once
// The JSON the lap details write for their preferences and for each metric. Every writer of a
// metric writes the same keys in the same order: `channel`, `name` (only when the metric has
// one), `aggregation`, `better` (only when set). A failure of a nested writer (channel choice,
// aggregation, sort) stops the writer and is returned unchanged.

#include "kelvanor-desk/lap_details/lap_details_metric.hpp"

#include "kelvanor-application/application_error.hpp"

#include <cstddef>
#include <expected>
#include <string>

namespace kelvanor::desk {

// The nested writers, in the small form kept here.
std::expected<Json, std::string> channel_choice_json(const ChannelChoice& channel);
std::expected<Json, std::string> aggregation_setting_json(const AggregationSetting& aggregation);
std::expected<Json, std::string> detail_sort_json(const DetailSort& sort);

// Compact text, no white space, appended to `out`.
std::expected<void, std::string> write_metric_compact(const LapDetailsMetric& metric,
                                                      std::string& out);
// The same object as an element of the `metrics` array: a comma first unless it is the first.
std::expected<void, std::string> write_metric_array_element(const LapDetailsMetric& metric,
                                                            bool first, std::string& out);
// One key per line at `indent` + 2 spaces; the closing brace on its own line at `indent`.
std::expected<void, std::string> write_metric_pretty(const LapDetailsMetric& metric,
                                                     std::string_view indent, std::string& out);
// An object of 2, 3 or 4 entries.
std::expected<Json, std::string> metric_json_value(const LapDetailsMetric& metric);

// `metrics` always (possibly empty), then `sort` only when the table has one.
std::expected<void, std::string> write_preferences_compact(const LapDetailsPreferences& preferences,
                                                           std::string& out);

inline constexpr std::size_t preferences_history_limit = 2'097'152;  // 2 MiB

// The compact text of the preferences for the workspace history: over 2 MiB it fails with
// limit_exceeded "Result exceeds the response limit; paginate or narrow the request." and no
// entry is to be recorded.
std::expected<std::string, application::ApplicationError> preferences_history_text(
    const LapDetailsPreferences& preferences);

// SipHash-1-3 (zero keys) of the selected metric's compact text and a 0xFF byte; the empty
// text when the metric cannot be written. The metric editor compares it to notice a change.
std::uint64_t metric_content_hash(const LapDetailsMetric& metric);

}  // namespace kelvanor::desk
