/*
 * Flattens a resource query into key and value pairs in a fixed order, leaving out what is unset.
 * The query is taken by value, so its strings can be moved out.
 */
#include "orsolt-api-client/resource_query.hpp"

namespace orsolt::api {
namespace {

// Presence decides, not content: an optional holding an empty string still adds its key.
void add(QueryPairs& pairs, const char* key, std::optional<std::string>& value) {
    if (value) {
        pairs.emplace_back(key, std::move(*value));
    }
}

}  // namespace

QueryPairs ResourceQuery::to_query_pairs(ResourceQuery query) {
    QueryPairs pairs;
    add(pairs, "cursor", query.cursor);
    if (query.limit) {
        pairs.emplace_back("limit", std::to_string(*query.limit));
    }
    add(pairs, "q", query.q);
    // The key repeats for each tag, so "wet" and "race" give tag=wet and tag=race.
    for (auto& tag : query.tags) {
        pairs.emplace_back("tag", std::move(tag));
    }
    add(pairs, "trackId", query.track_id);
    add(pairs, "eventId", query.event_id);
    add(pairs, "sessionId", query.session_id);
    add(pairs, "driver", query.driver);
    add(pairs, "assignment", query.assignment);
    add(pairs, "organizationId", query.organization_id);
    add(pairs, "from", query.from);
    add(pairs, "to", query.to);
    add(pairs, "updatedAfter", query.updated_after);
    // An explicit false is sent as "false", which differs from leaving the key out.
    if (query.include_archived) {
        pairs.emplace_back("includeArchived", *query.include_archived ? "true" : "false");
    }
    add(pairs, "sort", query.sort);
    add(pairs, "order", query.order);
    return pairs;
}

}  // namespace orsolt::api
