#include "lmu_tick_base.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "duckdb_session.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

// Tick ranges below this are marked in a bitmap; longer ones are sorted.
constexpr std::uint64_t bitmap_tick_limit = std::uint64_t{1} << 31;

// Rows of an LmuTable are handed to the placer in blocks of this many, the
// size of a database chunk.
constexpr std::size_t table_block_rows = 2048;

bool row_present(double value, const std::uint64_t* validity, std::size_t row) {
    return duckdb_row_valid(validity, row) && std::isfinite(value);
}

bool row_present(std::int64_t, const std::uint64_t* validity, std::size_t row) {
    return duckdb_row_valid(validity, row);
}

void mark(LmuTickChannel& channel, std::size_t k, bool present) {
    channel.words[k / 64] |= std::uint64_t{present} << (k % 64);
    channel.count += present ? 1 : 0;
}

// Appends a block of rows to one column of a channel. Ticks between rows
// hold 0; an absent row holds 0 too.
template <typename T>
void place_column(LmuTickChannel& channel, std::vector<T>& out, const T* values,
                  const std::uint64_t* validity, std::span<const std::uint64_t> positions) {
    const std::size_t count = positions.size();
    const std::size_t first = positions.front();
    const std::size_t end = positions.back() + 1;
    if (end - first == count) {
        // Rows on consecutive ticks: one copy, then the absent rows cleared.
        out.resize(first, T{});
        out.insert(out.end(), values, values + count);
        T* placed = out.data() + first;
        for (std::size_t r = 0; r < count; ++r) {
            const bool present = row_present(values[r], validity, r);
            if (!present) {
                placed[r] = T{};
            }
            mark(channel, first + r, present);
        }
        return;
    }
    out.resize(end, T{});
    for (std::size_t r = 0; r < count; ++r) {
        const bool present = row_present(values[r], validity, r);
        out[positions[r]] = present ? values[r] : T{};
        mark(channel, positions[r], present);
    }
}

}  // namespace

std::vector<std::uint64_t> build_lmu_ticks(
    const std::vector<std::pair<std::int64_t, std::uint64_t>>& rates_and_rows) {
    std::set<std::pair<std::int64_t, std::uint64_t>> pairs;
    for (auto [frequency, rows] : rates_and_rows) {
        if (rows > 0) {
            pairs.emplace(frequency, rows);
        }
    }
    std::vector<std::uint64_t> ticks;
    if (pairs.empty()) {
        return ticks;
    }
    std::uint64_t last = 0;
    for (auto [frequency, rows] : pairs) {
        last = std::max(last, LmuSampled{lmu_stride(frequency), frequency}.tick_of_row(rows - 1));
    }
    if (last < bitmap_tick_limit) {
        std::vector<std::uint64_t> words(last / 64 + 1, 0);
        for (auto [frequency, rows] : pairs) {
            LmuSampled sampled{lmu_stride(frequency), frequency};
            for (std::uint64_t i = 0; i < rows; ++i) {
                std::uint64_t tick = sampled.tick_of_row(i);
                words[tick / 64] |= std::uint64_t{1} << (tick % 64);
            }
        }
        std::size_t marked = 0;
        for (std::uint64_t word : words) {
            marked += static_cast<std::size_t>(std::popcount(word));
        }
        ticks.reserve(marked);
        for (std::size_t w = 0; w < words.size(); ++w) {
            std::uint64_t bits = words[w];
            while (bits != 0) {
                ticks.push_back(w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)));
                bits &= bits - 1;
            }
        }
        return ticks;
    }
    for (auto [frequency, rows] : pairs) {
        LmuSampled sampled{lmu_stride(frequency), frequency};
        for (std::uint64_t i = 0; i < rows; ++i) {
            ticks.push_back(sampled.tick_of_row(i));
        }
    }
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

LmuTickChannel LmuTickChannel::for_ticks(const LmuChannel& source, std::size_t ticks) {
    LmuTickChannel channel;
    channel.name = source.name;
    channel.unit = source.unit;
    channel.is_float = source.is_float;
    // Reserved, not filled: the values are written once, in tick order.
    (source.is_float ? channel.floats.reserve(ticks) : channel.integers.reserve(ticks));
    channel.words.assign((ticks + 63) / 64, 0);
    return channel;
}

