#pragma once

// The arguments a published recording answers a paged read with: a time
// range of its events, or a window of rows of chosen channels. Both are read
// from the request object that also carries the `query` text, so they skip
// the keys they do not know.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::telemetry {

struct Range {
    double start = 0.0;
    double end = 0.0;
    std::uint64_t limit = 0;
    static const RecordSpec<Range>& spec();
};

struct Page {
    std::string query{};
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> limit{};
    std::optional<std::uint64_t> count{};
    std::vector<ChannelName> channels{};
    static const RecordSpec<Page>& spec();
};

}  // namespace kelvanor::application::records::telemetry
