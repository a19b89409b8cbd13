#include "lmu_tick_base.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <type_traits>

#include "duckdb_session.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

// Tick ranges below this are marked in a bitmap; longer ones are sorted.
constexpr std::uint64_t bitmap_tick_limit = std::uint64_t{1} << 31;

constexpr std::uint64_t all_rows = ~std::uint64_t{0};

// Bits of the first `rows` rows, at most 64.
std::uint64_t first_rows(std::size_t rows) {
    return rows == 64 ? all_rows : (std::uint64_t{1} << rows) - 1;
}

bool is_finite(double value) {
    return (std::bit_cast<std::uint64_t>(value) >> 52 & 0x7ff) != 0x7ff;
}

// Which of `rows` rows from `run` on (a multiple of 64 within its block)
// hold a value: valid, and for floats finite. Worked out a word at a time,
// so that no row waits for the one before.
std::uint64_t present_rows(const double* values, const std::uint64_t* validity, std::size_t run,
                           std::size_t rows) {
    std::uint64_t finite = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        finite |= std::uint64_t{is_finite(values[run + r])} << r;
    }
    const std::uint64_t valid = validity == nullptr ? all_rows : validity[run / 64];
    return finite & valid & first_rows(rows);
}

std::uint64_t present_rows(const std::int64_t*, const std::uint64_t* validity, std::size_t run,
                           std::size_t rows) {
    const std::uint64_t valid = validity == nullptr ? all_rows : validity[run / 64];
    return valid & first_rows(rows);
}

// Marks the ticks from `first` on whose bits are set in `mask`, the bits of
// up to 64 consecutive rows.
void mark_run(LmuTickChannel& channel, std::size_t first, std::uint64_t mask) {
    const std::size_t shift = first % 64;
    channel.words[first / 64] |= mask << shift;
    if (shift != 0 && (mask >> (64 - shift)) != 0) {
        channel.words[first / 64 + 1] |= mask >> (64 - shift);
    }
    channel.count += static_cast<std::uint64_t>(std::popcount(mask));
}

// Marks ticks in ascending order a presence word at a time.
class TickMarker {
  public:
    explicit TickMarker(LmuTickChannel& channel) : channel_(channel) {}
    ~TickMarker() { flush(); }
    TickMarker(const TickMarker&) = delete;
    TickMarker& operator=(const TickMarker&) = delete;

    void mark(std::size_t tick, bool present) {
        if (tick / 64 != word_) {
            flush();
            word_ = tick / 64;
        }
        bits_ |= std::uint64_t{present} << (tick % 64);
    }

  private:
    void flush() {
        if (bits_ != 0) {
            channel_.words[word_] |= bits_;
            channel_.count += static_cast<std::uint64_t>(std::popcount(bits_));
            bits_ = 0;
        }
    }

    LmuTickChannel& channel_;
    std::size_t word_ = 0;
    std::uint64_t bits_ = 0;
};

// What a channel's values become as they are placed: themselves, or for a
// channel placed in canonical units, converted.
struct PlacedValue {
    bool converts = false;
    const LmuUnit* unit = nullptr;

    static PlacedValue of(const LmuTickChannel& channel) {
        return {channel.placed_canonical, &channel.unit};
    }
    double operator()(double value) const { return converts ? unit->to_canonical(value) : value; }
    std::int64_t operator()(std::int64_t value) const { return value; }
};

// Writes rows [from, from + count) of a table, already in place in `out`, at
// the ticks `tick_of` gives them.
template <typename T, typename Column, typename TickOf>
void scatter_rows(LmuTickChannel& channel, Column& out, const T* values,
                  const std::uint64_t* validity, std::size_t count, TickOf tick_of) {
    const PlacedValue placed_value = PlacedValue::of(channel);
    const T empty = placed_value(T{});
    TickMarker marker(channel);
    for (std::size_t run = 0; run < count; run += 64) {
        const std::size_t rows = std::min<std::size_t>(64, count - run);
        const std::uint64_t present = present_rows(values, validity, run, rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const bool is_present = (present >> r & 1) != 0;
            const std::size_t tick = tick_of(run + r);
            out[tick] = is_present ? placed_value(values[run + r]) : empty;
            marker.mark(tick, is_present);
        }
    }
}