PresentSamples LmuTickChannel::presence() const {
    return count == size() ? PresentSamples::all(size())
                           : PresentSamples::from_bitmap(words, size());
}

std::vector<double> LmuTickChannel::canonical() const {
    std::vector<double> values(size(), 0.0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (present(k)) {
            values[k] = unit.to_canonical(raw_at(k));
        }
    }
    return values;
}

LmuRowPositions::LmuRowPositions(const std::vector<std::uint64_t>& ticks,
                                 const RatesAndRows& rates_and_rows)
    : tick_count_(ticks.size()) {
    for (auto [frequency, rows] : rates_and_rows) {
        positions_.try_emplace({frequency, rows});
    }
    std::vector<
        std::pair<const std::pair<std::int64_t, std::uint64_t>, std::vector<std::uint64_t>>*>
        entries;
    for (auto& entry : positions_) {
        entries.push_back(&entry);
    }
    // Each rate walks the whole tick base once: the rates side by side.
    run_parallel(entries.size(), [&](std::size_t e) {
        auto [frequency, rows] = entries[e]->first;
        const LmuSampled sampled{lmu_stride(frequency), frequency};
        std::vector<std::uint64_t>& positions = entries[e]->second;
        positions.resize(rows);
        std::size_t cursor = 0;
        for (std::uint64_t i = 0; i < rows; ++i) {
            const std::uint64_t tick = sampled.tick_of_row(i);
            while (ticks[cursor] < tick) {
                ++cursor;
            }
            positions[i] = cursor;
        }
    });
}

const std::vector<std::uint64_t>& LmuRowPositions::of(std::int64_t frequency,
                                                      std::uint64_t rows) const {
    return positions_.at({frequency, rows});
}

LmuRowPlacer::LmuRowPlacer(const std::vector<std::uint64_t>& positions, std::size_t tick_count,
                           std::vector<LmuTickChannel>& channels)
    : positions_(positions), tick_count_(tick_count), channels_(channels) {}

bool LmuRowPlacer::place(std::size_t count, std::span<const LmuColumnBlock> columns) {
    if (count > positions_.size() - next_row_) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const std::span<const std::uint64_t> positions(positions_.data() + next_row_, count);
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        LmuTickChannel& channel = channels_[c];
        if (channel.is_float) {
            place_column(channel, channel.floats, static_cast<const double*>(columns[c].values),
                         columns[c].validity, positions);
        } else {
            place_column(channel, channel.integers,
                         static_cast<const std::int64_t*>(columns[c].values), columns[c].validity,
                         positions);
        }
    }
    next_row_ += count;
    return true;
}

void LmuRowPlacer::finish() {
    for (LmuTickChannel& channel : channels_) {
        (channel.is_float ? channel.floats.resize(tick_count_, 0.0)
                          : channel.integers.resize(tick_count_, 0));
    }
}

std::vector<LmuTickChannel> place_lmu_table(const LmuTable& table,
                                            const std::vector<std::uint64_t>& positions,
                                            std::size_t tick_count) {
    std::vector<LmuTickChannel> channels;
    for (const LmuChannel& source : table.channels) {
        channels.push_back(LmuTickChannel::for_ticks(source, tick_count));
    }
    LmuRowPlacer placer(positions, tick_count, channels);
    const std::size_t rows = table.row_count();
    std::vector<std::vector<std::uint64_t>> validity(table.channels.size());
    std::vector<LmuColumnBlock> columns(table.channels.size());
    for (std::size_t first = 0; first < rows; first += table_block_rows) {
        const std::size_t count = std::min(table_block_rows, rows - first);
        for (std::size_t c = 0; c < table.channels.size(); ++c) {
            const LmuChannel& source = table.channels[c];
            validity[c].assign((count + 63) / 64, 0);
            for (std::size_t r = 0; r < count; ++r) {
                validity[c][r / 64] |= std::uint64_t{source.present[first + r] != 0} << (r % 64);
            }
            columns[c].values = source.is_float
                                    ? static_cast<const void*>(source.floats.data() + first)
                                    : static_cast<const void*>(source.integers.data() + first);
            columns[c].validity = validity[c].data();
        }
        placer.place(count, columns);  // the positions hold every row of the table
    }
    placer.finish();
    return channels;
}

}  // namespace kelvanor::telemetry
