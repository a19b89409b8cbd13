#pragma once
// The preview of an aggregation script: the script evaluated once per lap of the chosen outing
// over the chosen channel, in the analysis worker, 16 laps per request, and the per-lap values
// summarised into one preview answer.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/scripts_window/script_preview.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t aggregation_batch_laps = 16;
inline constexpr std::uint64_t aggregation_lap_row_limit = 100'000;

struct AggregationRunRequest {
    std::string script;
    std::string script_path;
    LibraryScripts library{};
    telemetry::ChannelName channel;
    std::vector<LapRange> lap_ranges;
    application::Json arguments = application::Json::object();
    application::Json inputs = application::Json::object();
    application::Json settings = application::Json::object();
    application::Uuid outing;
    // What the script's channel inputs may be bound to.
    SharedList<PredefinedChannel> predefined_channels =
        std::make_shared<const std::vector<PredefinedChannel>>();
    SharedList<RecordedChannel> recorded_channels =
        std::make_shared<const std::vector<RecordedChannel>>();
};

// The laps' rows, status, summary and messages from the worker's answer of each lap (none for a
// lap that was not evaluated).
PreviewResult aggregation_result(const std::vector<LapRange>& laps,
                                 const std::vector<std::optional<application::Json>>& answers,
                                 const telemetry::ChannelName& channel, std::uint64_t execution_ms);

application::Task<PreviewOutcome> run_preview_aggregation(AggregationRunRequest request,
                                                          ScriptPreviewLink link,
                                                          application::JobToken cancel);

}  // namespace kelvanor::desk
