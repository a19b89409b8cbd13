/*
 * Derives new telemetry files from copies of existing states by reassigning roles, reinterpreting
 * source units or joining two recordings. Role and unit changes both end in assign, which checks
 * the roles against the channels and rebuilds the distance index; a unit change converts the
 * columns first, so those checks see the final values. The join shifts the second recording's
 * times and distances, rebuilds a state from plain samples, and then puts events, source units and
 * discontinuities back. Faulty input comes back as an error value, while fail_invariant guards
 * conditions that earlier steps should have established.
 */
#include "telemetry-lib/telemetry_files/derived_files.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "telemetry-lib/telemetry_files/extension_check.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {
namespace {

// Roles are walked by number, and those numbered below this count are the mandatory ones, so the
// order of the LabeledChannel enumerators matters here.
constexpr std::size_t mandatory_role_count = 5;

LabeledChannel role_at(std::size_t i) {
    return static_cast<LabeledChannel>(i);
}

// A Float column with every present value passed through convert.
ChannelValues converted(const ChannelValues& values, const auto& convert) {
    // Slots without a present value are copied untouched, so sample positions and the presence set
    // still line up with the source column.
    std::vector<double> dense(values.dense_floats().begin(), values.dense_floats().end());
    for (const std::uint64_t i : values.present().indices()) {
        dense[i] = convert(dense[i]);
    }
    return ChannelValues::floats(std::move(dense), values.present());
}

// Undoes raw_to_seconds for the same unit: 90 seconds become 1.5 in Minutes, and 1.5 goes back to
// 90. A change to one switch needs the matching change in the other, or converting a file back and
// forth would alter its times.
double seconds_to_raw(double t, TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Microseconds:
            return t * 1000000.0;
        case TimeUnit::Milliseconds:
            return t * 1000.0;
        case TimeUnit::Seconds:
            return t;
        case TimeUnit::Minutes:
            return t / 60.0;
    }
    return t;
}

double raw_to_seconds(double t, TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Microseconds:
            return t / 1000000.0;
        case TimeUnit::Milliseconds:
            return t / 1000.0;
        case TimeUnit::Seconds:
            return t;
        case TimeUnit::Minutes:
            return t * 60.0;
    }
    return t;
}

// An empty result means the role puts no demand on the kind of unit, and chosen_units then skips
// its kind check.
std::optional<CanonicalUnit> required_kind(LabeledChannel role) {
    switch (role) {
        case LabeledChannel::Speed:
            return CanonicalUnit::Speed;
        case LabeledChannel::Heading:
        case LabeledChannel::Latitude:
        case LabeledChannel::Longitude:
            return CanonicalUnit::Angle;
        case LabeledChannel::Distance:
            return CanonicalUnit::Distance;
        default:
            return std::nullopt;
    }
}

