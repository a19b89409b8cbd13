/*
 * Answers a paged query over recorded events, pulled one at a time from a source that must deliver
 * them in start order. The request is validated before the first pull, then each event passes the
 * time window, the filters and the offset before it is converted to JSON. One match beyond a full
 * page is looked for, so the result can say whether another page exists. Nothing is kept between
 * calls; the caller continues by passing the returned offset back.
 */
#include "kelvanor-analysis-core/events/event_query.hpp"

#include <cmath>
#include <string>

#include "kelvanor-analysis-core/events/event_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

constexpr std::uint64_t clock_stride = 128;

std::expected<void, ApplicationError> check_request(
    double start, double end, std::uint64_t limit,
    const std::vector<telemetry::EventFilter>& filters, const AnalysisLimits& limits) {
    // Equal start and end are allowed and ask for a single instant. NaN has to be caught by the
    // finite tests, because comparing it with `start > end` is false.
    if (!std::isfinite(start) || !std::isfinite(end) || start > end || limit < 1 ||
        limit > limits.max_events || filters.size() > limits.max_event_filters) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use an ordered finite time range, 1–" + std::to_string(limits.max_events) +
            " events and at most " + std::to_string(limits.max_event_filters) + " filters."));
    }
    return check_event_filter_bounds(filters);
}

bool passes(const telemetry::TelemetryEvent& event,
            const std::vector<telemetry::EventFilter>& filters) {
    if (filters.empty()) {
        return true;
    }
    for (const auto& filter : filters) {
        if (filter.matches(event)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::expected<void, ApplicationError> check_event_filter_bounds(
    const std::vector<telemetry::EventFilter>& filters) {
    for (const auto& filter : filters) {
        // Finiteness comes before the order test below, which a NaN bound would slip through.
        // Either bound may be absent, and equal bounds are accepted.
        if ((filter.min_value && !std::isfinite(*filter.min_value)) ||
            (filter.max_value && !std::isfinite(*filter.max_value))) {
            return std::unexpected(
                ApplicationError::invalid_arguments("Event value bounds must be finite."));
        }
        if (filter.min_value && filter.max_value && *filter.min_value > *filter.max_value) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "The minimum event value cannot exceed the maximum."));
        }
    }
    return {};
}

application::Outcome query_events(const EventSource& events, double start, double end,
                                  std::uint64_t offset, std::uint64_t limit,
                                  const std::vector<telemetry::EventFilter>& filters,
                                  const AnalysisLimits& limits,
                                  telemetry::ExecutionInstant deadline) {
    if (auto checked = check_request(start, end, limit, filters, limits); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    Json page = Json::array();
    std::uint64_t pulled = 0;
    std::uint64_t matched = 0;
    bool further = false;
    // An empty handle from the source ends the loop.
    while (const telemetry::EventHandle event = events()) {
        // Tested before the counter rises, so the clock is read for the 1st, 129th and 257th event
        // pulled. Reaching the deadline exactly already counts as exceeded.
        if (pulled % clock_stride == 0 &&
            telemetry::execution_clock_tick(std::chrono::steady_clock::now()) >= deadline) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded,
                "Event analysis exceeded its execution slice. Narrow the time range."));
        }
        ++pulled;
        if (event->timestamp > end) {
            break;  // in start order: nothing later can overlap
        }
        // An event that ends exactly at the start of the range still overlaps it.
        if (start > event->effective_end() || !passes(*event, filters)) {
            continue;
        }
        if (++matched <= offset) {
            continue;
        }
        // With a limit of 3 and an offset of 0, a fourth match sets `further` and the next offset
        // becomes 3; with only three matches the source runs out and it stays null.
        if (page.size() == limit) {
            further = true;
            break;
        }
        page.push_back(event_to_json(*event));
    }
    Json filter_list = Json::array();
    for (const auto& filter : filters) {
        filter_list.push_back(event_filter_to_json(filter));
    }
    Json result = Json::object();
    // The size must be taken before the page is moved into the result.
    const std::uint64_t returned = page.size();
    result["events"] = std::move(page);
    result["source_kind"] = "recorded";
    result["overlap"] = Json::array({start, end});
    result["offset"] = offset;
    result["next_offset"] = further ? Json(offset + returned) : Json(nullptr);
    result["filters"] = std::move(filter_list);
    return result;
}

}  // namespace kelvanor::analysis
