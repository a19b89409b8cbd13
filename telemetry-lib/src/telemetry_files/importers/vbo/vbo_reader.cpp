/*
 * Builds a TelemetryFile from a VBO text. The checked entry point loads the file and tests its
 * encoding, then hands the text to read_vbo_file, which parses it into a column-wise document,
 * derives times, distance and speed, and adds one channel per column. Columns are moved out of the
 * document as channels are built, so steps that need a column must run before its move. Parser
 * problems and build failures alike come back as VboError.
 */
#include "telemetry-lib/telemetry_files/importers/vbo/vbo_reader.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"
#include "telemetry_files/importers/importer_columns.hpp"
#include "vbo_document.hpp"
#include "vbo_number.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* system = "vbo";
constexpr double seconds_per_day = 86400.0;

// The switch has no default, so a compiler can warn when a new kind is left out. InvalidFileFormat
// breaks out to the last return, which also gives the function a result on every path.
VboError to_error(const VboProblem& problem) {
    switch (problem.kind) {
        case VboProblem::Kind::UnitsCountMismatch:
            return VboError::units_count_mismatch(problem.units, problem.channels);
        case VboProblem::Kind::InvalidNumber:
            return VboError::invalid_number(problem.value, problem.column);
        case VboProblem::Kind::MissingDataToken:
            return VboError::missing_data_token(problem.column);
        case VboProblem::Kind::InvalidTime:
            return VboError::invalid_time_format(problem.value);
        case VboProblem::Kind::NoColumnNames:
            return VboError::no_column_names_section();
        case VboProblem::Kind::InvalidFileFormat:
            break;
    }
    return VboError::invalid_file_format(problem.value);
}

// The columns without which rows would be given made-up values: positions at
// 0, 0 without both coordinates, every row at time 0 without a time of day or a
// sample period. Named as in messages.
std::vector<std::string> missing_required_columns(const VboDocument& document) {
    std::vector<std::string> missing;
    for (VboColumn column : {VboColumn::Time, VboColumn::Latitude, VboColumn::Longitude}) {
        // A sample period column stands in for the time of day, since build_times can work from
        // either. Latitude and longitude have no substitute.
        const bool timed = column == VboColumn::Time && document.has(VboColumn::SamplePeriod);
        if (!document.has(column) && !timed) {
            missing.emplace_back(vbo_column_name(column));
        }
    }
    return missing;
}

// Long sample periods are worth a note: they usually mean a logger set to a
// low rate or rows lost in the recording.
void log_long_sample_periods(const std::vector<double>& periods) {
    constexpr double long_period = 0.1;
    // Leaves before the loop when info messages are off, as the loop does nothing but log.
    if (!vbo_log().should_log(spdlog::level::info)) {
        return;
    }
    for (double period : periods) {
        if (period > long_period) {
            vbo_log().info("sample period: {}", period);
        }
    }
}

// Times from the sample periods, or, for loggers that write none, from the
// time of day relative to the first row (a day added at each midnight).
std::expected<std::vector<double>, VboError> build_times(const VboDocument& document) {
    const std::size_t rows = document.row_count();
    std::vector<double> times(rows, 0.0);
    const bool from_periods = document.has(VboColumn::SamplePeriod);
    double days = 0.0;
    if (from_periods) {
        log_long_sample_periods(document.sample_period);
    }
    // The first row stays at time 0, so its own sample period is never added. With no rows or one
    // row the loop does not run and time_of_day is not touched.
    for (std::size_t i = 1; i < rows; ++i) {
        if (from_periods) {
            double period = document.sample_period[i];
            // Zero, negative and NaN periods add nothing, because the comparison is false for
            // them. An infinite period is added and then refused by the finite check below.
            times[i] = times[i - 1] + (period > 0.0 ? period : 0.0);
        } else {
            double previous = document.time_of_day[i - 1];
            double current = document.time_of_day[i];
            // Only a drop of more than half a day counts as midnight. From 86399.5 to 0.5 the drop
            // is 86399, so a day is added and the row lands at 0.5 - 86399.5 + 86400 = 1.0. A
            // smaller step back, such as 100 to 99, adds no day and is refused below as time going
            // backwards.
            if (current < previous && previous - current > seconds_per_day / 2) {
                days += seconds_per_day;
            }
            times[i] = current - document.time_of_day[0] + days;
        }
        // Must come before the order check: a NaN compares false with everything and would pass
        // it. Row numbers in both messages start at 1.
        if (!std::isfinite(times[i])) {
            return std::unexpected(VboError::invalid_file_format(
                fmt::format("time is not finite at data row {}", i + 1)));
        }
        if (times[i] < times[i - 1]) {
            return std::unexpected(VboError::invalid_file_format(
                fmt::format("time goes backwards at data row {}", i + 1)));
        }
    }
    return times;
}