// Takes the state by value and hands it back only on success, so a failed assignment leaves
// nothing half changed for the caller. Names are collected in a separate copy until the checks
// have passed.
std::expected<TelemetryFileState, ChannelAssignmentError> assign(TelemetryFileState state,
                                                                 LabeledAssignments assignments) {
    MandatoryChannelNames names = state.mandatory_channel_names;
    for (std::size_t i = 0; i < labeled_channel_count; ++i) {
        const LabeledChannel role = role_at(i);
        const auto entry = assignments.find(role);
        // Each role needs an entry, even an optional one; leaving a role unassigned is expressed
        // by an entry without a channel name.
        if (entry == assignments.end()) {
            return std::unexpected(ChannelAssignmentError::requires_channel(role));
        }
        const std::optional<ChannelName> name = entry->second.channel_name();
        if (name) {
            const TelemetryChannel* channel = state.find_channel(*name);
            if (channel == nullptr) {
                return std::unexpected(ChannelAssignmentError::channel_not_present(role, *name));
            }
            // The floating-point demand covers mandatory roles; an optional role may point at a
            // column of another type.
            if (i < mandatory_role_count && !channel->values.is_float()) {
                return std::unexpected(ChannelAssignmentError::channel_not_float(role, *name));
            }
        }
        if (auto set = names.set(role, name); !set) {
            return std::unexpected(set.error());
        }
    }
    // The index stores the column's position rather than its name, so the position has to be
    // looked up again whenever the role moves to another channel.
    const auto distance_position = state.channel_index(names.distance());
    if (!distance_position) {
        fail_invariant("validated distance channel must exist");
    }
    const ChannelValues& distance = (*state.channels)[*distance_position].values;
    if (!distance.is_float()) {
        fail_invariant("validated distance channel must be floating-point");
    }
    std::optional<double> previous;
    for (const std::uint64_t i : distance.present().indices()) {
        const double value = distance.float_at(i);
        // Equal neighbours pass, so a standstill such as 5, 5, 6 is accepted. Comparisons with NaN
        // are false, so 5, NaN, 3 passes as well; over_complete_column below copes with that by
        // building sorted entries when it finds a NaN.
        if (previous && *previous > value) {
            return std::unexpected(
                ChannelAssignmentError::distance_not_monotonic(names.distance()));
        }
        previous = value;
    }
    state.mandatory_channel_names = std::move(names);
    state.labeled_assignments = std::move(assignments);
    state.distance_index = DistanceIndex::over_complete_column(*distance_position, distance,
                                                               DistanceIndex::Keep::Last);
    // The counter stays at its maximum instead of wrapping round to 0, which would make a newer
    // state look older.
    if (state.revision != UINT64_MAX) {
        ++state.revision;
    }
    return state;
}

// The source units chosen for the assigned roles, one per channel.
std::expected<std::map<ChannelName, ConcreteUnit>, ChannelAssignmentError> chosen_units(
    const LabeledAssignments& assignments, const std::map<LabeledChannel, ConcreteUnit>& units) {
    std::map<ChannelName, ConcreteUnit> chosen;
    for (std::size_t i = 0; i < labeled_channel_count; ++i) {
        const LabeledChannel role = role_at(i);
        const auto entry = assignments.find(role);
        if (entry == assignments.end()) {
            return std::unexpected(ChannelAssignmentError::requires_channel(role));
        }
        const std::optional<ChannelName> name = entry->second.channel_name();
        if (!name) {
            // A mandatory role without a channel is an error, while an optional one simply
            // contributes no unit.
            if (i < mandatory_role_count) {
                return std::unexpected(ChannelAssignmentError::requires_channel(role));
            }
            continue;
        }
        const auto unit = units.find(role);
        if (unit == units.end()) {
            return std::unexpected(ChannelAssignmentError::requires_source_unit(role));
        }
        if (const auto required = required_kind(role);
            required && unit->second.kind() != *required) {
            return std::unexpected(ChannelAssignmentError::wrong_source_unit_kind(
                role, *required, unit->second.kind()));
        }
        // Two roles may share a channel if they name the same unit. emplace keeps the first unit,
        // so a differing second one is reported with both, since one column can't be converted in
        // two ways.
        const auto [held, inserted] = chosen.emplace(*name, unit->second);
        if (!inserted && !(held->second == unit->second)) {
            return std::unexpected(ChannelAssignmentError::conflicting_source_units(
                *name, held->second, unit->second));
        }
    }
    return chosen;
}

// Used to give errors about a channel name a role to mention: the first one in the map's order
// that points at it. The Speed fallback is reached when no role uses the name, which can't happen
// for names taken from chosen_units on the same assignments.
LabeledChannel first_role_of(const LabeledAssignments& assignments, const ChannelName& name) {
    for (const auto& [role, assignment] : assignments) {
        if (assignment.channel_name() == name) {
            return role;
        }
    }
    return LabeledChannel::Speed;
}

double largest_distance(const TelemetryFileState& state) {
    const TelemetryChannel* channel = state.role_channel(LabeledChannel::Distance);
    double largest = 0.0;
    bool any = false;
    if (channel != nullptr && channel->values.is_float()) {
        for (const std::uint64_t i : channel->values.present().indices()) {
            const double v = channel->values.float_at(i);
            // The flag lets the first real value replace the initial 0, so a column of -5 and -2
            // gives -2. NaN is skipped, and a column without any usable value gives 0, which means
            // no shift in the join.
            if (!std::isnan(v) && (!any || v > largest)) {
                largest = v;
                any = true;
            }
        }
    }
    return largest;
}

