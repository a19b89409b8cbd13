#pragma once
// The preview of an aggregation script: the script evaluated once per lap of the chosen outing
// over the chosen channel, in the analysis worker, 16 laps per request, and the per-lap values
// summarised into one preview answer.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/scripts_window/script_preview.hpp"
#include "orsolt-ui/input/rope.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t aggregation_batch_laps = 16;
inline constexpr std::uint64_t aggregation_lap_row_limit = 100'000;

struct AggregationRunRequest {
    // The editor's text as it was at the start; made one string off the UI thread.
    std::shared_ptr<const orsolt::ui::Rope> editor_text;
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

// The script as the worker takes it ({"path", "source", "modules", "arguments", "inputs",
// "channel_inputs", "settings"}) and the controls of the inputs it declares, in declaration order.
struct AggregationScript {
    application::Json object;
    std::vector<InputControl> input_controls;
};

// What the background job prepares before the run asks for the outing's snapshot.
struct PreparedAggregationRun {
    AggregationRunRequest request;
    AggregationScript script;
};

// The script read and declared: the editor text in one piece, its modules resolved and its
// declaration read (a failure is `invalid_arguments`, "Line {}: {}" where it has a line). It reads
// scripts, so it runs on the background executor, never on the UI or the service thread.
std::expected<PreparedAggregationRun, application::ApplicationError> prepare_aggregation_run(
    AggregationRunRequest request);

// The worker's part of the run: the snapshot wait and the batches of laps.
application::Task<PreviewOutcome> run_preview_aggregation(PreparedAggregationRun prepared,
                                                          ScriptPreviewLink link,
                                                          application::JobToken cancel);

}  // namespace kelvanor::desk
