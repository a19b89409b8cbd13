/*
 * Turns a wire key into the position of its field, for four kinds of cloud record. The four public
 * functions share one linear search; two give it fixed key tables, the other two the key list of
 * the record's own spec.
 */
#include "kelvanor-application/records/cloud_catalog/cloud_record_keys.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

namespace kelvanor::application::records::cloud_catalog {
namespace {

// The order equals the field order in Problem::spec, so "status" gives 2 in both. A field added or
// moved there needs the same change here, along with the array size.
constexpr std::array<std::string_view, 8> problem_keys = {
    "type", "title", "status", "code", "detail", "requestId", "fieldErrors", "retryAfterSeconds"};
constexpr std::array<std::string_view, 9> job_summary_keys = {
    "id",     "kind",  "state",     "progressPermille", "statusText",
    "result", "error", "createdAt", "updatedAt"};

// The match is exact and case-sensitive, and the first hit counts. An unknown key gives nullopt,
// which must not be confused with the valid index 0.
std::optional<std::size_t> field_of(std::span<const std::string_view> keys, std::string_view key) {
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - keys.begin());
}

}  // namespace

std::optional<std::size_t> problem_field(std::string_view key) {
    return field_of(problem_keys, key);
}

std::optional<std::size_t> job_summary_field(std::string_view key) {
    return field_of(job_summary_keys, key);
}

std::optional<std::size_t> track_ref_field(std::string_view key) {
    return field_of(TrackRef::spec().keys, key);
}

// The index follows the order of the spec's keys, so reordering that spec changes the result.
std::optional<std::size_t> lap_summary_field(std::string_view key) {
    return field_of(LapSummary::spec().keys, key);
}

}  // namespace kelvanor::application::records::cloud_catalog
