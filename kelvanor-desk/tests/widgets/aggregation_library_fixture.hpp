/*
 * Tests use this to get a script library without reading files. The path, the source text and the
 * revision all come from the constants here, so they stay in step with each other.
 */
#pragma once
// A script library of one declared aggregation script, "aggregations/peak.luau", which keeps the
// largest value of the lap; and its source revision.

#include <memory>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::testing {

inline constexpr const char* peak_path = "aggregations/peak.luau";
// The peak starts at minus infinity so that the first finite sample replaces it, even a negative
// one; starting at 0 would hide laps whose values stay below zero.
inline constexpr const char* peak_source = R"(return { kind = "aggregation", name = "Peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs) if s.value > state.peak then state.peak = s.value end end,
  result = function(state, inputs) return state.peak end })";

inline LibraryScripts peak_library() {
    namespace ts = telemetry::scripting;
    // The metadata is filled in by hand and not by running the script, so kind and name must match
    // the table in peak_source.
    auto meta = std::make_shared<ts::ScriptMeta>();
    meta->kind = ts::ScriptKind::Aggregation;
    meta->name = "Peak";
    auto script = std::make_shared<LibraryScript>();
    script->file_name = peak_path;
    script->source = std::make_shared<const std::string>(peak_source);
    script->meta = meta;
    script->kind = ts::ScriptKind::Aggregation;
    return std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
        std::vector<std::shared_ptr<const LibraryScript>>{script});
}

// Hashes the same text the library entry holds, so editing peak_source changes the revision with
// no second constant to update.
inline std::string peak_revision() {
    return telemetry::to_hex(telemetry::sha256(peak_source));
}

}  // namespace kelvanor::desk::testing
