/*
 * Gives every tick a time in seconds and puts event rows on those ticks. The time base comes from
 * the GPS time table when that has at least two rows and a value in each, and otherwise from the
 * tick numbers, shifted by the earliest event time. A last pass keeps the times from falling,
 * which the event placing relies on, since it walks rows and ticks forward together. The time base
 * therefore has to be built before events are placed.
 */
#include "lmu_time_base.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::telemetry {
namespace {

constexpr double tick_rate = 400.0;
constexpr double half_tick = 0.5 / tick_rate;

const LmuTickTable* gps_time_table(const LmuTickRecording& recording) {
    for (const auto& table : recording.tables) {
        const auto* sampled = std::get_if<LmuTickTable>(&table);
        if (sampled != nullptr && sampled->name == "GPS Time" && !sampled->channels.empty()) {
            return sampled;
        }
    }
    return nullptr;
}

// The first channel's value in every row of a sampled table, read back from its ticks.
std::vector<double> row_values(const LmuTickTable& table, const std::vector<std::uint64_t>& ticks) {
    const LmuTickChannel& channel = table.channels.front();
    std::vector<double> values(table.rows);
    std::size_t cursor = 0;
    // The cursor only moves forward, so the whole table costs one pass over the ticks. The loop
    // has no end check: the ticks must hold the tick of every row.
    for (std::uint64_t i = 0; i < table.rows; ++i) {
        const std::uint64_t tick = table.sampled.tick_of_row(i);
        while (ticks[cursor] < tick) {
            ++cursor;
        }
        values[i] = channel.raw_at(cursor);
    }
    return values;
}

void times_along_gps(const LmuTickTable& gps, const std::vector<std::uint64_t>& ticks,
                     std::vector<double>& times) {
    const std::vector<double> gps_times = row_values(gps, ticks);
    // Rows lie a stride of ticks apart.
    const double stride = static_cast<double>(gps.sampled.stride);
    const std::size_t n = gps_times.size();
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        double t = static_cast<double>(ticks[k]);
        double c = t / stride;
        // Stopping at n - 2 keeps i + 1 inside the table and needs two rows or more. With a stride
        // of 4, tick 6 gives c = 1.5, so i = 1 and the time lies halfway between rows 1 and 2.
        // With three rows, tick 12 gives i = 1 and a fraction of 2, so it gets row 2's time plus
        // (12 - 8) / 400 = 0.01 s.
        std::size_t i = std::min(static_cast<std::size_t>(std::floor(c)), n - 2);
        double gi = gps_times[i];
        double next = gps_times[i + 1];
        double fraction = c - static_cast<double>(i);
        // Past the table's last row, time runs on at the tick rate.
        times[k] = fraction <= 1.0 ? gi + fraction * (next - gi)
                                   : next + (t - stride * static_cast<double>(i + 1)) / tick_rate;
    }
}

double earliest_event_time(const LmuTickRecording& recording) {
    double offset = std::numeric_limits<double>::infinity();
    for (const auto& table : recording.tables) {
        if (const auto* events = std::get_if<LmuTable>(&table)) {
            const auto& stamped = std::get<LmuTimestamped>(events->timing);
            if (!stamped.times.empty()) {
                // Only the first row of each event table is looked at, which is its earliest when
                // the rows ascend in time.
                offset = std::min(offset, stamped.times.front());
            }
        }
    }
    // Without any event row the offset is still infinite, and the times start from 0.
    return std::isfinite(offset) ? offset : 0.0;
}

}  // namespace

std::vector<double> build_lmu_time_base(const LmuTickRecording& recording) {
    const std::vector<std::uint64_t>& ticks = recording.ticks;
    // Megabytes for an hour: their fresh pages are backed on all cores.
    std::vector<double> times;
    times.reserve(ticks.size());
    const RoomToBack room{times.data(), ticks.size() * sizeof(double)};
    back_column_rooms_in_parallel({&room, 1});
    // The reserved capacity already fits this, so the values go into the pages backed just before,
    // without a reallocation.
    times.assign(ticks.size(), 0.0);
    const LmuTickTable* gps = gps_time_table(recording);
    // The count covers only ticks that hold a value, so one absent row makes it differ from the
    // row count and rules the table out for interpolation.
    const bool usable =
        gps != nullptr && gps->rows >= 2 && gps->channels.front().count == gps->rows;
    if (usable) {
        times_along_gps(*gps, ticks, times);
    } else {
        const double offset = earliest_event_time(recording);
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            times[k] = static_cast<double>(ticks[k]) / tick_rate + offset;
        }
    }
    for (std::size_t k = 1; k < times.size(); ++k) {
        if (!(times[k] >= times[k - 1])) {
            times[k] = times[k - 1];  // never backwards; NaN counts as smaller
        }
    }
    return times;
}

std::vector<LmuTickChannel> place_lmu_events(const LmuTable& table,
                                             const std::vector<double>& times) {
    const std::vector<double>& rows = std::get<LmuTimestamped>(table.timing).times;
    std::vector<LmuTickChannel> placed;
    for (const LmuChannel& source : table.channels) {
        LmuTickChannel channel = LmuTickChannel::for_ticks(source, times.size());
        std::size_t next_row = 0;  // rows before it are at or before the tick
        for (std::size_t k = 0; k < times.size(); ++k) {
            // Half a tick is 0.00125 s: a row at 1.001 s already counts for the tick at 1.0 s, one
            // at 1.002 s waits for the next. When several rows fall to one tick, the last wins.
            while (next_row < rows.size() && rows[next_row] <= times[k] + half_tick) {
                ++next_row;
            }
            // Ticks before the first row are absent. An absent row ends the hold as well: the
            // value before it is not carried on.
            const bool held = next_row > 0 && source.present[next_row - 1];
            const std::size_t r = held ? next_row - 1 : 0;
            if (source.is_float) {
                channel.floats.push_back(held ? source.floats[r] : 0.0);
            } else {
                channel.integers.push_back(held ? source.integers[r] : 0);
            }
            if (held) {
                channel.set_present(k);
            }
        }
        placed.push_back(std::move(channel));
    }
    return placed;
}

}  // namespace kelvanor::telemetry