// Seconds to add to the second recording's times to place them on the first one's time line.
double start_offset(const TelemetryFileState& a, const TelemetryFileState& b) {
    if (a.start_time && b.start_time) {
        const auto seconds = [](const DateTime& t) {
            return static_cast<double>(days_from_civil(t.year, t.month, t.day) * 86400 +
                                       t.seconds_of_day);
        };
        // Whole seconds and nanoseconds are subtracted separately, because a double holding
        // seconds since a distant epoch has too few digits left for nanoseconds. With starts at
        // 10:00:00.9 and 10:01:00.1 this gives 60 + (-0.8) = 59.2.
        return (seconds(*b.start_time) - seconds(*a.start_time)) +
               (static_cast<double>(b.start_time->nanoseconds) -
                static_cast<double>(a.start_time->nanoseconds)) /
                   1e9;
    }
    // Without both start times the second recording is placed at the first one's last timestamp;
    // an empty first recording gives no shift.
    return a.sample_count() > 0 ? a.time_column().back() : 0.0;
}

}  // namespace

// Changes roles without touching channel values or times. The input file stays as it is, since
// assign works on a copy of its state.
std::expected<TelemetryFile, ChannelAssignmentError> with_assignments(
    const TelemetryFile& file, LabeledAssignments assignments) {
    auto state = assign(file.state_copy(), std::move(assignments));
    if (!state) {
        return std::unexpected(state.error());
    }
    return TelemetryFile::from_state(std::move(*state));
}

// Reads the same recorded numbers under different units: canonical values go back to raw ones with
// the old units and forward again with the new. The units are validated before anything is
// converted, and even when the file turns out to have no source units.
std::expected<TelemetryFile, ChannelAssignmentError> with_source_units(
    const TelemetryFile& file, LabeledAssignments assignments,
    const std::map<LabeledChannel, ConcreteUnit>& channel_units, TimeUnit time_unit) {
    TelemetryFileState state = file.state_copy();
    auto chosen = chosen_units(assignments, channel_units);
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    // Without remembered units there is no way back to the recorded numbers, so just the roles
    // change.
    if (!state.source_units) {
        return with_assignments(file, std::move(assignments));
    }
    const SourceUnits old = *state.source_units;
    std::vector<double> times(state.time_column().begin(), state.time_column().end());
    // With no old time unit the stored times are taken as raw numbers already.
    if (old.time) {
        for (double& t : times) {
            t = seconds_to_raw(t, *old.time);
        }
    }
    std::vector<TelemetryChannel>& channels = state.channels_for_change();
    auto find = [&channels](const ChannelName& name) -> TelemetryChannel* {
        for (TelemetryChannel& channel : channels) {
            if (channel.name == name) {
                return &channel;
            }
        }
        return nullptr;
    };
    // Back to the values as recorded, then into canonical units from the new choice.
    for (const auto& [name, unit] : old.channels) {
        TelemetryChannel* channel = find(name);
        if (channel != nullptr && channel->values.is_float()) {
            channel->values =
                converted(channel->values, [unit](double v) { return unit.from_canonical(v); });
            // A channel that had a unit before but isn't among the new choices stays in this
            // state: raw values and no canonical unit.
            channel->unit = CanonicalUnit::None;
        }
    }
    // This must follow the loop above, or a channel with both an old and a new unit would be
    // converted twice. A channel that had no old unit is converted from its stored values
    // directly.
    for (const auto& [name, unit] : *chosen) {
        TelemetryChannel* channel = find(name);
        const LabeledChannel role = first_role_of(assignments, name);
        if (channel == nullptr) {
            return std::unexpected(ChannelAssignmentError::channel_not_present(role, name));
        }
        if (!channel->values.is_float()) {
            return std::unexpected(ChannelAssignmentError::channel_not_float(role, name));
        }
        channel->values =
            converted(channel->values, [unit](double v) { return unit.to_canonical(v); });
        channel->unit = unit.canonical();
    }
    // The first raw time becomes zero. Raw times 5000, 5020 and 5040 read as milliseconds become
    // 0, 0.02 and 0.04 seconds. The value is copied before the loop overwrites the front element.
    const double t0 = times.empty() ? 0.0 : times.front();
    for (double& t : times) {
        t = raw_to_seconds(t - t0, time_unit);
    }
    state.timestamps = std::make_shared<const std::vector<double>>(std::move(times));

    // Events take the same path as samples, with the same origin t0, so they keep their place
    // relative to the samples.
    auto convert_time = [&](double t) {
        if (old.time) {
            t = seconds_to_raw(t, *old.time);
        }
        return raw_to_seconds(t - t0, time_unit);
    };
    std::vector<TelemetryEvent> events;
    for (const EventHandle& event : state.events.by_time()) {
        TelemetryEvent moved = *event;
        moved.timestamp = convert_time(moved.timestamp);
        if (moved.end_timestamp) {
            moved.end_timestamp = convert_time(*moved.end_timestamp);
        }
        events.push_back(std::move(moved));
    }
    // Events are put into a fresh container because their timestamps, by which by_time orders
    // them, have changed.
    TelemetryEvents rebuilt;
    if (!rebuilt.insert_many(events)) {
        fail_invariant("unit conversion preserves valid events");
    }
    state.events = std::move(rebuilt);
    // The units are stored before assign so that the state it returns carries them. The chosen map
    // can be moved from here on, as the conversion loop above has finished with it.
    state.source_units = SourceUnits{time_unit, std::move(*chosen)};
    auto assigned = assign(std::move(state), std::move(assignments));
    if (!assigned) {
        return std::unexpected(assigned.error());
    }
    return TelemetryFile::from_state(std::move(*assigned));
}