// Numbers are padded with zeros, so month 3 is written "03". Milliseconds are left out.
std::string creation_text(const VboDateTime& created) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", created.year, created.month,
                       created.day, created.hour, created.minute, created.second);
}

// Takes only the date from created; the clock time comes from seconds_of_day. The fraction is
// rounded to whole milliseconds: 3661.25 gives 3661 seconds and 250000000 nanoseconds.
DateTime start_of(const VboDateTime& created, double seconds_of_day) {
    DateTime start;
    start.year = created.year;
    start.month = static_cast<std::uint8_t>(created.month);
    start.day = static_cast<std::uint8_t>(created.day);
    double whole = std::floor(seconds_of_day);
    start.seconds_of_day = static_cast<std::uint32_t>(whole);
    start.nanoseconds =
        static_cast<std::uint32_t>(std::llround((seconds_of_day - whole) * 1000.0) * 1000000);
    return start;
}

void add_video(const VboDocument& document, std::size_t rows, const std::string& path,
               TelemetrySamples& samples) {
    // A file name needs both the prefix and the extension, so with either one absent no video data
    // is added.
    if (!document.video_prefix || !document.video_extension) {
        return;
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::map<std::uint64_t, std::uint64_t> positions;
    VideoPositions references;
    references.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        std::uint64_t index = document.avi_file_index[i];
        // The current size of video_files is the slot the next push_back fills, so a new index is
        // mapped to its file before that file is added. Indices 3, 3, 7 on an empty list give
        // positions 0, 0, 1 and names numbered 0003 and 0007.
        auto [at, added] = positions.try_emplace(index, samples.video_files.size());
        if (added) {
            std::string name =
                fmt::format("{}{:04}.{}", *document.video_prefix, index, *document.video_extension);
            samples.video_files.push_back((folder / name).string());
        }
        references.push_back(VideoPosition{at->second, document.avi_sync_time[i] * 1000.0});
    }
    samples.video_positions = std::move(references);
}

// Whether the text is well-formed UTF-8. Logger files are ASCII nearly
// everywhere, so runs of ASCII are skipped eight bytes at a time and only the
// other sequences are checked one by one.
bool is_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // The mask tests the top bit of all eight bytes at once, so byte order does not matter.
        // memcpy avoids an unaligned read. A word with any non-ASCII byte falls through to the
        // single step below, and the fast path is tried again after it.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Bytes 0x80 to 0xC1 and 0xF5 upwards cannot start a sequence and get length 0. The size
        // check that follows keeps the continuation reads inside the text.
        std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > size) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        std::uint8_t second = bytes[i + 1];
        // No overlong forms, no surrogates, nothing above U+10FFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::expected<TelemetryFile, VboError> read_vbo_file_checked(const std::string& path) {
    // Opened at the end so that tellg gives the file size, which is why the position is set back
    // to 0 before reading. Binary mode keeps that size equal to the bytes read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::unexpected(
            VboError::io(std::error_code(errno, std::generic_category()).message()));
    }
    // One read of the whole file.
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in) {
        return std::unexpected(
            VboError::io(std::error_code(errno, std::generic_category()).message()));
    }
    if (!is_utf8(text)) {
        return std::unexpected(VboError::io("stream did not contain valid UTF-8"));
    }
    return read_vbo_file(text, path);
}