// Appends rows [from, from + count) of a table to one column of a channel.
// Ticks between rows hold 0 as placed; an absent row does too.
template <typename T, typename Column>
void place_column(LmuTickChannel& channel, Column& out, const T* values,
                  const std::uint64_t* validity, const LmuTablePositions& positions,
                  std::size_t from, std::size_t count) {
    const PlacedValue placed_value = PlacedValue::of(channel);
    const T empty = placed_value(T{});
    const std::size_t first = positions.at(from);
    const std::size_t end = positions.at(from + count - 1) + 1;
    if (end - first == count) {
        // Rows on consecutive ticks: one copy, then the absent rows cleared,
        // the rows marked 64 at a time.
        out.resize(first, empty);
        out.insert(out.end(), values, values + count);
        T* placed = out.data() + first;
        if constexpr (std::is_same_v<T, double>) {
            if (placed_value.converts) {
                channel.unit.to_canonical(std::span(placed, count));
            }
        }
        for (std::size_t run = 0; run < count; run += 64) {
            const std::size_t rows = std::min<std::size_t>(64, count - run);
            const std::uint64_t mask = present_rows(values, validity, run, rows);
            for (std::uint64_t absent = ~mask & first_rows(rows); absent != 0;
                 absent &= absent - 1) {
                placed[run + static_cast<std::size_t>(std::countr_zero(absent))] = empty;
            }
            mark_run(channel, first + run, mask);
        }
        return;
    }
    out.resize(end, empty);
    if (positions.spacing != 0) {
        const std::size_t spacing = positions.spacing;
        scatter_rows(channel, out, values, validity, count,
                     [first, spacing](std::size_t r) { return first + r * spacing; });
    } else {
        scatter_rows(channel, out, values, validity, count,
                     [&positions, from](std::size_t r) { return positions.at(from + r); });
    }
}

// The spacing of ticks that run 0, step, 2 step, ... without a gap; 0 when
// they do not. No gap is narrower than the narrowest, so the last tick tells.
std::uint64_t even_step(const std::vector<std::uint64_t>& ticks) {
    if (ticks.size() < 2 || ticks.front() != 0) {
        return 0;
    }
    std::uint64_t step = ticks[1] - ticks[0];
    for (std::size_t k = 2; k < ticks.size(); ++k) {
        step = std::min(step, ticks[k] - ticks[k - 1]);
    }
    return ticks.back() == step * (ticks.size() - 1) ? step : 0;
}

using RateAndRows = std::pair<std::int64_t, std::uint64_t>;

// The ticks when the rows of one rate and length hold the ticks of all the
// others, as they do when each stride is a multiple of the narrowest and no
// table runs past the longest of that stride: its ticks, evenly spaced.
// Nothing otherwise.
std::optional<std::vector<std::uint64_t>> covering_ticks(const std::set<RateAndRows>& pairs) {
    std::uint64_t stride = 0;
    std::uint64_t rows = 0;
    for (auto [frequency, count] : pairs) {
        const std::uint64_t own = lmu_stride(frequency);
        if (stride == 0 || own < stride || (own == stride && count > rows)) {
            stride = own;
            rows = count;
        }
    }
    for (auto [frequency, count] : pairs) {
        const std::uint64_t other = lmu_stride(frequency);
        if (other % stride != 0 || other * (count - 1) > stride * (rows - 1)) {
            return std::nullopt;
        }
    }
    std::vector<std::uint64_t> ticks(rows);
    for (std::uint64_t k = 0; k < rows; ++k) {
        ticks[k] = k * stride;
    }
    return ticks;
}

}  // namespace

