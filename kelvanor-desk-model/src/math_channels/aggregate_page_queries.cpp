/*
 * Builds one aggregate query per page from a shared context query. All queries name the same
 * channel and script and differ just in offset and count, so three pages give three queries in
 * page order.
 */
#include "kelvanor-desk-model/math_channels/aggregate_page_queries.hpp"

namespace kelvanor::desk {

using application::Json;

std::vector<Json> build_aggregate_page_queries(std::span<const AggregatePage> pages,
                                               const Json& context_query,
                                               const PreviewChannelName& channel,
                                               const Json& script_description) {
    std::vector<Json> queries;
    queries.reserve(pages.size());
    for (const AggregatePage& page : pages) {
        // Each page starts from its own copy of the context, so nothing set for one page carries
        // over. Context members with the names set below are overwritten.
        Json query = context_query;
        query["query"] = "aggregate";  // an existing member keeps its first place
        query["offset"] = page.offset;
        query["count"] = page.count;
        Json channels = Json::object();
        channels["system"] = channel.system;
        channels["name"] = channel.name;
        query["channels"] = std::move(channels);
        Json aggregations = Json::object();
        aggregations["script"] = script_description;
        query["aggregations"] = std::move(aggregations);
        queries.push_back(std::move(query));
    }
    return queries;
}

}  // namespace kelvanor::desk