std::expected<TelemetryFile, VboError> read_vbo_file(std::string_view text,
                                                     const std::string& path) {
    auto parsed = parse_vbo_text(text);
    if (!parsed) {
        return std::unexpected(to_error(parsed.error()));
    }
    VboDocument& document = *parsed;
    // Taken once up front: row_count() is the size of the latitude column, which is moved into a
    // channel further down. Later steps must use rows instead.
    const std::size_t rows = document.row_count();
    // A file without data rows is let through even when required columns are absent, as no row
    // would get a made-up value.
    if (rows > 0) {
        if (auto missing = missing_required_columns(document); !missing.empty()) {
            return std::unexpected(VboError::missing_required_columns(std::move(missing)));
        }
    }
    auto times = build_times(document);
    if (!times) {
        return std::unexpected(times.error());
    }

    // A position needs finite coordinates, and a fix where the logger counts satellites. Without
    // a satellites column every finite position counts, as the coordinates would otherwise be
    // lost: no map, no laps.
    const bool counts_satellites = document.has(VboColumn::Satellites);
    std::vector<std::uint8_t> valid(rows, 0);
    std::vector<std::pair<double, double>> positions;
    for (std::size_t i = 0; i < rows; ++i) {
        bool fix = !counts_satellites || document.satellites[i] > 0;
        if (fix && std::isfinite(document.latitude[i]) && std::isfinite(document.longitude[i])) {
            valid[i] = 1;
            positions.emplace_back(document.latitude[i], document.longitude[i]);
        }
    }
    std::vector<double> running = cumulative_haversine_distance(positions);
    std::vector<double> distance(rows, 0.0);
    // running has one entry per valid row, not per row, so next advances only on those. With rows
    // valid, invalid, valid, the third row takes running[1]. Rows without a position keep distance
    // 0, and their coordinates are cleared, so no NaN or infinity stays in them.
    for (std::size_t i = 0, next = 0; i < rows; ++i) {
        if (valid[i]) {
            distance[i] = running[next++];
        } else {
            document.latitude[i] = 0.0;
            document.longitude[i] = 0.0;
        }
    }
    std::vector<double> speed = std::move(document.velocity);
    // From km/h to m/s: 90 becomes 25.
    for (double& value : speed) {
        value /= 3.6;
    }

    TelemetrySamples samples = samples_for_system(system, TelemetrySource::Vbo);
    std::set<std::string> used;
    // The name is recorded before it is moved into the channel. Every channel goes through here,
    // so used holds all names taken so far.
    auto add = [&](std::string name, CanonicalUnit unit, ChannelValues values) {
        used.insert(name);
        samples.channels.push_back(make_channel(system, std::move(name), unit, std::move(values)));
    };
    add("latitude", CanonicalUnit::Angle,
        float_values_with_presence(std::move(document.latitude), valid));
    add("longitude", CanonicalUnit::Angle,
        float_values_with_presence(std::move(document.longitude), valid));
    add("speed", CanonicalUnit::Speed, ChannelValues::floats(std::move(speed)));
    add("heading", CanonicalUnit::Angle, ChannelValues::floats(std::move(document.heading)));
    add("distance", CanonicalUnit::Distance,
        float_values_with_presence(std::move(distance), valid));
    // Counts above the signed 64-bit maximum are held at that maximum, as a plain cast could turn
    // them negative.
    auto as_ints = [](std::vector<std::uint64_t>& counts) {
        std::vector<std::int64_t> values(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            values[i] = counts[i] > 9223372036854775807u ? 9223372036854775807
                                                         : static_cast<std::int64_t>(counts[i]);
        }
        return ChannelValues::ints(std::move(values));
    };
    if (document.has(VboColumn::Satellites)) {
        add("Satellites", CanonicalUnit::Count, as_ints(document.satellites));
    }
    if (document.has(VboColumn::Height)) {
        add("Height", CanonicalUnit::Distance, ChannelValues::floats(std::move(document.height)));
    }
    if (document.has(VboColumn::VertVel)) {
        add("Vert-Vel", CanonicalUnit::Speed, ChannelValues::floats(std::move(document.vert_vel)));
    }
    if (document.has(VboColumn::SamplePeriod)) {
        // Copied rather than moved, so the document keeps its periods.
        add("Sample Period", CanonicalUnit::Time, ChannelValues::floats(document.sample_period));
    }
    if (document.has(VboColumn::SolutionType)) {
        add("Solution Type", CanonicalUnit::Count, as_ints(document.solution_type));
    }
    for (VboExtraColumn& extra : document.extras) {
        // Catches a clash with a channel added above as well as with an earlier extra column. The
        // comparison is case-sensitive, so "Speed" does not clash with "speed".
        if (used.contains(extra.name)) {
            // Two columns of one name cannot both be kept, and dropping one
            // would lose its values.
            return std::unexpected(VboError::extra_channel_mismatch());
        }
        CanonicalUnit unit = CanonicalUnit::None;
        // Values are converted along with the unit, so the channel's numbers match its kind. A
        // column without a unit keeps its values as read.
        if (extra.unit) {
            ConcreteUnit parsed = ConcreteUnit::parse(*extra.unit);
            unit = parsed.kind();
            for (double& value : extra.values) {
                value = parsed.to_canonical(value);
            }
        }
        add(extra.name, unit, ChannelValues::floats(std::move(extra.values)));
    }

    add_video(document, rows, path, samples);
    if (document.created) {
        samples.metadata["file_created"] = creation_text(*document.created);
        // The start needs the time of day of the first row, so a file without rows gets the
        // creation text but no start time.
        if (rows > 0) {
            samples.start_time = start_of(*document.created, document.time_of_day[0]);
        }
    }
    samples.metadata["row_count"] = std::to_string(rows);
    if (!document.comments.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < document.comments.size(); ++i) {
            joined += (i > 0 ? "\n" : "") + document.comments[i];
        }
        samples.metadata["comments"] = joined;
    }
    if (document.finish_point) {
        samples.finish_point = Point{document.finish_point->first, document.finish_point->second};
    }
    samples.display_name = file_stem_text(path);
    samples.timestamps = std::move(*times);
    samples.is_exact = false;
    auto built = TelemetryFile::from_samples(std::move(samples));
    if (!built) {
        return std::unexpected(VboError::invalid_file_format(built.error().text()));
    }
    return std::move(*built);
}

}  // namespace kelvanor::telemetry
