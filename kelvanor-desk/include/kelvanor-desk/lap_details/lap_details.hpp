#pragma once
// The lap details of the files panel, as far as their metric columns go: the ordered metric
// list, the counter new metric ids come from, the sort, and the pending metric the settings
// editor reports. Every change persists the preferences and redraws.

#include "kelvanor-desk/lap_details/lap_details_metric.hpp"

#include "ui-framework/context.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace kelvanor::desk {

struct LapDetails {
    std::vector<LapDetailsMetric> metrics;
    std::uint64_t next_metric_id = 1;  // only grows, so ids are never reused
    std::optional<DetailSort> sort;
    // The metric the settings editor last reported as selected.
    std::optional<std::size_t> pending_metric;
    // Makes the next report be ignored (and is then cleared).
    bool skip_next_pending = false;
    // Where the preferences go after every change.
    std::function<void(const LapDetailsPreferences&)> persist;

    LapDetailsPreferences preferences() const;

    // Appends a metric with a fresh id, no name and no better direction.
    void add_metric(kui::Context<LapDetails>& cx);
    // An index past the end does nothing. A sort by the removed column is cleared; a sort by a
    // later metric column follows it down by one.
    void remove_metric(std::size_t index, kui::Context<LapDetails>& cx);
    // Empty or white-space-only text clears the name; any other text is kept as typed.
    void set_metric_name(std::uint64_t id, std::string_view text, kui::Context<LapDetails>& cx);
    // The editor's report of its selection, unless a skip was asked for.
    void report_selected_metric(std::size_t index, kui::Context<LapDetails>& cx);

  private:
    void changed(kui::Context<LapDetails>& cx);
};

// The label of a metric: its name when not blank, else "{channel} {aggregation}" with the unit
// of the aggregated value in parentheses when there is one; "Channel" for no channel.
std::string metric_label(const LapDetailsMetric& metric);

}  // namespace kelvanor::desk
