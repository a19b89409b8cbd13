#pragma once

// A completed recording answering a paged read of its own data: the events
// of a time range, or a window of rows of a few channels. The answer is a
// page job that owns what it captured and is stepped later, chunk by chunk,
// possibly on another thread; the question only checks the request.

#include <expected>
#include <optional>
#include <variant>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "telemetry-lib/laps/event_range_projection.hpp"
#include "telemetry-lib/recorded/raw_page_transfer.hpp"

namespace kelvanor::application {

inline constexpr std::uint64_t recorded_events_per_page = 128;

using RecordedPageJob = std::variant<telemetry::RawPageTransfer, telemetry::EventRangeProjection>;

// "events" reads a time range, "raw", "plot", "export" and "aggregate" a
// window of rows; any other `query` text has no job here. Every refusal is
// `invalid_arguments` and captures nothing.
std::expected<std::optional<RecordedPageJob>, ApplicationError> query_recorded_source(
    const telemetry::StorageHandle& storage, const Json& arguments);

// The job's next chunk; nothing once it has ended. An event range over its
// bounds is `limit_exceeded`, a row chunk that cannot be produced
// `unavailable`, both with the projection's message.
std::expected<std::optional<std::vector<std::uint8_t>>, ApplicationError> next_page_chunk(
    RecordedPageJob& job);

}  // namespace kelvanor::application
