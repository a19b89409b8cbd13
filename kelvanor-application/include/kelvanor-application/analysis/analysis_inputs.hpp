#pragma once

// What a background analysis request needs the worker to receive first, read
// from its JSON arguments alone: the exact recorded channels its queries read
// (so that a narrowed transfer of those channels suffices), the scripts the
// worker must plan for, how a single query may be served, and the analysis
// context a reference request carries. Pure functions: no I/O, no state.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

inline constexpr std::size_t exact_query_limit = 16;
inline constexpr std::size_t exact_channel_limit = 16;

// A recorded channel by its system and name; ordered by system, then name.
using ExactChannel = std::pair<std::string, std::string>;
// Absent: the request cannot be narrowed to a known set of recorded channels.
using ExactChannels = std::optional<std::vector<ExactChannel>>;

// invalid_arguments "Select one to sixteen exact channels per query." when a
// channel list of a resampled or lap-channels query is missing or out of
// range, or a channel element does not read.
std::expected<ExactChannels, ApplicationError> exact_query_channels(
    const std::vector<Json>& queries);
std::expected<ExactChannels, ApplicationError> lap_channels_exact_channels(const Json& arguments,
                                                                           const Json& selection);
std::expected<ExactChannels, ApplicationError> operation_exact_channels(std::string_view operation,
                                                                        const Json& arguments,
                                                                        const Uuid& source);

// The scripts the worker plans for on this source: script modules
// {"script", "overrides", "modules"?} and detectors {"detector"}, each once,
// in the order they are first met.
std::vector<Json> preview_modules(std::string_view operation, const Json& arguments,
                                  const Uuid& source, const std::vector<Json>& queries);

// {"script", "overrides" (an empty object when missing), "modules" (only when
// given and not null)}; `holder` is the object carrying the three members.
Json script_module_input(const Json& holder, std::string_view script_member = "script");

// The "name" texts of an array's entries, in array order, repeats kept: an
// entry that is not an object, or whose "name" is not a string, adds nothing.
// No array (none, or another JSON type) gives none. The texts borrow from it.
std::vector<std::string_view> collect_entry_names(const Json* entries);

bool query_declares_math(const Json& query);
bool aggregations_use_channel_inputs(const Json& query);
bool is_inspect_or_catalog_laps_query(const Json& query);

}  // namespace kelvanor::application
