#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <set>

#include "lmu_recording.hpp"
#include "lmu_rows.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry_files/importers/great_circle.hpp"
#include "telemetry_files/importers/importer_columns.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* system = "lmu";
constexpr double tick_rate = 400.0;
constexpr double half_tick = 0.00125;

// One channel on the common time base: a value or none at every tick. The
// presence is a bitmap, so that a long, sparse channel costs 8 bytes a tick.
struct TickChannel {
    std::string name;
    LmuUnit unit;
    bool is_float = true;
    std::vector<double> floats;
    std::vector<std::int64_t> integers;
    std::vector<std::uint64_t> words;
    std::uint64_t count = 0;

    bool present(std::size_t k) const { return (words[k / 64] >> (k % 64)) & 1u; }
    void set_present(std::size_t k) {
        words[k / 64] |= std::uint64_t{1} << (k % 64);
        ++count;
    }
    std::size_t size() const { return is_float ? floats.size() : integers.size(); }
    PresentSamples presence() const {
        return count == size() ? PresentSamples::all(size())
                               : PresentSamples::from_bitmap(words, size());
    }

    // The values converted to canonical floats (absent entries hold 0).
    std::vector<double> canonical() const {
        std::vector<double> values(size(), 0.0);
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (present(k)) {
                values[k] =
                    unit.to_canonical(is_float ? floats[k] : static_cast<double>(integers[k]));
            }
        }
        return values;
    }
};

void fix_steering_scale(std::vector<LmuTable>& tables) {
    const ConcreteUnit percent(PercentageUnit::Percent);
    for (LmuTable& table : tables) {
        if (table.name != "Steering Pos" && table.name != "Steering Pos Unfiltered") {
            continue;
        }
        for (LmuChannel& channel : table.channels) {
            if (!channel.is_float || channel.unit.form != LmuUnit::Form::Concrete ||
                !(channel.unit.concrete == percent)) {
                continue;
            }
            bool fraction = true;
            for (std::size_t r = 0; r < channel.size(); ++r) {
                fraction = fraction && !(channel.present[r] && std::abs(channel.floats[r]) > 1.0);
            }
            if (fraction) {
                for (double& value : channel.floats) {
                    value *= 100.0;
                }
            }
        }
    }
}

