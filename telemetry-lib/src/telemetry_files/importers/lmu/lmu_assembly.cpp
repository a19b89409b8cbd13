/*
 * Turns a recording already laid out on common ticks into a finished telemetry file. Groundwork
 * comes first: the time base, the event tables placed on it, the steering scaled and, beside
 * these, the GPS track and the sampled speed. All channels are then moved into one vector, and
 * tasks holding pointers into it make the columns in parallel. Since tasks may move their data
 * out, each runs once, and the vector must not grow after the pointers are taken. The finish point
 * is found before the timestamps are shifted to start at zero, as it compares them with event
 * times.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <span>

#include "lmu_assembly.hpp"
#include "lmu_gps_track.hpp"
#include "lmu_rows.hpp"
#include "lmu_tick_read.hpp"
#include "lmu_time_base.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_reader.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry_files/importers/importer_columns.hpp"
#include "util/run_parallel.hpp"
#include "util/worker_pool.hpp"

namespace kelvanor::telemetry {
namespace {

// Passed both when a channel is made and when a mandatory role is named, so that the name held by
// a role matches a channel of the file.
constexpr const char* system = "lmu";
constexpr double half_tick = 0.00125;

bool is_steering_table(const std::string& table) {
    return table == "Steering Pos" || table == "Steering Pos Unfiltered";
}

// A steering channel stored as integers, or in a unit other than percent, is never rescaled.
bool is_steering_fraction_candidate(const std::string& table, const LmuUnit& unit, bool is_float) {
    return is_steering_table(table) && is_float && unit.form == LmuUnit::Form::Concrete &&
           unit.concrete == ConcreteUnit(PercentageUnit::Percent);
}

// A steering position in percent written as a fraction of one (no present
// value beyond 1) is scaled to percent.
template <typename Column, typename IsPresent>
void scale_steering_fraction(Column& values, IsPresent is_present) {
    // The whole column is scanned before the first write, since one present value beyond 1 in size
    // marks it as percent already. With -0.4 and 0.9 the column becomes -40 and 90; with -0.4 and
    // 35 it stays as it is.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (is_present(i) && std::abs(values[i]) > 1.0) {
            return;
        }
    }
    // Absent entries are multiplied as well; they stay absent, because presence is kept apart from
    // the values.
    for (double& value : values) {
        value *= 100.0;
    }
}

// An event table is judged by its rows, a sampled table by its ticks, which
// hold each of its rows once.
void fix_steering_scale(LmuTable& table) {
    for (LmuChannel& channel : table.channels) {
        if (is_steering_fraction_candidate(table.name, channel.unit, channel.is_float)) {
            scale_steering_fraction(channel.floats,
                                    [&](std::size_t r) { return channel.present[r] != 0; });
        }
    }
}

void fix_steering_scale(LmuTickTable& table) {
    for (LmuTickChannel& channel : table.channels) {
        if (is_steering_fraction_candidate(table.name, channel.unit, channel.is_float)) {
            scale_steering_fraction(channel.floats,
                                    [&](std::size_t k) { return channel.present(k); });
        }
    }
}

// The pointer leads into the vector passed in, so it holds only while that vector is neither
// resized nor destroyed. The first of equal names wins, and nullptr means there is none.
const LmuTickChannel* find_channel(const std::vector<LmuTickChannel>& channels,
                                   std::string_view name) {
    for (const LmuTickChannel& channel : channels) {
        if (channel.name == name) {
            return &channel;
        }
    }
    return nullptr;
}

// "540 (270)" and the like: the leading number of a text that holds "(".
std::optional<double> steering_lock(const std::unordered_map<std::string, std::string>& metadata) {
    // The setup is a JSON text inside the metadata. Any missing or mistyped step on the way to the
    // lock gives no value instead of an error, so that the import goes on without a steering
    // angle.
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
    // A bare "540" is turned away: only a text with a bracketed part counts as a lock.
    if (trimmed.find('(') == std::string_view::npos) {
        return std::nullopt;
    }
    // Only digits and dots are taken, so a text that starts with a sign or a letter leaves the
    // length at 0 and is refused below.
    std::size_t length = 0;
    while (length < trimmed.size() &&
           ((trimmed[length] >= '0' && trimmed[length] <= '9') || trimmed[length] == '.')) {
        ++length;
    }
    double number = 0.0;
    auto result = std::from_chars(trimmed.data(), trimmed.data() + length, number);
    // The parse must use up the whole run of digits and dots. "1.2.3 (4)" has a run of five
    // characters, but from_chars stops after "1.2", so the text is refused. Zero is refused too,
    // as it would flatten the steering angle to nothing.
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
    // sscanf does not count %n among its conversions, hence 8 and not 9. Comparing the consumed
    // length with the text's size refuses anything after the final letter.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c%2u_%2u_%2u%c%n", &year, &month, &day, &t, &hour,
                    &minute, &second, &z, &consumed) != 8 ||
        t != 'T' || z != 'Z' || static_cast<std::size_t>(consumed) != text.size()) {
        return std::nullopt;
    }
    // Second 60 is let through for a leap second. The day has no upper limit here, as the round
    // trip below depends on the month and settles it.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    // A day that the month lacks does not survive the trip through a day count: 30 February comes
    // back as a day in March, and the mismatch refuses it.
    DateTime date = civil_from_days(days_from_civil(year, month, day));
    if (date.month != month || date.day != day) {
        return std::nullopt;
    }
    // For 12_30_15 this is 43200 + 1800 + 15 = 45015.
    date.seconds_of_day = hour * 3600 + minute * 60 + second;
    return date;
}

// Picks the time of a lap crossing, by preference one outside the pits, and interpolates the GPS
// position at that time. The tick times must still be on the clock of the event tables, so call it
// before they are shifted to zero. There is no result without a lap table, a rise of the lap
// counter or GPS points that reach the crossing.
std::optional<Point> finish_point(const std::vector<const LmuTable*>& events,
                                  const GpsPoints& points, const std::vector<double>& times) {
    const LmuTable* lap = nullptr;
    const LmuTable* pits = nullptr;
    for (const LmuTable* event_table : events) {
        const LmuTable& table = *event_table;
        if (table.channels.empty()) {
            continue;
        }
        if (lap == nullptr && table.name == "Lap") {
            lap = &table;
        }
        // A pit table without rows is passed over, so that a later one of the same name can still
        // serve.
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
    // A crossing is a rise between two neighbouring rows that are both present, stamped with the
    // later row's time. Lap values 0, 1, 1, 2 at times 5, 90, 91, 180 give crossings at 90 and
    // 180. The first row has no predecessor and cannot count.
    for (std::size_t i = 1; i < counter.size(); ++i) {
        if (counter.present[i] && counter.present[i - 1] &&
            counter.raw_at(i) > counter.raw_at(i - 1)) {
            crossings.push_back(lap_times[i]);
        }
    }
    if (crossings.empty()) {
        return std::nullopt;
    }
    // The fallback when every crossing falls inside the pits, and the choice when there is no pit
    // table.
    double chosen = crossings.front();
    if (pits != nullptr) {
        const LmuChannel& in_pits = pits->channels.front();
        const std::vector<double>& pit_times = std::get<LmuTimestamped>(pits->timing).times;
        for (double crossing : crossings) {
            // The row just before the bound is the last pit row stamped at or before the crossing,
            // slack included, which needs the pit times in ascending order. A crossing before the
            // first pit row, or at a row whose value is absent, counts as outside the pits.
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
    // Points hold tick indices, not times, so each time is looked up through its tick. The loop
    // stops at the first point at or after the crossing.
    while (j < n && times[points.ticks[j]] < chosen) {
        ++j;
    }
    if (j == n) {
        return std::nullopt;
    }
    // Nothing is extrapolated: a crossing before the first point gives a result only if it falls
    // exactly on that point.
    if (j == 0) {
        if (times[points.ticks[0]] == chosen) {
            return Point{points.positions[0].first, points.positions[0].second};
        }
        return std::nullopt;
    }
    double t1 = times[points.ticks[j - 1]];
    double t2 = times[points.ticks[j]];
    // With points at 10.0 and 10.2 and a crossing at 10.05, the fraction is 0.25, a quarter of the
    // way to the later point. The comparison keeps equal times from dividing by zero.
    double fraction = t1 < t2 ? (chosen - t1) / (t2 - t1) : 0.0;
    auto [lat1, lon1] = points.positions[j - 1];
    auto [lat2, lon2] = points.positions[j];
    return Point{lat1 + fraction * (lat2 - lat1), lon1 + fraction * (lon2 - lon1)};
}

// Works on a converted column of its own and leaves the channel unchanged, so that several tasks
// can read the same channel at once.
ChannelValues canonical_values(const LmuTickChannel& channel, double scale = 1.0) {
    FloatColumn values = channel.canonical();
    for (double& value : values) {
        value *= scale;
    }
    return ChannelValues::float_column(std::move(values), channel.presence());
}

// A resampled channel handed over whole, its presence bitmap too: floats
// converted in place.
ChannelValues take_values(LmuTickChannel& channel) {
    // Integers stay integers only where the unit allows it; otherwise they become a float column.
    // Either way the channel has given up its data afterwards and must not be read again.
    if (!channel.is_float) {
        if (channel.unit.keeps_integers()) {
            PresentSamples presence = channel.take_presence();
            return ChannelValues::int_column(std::move(channel.integers), std::move(presence));
        }
        FloatColumn converted = channel.canonical();  // before the bitmap is handed over
        PresentSamples presence = channel.take_presence();
        return ChannelValues::float_column(std::move(converted), std::move(presence));
    }
    const bool identity = channel.unit.form == LmuUnit::Form::Canonical;
    // A channel flagged as canonical already, by its unit or by its placement, skips the
    // conversion, which would otherwise change its values a second time.
    if (!identity && !channel.placed_canonical) {
        channel.unit.to_canonical(std::span(channel.floats));  // absent entries are never read
    }
    PresentSamples presence = channel.take_presence();
    return ChannelValues::float_column(std::move(channel.floats), std::move(presence));
}

// One channel of the file and how its column is made.
struct ChannelTask {
    std::string name;
    CanonicalUnit unit = CanonicalUnit::None;
    // To be called once, as a maker may move its data out and leave nothing for a second call.
    std::function<ChannelValues()> make;
};

// The channels derived from the position, the speed source, the g forces and
// the steering, in this order; the track's columns and the speed source's
// canonical values are taken as they were made beforehand, when they were.
std::vector<ChannelTask> derived_channels(
    const std::vector<LmuTickChannel>& placed, TrackColumns& track, const LmuTickChannel& speed,
    std::optional<ChannelValues>& converted_speed,
    const std::unordered_map<std::string, std::string>& metadata) {
    // The lambdas hold references to the track, the speed channel and the converted speed, and
    // pointers into the placed channels, so all of these must outlive the run of the tasks. Each
    // track column is moved by one task only, which lets them run side by side.
    std::vector<ChannelTask> tasks;
    tasks.push_back(
        {"latitude", CanonicalUnit::Angle, [&track] { return std::move(track.latitude); }});
    tasks.push_back(
        {"longitude", CanonicalUnit::Angle, [&track] { return std::move(track.longitude); }});
    tasks.push_back({"speed", CanonicalUnit::Speed, [&speed, &converted_speed] {
                         return converted_speed ? std::move(*converted_speed)
                                                : canonical_values(speed);
                     }});
    tasks.push_back(
        {"heading", CanonicalUnit::Angle, [&track] { return std::move(track.heading); }});
    tasks.push_back(
        {"distance", CanonicalUnit::Distance, [&track] { return std::move(track.distance); }});
    if (const LmuTickChannel* source = find_channel(placed, "G Force Lat")) {
        tasks.push_back({"longitudinal_g", CanonicalUnit::Acceleration,
                         [source] { return canonical_values(*source, -1.0); }});
    }
    if (const LmuTickChannel* source = find_channel(placed, "G Force Long")) {
        tasks.push_back({"lateral_g", CanonicalUnit::Acceleration,
                         [source] { return canonical_values(*source, -1.0); }});
    }
    // Without both a lock and a steering channel no steering angle is made, and its mandatory role
    // stays unset later on.
    if (auto lock = steering_lock(metadata)) {
        const LmuTickChannel* steering = find_channel(placed, "Steering Pos Unfiltered");
        if (steering == nullptr) {
            steering = find_channel(placed, "Steering Pos");
        }
        if (steering != nullptr) {
            // A lock of 540 gives a factor of 270, by which each canonical steering value is
            // multiplied.
            const double scale = *lock * 0.5;
            tasks.push_back({"steering_angle", CanonicalUnit::Angle,
                             [steering, scale] { return canonical_values(*steering, scale); }});
        }
    }
    return tasks;
}

// The other channels as they are, the first of a name only, after the
// derived ones. A channel that a derived one reads is converted from a copy,
// as the columns are made side by side.
void add_kept_channels(std::vector<LmuTickChannel>& placed, std::vector<ChannelTask>& tasks) {
    auto among = [](const auto& names, const std::string& name) {
        return std::ranges::find(names, name) != std::end(names);
    };
    // The derived names are entered first, so a channel of the file that is itself called "speed",
    // for instance, is dropped and cannot appear twice. Among the file's own channels, table order
    // decides which of two equal names is kept.
    std::set<std::string> taken;
    for (const ChannelTask& task : tasks) {
        taken.insert(task.name);
    }
    for (LmuTickChannel& channel : placed) {
        if (among(lmu_replaced_sources, channel.name) || !taken.insert(channel.name).second) {
            continue;
        }
        LmuTickChannel* source = &channel;
        // Taking the values would empty the channel while a derived task may be reading it on
        // another thread; the copy leaves the original alone. Other channels have no second reader
        // and give up their data without a copy.
        const bool shared = among(lmu_kept_sources, channel.name);
        tasks.push_back({channel.name, channel.unit.canonical_unit(), [source, shared] {
                             if (shared) {
                                 LmuTickChannel copy = *source;
                                 return take_values(copy);
                             }
                             return take_values(*source);
                         }});
    }
}

// The tables that need work before their channels are taken: the steering
// tables scaled in place and the event tables placed on the ticks, side by
// side, a column of an hour being megabytes. The channels of an event table
// are held at its index; the sampled tables keep theirs.
std::vector<std::vector<LmuTickChannel>> work_on_tables(LmuTickRecording& recording,
                                                        const std::vector<double>& times) {
    // Sized to the table count up front, so that each worker writes to its own slot without a
    // lock. The slots of sampled tables stay empty.
    std::vector<std::vector<LmuTickChannel>> placed_events(recording.tables.size());
    std::vector<std::size_t> to_work_on;
    for (std::size_t t = 0; t < recording.tables.size(); ++t) {
        auto* sampled = std::get_if<LmuTickTable>(&recording.tables[t]);
        // Other sampled tables are left untouched, which is what lets the GPS and speed channels
        // be read on other threads during this work.
        if (sampled == nullptr || is_steering_table(sampled->name)) {
            to_work_on.push_back(t);
        }
    }
    run_parallel(to_work_on.size(), [&](std::size_t w) {
        const std::size_t t = to_work_on[w];
        if (auto* sampled = std::get_if<LmuTickTable>(&recording.tables[t])) {
            fix_steering_scale(*sampled);
        } else {
            LmuTable& events = std::get<LmuTable>(recording.tables[t]);
            // Scaling has to come before placement, because it judges the event rows themselves
            // and the placed channels are made from them.
            fix_steering_scale(events);
            placed_events[t] = place_lmu_events(events, times);
        }
    });
    return placed_events;
}

// The channels of every table on the ticks, in table order: the sampled
// tables' taken from them, the event tables' as placed.
std::vector<LmuTickChannel> take_channels(LmuTickRecording& recording,
                                          std::vector<std::vector<LmuTickChannel>> placed_events) {
    std::vector<LmuTickChannel> placed;
    for (std::size_t t = 0; t < recording.tables.size(); ++t) {
        auto* sampled = std::get_if<LmuTickTable>(&recording.tables[t]);
        std::vector<LmuTickChannel>& channels =
            sampled != nullptr ? sampled->channels : placed_events[t];
        // This empties the sampled tables' channels, so lookups by name must go to the returned
        // vector from here on. The event tables in the recording keep their own rows, which the
        // finish point still needs.
        std::move(channels.begin(), channels.end(), std::back_inserter(placed));
    }
    return placed;
}

// The first channel of a name among the sampled tables, which come before
// the event tables: the one the file takes of that name, when there is one.
const LmuTickChannel* first_sampled_channel(const LmuTickRecording& recording,
                                            std::string_view name) {
    // Event tables are skipped, as their channels are not on the ticks until they have been
    // placed.
    for (const auto& table : recording.tables) {
        if (const auto* sampled = std::get_if<LmuTickTable>(&table)) {
            if (const LmuTickChannel* channel = find_channel(sampled->channels, name)) {
                return channel;
            }
        }
    }
    return nullptr;
}

// What the assembly makes of a recording before it takes the channels: the
// time base and the event tables placed on it, and beside them, needing
// neither, the track of the sampled coordinates with its columns, the sampled
// ground speed in canonical units and the samples' identities. The track and
// the speed are left out where the file takes them from other tables.
struct AssemblyGroundwork {
    // One time per tick, indexed by tick number, still on the recording's own clock.
    std::vector<double> times;
    std::vector<std::vector<LmuTickChannel>> placed_events;
    std::optional<GpsTrack> track;
    std::optional<ChannelValues> ground_speed;
    SampleIdentities identities;
};

// The threads write to separate members of the result, so they need no lock. The pointers into the
// recording stay good throughout, as nothing here moves the sampled channels or resizes the
// tables.
AssemblyGroundwork lay_groundwork(LmuTickRecording& recording) {
    AssemblyGroundwork work;
    const std::size_t n = recording.ticks.size();
    const LmuTickChannel* latitude = first_sampled_channel(recording, "GPS Latitude");
    const LmuTickChannel* longitude = first_sampled_channel(recording, "GPS Longitude");
    const LmuTickChannel* speed = first_sampled_channel(recording, "Ground Speed");
    {
        // Joined at the end of this block, before the work is handed over.
        std::optional<BesideTask> tracking;
        // Both coordinates must be sampled. If either comes from an event table, the track stays
        // unset and is made after placement.
        if (latitude != nullptr && longitude != nullptr) {
            tracking.emplace([&work, latitude, longitude, n] {
                work.track = gps_track(*latitude, *longitude, n);
            });
        }
        BesideTask identifying([&work, n] { work.identities = SampleIdentities::first(n); });
        std::optional<BesideTask> converting_speed;
        if (speed != nullptr) {
            converting_speed.emplace(
                [&work, speed] { work.ground_speed = canonical_values(*speed); });
        }
        // The time base must be complete before the next call, which places events by it; these
        // two steps run in order on the calling thread.
        work.times = build_lmu_time_base(recording);
        work.placed_events = work_on_tables(recording, work.times);
    }
    return work;
}

// The pointers lead into the recording and hold as long as it lives with its tables unchanged.
std::vector<const LmuTable*> event_tables(const LmuTickRecording& recording) {
    std::vector<const LmuTable*> events;
    for (const auto& table : recording.tables) {
        if (const auto* stamped = std::get_if<LmuTable>(&table)) {
            events.push_back(stamped);
        }
    }
    return events;
}

}  // namespace

std::expected<TelemetryFile, LmuError> assemble_lmu_tick_recording(const std::string& path,
                                                                   LmuTickRecording recording) {
    // Checked before anything else, because later steps rely on at least one tick, such as reading
    // the first time as the origin.
    if (recording.ticks.empty()) {
        return std::unexpected(LmuError::no_data_samples());
    }
    AssemblyGroundwork groundwork = lay_groundwork(recording);
    std::vector<double>& times = groundwork.times;
    std::optional<GpsTrack>& track = groundwork.track;
    const std::size_t n = recording.ticks.size();
    std::vector<LmuTickChannel> placed =
        take_channels(recording, std::move(groundwork.placed_events));
    const std::unordered_map<std::string, std::string>& metadata = recording.metadata;

    const LmuTickChannel* latitude = find_channel(placed, "GPS Latitude");
    if (latitude == nullptr) {
        return std::unexpected(LmuError::missing_channel("GPS Latitude"));
    }
    const LmuTickChannel* longitude = find_channel(placed, "GPS Longitude");
    if (longitude == nullptr) {
        return std::unexpected(LmuError::missing_channel("GPS Longitude"));
    }
    if (!track) {
        track = gps_track(*latitude, *longitude, n);
    }
    const GpsPoints& points = track->points;
    // Both coordinate channels exist here but yield no usable point, which is reported in the same
    // way as a missing latitude.
    if (points.ticks.empty()) {
        return std::unexpected(LmuError::missing_channel("GPS Latitude"));
    }
    // The speed made in the groundwork exists only if a sampled table holds "Ground Speed", so it
    // is never used in place of "GPS Speed", which serves only when no table has the former.
    const LmuTickChannel* speed = find_channel(placed, "Ground Speed");
    if (speed == nullptr) {
        speed = find_channel(placed, "GPS Speed");
    }
    if (speed == nullptr) {
        return std::unexpected(LmuError::missing_channel("Ground Speed"));
    }

    std::vector<ChannelTask> tasks =
        derived_channels(placed, track->columns, *speed, groundwork.ground_speed, metadata);
    add_kept_channels(placed, tasks);
    // Every column is made on its own, side by side: each is megabytes of
    // fresh memory.
    std::vector<ChannelValues> values(tasks.size());
    // The vector is sized beforehand and each task fills the slot of its own index, so the order
    // of finishing does not matter and the columns keep the order of the tasks.
    run_parallel(tasks.size(), [&](std::size_t t) { values[t] = tasks[t].make(); });
    TelemetrySamples samples = samples_for_system(system, TelemetrySource::Lmu);
    std::set<std::string> used;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        // The name must be recorded before it is moved into the channel below.
        used.insert(tasks[t].name);
        samples.channels.push_back(
            make_channel(system, std::move(tasks[t].name), tasks[t].unit, std::move(values[t])));
    }

    MandatoryChannelNames& names = samples.mandatory_channel_names;
    // The first candidate that became a channel takes the role: the unfiltered throttle if
    // present, else the plain one. A role with no match is left unset without an error.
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

    // Must run before the times are shifted below, since lap and pit rows carry unshifted times.
    // The track's columns have been moved out by now, but its points are still whole.
    samples.finish_point = finish_point(event_tables(recording), points, times);
    samples.start_time = recording_time(metadata);
    samples.display_name = file_stem_text(path);
    copy_lmu_metadata(samples.metadata, recording.metadata);
    // Looks in the copied metadata, so it has to follow the copy above. The value is kept under
    // its old key as well.
    if (auto driver = samples.metadata.find("DriverName"); driver != samples.metadata.end()) {
        samples.metadata["driver"] = driver->second;
    }
    // Held in a variable of its own because the loop changes the first element at once. Times 12.5
    // and 12.75 become 0 and 0.25.
    const double origin = times.front();
    for (double& time : times) {
        time -= origin;
    }
    samples.timestamps = std::move(times);
    samples.is_exact = true;
    auto built = build_state_from_samples(std::move(samples), std::move(groundwork.identities));
    if (!built) {
        return std::unexpected(LmuError::database(built.error().text()));
    }
    return TelemetryFile::from_state(std::move(*built));
}

// The closing task touches only the database while the recording is moved out beside it. It is
// declared after the read result, so it is joined before that result is destroyed, also when
// assembly fails.
std::expected<TelemetryFile, LmuError> read_lmu_database(const std::string& path) {
    auto read = read_lmu_ticks_leaving_open(path);
    if (!read) {
        return std::unexpected(read.error());
    }
    // The database is closed while the file is assembled; the closing thread
    // is joined before the read returns, so that the file can be written
    // again at once.
    BesideTask closing([&read] { read->database.reset(); });
    return assemble_lmu_tick_recording(path, std::move(read->recording));
}

}  // namespace kelvanor::telemetry
