#pragma once

// The 400 Hz tick base that every table of an LMU database is put on: the
// ticks that hold a row of some sampled table, the channels as one value or
// none per tick, and the placing of a sampled table's rows onto those ticks
// block by block, as they come from the database, so that no table is held
// twice.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "telemetry-lib/telemetry_files/column_memory.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_tables.hpp"
#include "telemetry-lib/telemetry_files/present_samples.hpp"

namespace kelvanor::telemetry {

// The ticks of sampled tables, each given as its rate and row count, merged
// in ascending order; tables of one rate and length share their ticks.
std::vector<std::uint64_t> build_lmu_ticks(
    const std::vector<std::pair<std::int64_t, std::uint64_t>>& rates_and_rows);

// The channels the file's position, speed, g forces and steering are made
// from, in their own units: those that are not kept themselves, and those
// that are kept as well.
inline constexpr std::array<std::string_view, 5> lmu_replaced_sources = {
    "GPS Latitude", "GPS Longitude", "Ground Speed", "G Force Lat", "G Force Long"};
inline constexpr std::array<std::string_view, 3> lmu_kept_sources = {"GPS Speed", "Steering Pos",
                                                                     "Steering Pos Unfiltered"};

// Whether the file is assembled from a channel's values in their own unit:
// the sources above, the steering tables, which are scaled first, and the
// time table.
bool lmu_channel_read_in_own_unit(std::string_view table, std::string_view channel);

// One channel on the tick base: a value or none at every tick, absent ticks
// holding 0. The presence is a bitmap, so that a long, sparse channel costs 8
// bytes a tick. A float channel that the assembly only keeps is converted to
// canonical units as its rows are placed, saving a pass over its column;
// its absent ticks then hold what 0 converts to.
struct LmuTickChannel {
    std::string name;
    LmuUnit unit;
    bool is_float = true;
    bool placed_canonical = false;
    FloatColumn floats;
    IntColumn integers;
    std::vector<std::uint64_t> words;
    std::uint64_t count = 0;

    // An empty channel with room for `ticks` values and no tick marked.
    static LmuTickChannel for_ticks(const LmuChannel& source, std::size_t ticks);
    // The same, converted as it is placed when the assembly only keeps it.
    static LmuTickChannel for_ticks_of_table(const LmuChannel& source, std::string_view table,
                                             std::size_t ticks);

    bool present(std::size_t k) const { return (words[k / 64] >> (k % 64)) & 1u; }
    void set_present(std::size_t k) {
        words[k / 64] |= std::uint64_t{1} << (k % 64);
        ++count;
    }
    std::size_t size() const { return is_float ? floats.size() : integers.size(); }
    double raw_at(std::size_t k) const {
        return is_float ? floats[k] : static_cast<double>(integers[k]);
    }
    PresentSamples presence() const;
    // The same, the bitmap handed over: the channel is left without one.
    PresentSamples take_presence();
    // The values converted to canonical floats (absent entries hold 0).
    FloatColumn canonical() const;
};

// A sampled table on the tick base.
struct LmuTickTable {
    std::string name;
    LmuSampled sampled;
    std::uint64_t rows = 0;
    std::vector<LmuTickChannel> channels;
};

// A database's tables in list order on the tick base: sampled tables placed,
// event tables as read, to be placed once the time base is known.
struct LmuTickRecording {
    std::vector<std::uint64_t> ticks;
    std::vector<std::variant<LmuTickTable, LmuTable>> tables;
    std::unordered_map<std::string, std::string> metadata;
};

// The values and validity of one channel's column within a block of rows:
// doubles for a float channel, 64-bit integers otherwise. A NULL validity
// means every row is valid.
struct LmuColumnBlock {
    const void* values = nullptr;
    const std::uint64_t* validity = nullptr;
};

// Where the rows of one sampled table lie on the ticks: row i on tick
// position i * spacing, or, where the rows do not lie evenly, as listed.
struct LmuTablePositions {
    std::uint64_t rows = 0;
    std::uint64_t spacing = 0;  // 0 when listed
    const std::vector<std::uint64_t>* listed = nullptr;

    std::uint64_t at(std::uint64_t row) const {
        return spacing != 0 ? row * spacing : (*listed)[row];
    }
};

// Where the rows of the sampled tables lie on the ticks, for each rate and
// length, shared by the tables of that rate and length.
class LmuRowPositions {
  public:
    using RatesAndRows = std::vector<std::pair<std::int64_t, std::uint64_t>>;

    // The ticks must hold every row of every rate and length given.
    LmuRowPositions(const std::vector<std::uint64_t>& ticks, const RatesAndRows& rates_and_rows);

    std::size_t tick_count() const { return tick_count_; }
    // For a rate and length given at construction.
    LmuTablePositions of(std::int64_t frequency, std::uint64_t rows) const;

  private:
    std::size_t tick_count_ = 0;
    std::map<std::pair<std::int64_t, std::uint64_t>, LmuTablePositions> of_;
    // The positions of the rates and lengths whose rows do not lie evenly.
    std::map<std::pair<std::int64_t, std::uint64_t>, std::vector<std::uint64_t>> listed_;
};

// Places the rows of one sampled table onto the tick base in row order, at
// the given tick positions. A NULL, and a float that is not finite, is
// absent. Runs of rows on consecutive ticks are copied whole.
class LmuRowPlacer {
  public:
    LmuRowPlacer(LmuTablePositions positions, std::size_t tick_count,
                 std::vector<LmuTickChannel>& channels);

    // The next `count` rows; block c holds channel c's column. Refuses rows
    // beyond the positions, leaving the channels as they were.
    bool place(std::size_t count, std::span<const LmuColumnBlock> columns);
    // Pads every channel with absent ticks to the end of the tick base.
    void finish();

  private:
    LmuTablePositions positions_;
    std::size_t tick_count_;
    std::vector<LmuTickChannel>& channels_;
    std::size_t next_row_ = 0;
};

}  // namespace kelvanor::telemetry
