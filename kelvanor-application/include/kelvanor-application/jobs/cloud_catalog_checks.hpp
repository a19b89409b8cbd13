#pragma once

// The checks every cloud catalog request passes before it is authorized, and
// the list filters as the cloud API's query pairs. All refusals are
// invalid_arguments:
// - "Use a page size from 1 to 100 and at most 32 tags.";
// - "Cloud filter values must be at most 2048 bytes without control characters.";
// - "Use an exact cloud resource ID returned by the catalog.";
// - "Choose an outing, lap or track-definition artifact and an absolute destination filename.".

#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

namespace kelvanor::application {

inline constexpr std::uint32_t cloud_page_default = 50;
inline constexpr std::uint32_t cloud_page_limit = 100;
inline constexpr std::size_t cloud_tag_limit = 32;
inline constexpr std::size_t cloud_filter_value_limit = 2048;

using CloudQueryPair = std::pair<std::string, std::string>;

// limit (always, 50 by default), cursor, q, one tag per tag, trackId, eventId,
// sessionId, driver, assignment, organizationId, from, to, updatedAfter,
// includeArchived, sort, order; absent values give no pair.
std::expected<std::vector<CloudQueryPair>, ApplicationError> cloud_filter_query(
    const CloudFilters& filters);

std::expected<void, ApplicationError> validate_cloud_download(const DownloadArtifact& download);
std::expected<void, ApplicationError> validate_cloud_request(const CloudCatalogRequest& request);

// The resource's name in cloud paths and receipts ("track-definitions" for track definitions).
std::string_view cloud_resource_wire_name(CloudResource resource);

}  // namespace kelvanor::application
