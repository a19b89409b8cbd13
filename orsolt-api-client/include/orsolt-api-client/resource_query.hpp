#pragma once

// The filter, sort and paging record of the catalog list calls. Every
// member starts absent (the tags empty); only members that are set become
// query pairs, in one fixed order whatever order they were set in. Texts
// are passed through as given: the callers format dates and choose sort
// keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orsolt-api-client/api_url.hpp"

namespace orsolt::api {

struct ResourceQuery {
    std::optional<std::string> cursor{};
    std::optional<std::uint32_t> limit{};
    std::optional<std::string> q{};
    std::vector<std::string> tags{};
    std::optional<std::string> track_id{};
    std::optional<std::string> event_id{};
    std::optional<std::string> session_id{};
    std::optional<std::string> driver{};
    std::optional<std::string> assignment{};
    std::optional<std::string> organization_id{};
    std::optional<std::string> from{};
    std::optional<std::string> to{};
    std::optional<std::string> updated_after{};
    std::optional<bool> include_archived{};
    std::optional<std::string> sort{};
    std::optional<std::string> order{};

    // "cursor", "limit", "q", one "tag" per tag, "trackId", "eventId",
    // "sessionId", "driver", "assignment", "organizationId", "from", "to",
    // "updatedAfter", "includeArchived", "sort", "order"; the texts move into
    // the pairs unescaped (the send path encodes them).
    static QueryPairs to_query_pairs(ResourceQuery query);
};

}  // namespace orsolt::api
