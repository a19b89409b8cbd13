#pragma once

// Which field a member key of a cloud API record selects: the index of the
// field in the record's order, or none for a key the record does not know,
// whose member is then skipped. Keys are matched byte for byte, with case;
// there are no aliases.

#include <cstddef>
#include <optional>
#include <string_view>

namespace kelvanor::application::records::cloud_catalog {

// "type", "title", "status", "code", "detail", "requestId", "fieldErrors", "retryAfterSeconds".
std::optional<std::size_t> problem_field(std::string_view key);
// "id", "kind", "state", "progressPermille", "statusText", "result", "error", "createdAt",
// "updatedAt".
std::optional<std::size_t> job_summary_field(std::string_view key);
// The keys of the declared `TrackRef` and `LapSummary`, in their order.
std::optional<std::size_t> track_ref_field(std::string_view key);
std::optional<std::size_t> lap_summary_field(std::string_view key);

}  // namespace kelvanor::application::records::cloud_catalog
