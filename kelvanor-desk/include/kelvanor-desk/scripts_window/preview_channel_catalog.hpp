#pragma once
// The channels an aggregation preview can be evaluated over and bind its inputs to: the outing's
// recorded channels, its predefined channels and its mapping of the standard speed channel, read
// from the analysis worker's "inspect" answer of the outing.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::desk {

inline constexpr const char* preview_channels_loading_message =
    "The outing's channels are still loading.";
// A unit kind byte that names no kind: the unit did not read, or it is None or Custom.
inline constexpr std::uint8_t no_unit_kind = 15;

struct RecordedChannel {
    telemetry::ChannelName channel;
    std::string unit_symbol;  // empty when the unit has none or does not read
    std::uint8_t unit_kind = no_unit_kind;
};

struct PredefinedChannel {
    std::string name;
    std::string unit_symbol;
};

// What one load hands back: recorded channels sorted by their "system / name" label.
struct AggregationChannels {
    std::vector<RecordedChannel> recorded;
    std::vector<PredefinedChannel> predefined;
    std::optional<telemetry::ChannelName> speed_mapping;
};

// The symbol of a unit in its JSON form ("km/h"), empty when it does not read as a unit.
std::string unit_symbol_of(const application::Json& unit);
// Nothing when the element's "name" is not a {"system", "name"} object.
std::optional<RecordedChannel> read_recorded_channel(const application::Json& element);
// Nothing when the element's "name" is not a string.
std::optional<PredefinedChannel> read_predefined_channel(const application::Json& element);
// The worker's answer value: its "result" "channels", "predefined" and "predefined_mappings"
// "speed"; unreadable entries are skipped and a missing list is empty.
AggregationChannels decode_aggregation_channels(const application::Json& value);
// "system / name", with " (symbol)" after it when the unit has a symbol.
std::string recorded_channel_label(const RecordedChannel& channel);

inline constexpr std::size_t aggregation_choice_limit = 256;

using application::records::script_library::PreviewChannelChoice;

// What a channel input offers: predefined channels first, then recorded ones, at most 256, in
// one list every channel control of a run shares; `total` counts them all.
struct PreviewChannelChoices {
    std::shared_ptr<const std::vector<PreviewChannelChoice>> choices;
    std::size_t total = 0;
};
PreviewChannelChoices aggregation_channel_choices(const std::vector<PredefinedChannel>& predefined,
                                                  const std::vector<RecordedChannel>& recorded);

application::Task<std::expected<AggregationChannels, application::ApplicationError>>
inspect_aggregation_channels(application::AnalysisService service,
                             std::shared_ptr<application::TelemetrySources> sources,
                             application::JobToken cancel, application::Uuid outing);

}  // namespace kelvanor::desk
