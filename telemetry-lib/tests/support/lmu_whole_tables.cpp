/*
 * Reads an LMU database into whole tables and turns them into a telemetry file in two separate
 * steps. read_lmu_recording gathers the channel tables, the event tables and the metadata;
 * assemble_lmu_file derives one tick base from the sampled tables, has place_table spread their
 * rows over it, and passes the result to assemble_lmu_tick_recording. Errors from reading or
 * assembling go to the caller unchanged.
 */
#include "support/lmu_whole_tables.hpp"

#include <algorithm>

#include "telemetry_files/importers/lmu/lmu_assembly.hpp"
#include "telemetry_files/importers/lmu/lmu_recording.hpp"
#include "telemetry_files/importers/lmu/lmu_tick_base.hpp"

namespace kelvanor::telemetry::testing {
namespace {

// Rows are handed to the placer in blocks of a database chunk's size.
constexpr std::size_t block_rows = 2048;

// Copies one sampled table onto the ticks, giving one tick channel for each source channel. The
// channels are all created before the placer is built over them, and the vector is not resized
// while the placer is in use.
std::vector<LmuTickChannel> place_table(const LmuTable& table, LmuTablePositions positions,
                                        std::size_t tick_count) {
    std::vector<LmuTickChannel> channels;
    for (const LmuChannel& source : table.channels) {
        channels.push_back(LmuTickChannel::for_ticks(source, tick_count));
    }
    LmuRowPlacer placer(positions, tick_count, channels);
    const std::size_t rows = table.row_count();
    std::vector<std::vector<std::uint64_t>> validity(table.channels.size());
    std::vector<LmuColumnBlock> columns(table.channels.size());
    for (std::size_t first = 0; first < rows; first += block_rows) {
        const std::size_t count = std::min(block_rows, rows - first);
        for (std::size_t c = 0; c < table.channels.size(); ++c) {
            const LmuChannel& source = table.channels[c];
            // One bit per row, rounded up to whole words: a last block of 904 rows takes 15 words.
            // Clearing them first matters because the vector is reused and bits are only ever set
            // below.
            validity[c].assign((count + 63) / 64, 0);
            for (std::size_t r = 0; r < count; ++r) {
                // Row 70 of a block becomes bit 6 of word 1.
                validity[c][r / 64] |= std::uint64_t{source.present[first + r] != 0} << (r % 64);
            }
            columns[c].values = source.is_float
                                    ? static_cast<const void*>(source.floats.data() + first)
                                    : static_cast<const void*>(source.integers.data() + first);
            // Taken after assign, which may have moved the words.
            columns[c].validity = validity[c].data();
        }
        placer.place(count, columns);  // the positions hold every row of the table
    }
    placer.finish();
    return channels;
}

}  // namespace

std::expected<LmuRecording, LmuError> read_lmu_recording(const std::string& path) {
    auto session = open_lmu_database(path);
    if (!session) {
        return std::unexpected(session.error());
    }
    auto listing = read_lmu_listing(*session);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    LmuRecording recording;
    recording.metadata = std::move(listing->metadata);
    // Names of the channel tables that were read, handed to the event reading below. Each name is
    // copied before its table is moved into the recording.
    std::vector<std::string> taken;
    for (const LmuChannelTableRead& read : listing->channel_tables) {
        auto table = read_lmu_table(*session, read.name, read.unit_text, *read.columns,
                                    {false, read.frequency});
        if (!table) {
            return std::unexpected(table.error());
        }
        // A read can succeed without yielding a table; such an entry is skipped, not reported as
        // an error.
        if (*table) {
            taken.push_back((*table)->name);
            recording.tables.push_back(std::move(**table));
        }
    }
    auto events = read_lmu_event_tables(*session, listing->schema, std::move(taken));
    if (!events) {
        return std::unexpected(events.error());
    }
    for (LmuTable& table : *events) {
        recording.tables.push_back(std::move(table));
    }
    return recording;
}

std::expected<TelemetryFile, LmuError> assemble_lmu_file(const std::string& path,
                                                         LmuRecording recording) {
    LmuTickRecording ticks;
    std::vector<std::pair<std::int64_t, std::uint64_t>> rates_and_rows;
    // The tick base depends on the rates and row counts of all sampled tables together, so they
    // are collected before any table is placed.
    for (const LmuTable& table : recording.tables) {
        if (const auto* sampled = std::get_if<LmuSampled>(&table.timing)) {
            rates_and_rows.emplace_back(sampled->frequency, table.row_count());
        }
    }
    ticks.ticks = build_lmu_ticks(rates_and_rows);
    const LmuRowPositions positions(ticks.ticks, rates_and_rows);
    for (LmuTable& table : recording.tables) {
        if (const auto* sampled = std::get_if<LmuSampled>(&table.timing)) {
            std::vector<LmuTickChannel> placed = place_table(
                table, positions.of(sampled->frequency, table.row_count()), positions.tick_count());
            ticks.tables.emplace_back(LmuTickTable{.name = std::move(table.name),
                                                   .sampled = *sampled,
                                                   .rows = table.row_count(),
                                                   .channels = std::move(placed)});
        } else {
            // A table that is not sampled has no rate to place it by and goes over whole, with its
            // own timing.
            ticks.tables.emplace_back(std::move(table));
        }
    }
    ticks.metadata = std::move(recording.metadata);
    return assemble_lmu_tick_recording(path, std::move(ticks));
}

}  // namespace kelvanor::telemetry::testing
