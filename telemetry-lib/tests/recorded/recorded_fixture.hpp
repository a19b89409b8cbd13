/*
 * Builds the sealed telemetry file that the recorded and native import tests share, and turns
 * snapshots and chunks into bytes. rich_file() computes its values from the row number alone, so a
 * test can work out what any row must hold. all_chunks() runs a snapshot to its end, and encode()
 * writes a single chunk by itself.
 */
#pragma once

// Small sealed files for the recorded publication tests, with every field a
// publication carries filled in.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

#include "support/recorded_chunk_writing.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::testing {

// Sixteen different bytes, so a shifted or swapped byte would show in a comparison.
inline const SourceIdentity test_identity = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

inline TelemetryEvent test_event(int i) {
    TelemetryEvent event;
    event.id = "event-" + std::to_string(i);
    event.timestamp = 0.1 * i;
    event.event_type = i % 2 == 0 ? "flag" : "note";
    // Text and value appear together on every third event: event 0 and event 3 have them (event 3
    // with value 4.5), events 1 and 2 have neither.
    if (i % 3 == 0) {
        event.text = "text " + std::to_string(i);
        event.value = EventValue{1.5 * i, "m"};
    }
    return event;
}

// `rows` samples at 10 Hz with the five mandatory channels, an integer
// channel with holes and a float channel with holes, two discontinuities,
// video positions on every other row, `events` events and source units.
inline TelemetryFile rich_file(std::size_t rows, int events) {
    std::vector<double> times(rows);
    std::vector<std::optional<std::int64_t>> gear(rows);
    std::vector<std::optional<double>> oil(rows);
    VideoPositions video(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        times[i] = 0.1 * static_cast<double>(i);
        // Holes at rows 1, 5, 9 and so on. The other values run from -1 to 4: row 0 holds -1, row
        // 2 holds 1.
        if (i % 4 != 1) {
            gear[i] = static_cast<std::int64_t>(i % 6) - 1;
        }
        // Holes at rows 2, 7, 12 and so on; row 4 holds 81.0. Rows such as 17 are holes in both
        // channels.
        if (i % 5 != 2) {
            oil[i] = 80.0 + 0.25 * static_cast<double>(i);
        }
        if (i % 2 == 0) {
            video[i] = VideoPosition{0, 10.0 + times[i]};
        }
    }
    TelemetrySamples samples = samples_with(
        times, {int_channel("gear", gear), float_channel("oil", oil, CanonicalUnit::Temperature)});
    samples.display_name = "Practice 1";
    samples.start_time = DateTime{2024, 5, 17, 3600, 250'000'000};
    samples.metadata = {{"car", "GT3"}, {"track", "Ring"}};
    samples.finish_point = Point{47.2, 14.7};
    samples.video_files = {"onboard.mp4"};
    samples.video_positions = std::move(video);
    samples.is_exact = true;
    TelemetryFile file = build(std::move(samples));
    std::set<std::uint64_t> gaps;
    // With 8 rows the gaps are 3 and 4. With 7 both would be row 3, and below 4 rows the unsigned
    // subtraction would wrap, so small files get none.
    if (rows > 7) {
        gaps = {3, rows - 4};
    }
    file.set_discontinuities_from_flags(cut_flags(file.sample_count(), gaps));
    std::vector<TelemetryEvent> list;
    for (int i = 0; i < events; ++i) {
        list.push_back(test_event(i));
    }
    if (!list.empty()) {
        (void)file.insert_events(list);  // the fixture's events are all valid
    }
    StorageWriteGuard guard = file.storage().write();
    // Gear is left out on purpose for tests of a channel without a unit. The oil values are not
    // converted; the units only say what the source used.
    guard->source_units = SourceUnits{TimeUnit::Milliseconds,
                                      {{named("speed"), SpeedUnit::KilometersPerHour},
                                       {named("heading"), AngleUnit::Degrees},
                                       {named("latitude"), AngleUnit::Degrees},
                                       {named("longitude"), AngleUnit::Degrees},
                                       {named("distance"), DistanceUnit::Meters},
                                       {named("oil"), TemperatureUnit::Fahrenheit}}};
    return file;
}

// Every chunk of a snapshot, in order.
inline std::vector<std::vector<std::uint8_t>> all_chunks(RecordedSnapshot& snapshot) {
    // Takes the snapshot by reference and uses it up, so a second call finds no chunks left to
    // read. On an error the chunks read so far are returned.
    std::vector<std::vector<std::uint8_t>> chunks;
    while (true) {
        auto chunk = snapshot.next_chunk();
        EXPECT_TRUE(chunk.has_value()) << chunk.error();
        if (!chunk || !*chunk) {
            return chunks;
        }
        chunks.push_back(std::move(**chunk));
    }
}

inline std::vector<std::uint8_t> encode(const RecordedChunk& chunk) {
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    write_recorded_chunk(out, chunk);
    return bytes;
}

}  // namespace kelvanor::telemetry::testing