// Joins the second recording onto the end of the first. Descriptive fields such as name, start
// time, metadata and finish point come from the first; the channel sets must match in both
// directions, and the columns are appended by name, so their order may differ.
std::expected<TelemetryFile, ExtendError> extended_by(const TelemetryFile& first,
                                                      const TelemetryFile& second) {
    const TelemetryFileState a = first.state_copy();
    const TelemetryFileState b = second.state_copy();
    const std::string first_name = a.display_name_or('1');
    const std::string second_name = b.display_name_or('2');
    if (a.mandatory_channel_names != b.mandatory_channel_names) {
        return std::unexpected(ExtendError::mandatory_names_mismatch());
    }
    const double gap = start_offset(a, b);
    std::vector<double> times(a.time_column().begin(), a.time_column().end());
    times.reserve(a.sample_count() + b.sample_count());
    for (const double t : b.time_column()) {
        times.push_back(t + gap);
    }
    // The entry at a.sample_count() is the second recording's first shifted time. Equality is
    // allowed, which matters when start_offset falls back to the last timestamp: a second
    // recording starting at 0 then begins exactly there.
    if (a.sample_count() > 0 && b.sample_count() > 0 &&
        times[a.sample_count()] < a.time_column().back()) {
        return std::unexpected(ExtendError::starts_before_end(second_name));
    }

    // Distance continues from the first recording's largest value: if that is 1200, a second-file
    // value of 30 becomes 1230. Without the shift the joined column would drop back at the join.
    const double distance_offset = largest_distance(a);
    const ChannelName& distance_name = a.mandatory_channel_names.distance();
    std::vector<TelemetryChannel> channels = *a.channels;
    // Marks which of the first file's channels received data. The loop below catches names the
    // first file lacks, and the flags then catch names the second one lacks.
    std::vector<bool> seen(channels.size(), false);
    for (const TelemetryChannel& theirs : *b.channels) {
        const auto position = a.channel_index(theirs.name);
        if (!position) {
            return std::unexpected(ExtendError::missing_channel(first_name, theirs.name));
        }
        TelemetryChannel& ours = channels[*position];
        ChannelValues appended = theirs.values;
        if (theirs.name == distance_name) {
            if (!theirs.values.is_float()) {
                return std::unexpected(ExtendError::type_mismatch(theirs.name));
            }
            appended = converted(theirs.values,
                                 [distance_offset](double v) { return v + distance_offset; });
        }
        // The append joins the columns sample by sample, and its refusal is reported as a
        // difference in type.
        if (!ours.values.append(appended)) {
            return std::unexpected(ExtendError::type_mismatch(theirs.name));
        }
        seen[*position] = true;
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!seen[i]) {
            return std::unexpected(ExtendError::missing_channel(second_name, channels[i].name));
        }
    }

    std::vector<std::string> video_files = *a.video_files;
    const std::uint64_t first_videos = video_files.size();
    video_files.insert(video_files.end(), b.video_files->begin(), b.video_files->end());
    std::optional<VideoPositions> positions;
    if (a.video_positions && b.video_positions) {
        positions = *a.video_positions;
        for (std::optional<VideoPosition> p : *b.video_positions) {
            if (p && p->file) {
                // File numbers index the combined list. If the first recording has 2 videos, file
                // 0 of the second becomes file 2.
                p->file = *p->file + first_videos;
            }
            positions->push_back(p);
        }
    } else if (a.video_positions || b.video_positions) {
        return std::unexpected(ExtendError::no_video(a.video_positions ? second_name : first_name));
    }
    // Recordings whose start times overlap are refused too, as the offer to extend refuses
    // them; checked after the join's own steps, whose faults are reported first.
    if (starts_before_recording_end(a, b)) {
        return std::unexpected(ExtendError::starts_before_end(second_name));
    }

    TelemetryEvents events = a.events;
    const std::string joined_space = "joined:" + std::to_string(a.events.change_counter());
    for (const EventHandle& event : b.events.by_time()) {
        TelemetryEvent shifted = *event;
        shifted.timestamp += gap;
        if (shifted.end_timestamp) {
            *shifted.end_timestamp += gap;
        }
        const EventHandle held = a.events.find(shifted.id);
        // The comparison is made after the shift. An event equal to the one the first file holds
        // under that id keeps the id; a different event gets a derived id, so the first file's
        // event isn't displaced.
        if (held && !(*held == shifted)) {
            shifted.id = derive_projected_event_id(joined_space, shifted.id);
        }
        if (!events.insert(shifted)) {
            fail_invariant("valid shifted event");
        }
    }

    // Both recordings' gaps, and the join itself, start new segments.
    std::set<std::uint64_t> discontinuities(a.discontinuity_list().begin(),
                                            a.discontinuity_list().end());
    if (a.sample_count() > 0 && b.sample_count() > 0) {
        // With 100 samples in the first recording the join is marked at 100, and a gap at 40 in
        // the second moves to 140. A gap at 0 in the second also lands on 100, and the set merges
        // the two.
        discontinuities.insert(a.sample_count());
    }
    for (const std::uint64_t d : b.discontinuity_list()) {
        discontinuities.insert(d + a.sample_count());
    }

    // The joined file counts as exact only if both halves are.
    TelemetrySamples samples{a.display_name,
                             a.start_time,
                             std::move(times),
                             std::move(channels),
                             a.mandatory_channel_names,
                             std::move(video_files),
                             std::move(positions),
                             a.finish_point,
                             *a.metadata,
                             a.is_exact && b.is_exact,
                             a.source};
    auto state = build_state_from_samples(std::move(samples));
    if (!state) {
        // Only the second file's own data can break the order checks here.
        return std::unexpected(ExtendError::starts_before_end(second_name));
    }
    // The samples carry no events, so these are attached once the state has been built.
    state->events = std::move(events);
    // Source units both recordings were read in stay with the result. A saved workspace keeps
    // the extended outing's configuration and applies it to the first recording before extending
    // it again; without them that configuration would no longer require source units, and a
    // recording that needs them would refuse it. Units that differ describe neither half and
    // are dropped.
    if (a.source_units && b.source_units && *a.source_units == *b.source_units) {
        state->source_units = a.source_units;
    }
    TelemetryFile extended = TelemetryFile::from_state(std::move(*state));
    extended.set_discontinuities(discontinuities);
    return extended;
}

}  // namespace kelvanor::telemetry
