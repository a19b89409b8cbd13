/*
 * Checks cloud catalog requests before they are used and turns list filters into query pairs. A
 * request is a variant, and visiting it picks the check for its kind: none, an identifier, the
 * filters or a download. Each check stops at its first failure and returns that error.
 */
#include "kelvanor-application/jobs/cloud_catalog_checks.hpp"

#include "kelvanor-application/assets/download_preparation.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

// An absent value adds no pair, while a present but empty one is still sent as an empty string.
void add_optional(std::vector<CloudQueryPair>& pairs, const char* key,
                  const std::optional<std::string>& value) {
    if (value) {
        pairs.emplace_back(key, *value);
    }
}

// Counts bytes, not characters, so text outside ASCII reaches the limit sooner. A value exactly at
// the limit passes.
bool acceptable_value(const std::string& value) {
    return value.size() <= cloud_filter_value_limit &&
           !telemetry::utf8::has_control_characters(value);
}

// Serves the request kinds that carry an organization_id member.
template <typename T>
std::expected<void, ApplicationError> check_organization(const T& call) {
    return validate_cloud_resource_id(call.organization_id);
}

}  // namespace

std::expected<std::vector<CloudQueryPair>, ApplicationError> cloud_filter_query(
    const CloudFilters& filters) {
    // An absent limit is fine and gets the default below; an explicit 0 is refused rather than
    // read as "no limit".
    if ((filters.limit && (*filters.limit == 0 || *filters.limit > cloud_page_limit)) ||
        filters.tags.size() > cloud_tag_limit) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use a page size from 1 to 100 and at most 32 tags."));
    }
    std::vector<CloudQueryPair> pairs;
    pairs.emplace_back("limit", std::to_string(filters.limit.value_or(cloud_page_default)));
    add_optional(pairs, "cursor", filters.cursor);
    add_optional(pairs, "q", filters.q);
    // Each tag becomes its own pair under the same key, in the given order and with duplicates
    // kept: tags "wet" and "dry" give tag=wet and tag=dry.
    for (const std::string& tag : filters.tags) {
        pairs.emplace_back("tag", tag);
    }
    add_optional(pairs, "trackId", filters.track_id);
    add_optional(pairs, "eventId", filters.event_id);
    add_optional(pairs, "sessionId", filters.session_id);
    add_optional(pairs, "driver", filters.driver);
    add_optional(pairs, "assignment", filters.assignment);
    add_optional(pairs, "organizationId", filters.organization_id);
    add_optional(pairs, "from", filters.from);
    add_optional(pairs, "to", filters.to);
    add_optional(pairs, "updatedAfter", filters.updated_after);
    // Three states: unset leaves the key out, whereas an explicit false is sent as "false".
    if (filters.include_archived) {
        pairs.emplace_back("includeArchived", *filters.include_archived ? "true" : "false");
    }
    add_optional(pairs, "sort", filters.sort);
    add_optional(pairs, "order", filters.order);
    // Runs over the finished pairs, so a filter added above is covered without a check of its own.
    // One bad value refuses the whole query.
    for (const auto& pair : pairs) {
        if (!acceptable_value(pair.second)) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Cloud filter values must be at most 2048 bytes without control characters."));
        }
    }
    return pairs;
}

// Both identifiers are checked before the resource and destination, so with several faults the
// identifier's error is the one returned. Events are refused here, although they are a valid
// resource elsewhere.
std::expected<void, ApplicationError> validate_cloud_download(const DownloadArtifact& download) {
    if (auto id = validate_cloud_resource_id(download.id); !id) {
        return id;
    }
    if (auto artifact = validate_cloud_resource_id(download.artifact_id); !artifact) {
        return artifact;
    }
    if (download.resource == CloudResource::events ||
        !is_acceptable_destination(download.destination)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Choose an outing, lap or track-definition artifact and an absolute destination "
            "filename."));
    }
    return {};
}

std::expected<void, ApplicationError> validate_cloud_request(const CloudCatalogRequest& request) {
    // Has one overload for each request kind. std::visit must be able to call it for every
    // alternative, so a new kind without an overload fails to compile instead of passing
    // unchecked.
    struct Check {
        std::expected<void, ApplicationError> operator()(const ListOrganizations&) const {
            return {};
        }
        std::expected<void, ApplicationError> operator()(const ListLiveDevices& call) const {
            return check_organization(call);
        }
        std::expected<void, ApplicationError> operator()(const ListResources& call) const {
            // Builds the query only to learn whether it can be built, then drops the pairs.
            // Validation and the real query thus share the same rules.
            auto pairs = cloud_filter_query(call.filters);
            return pairs ? std::expected<void, ApplicationError>{} : std::unexpected(pairs.error());
        }
        std::expected<void, ApplicationError> operator()(const ResourceDetail& call) const {
            return validate_cloud_resource_id(call.id);
        }
        std::expected<void, ApplicationError> operator()(const ResourceFilterOptions& call) const {
            return check_organization(call);
        }
        std::expected<void, ApplicationError> operator()(const DownloadArtifact& call) const {
            return validate_cloud_download(call);
        }
    };
    return std::visit(Check{}, request);
}

std::string_view cloud_resource_wire_name(CloudResource resource) {
    switch (resource) {
        case CloudResource::events:
            return "events";
        case CloudResource::outings:
            return "outings";
        case CloudResource::laps:
            return "laps";
        case CloudResource::track_definitions:
            return "track-definitions";
    }
    // Reached only by a value that matches no case above. The names are wire text, not enumerator
    // spellings: track_definitions is sent with a hyphen.
    return "events";
}

}  // namespace kelvanor::application