std::vector<std::uint64_t> build_lmu_ticks(
    const std::vector<std::pair<std::int64_t, std::uint64_t>>& rates_and_rows) {
    std::set<RateAndRows> pairs;
    for (auto [frequency, rows] : rates_and_rows) {
        if (rows > 0) {
            pairs.emplace(frequency, rows);
        }
    }
    std::vector<std::uint64_t> ticks;
    if (pairs.empty()) {
        return ticks;
    }
    if (auto covered = covering_ticks(pairs)) {
        return std::move(*covered);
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

bool lmu_channel_read_in_own_unit(std::string_view table, std::string_view channel) {
    auto among = [](const auto& names, std::string_view name) {
        return std::ranges::find(names, name) != std::end(names);
    };
    static constexpr std::string_view tables[] = {"GPS Time", "Steering Pos",
                                                  "Steering Pos Unfiltered"};
    return among(tables, table) || among(lmu_replaced_sources, channel) ||
           among(lmu_kept_sources, channel) || channel == "GPS Time";
}

LmuTickChannel LmuTickChannel::for_ticks_of_table(const LmuChannel& source, std::string_view table,
                                                  std::size_t ticks) {
    LmuTickChannel channel = for_ticks(source, ticks);
    channel.placed_canonical = source.is_float && source.unit.form != LmuUnit::Form::Canonical &&
                               !lmu_channel_read_in_own_unit(table, source.name);
    return channel;
}

LmuTickChannel LmuTickChannel::for_ticks(const LmuChannel& source, std::size_t ticks) {
    LmuTickChannel channel;
    channel.name = source.name;
    channel.unit = source.unit;
    channel.is_float = source.is_float;
    // Reserved, not filled: the values are written once, in tick order.
    if (source.is_float) {
        channel.floats.reserve(ticks);
        back_column_room(channel.floats.data(), ticks * sizeof(double));
    } else {
        channel.integers.reserve(ticks);
        back_column_room(channel.integers.data(), ticks * sizeof(std::int64_t));
    }
    channel.words.assign((ticks + 63) / 64, 0);
    return channel;
}

PresentSamples LmuTickChannel::presence() const {
    return count == size() ? PresentSamples::all(size())
                           : PresentSamples::from_bitmap(words, size());
}

PresentSamples LmuTickChannel::take_presence() {
    return count == size() ? PresentSamples::all(size())
                           : PresentSamples::from_bitmap(std::move(words), size());
}

FloatColumn LmuTickChannel::canonical() const {
    FloatColumn values(size(), 0.0);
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
    // Ticks evenly spaced from 0 hold the rows of a stride that is a
    // multiple of their step at even positions too; the positions of other
    // strides are walked, each rate once over the whole tick base, the rates
    // side by side.
    const std::uint64_t step = even_step(ticks);
    std::vector<std::pair<std::int64_t, std::uint64_t>> walked;
    for (auto [frequency, rows] : rates_and_rows) {
        const LmuSampled sampled{lmu_stride(frequency), frequency};
        const bool even = step != 0 && sampled.stride % step == 0;
        if (even) {
            of_.try_emplace({frequency, rows},
                            LmuTablePositions{rows, sampled.stride / step, nullptr});
        } else if (listed_.try_emplace({frequency, rows}).second) {
            walked.emplace_back(frequency, rows);
        }
    }
    run_parallel(walked.size(), [&](std::size_t e) {
        auto [frequency, rows] = walked[e];
        const LmuSampled sampled{lmu_stride(frequency), frequency};
        std::vector<std::uint64_t>& positions = listed_.at(walked[e]);
        positions.resize(rows);
        std::size_t cursor = 0;
        for (std::uint64_t i = 0; i < rows; ++i) {
            const std::uint64_t tick = sampled.tick_of_row(i);
            if (step != 0) {
                positions[i] = tick / step;
                continue;
            }
            while (ticks[cursor] < tick) {
                ++cursor;
            }
            positions[i] = cursor;
        }
    });
    for (auto& [key, positions] : listed_) {
        of_[key] = LmuTablePositions{key.second, 0, &positions};
    }
}

LmuTablePositions LmuRowPositions::of(std::int64_t frequency, std::uint64_t rows) const {
    return of_.at({frequency, rows});
}

LmuRowPlacer::LmuRowPlacer(LmuTablePositions positions, std::size_t tick_count,
                           std::vector<LmuTickChannel>& channels)
    : positions_(positions), tick_count_(tick_count), channels_(channels) {}

bool LmuRowPlacer::place(std::size_t count, std::span<const LmuColumnBlock> columns) {
    if (count > positions_.rows - next_row_) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        LmuTickChannel& channel = channels_[c];
        if (channel.is_float) {
            place_column(channel, channel.floats, static_cast<const double*>(columns[c].values),
                         columns[c].validity, positions_, next_row_, count);
        } else {
            place_column(channel, channel.integers,
                         static_cast<const std::int64_t*>(columns[c].values), columns[c].validity,
                         positions_, next_row_, count);
        }
    }
    next_row_ += count;
    return true;
}

void LmuRowPlacer::finish() {
    for (LmuTickChannel& channel : channels_) {
        (channel.is_float ? channel.floats.resize(tick_count_, PlacedValue::of(channel)(0.0))
                          : channel.integers.resize(tick_count_, 0));
    }
}

}  // namespace kelvanor::telemetry
