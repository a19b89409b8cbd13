#pragma once
// Recording the channels the loaded outings offer (system and channel, one pair per channel of
// an outing) in the app's AvailableExtraChannels, in the order they were first added; its set is
// shared copy-on-write, so a holder of an earlier set keeps it unchanged. Plus matching an
// aggregation choice against a select's search query, case-blind over every letter the kit's
// case mapping knows.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {

// Each pair not held yet is appended; the set is copied first when another holder shares it.
void add_available_channels(AvailableExtraChannels& channels,
                            const std::vector<RecordedChannelItem>& pairs);

// The channels an outing offers as extra channels, in file order, each with the unit kind the
// outing records it in: every channel but those its import left unchosen for a role.
std::vector<RecordedChannelItem> outing_channel_items(const telemetry::TelemetryFile& outing);

// Adds the outing's channels to the app's list, when the app keeps one.
void offer_outing_channels(const telemetry::TelemetryFile& outing, kui::App& app);

// Installs channels prepared from an earlier state of the app's list (its `changes` count given)
// with more added. While the list is still that state, the prepared one takes its place and the
// replaced state is handed back, for the caller to let go of away from the UI thread; when
// channels were added meanwhile, the prepared channels join the list as it is now.
std::optional<AvailableExtraChannels> install_prepared_channels(kui::App& app,
                                                                AvailableExtraChannels prepared,
                                                                std::uint64_t prepared_from);

// The choice's display text holds the query (for a script, also its description).
bool aggregation_choice_matches(const telemetry::scripting::AggregationChoice& choice,
                                std::string_view query);

}  // namespace kelvanor::desk
