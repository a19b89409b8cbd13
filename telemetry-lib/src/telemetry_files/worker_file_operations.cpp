/*
 * Reports how much storage a file's columns and indexes take, and builds a new file from an
 * existing one plus derived channels. Both read the state under the storage's read guard. The
 * footprint is computed while the guard is held, whereas the extension takes the state over,
 * releases the guard and then checks and appends on its own state.
 */
#include "telemetry-lib/telemetry_files/worker_file_operations.hpp"

#include <fmt/format.h>
#include <limits>
#include <optional>

namespace kelvanor::telemetry {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Compares against the room left above a, because a + b would already have wrapped by the time
    // it could be tested.
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // The zero test comes first because it protects the division.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// The per-sample columns' element counts, taken either as lengths or as capacities.
struct ColumnCounts {
    std::uint64_t times_and_ids = 0;
    std::uint64_t revisions = 0;
    std::uint64_t cells = 0;
    std::uint64_t video_positions = 0;
};

// Weights each count by a fixed number of bytes per element. 1000 samples with three channels and
// no video give 8 * 2000 + 4 * 1000 + 16 * 3000 = 68000.
std::uint64_t bytes_of(const ColumnCounts& counts) {
    std::uint64_t bytes = saturating_mul(8, counts.times_and_ids);
    bytes = saturating_add(bytes, saturating_mul(4, counts.revisions));
    bytes = saturating_add(bytes, saturating_mul(16, counts.cells));
    return saturating_add(bytes, saturating_mul(24, counts.video_positions));
}

// Counts elements in use. It must cover the same columns as reserved_counts(), or the used and
// reserved figures can't be compared.
ColumnCounts used_counts(const TelemetryFileState& state) {
    ColumnCounts counts{
        .times_and_ids = saturating_add(state.timestamps->size(), state.sample_ids->size()),
        .revisions = state.sample_revisions->size()};
    for (const TelemetryChannel& channel : *state.channels)
        counts.cells = saturating_add(counts.cells, channel.values.size());
    // Video positions are optional, and a file without them keeps the count at 0.
    if (state.video_positions)
        counts.video_positions = state.video_positions->size();
    return counts;
}

ColumnCounts reserved_counts(const TelemetryFileState& state) {
    ColumnCounts counts{
        .times_and_ids = saturating_add(state.timestamps->capacity(), state.sample_ids->capacity()),
        .revisions = state.sample_revisions->capacity()};
    for (const TelemetryChannel& channel : *state.channels)
        counts.cells = saturating_add(counts.cells, channel.values.capacity());
    if (state.video_positions)
        counts.video_positions = state.video_positions->capacity();
    return counts;
}

}  // namespace

StorageFootprint storage_footprint(const TelemetryFile& file) {
    // state refers to data under this guard, so the guard has to live until the result is built.
    const auto guard = file.storage().read();
    const TelemetryFileState& state = guard.state();
    // The time index is the time column itself; the distance index maps the distance
    // channel's present samples.
    const std::uint64_t time_entries = state.timestamps->size();
    std::uint64_t distance_entries = 0;
    // The stored row is checked against the channel list before use. Without a distance index, or
    // with a row beyond the list, the distance part counts as 0.
    if (state.distance_index.channel && *state.distance_index.channel < state.channels->size())
        distance_entries =
            (*state.channels)[*state.distance_index.channel].values.present().count();
    std::uint64_t presence_entries = 0;
    for (const TelemetryChannel& channel : *state.channels)
        presence_entries = saturating_add(presence_entries, channel.values.present().count());
    // Map entries are charged 16 bytes and listed ones 8. With 100 timestamps, 100 distance
    // samples, three full channels and 2 discontinuities, there are 200 map and 302 listed
    // entries, so 502 in all and 5616 bytes.
    const std::uint64_t map_entries = saturating_add(time_entries, distance_entries);
    const std::uint64_t listed = saturating_add(presence_entries, state.discontinuities->size());
    return {
        .samples = state.timestamps->size(),
        .channel_count = state.channels->size(),
        .used_bytes = bytes_of(used_counts(state)),
        .reserved_bytes = bytes_of(reserved_counts(state)),
        .index_entries = saturating_add(map_entries, listed),
        .index_bytes = saturating_add(saturating_mul(16, map_entries), saturating_mul(8, listed))};
}

std::expected<TelemetryFile, std::string> with_derived_channels(
    const TelemetryFile& file, std::vector<TelemetryChannel> derived) {
    // Declared outside the block so that the state taken under the guard outlives it.
    std::optional<TelemetryFileState> content;
    {
        const auto guard = file.storage().read();
        // Live input is refused before the state is taken over.
        if (guard->input_boundary)
            return std::unexpected("Live telemetry cannot be extended with derived channels.");
        content.emplace(guard.state());  // columns shared by handle, not copied
    }
    const std::uint64_t samples = content->sample_count();
    // The first channel that fails a check ends the call with a message, and the partly extended
    // content is discarded.
    for (const TelemetryChannel& channel : derived) {
        if (channel.values.size() != samples)
            return std::unexpected(fmt::format("Derived channel {} has {} values for {} samples.",
                                               channel.name.to_string(), channel.values.size(),
                                               samples));
        // The search covers derived channels appended in earlier rounds too, so two derived
        // channels with the same name are also refused.
        if (content->find_channel(channel.name) != nullptr)
            return std::unexpected(
                fmt::format("A channel named {} already exists.", channel.name.to_string()));
        // Appending keeps every index over the recorded channels valid: positions do not move.
        content->channels_for_append().push_back(channel);
    }
    return TelemetryFile::from_state(std::move(*content));
}

}  // namespace kelvanor::telemetry
