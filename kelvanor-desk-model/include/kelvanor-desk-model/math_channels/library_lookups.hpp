#pragma once
// How a plot's or widget's own copy of a scripted definition finds its library script again,
// and how a script aggregation is brought up to date with the library: a definition with a file
// name finds exactly that file; one without finds the first declared entry (in file-name order)
// of exactly the same source. A refresh returns a replacement only when something changed; the
// caller decides whether to swap it in. The channel trees of plots are rebuilt by the trace
// records' own resolve_channel / normalize_channel.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk {

using ScriptList = std::vector<std::shared_ptr<const LibraryScript>>;

// Exact file-name match; none for no file name or an empty list.
std::shared_ptr<const LibraryScript> find_script_by_file_name(
    const ScriptList& scripts, const std::optional<std::string>& file_name);
std::shared_ptr<const LibraryScript> find_script(const ScriptList& scripts,
                                                 const std::optional<std::string>& file_name,
                                                 const std::string& source);

// Why a scripted math channel (also under smoothing) made from a library file gives no current
// values: "<channel>: <error>" with the error of that file, which no longer compiles or runs. A
// plot keeps its own copy of the script, which would go on drawing what the file said before;
// none for another channel, for a file the library does not hold, and for one that loads.
std::optional<std::string> library_script_failure(const telemetry::scripting::Channel& channel,
                                                  const ScriptList& scripts);

// The same against the library the app holds now, for what a plot or widget draws: every view
// that draws a channel from its own copy asks here, so none shows the old values while the file
// fails. None without a channel and before the library's first scan.
std::optional<std::string> library_script_failure(
    const std::optional<telemetry::scripting::Channel>& channel, const kui::App& app);

// The library's current version of a script aggregation, keeping the definition's settings;
// nothing for a built-in, for a script no longer found or declared, or when nothing changed.
std::optional<telemetry::scripting::AggregationChoice> refresh_aggregation(
    const MathChannelRegistry& registry, const telemetry::scripting::AggregationChoice& choice);

}  // namespace kelvanor::desk
