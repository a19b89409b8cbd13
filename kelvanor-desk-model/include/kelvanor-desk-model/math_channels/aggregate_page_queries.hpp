#pragma once
// The queries a script preview sends to the analysis worker to aggregate its script over many
// laps, one page of catalog entries at a time: each is the preview's context query turned into
// an "aggregate" query over that page, with the output channel and the script description.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

struct AggregatePage {
    std::size_t result_slot = 0;  // where the caller stores the answer
    std::uint64_t offset = 0;     // first catalog entry
    std::uint64_t count = 0;
};

struct PreviewChannelName {
    std::string system;
    std::string name;
};

// `context_query` is the preview's context query ({"query": "prepare", "source", "snapshot",
// "through", "native_revision", "analysis_context"}). Per page, in order: "query" becomes
// "aggregate" in its place, then "offset", "count", "channels" and "aggregations": {"script"}.
std::vector<application::Json> build_aggregate_page_queries(
    std::span<const AggregatePage> pages, const application::Json& context_query,
    const PreviewChannelName& channel, const application::Json& script_description);

}  // namespace kelvanor::desk