std::vector<std::uint64_t> build_ticks(const std::vector<LmuTable>& tables) {
    // Tables of one rate and length share their ticks: each such pair is marked once.
    std::set<std::pair<std::int64_t, std::uint64_t>> pairs;
    for (const LmuTable& table : tables) {
        if (const auto* sampled = std::get_if<LmuSampled>(&table.timing)) {
            if (table.row_count() > 0) {
                pairs.emplace(sampled->frequency, table.row_count());
            }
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
    // Mark the ticks in a bitmap when the range is small enough, else sort.
    if (last < (std::uint64_t{1} << 31)) {
        std::vector<std::uint64_t> words(last / 64 + 1, 0);
        for (auto [frequency, rows] : pairs) {
            LmuSampled sampled{lmu_stride(frequency), frequency};
            for (std::uint64_t i = 0; i < rows; ++i) {
                std::uint64_t tick = sampled.tick_of_row(i);
                words[tick / 64] |= std::uint64_t{1} << (tick % 64);
            }
        }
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

std::vector<double> build_time_base(const std::vector<LmuTable>& tables,
                                    const std::vector<std::uint64_t>& ticks) {
    std::vector<double> times(ticks.size(), 0.0);
    const LmuTable* gps = nullptr;
    for (const LmuTable& table : tables) {
        if (table.name == "GPS Time" && std::holds_alternative<LmuSampled>(table.timing) &&
            !table.channels.empty()) {
            gps = &table;
            break;
        }
    }
    bool usable = false;
    if (gps != nullptr) {
        const LmuChannel& channel = gps->channels.front();
        usable = channel.size() >= 2 && std::all_of(channel.present.begin(), channel.present.end(),
                                                    [](auto p) { return p != 0; });
    }
    if (usable) {
        const LmuChannel& channel = gps->channels.front();
        // Rows lie 400 / frequency ticks apart.
        const double rows_per_tick =
            static_cast<double>(std::get<LmuSampled>(gps->timing).frequency) / tick_rate;
        const std::size_t n = channel.size();
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            double t = static_cast<double>(ticks[k]);
            double c = t * rows_per_tick;
            std::size_t i = std::min(static_cast<std::size_t>(std::floor(c)), n - 2);
            double gi = channel.raw_at(i);
            double next = channel.raw_at(i + 1);
            double fraction = c - static_cast<double>(i);
            times[k] = fraction <= 1.0
                           ? gi + fraction * (next - gi)
                           : next + (t - static_cast<double>(i + 1) / rows_per_tick) / tick_rate;
        }
    } else {
        double offset = std::numeric_limits<double>::infinity();
        for (const LmuTable& table : tables) {
            if (const auto* stamped = std::get_if<LmuTimestamped>(&table.timing)) {
                if (!stamped->times.empty()) {
                    offset = std::min(offset, stamped->times.front());
                }
            }
        }
        if (!std::isfinite(offset)) {
            offset = 0.0;
        }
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

TickChannel empty_tick_channel(const LmuChannel& source, std::size_t ticks) {
    TickChannel channel;
    channel.name = source.name;
    channel.unit = source.unit;
    channel.is_float = source.is_float;
    if (source.is_float) {
        channel.floats.assign(ticks, 0.0);
    } else {
        channel.integers.assign(ticks, 0);
    }
    channel.words.assign((ticks + 63) / 64, 0);
    return channel;
}

void place_sampled(const LmuTable& table, const LmuSampled& sampled,
                   const std::vector<std::uint64_t>& ticks, std::vector<TickChannel>& out) {
    std::vector<std::size_t> index(table.row_count());
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        std::uint64_t tick = sampled.tick_of_row(i);
        while (ticks[cursor] < tick) {
            ++cursor;
        }
        index[i] = cursor;
    }
    for (const LmuChannel& source : table.channels) {
        TickChannel channel = empty_tick_channel(source, ticks.size());
        for (std::size_t i = 0; i < index.size(); ++i) {
            if (!source.present[i]) {
                continue;
            }
            channel.set_present(index[i]);
            if (source.is_float) {
                channel.floats[index[i]] = source.floats[i];
            } else {
                channel.integers[index[i]] = source.integers[i];
            }
        }
        out.push_back(std::move(channel));
    }
}

// Sample and hold: each tick takes the last row at or before its time (half a tick later).
void place_timestamped(const LmuTable& table, const std::vector<double>& times,
                       std::vector<TickChannel>& out) {
    const std::vector<double>& rows = std::get<LmuTimestamped>(table.timing).times;
    std::vector<std::ptrdiff_t> row_at(times.size(), -1);
    std::ptrdiff_t row = -1;
    for (std::size_t k = 0; k < times.size(); ++k) {
        while (static_cast<std::size_t>(row + 1) < rows.size() &&
               rows[static_cast<std::size_t>(row + 1)] <= times[k] + half_tick) {
            ++row;
        }
        row_at[k] = row;
    }
    for (const LmuChannel& source : table.channels) {
        TickChannel channel = empty_tick_channel(source, times.size());
        for (std::size_t k = 0; k < times.size(); ++k) {
            if (row_at[k] < 0 || !source.present[static_cast<std::size_t>(row_at[k])]) {
                continue;
            }
            std::size_t r = static_cast<std::size_t>(row_at[k]);
            channel.set_present(k);
            if (source.is_float) {
                channel.floats[k] = source.floats[r];
            } else {
                channel.integers[k] = source.integers[r];
            }
        }
        out.push_back(std::move(channel));
    }
}

const TickChannel* find_channel(const std::vector<TickChannel>& channels, std::string_view name) {
    for (const TickChannel& channel : channels) {
        if (channel.name == name) {
            return &channel;
        }
    }
    return nullptr;
}

struct GpsPoints {
    std::vector<std::size_t> ticks;
    std::vector<std::pair<double, double>> positions;
};

std::vector<double> point_headings(const GpsPoints& points) {
    const std::size_t n = points.positions.size();
    std::vector<std::optional<double>> known(n);
    for (std::size_t j = 0; j < n; ++j) {
        auto [lat1, lon1] = points.positions[j == 0 ? 0 : j - 1];
        auto [lat2, lon2] = points.positions[std::min(j + 1, n - 1)];
        if (haversine_distance(Point{lat1, lon1}, Point{lat2, lon2}) >= 0.1) {
            known[j] = initial_bearing_degrees(lat1, lon1, lat2, lon2);
        }
    }
    std::vector<double> headings(n, 0.0);
    std::optional<double> first;
    for (const auto& heading : known) {
        if (heading) {
            first = heading;
            break;
        }
    }
    std::optional<double> previous = first;
    for (std::size_t j = 0; j < n; ++j) {
        if (known[j]) {
            previous = known[j];
        }
        headings[j] = previous.value_or(0.0);
    }
    return headings;
}

// "540 (270)" and the like: the leading number of a text that holds "(".
std::optional<double> steering_lock(const std::unordered_map<std::string, std::string>& metadata) {
    auto setup = metadata.find("CarSetup");
    if (setup == metadata.end()) {
        return std::nullopt;
    }
    auto document = json::read_json(setup->second, {.refuse_duplicate_keys = false});
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    auto lock = document->find("VM_STEER_LOCK");
    if (lock == document->end() || !lock->is_object()) {
        return std::nullopt;
    }
    auto text = lock->find("stringValue");
    if (text == lock->end() || !text->is_string()) {
        return std::nullopt;
    }
    std::string value = text->get<std::string>();
    std::size_t begin = value.find_first_not_of(" \t\r\n\f\v");
    std::size_t end = value.find_last_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    std::string_view trimmed = std::string_view(value).substr(begin, end - begin + 1);
    if (trimmed.find('(') == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t length = 0;
    while (length < trimmed.size() &&
           ((trimmed[length] >= '0' && trimmed[length] <= '9') || trimmed[length] == '.')) {
        ++length;
    }
    double number = 0.0;
    auto result = std::from_chars(trimmed.data(), trimmed.data() + length, number);
    if (length == 0 || result.ec != std::errc() || result.ptr != trimmed.data() + length ||
        !std::isfinite(number) || number <= 0.0) {
        return std::nullopt;
    }
    return number;
}

// "%Y-%m-%dT%H_%M_%SZ".
std::optional<DateTime> recording_time(
    const std::unordered_map<std::string, std::string>& metadata) {
    auto found = metadata.find("RecordingTime");
    if (found == metadata.end()) {
        return std::nullopt;
    }
    const std::string& text = found->second;
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char t = 0, z = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c%2u_%2u_%2u%c%n", &year, &month, &day, &t, &hour,
                    &minute, &second, &z, &consumed) != 8 ||
        t != 'T' || z != 'Z' || static_cast<std::size_t>(consumed) != text.size()) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    DateTime date = civil_from_days(days_from_civil(year, month, day));
    if (date.month != month || date.day != day) {
        return std::nullopt;
    }
    date.seconds_of_day = hour * 3600 + minute * 60 + second;
    return date;
}

std::optional<Point> finish_point(const std::vector<LmuTable>& tables, const GpsPoints& points,
                                  const std::vector<double>& times) {
    const LmuTable* lap = nullptr;
    const LmuTable* pits = nullptr;
    for (const LmuTable& table : tables) {
        if (!std::holds_alternative<LmuTimestamped>(table.timing) || table.channels.empty()) {
            continue;
        }
        if (lap == nullptr && table.name == "Lap") {
            lap = &table;
        }
        if (pits == nullptr && table.name == "In Pits" && table.row_count() > 0) {
            pits = &table;
        }
    }
    if (lap == nullptr) {
        return std::nullopt;
    }
    const LmuChannel& counter = lap->channels.front();
    const std::vector<double>& lap_times = std::get<LmuTimestamped>(lap->timing).times;
    std::vector<double> crossings;
    for (std::size_t i = 1; i < counter.size(); ++i) {
        if (counter.present[i] && counter.present[i - 1] &&
            counter.raw_at(i) > counter.raw_at(i - 1)) {
            crossings.push_back(lap_times[i]);
        }
    }
    if (crossings.empty()) {
        return std::nullopt;
    }
    double chosen = crossings.front();
    if (pits != nullptr) {
        const LmuChannel& in_pits = pits->channels.front();
        const std::vector<double>& pit_times = std::get<LmuTimestamped>(pits->timing).times;
        for (double crossing : crossings) {
            auto after = std::upper_bound(pit_times.begin(), pit_times.end(), crossing + half_tick);
            bool qualifies = true;
            if (after != pit_times.begin()) {
                std::size_t row = static_cast<std::size_t>(after - pit_times.begin()) - 1;
                qualifies = !in_pits.present[row] || in_pits.raw_at(row) == 0.0;
            }
            if (qualifies) {
                chosen = crossing;
                break;
            }
        }
    }
    std::size_t n = points.ticks.size();
    std::size_t j = 0;
    while (j < n && times[points.ticks[j]] < chosen) {
        ++j;
    }
    if (j == n) {
        return std::nullopt;
    }
    if (j == 0) {
        if (times[points.ticks[0]] == chosen) {
            return Point{points.positions[0].first, points.positions[0].second};
        }
        return std::nullopt;
    }
    double t1 = times[points.ticks[j - 1]];
    double t2 = times[points.ticks[j]];
    double fraction = t1 < t2 ? (chosen - t1) / (t2 - t1) : 0.0;
    auto [lat1, lon1] = points.positions[j - 1];
    auto [lat2, lon2] = points.positions[j];
    return Point{lat1 + fraction * (lat2 - lat1), lon1 + fraction * (lon2 - lon1)};
}

ChannelValues at_points(const GpsPoints& points, const std::vector<double>& values,
                        std::size_t ticks) {
    std::vector<double> column(ticks, 0.0);
    std::vector<std::uint8_t> present(ticks, 0);
    for (std::size_t j = 0; j < points.ticks.size(); ++j) {
        column[points.ticks[j]] = values[j];
        present[points.ticks[j]] = 1;
    }
    return float_values_with_presence(std::move(column), present);
}

ChannelValues canonical_values(const TickChannel& channel, double scale = 1.0) {
    std::vector<double> values = channel.canonical();
    for (double& value : values) {
        value *= scale;
    }
    return ChannelValues::floats(std::move(values), channel.presence());
}

// A resampled channel handed over whole: floats converted in place.
ChannelValues take_values(TickChannel& channel) {
    if (!channel.is_float) {
        if (channel.unit.keeps_integers()) {
            PresentSamples presence = channel.presence();
            return ChannelValues::ints(std::move(channel.integers), std::move(presence));
        }
        std::vector<double> values = channel.canonical();
        return ChannelValues::floats(std::move(values), channel.presence());
    }
    const bool identity = channel.unit.form == LmuUnit::Form::Canonical;
    if (!identity) {
        // Unit conversions are affine: a factor and an offset for the whole column.
        const double offset = channel.unit.to_canonical(0.0);
        const double factor = channel.unit.to_canonical(1.0) - offset;
        for (double& value : channel.floats) {
            value = value * factor + offset;  // absent entries are never read
        }
    }
    PresentSamples presence = channel.presence();
    return ChannelValues::floats(std::move(channel.floats), std::move(presence));
}

}  // namespace

std::expected<TelemetryFile, LmuError> assemble_lmu_file(
    const std::string& path, std::vector<LmuTable> tables,
    std::unordered_map<std::string, std::string> metadata) {
    fix_steering_scale(tables);
    std::vector<std::uint64_t> ticks = build_ticks(tables);
    if (ticks.empty()) {
        return std::unexpected(LmuError::no_data_samples());
    }
    std::vector<double> times = build_time_base(tables, ticks);
    const std::size_t n = ticks.size();

    // Each table is placed on its own: the channels of an hour are hundreds of
    // megabytes of fresh memory, filled fastest side by side.
    std::vector<std::vector<TickChannel>> placed_by_table(tables.size());
    run_parallel(tables.size(), [&](std::size_t t) {
        const LmuTable& table = tables[t];
        if (const auto* sampled = std::get_if<LmuSampled>(&table.timing)) {
            place_sampled(table, *sampled, ticks, placed_by_table[t]);
        } else {
            place_timestamped(table, times, placed_by_table[t]);
        }
    });
    std::vector<TickChannel> placed;
    for (std::vector<TickChannel>& channels : placed_by_table) {
        std::move(channels.begin(), channels.end(), std::back_inserter(placed));
    }

    const TickChannel* latitude = find_channel(placed, "GPS Latitude");
    if (latitude == nullptr) {
        return std::unexpected(LmuError::missing_channel("GPS Latitude"));
    }
    const TickChannel* longitude = find_channel(placed, "GPS Longitude");
    if (longitude == nullptr) {
        return std::unexpected(LmuError::missing_channel("GPS Longitude"));
    }
    std::vector<double> lat = latitude->canonical();
    std::vector<double> lon = longitude->canonical();
    GpsPoints points;
    for (std::size_t k = 0; k < n; ++k) {
        if (latitude->present(k) && longitude->present(k) &&
            !(std::abs(lat[k]) < 1e-9 && std::abs(lon[k]) < 1e-9)) {
            points.ticks.push_back(k);
            points.positions.emplace_back(lat[k], lon[k]);
        }
    }
    if (points.ticks.empty()) {
        return std::unexpected(LmuError::missing_channel("GPS Latitude"));
    }
    const TickChannel* speed = find_channel(placed, "Ground Speed");
    if (speed == nullptr) {
        speed = find_channel(placed, "GPS Speed");
    }
    if (speed == nullptr) {
        return std::unexpected(LmuError::missing_channel("Ground Speed"));
    }

    TelemetrySamples samples = samples_for_system(system, TelemetrySource::Lmu);
    std::set<std::string> used;
    auto add = [&](std::string name, CanonicalUnit unit, ChannelValues values) {
        used.insert(name);
        samples.channels.push_back(make_channel(system, std::move(name), unit, std::move(values)));
    };
    std::vector<double> point_lat, point_lon;
    for (auto [a, b] : points.positions) {
        point_lat.push_back(a);
        point_lon.push_back(b);
    }
    add("latitude", CanonicalUnit::Angle, at_points(points, point_lat, n));
    add("longitude", CanonicalUnit::Angle, at_points(points, point_lon, n));
    add("speed", CanonicalUnit::Speed, canonical_values(*speed));
    add("heading", CanonicalUnit::Angle, at_points(points, point_headings(points), n));
    add("distance", CanonicalUnit::Distance,
        at_points(points, cumulative_haversine_distance(points.positions), n));
    if (const TickChannel* source = find_channel(placed, "G Force Lat")) {
        add("longitudinal_g", CanonicalUnit::Acceleration, canonical_values(*source, -1.0));
    }
    if (const TickChannel* source = find_channel(placed, "G Force Long")) {
        add("lateral_g", CanonicalUnit::Acceleration, canonical_values(*source, -1.0));
    }
    if (auto lock = steering_lock(metadata)) {
        const TickChannel* steering = find_channel(placed, "Steering Pos Unfiltered");
        if (steering == nullptr) {
            steering = find_channel(placed, "Steering Pos");
        }
        if (steering != nullptr) {
            add("steering_angle", CanonicalUnit::Angle, canonical_values(*steering, *lock * 0.5));
        }
    }
    static const std::set<std::string> sources = {"GPS Latitude", "GPS Longitude", "Ground Speed",
                                                  "G Force Lat", "G Force Long"};
    // The other channels as they are, the first of a name only; their units
    // are converted side by side, a whole column each.
    std::vector<TickChannel*> kept;
    std::set<std::string> kept_names;
    for (TickChannel& channel : placed) {
        if (!sources.contains(channel.name) && !used.contains(channel.name) &&
            kept_names.insert(channel.name).second) {
            kept.push_back(&channel);
        }
    }
    std::vector<ChannelValues> kept_values(kept.size());
    run_parallel(kept.size(), [&](std::size_t k) { kept_values[k] = take_values(*kept[k]); });
    for (std::size_t k = 0; k < kept.size(); ++k) {
        CanonicalUnit unit = kept[k]->unit.canonical_unit();
        add(std::move(kept[k]->name), unit, std::move(kept_values[k]));
    }

    MandatoryChannelNames& names = samples.mandatory_channel_names;
    auto name_first = [&](LabeledChannel role, std::initializer_list<const char*> candidates) {
        for (const char* candidate : candidates) {
            if (used.contains(candidate)) {
                (void)names.set(role, ChannelName(system, candidate));
                return;
            }
        }
    };
    name_first(LabeledChannel::Throttle, {"Throttle Pos Unfiltered", "Throttle Pos"});
    name_first(LabeledChannel::Brake, {"Brake Pos Unfiltered", "Brake Pos"});
    name_first(LabeledChannel::SteeringAngle, {"steering_angle"});
    name_first(LabeledChannel::Clutch, {"Clutch Pos"});
    name_first(LabeledChannel::Gear, {"Gear"});
    name_first(LabeledChannel::Rpm, {"Engine RPM"});
    name_first(LabeledChannel::LongitudinalG, {"longitudinal_g"});
    name_first(LabeledChannel::LateralG, {"lateral_g"});
    name_first(LabeledChannel::VerticalG, {"G Force Vert"});

    samples.finish_point = finish_point(tables, points, times);
    samples.start_time = recording_time(metadata);
    samples.display_name = file_stem_text(path);
    copy_lmu_metadata(samples.metadata, metadata);
    if (auto driver = samples.metadata.find("DriverName"); driver != samples.metadata.end()) {
        samples.metadata["driver"] = driver->second;
    }
    const double origin = times.front();
    for (double& time : times) {
        time -= origin;
    }
    samples.timestamps = std::move(times);
    samples.is_exact = true;
    auto built = TelemetryFile::from_samples(std::move(samples));
    if (!built) {
        return std::unexpected(LmuError::database(built.error().text()));
    }
    return std::move(*built);
}

std::expected<TelemetryFile, LmuError> read_lmu_database(const std::string& path) {
    auto recording = read_lmu_recording(path);
    if (!recording) {
        return std::unexpected(recording.error());
    }
    return assemble_lmu_file(path, std::move(recording->tables), std::move(recording->metadata));
}

}  // namespace kelvanor::telemetry
