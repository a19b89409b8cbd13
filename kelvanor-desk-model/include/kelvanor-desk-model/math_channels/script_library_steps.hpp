#pragma once
// Steps of the math channel and script area: which library entries (with their usage) the visible
// rows of the script library show, the name the math channel builder derives from a channel name,
// the first summary of each preview page's aggregation response, and the hand-over of batched
// aggregation requests to the aggregation workers.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

// The files and scripts that require one library entry.
struct ScriptUsage {
    std::vector<std::string> required_by;
};

struct LibraryListState {
    std::vector<std::size_t> filtered;  // entry indices in display order (search and tab)
    std::map<std::size_t, ScriptUsage> usage;
};

struct LibraryRowEntry {
    std::size_t position = 0;  // in the visible range
    std::size_t entry = 0;
    const ScriptUsage* usage = nullptr;  // none when the entry has no recorded usage
};

// One row per position of [first, first + count) of the filtered list.
std::vector<LibraryRowEntry> library_row_entries(const LibraryListState& state, std::size_t first,
                                                 std::size_t count);

// Letters and digits of any script are kept; every other character becomes "-".
std::string builder_name_chars(std::string_view lower_cased_name);
// The builder's whole treatment: lower-cased, builder_name_chars, and no leading, trailing or
// doubled dashes ("Lap Time (s)" gives "lap-time-s").
std::string builder_name(std::string_view channel_name);

// Per response: none for an absent one; else "result"."columns"[0]."summaries"[0], or null when
// any step is missing, of another type or an empty array.
std::vector<std::optional<application::Json>> preview_first_summaries(
    std::span<const std::optional<application::Json>> responses);

// A worker's request channel, shared by every batch handed to that worker.
struct AggregateWorkerChannel {
    std::vector<application::Json> requests;
};
using AggregateWorkerSender = std::shared_ptr<AggregateWorkerChannel>;

struct AggregateWorkerBatch {
    AggregateWorkerSender sender;
    std::vector<application::Json> requests;
};

// One (sender, batch) per batch, by ascending worker index; a worker index beyond the workers is
// a broken invariant.
std::vector<AggregateWorkerBatch> aggregate_worker_batches(
    std::map<std::size_t, std::vector<application::Json>> batches,
    std::span<const AggregateWorkerSender> workers);

}  // namespace kelvanor::desk
