/*
 * Keeps the global list of extra recorded channels that can be picked, and matches aggregation
 * choices against a search text. An outing's channels are either offered straight to the global or
 * prepared elsewhere and installed later. Both paths rely on the change counter and on the set of
 * known names to avoid losing or repeating a channel.
 */
#include "kelvanor-desk-model/state/available_extra_channels.hpp"

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "orsolt-ui/input/text_case.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_checks.hpp"

namespace kelvanor::desk {
namespace {

// Lowers the text but not the query, so callers must pass a query that is already lowered or
// upper-case letters in it will not match.
bool holds(std::string_view text, const std::string& lowered_query) {
    return orsolt::ui::lower_text(text).find(lowered_query) != std::string::npos;
}

}  // namespace

// A channel is identified by system and name; its unit is not part of the key. If the same pair
// arrives again with another unit, the first entry stays. The set, the list, the size and the
// change count must move together, and duplicates leave all four alone.
void add_available_channels(AvailableExtraChannels& channels,
                            const std::vector<RecordedChannelItem>& pairs) {
    using Members = std::set<std::pair<std::string, std::string>>;
    for (const RecordedChannelItem& pair : pairs) {
        const std::pair<std::string, std::string> key{pair.system, pair.channel};
        if (channels.members->contains(key))
            continue;
        // Another holder of the set keeps its own copy unchanged.
        if (channels.members.use_count() > 1)
            channels.members = std::make_shared<const Members>(*channels.members);
        std::const_pointer_cast<Members>(channels.members)->insert(key);
        channels.channels.push_back(pair);
        ++channels.size;
        ++channels.changes;
    }
}

std::vector<RecordedChannelItem> outing_channel_items(const telemetry::TelemetryFile& outing) {
    std::vector<RecordedChannelItem> items;
    // The loop owns the catalog entries, so their names can be moved out instead of copied.
    for (telemetry::ChannelCatalogEntry& entry : telemetry::extra_channels(outing))
        items.push_back({std::move(entry.name.system), std::move(entry.name.name), entry.unit});
    return items;
}

void offer_outing_channels(const telemetry::TelemetryFile& outing, kui::App& app) {
    if (!app.has_global<AvailableExtraChannels>())
        return;
    const std::vector<RecordedChannelItem> items = outing_channel_items(outing);
    app.update_global<AvailableExtraChannels>([&](AvailableExtraChannels& channels, kui::App&) {
        add_available_channels(channels, items);
    });
}

// Swaps the prepared state in whole if nothing was added since it was started, and hands the old
// state back. Prepared from change 3 with the global now at 5, a swap would drop the two newer
// channels, so the prepared ones are merged in instead and nullopt is returned.
std::optional<AvailableExtraChannels> install_prepared_channels(kui::App& app,
                                                                AvailableExtraChannels prepared,
                                                                std::uint64_t prepared_from) {
    if (!app.has_global<AvailableExtraChannels>())
        return std::nullopt;
    std::optional<AvailableExtraChannels> replaced;
    app.update_global<AvailableExtraChannels>([&](AvailableExtraChannels& channels, kui::App&) {
        if (channels.changes == prepared_from)
            replaced = std::exchange(channels, std::move(prepared));
        else
            add_available_channels(channels, prepared.channels);
    });
    return replaced;
}

bool aggregation_choice_matches(const telemetry::scripting::AggregationChoice& choice,
                                std::string_view query) {
    const std::string lowered = orsolt::ui::lower_text(query);
    if (holds(aggregation_title(choice), lowered))
        return true;
    const auto* script =
        std::get_if<telemetry::scripting::SharedScriptedAggregation>(&choice.value);
    // Choices without a script can match by title alone.
    if (script == nullptr || !*script)
        return false;
    return ((*script)->description && holds(*(*script)->description, lowered)) ||
           ((*script)->file_name && *(*script)->file_name &&
            holds(**(*script)->file_name, lowered));
}

}  // namespace kelvanor::desk
