/*
 * Turns an ibt recording into a TelemetryFile. read_ibt_file opens the file, resolves variable
 * names to indices, reads the columns, and then builds timestamps, channels and metadata from
 * them. One index addresses both the variable headers and the columns, so the two must keep the
 * same order. Standard channels are added first and the remaining variables after them, which lets
 * the standard names win over equal names from the file. Failures along the way come back as an
 * IbtError, without a partial result.
 */
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"

#include <cmath>
#include <filesystem>
#include <set>

#include "ibt_records.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_variable_lookup.hpp"
#include "telemetry-lib/util/geo_constants.hpp"
#include "telemetry-lib/util/saturating_integer.hpp"
#include "telemetry_files/importers/importer_columns.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr const char* system = "ibt";

// Only I/O problems keep their text; the other kind becomes the plain invalid-header error.
IbtError to_error(const IbtReadProblem& problem) {
    return problem.kind == IbtReadProblem::Kind::Io ? IbtError::io(problem.text)
                                                    : IbtError::invalid_header_data();
}

// The variables the reader maps onto standard channels.
struct IbtVariables {
    // Index 0 is a real variable, so these four cannot express "not found". resolve_variables
    // returns an error instead of a struct in which one of them is unresolved.
    std::size_t latitude = 0;
    std::size_t longitude = 0;
    std::size_t speed = 0;
    std::size_t yaw = 0;
    std::optional<std::size_t> session_time;
    std::optional<std::size_t> throttle;
    std::optional<std::size_t> brake;
    std::optional<std::size_t> steering;
    std::optional<std::size_t> clutch;
    std::optional<std::size_t> gear;
    std::optional<std::size_t> lateral_accel;
    std::optional<std::size_t> longitudinal_accel;
    std::optional<std::size_t> vertical_accel;
};

// Looks up the required variables in the order Lat, Lon, Speed, yaw and reports the first one
// missing. Optional variables that are not found simply stay empty.
std::expected<IbtVariables, IbtError> resolve_variables(
    const std::vector<IbtVariableHeader>& variables) {
    auto required = [&](std::optional<std::size_t> found,
                        const char* name) -> std::expected<std::size_t, IbtError> {
        if (!found) {
            return std::unexpected(IbtError::missing_required_channel(name));
        }
        return *found;
    };
    IbtVariables resolved;
    auto latitude = required(find_ibt_variable(variables, "Lat"), "Lat");
    if (!latitude)
        return std::unexpected(latitude.error());
    auto longitude = required(find_ibt_variable(variables, "Lon"), "Lon");
    if (!longitude)
        return std::unexpected(longitude.error());
    auto speed = required(find_ibt_variable(variables, "Speed"), "Speed");
    if (!speed)
        return std::unexpected(speed.error());
    // Either variable can supply the heading, so the error names both.
    auto yaw =
        required(find_ibt_variable_or(find_ibt_variable(variables, "YawNorth"), variables, "Yaw"),
                 "YawNorth or Yaw");
    if (!yaw)
        return std::unexpected(yaw.error());
    resolved.latitude = *latitude;
    resolved.longitude = *longitude;
    resolved.speed = *speed;
    resolved.yaw = *yaw;
    resolved.session_time = find_ibt_variable(variables, "SessionTime");
    resolved.throttle = find_ibt_variable(variables, "Throttle");
    resolved.brake = find_ibt_variable(variables, "Brake");
    resolved.steering = find_ibt_variable_or(find_ibt_variable(variables, "SteeringWheelAngle"),
                                             variables, "SteeringWheelAngleDeg");
    resolved.clutch = find_ibt_variable(variables, "Clutch");
    resolved.gear = find_ibt_variable(variables, "Gear");
    resolved.lateral_accel = find_ibt_variable(variables, "LatAccel");
    resolved.longitudinal_accel = find_ibt_variable(variables, "LongAccel");
    resolved.vertical_accel = find_ibt_variable(variables, "VertAccel");
    return resolved;
}

// The unit of a variable's unit text. The simulator writes "%" over values
// that are already fractions from 0 to 1, so a percentage is kept as read.
ConcreteUnit ibt_unit(std::string_view text) {
    ConcreteUnit unit = ConcreteUnit::parse(text);
    return unit.kind() == CanonicalUnit::Percentage ? ConcreteUnit(PercentageUnit::UnitFraction)
                                                    : unit;
}

// The unit of the steering variable: the simulator records the wheel angle in
// radians, so a unit text naming no known unit is read as radians.
ConcreteUnit ibt_steering_unit(std::string_view text) {
    ConcreteUnit unit = ConcreteUnit::parse(text);
    return unit.kind() == CanonicalUnit::Custom ? ConcreteUnit(AngleUnit::Radians) : unit;
}

// A variable's values as floats, whatever its type (unknown types read 0).
std::vector<double> as_floats(const IbtColumn& column, std::size_t records) {
    // A column has at most one of its two vectors filled, chosen by type code. For an unknown type
    // both are empty, the loop below does not run, and the zeros remain. Integer columns hold
    // values of at most 32 bits, which a double represents exactly.
    if (!column.floats.empty()) {
        return column.floats;
    }
    std::vector<double> values(records, 0.0);
    for (std::size_t k = 0; k < column.integers.size(); ++k) {
        values[k] = static_cast<double>(column.integers[k]);
    }
    return values;
}

// Converts a float column in place, each value as the unit converts it, and
// negated after that when asked; non-finite values become absent.
ChannelValues converted_floats(std::vector<double> values, ConcreteUnit unit,
                               bool negated = false) {
    // Most columns hold only finite values: check them in one pass first.
    bool all_finite = true;
    for (double value : values) {
        all_finite &= std::isfinite(value);
    }
    if (all_finite) {
        unit.to_canonical(values);
        if (negated) {
            for (double& value : values) {
                value = -value;
            }
        }
        return ChannelValues::floats(std::move(values));
    }
    // At least one value is not finite, so each row is converted alone and gets a presence flag.
    // Absent rows store 0.0 as a filler. With a unit that changes nothing and negation on, {1,
    // NaN, 3} becomes {-1, 0, -3} with rows 0 and 2 present.
    PresenceBuilder present(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            values[i] = 0.0;
            continue;
        }
        const double converted = unit.to_canonical(values[i]);
        values[i] = negated ? -converted : converted;
        present.set(i);
    }
    return ChannelValues::floats(std::move(values), std::move(present).build());
}

// Gives whole numbers whichever type the file used for the variable: float columns go through
// saturating_integer value by value, and integer columns are copied.
ChannelValues integer_values(const IbtColumn& column, std::size_t records) {
    if (!column.floats.empty()) {
        std::vector<std::int64_t> values(records);
        for (std::size_t k = 0; k < records; ++k) {
            values[k] = saturating_integer(column.floats[k]);
        }
        return ChannelValues::ints(std::move(values));
    }
    // A column of unknown type is empty and fails this test, because read_ibt_file has already
    // turned away files with zero records. It then reads as all zeros.
    if (column.integers.size() == records) {
        return ChannelValues::ints(column.integers);
    }
    return ChannelValues::ints(std::vector<std::int64_t>(records, 0));
}

// The three channels share one validity mask, so a row has either a full position with its
// distance or none of them.
struct Positions {
    ChannelValues latitude;
    ChannelValues longitude;
    ChannelValues distance;
};

// A position counts when both coordinates are finite and not both at 0, 0.
Positions build_positions(const std::vector<double>& lat, const std::vector<double>& lon) {
    const std::size_t records = lat.size();
    std::vector<std::pair<double, double>> valid;
    std::vector<std::uint8_t> is_valid(records, 0);
    for (std::size_t k = 0; k < records; ++k) {
        // Both coordinates must be near zero for a row to be dropped: latitude 0 with longitude 10
        // still counts.
        if (std::isfinite(lat[k]) && std::isfinite(lon[k]) &&
            !(std::abs(lat[k]) < 0.000001 && std::abs(lon[k]) < 0.000001)) {
            is_valid[k] = 1;
            valid.emplace_back(lat[k], lon[k]);
        }
    }
    // Distance is summed over the valid points alone, so a gap is bridged by the straight step
    // from the last valid point to the next one.
    std::vector<double> running = cumulative_haversine_distance(valid);
    std::vector<double> latitude(records, 0.0);
    std::vector<double> longitude(records, 0.0);
    std::vector<double> distance(records, 0.0);
    // Index into the compacted totals, advanced on valid rows only. For rows A, invalid, B there
    // are two totals: row 0 takes running[0], row 1 stays absent, and row 2 takes running[1].
    std::size_t next = 0;
    for (std::size_t k = 0; k < records; ++k) {
        if (is_valid[k]) {
            latitude[k] = lat[k];
            longitude[k] = lon[k];
            distance[k] = running[next++];
        }
    }
    return {float_values_with_presence(std::move(latitude), is_valid),
            float_values_with_presence(std::move(longitude), is_valid),
            float_values_with_presence(std::move(distance), is_valid)};
}

// Yaw is taken as radians without consulting its unit text. Since fmod keeps the sign of its
// input, negative angles need a full turn added: -pi/2 gives -90 and then 270. Non-finite values
// are left for finite_float_values to deal with.
ChannelValues build_heading(std::vector<double> yaw) {
    for (double& value : yaw) {
        if (std::isfinite(value)) {
            double heading = std::fmod(value * degrees_per_radian, 360.0);
            value = heading < 0.0 ? heading + 360.0 : heading;
        }
    }
    return finite_float_values(std::move(yaw));
}

// Seconds from the first record; negative or NaN offsets read 0. Times that
// are not finite or go backwards cannot make a file, and neither can a file
// without SessionTime whose tick rate is not positive: every record would lie
// at the same instant.
std::expected<std::vector<double>, IbtError> build_times(const IbtMainHeader& header,
                                                         const std::vector<double>* session_time,
                                                         std::size_t records) {
    if (session_time == nullptr && header.tick_rate <= 0) {
        return std::unexpected(IbtError::invalid_header_data());
    }
    std::vector<double> times(records, 0.0);
    for (std::size_t k = 0; k < records; ++k) {
        // Without SessionTime the record number gives the time: at 60 ticks per second, record 90
        // lies at 1.5 s.
        times[k] = session_time != nullptr
                       ? (*session_time)[k]
                       : static_cast<double>(k) / static_cast<double>(header.tick_rate);
    }
    // Saved before the loop, which overwrites the first entry with its own offset.
    const double origin = times.empty() ? 0.0 : times.front();
    for (std::size_t k = 0; k < records; ++k) {
        double offset = times[k] - origin;
        // Clamping comes before the order check, so the check compares clamped offsets. Times 10,
        // 9, 11 become 0, 0, 1 and pass, while 10, 12, 11 become 0, 2, 1 and are rejected. Equal
        // neighbours are allowed.
        times[k] = std::isnan(offset) || offset < 0.0 ? 0.0 : offset;
        if (!std::isfinite(times[k]) || (k > 0 && times[k] < times[k - 1])) {
            return std::unexpected(IbtError::invalid_header_data());
        }
    }
    return times;
}

}  // namespace

std::expected<TelemetryFile, IbtError> read_ibt_file(const std::string& path) {
    auto file = IbtFile::open(path);
    if (!file) {
        return std::unexpected(to_error(file.error()));
    }
    const std::vector<IbtVariableHeader>& variables = file->variables();
    // Names are resolved before any records are read, so a file lacking a required channel fails
    // without the cost of loading its data.
    auto resolved = resolve_variables(variables);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    const IbtVariables& v = *resolved;
    // Set by read_columns to the number of complete records, which is also the length of each
    // filled column.
    std::size_t records = 0;
    auto read = file->read_columns(records);
    if (!read) {
        return std::unexpected(to_error(read.error()));
    }
    if (records == 0) {
        return std::unexpected(IbtError::no_data_samples());
    }
    std::vector<IbtColumn>& columns = *read;
    // Returns a copy and leaves the column intact. That matters for variables that feed a standard
    // channel and are added again as an extra further down.
    auto floats_of = [&](std::size_t index) { return as_floats(columns[index], records); };
    auto unit_of = [&](std::size_t index) { return ibt_unit(variables[index].unit); };

    // Must outlive the build_times call, which receives a pointer to it, or null when the file has
    // no SessionTime.
    std::optional<std::vector<double>> session_time;
    if (v.session_time) {
        session_time = floats_of(*v.session_time);
    }
    auto times = build_times(file->header(), session_time ? &*session_time : nullptr, records);
    if (!times) {
        return std::unexpected(times.error());
    }

    TelemetrySamples samples = samples_for_system(system, TelemetrySource::Ibt);
    MandatoryChannelNames& names = samples.mandatory_channel_names;
    std::set<std::string> used;
    auto add = [&](std::string name, CanonicalUnit unit, ChannelValues values) {
        // The name is recorded first because the next statement moves it away.
        used.insert(name);
        samples.channels.push_back(make_channel(system, std::move(name), unit, std::move(values)));
    };

    // Latitude, longitude and distance come from one pass over the coordinates; distance is
    // computed here and not read from a variable of the file.
    Positions positions = build_positions(floats_of(v.latitude), floats_of(v.longitude));
    add("latitude", CanonicalUnit::Angle, std::move(positions.latitude));
    add("longitude", CanonicalUnit::Angle, std::move(positions.longitude));
    add("speed", CanonicalUnit::Speed, finite_float_values(floats_of(v.speed)));
    add("heading", CanonicalUnit::Angle, build_heading(floats_of(v.yaw)));
    add("distance", CanonicalUnit::Distance, std::move(positions.distance));

    // Adds a standard channel and registers its role, or does neither when the variable is
    // missing. The values argument is a callable, so no column is copied or converted for an
    // absent variable.
    auto add_optional = [&](std::optional<std::size_t> variable, const char* name,
                            LabeledChannel role, CanonicalUnit unit, auto values) {
        if (!variable) {
            return;
        }
        add(name, unit, values(*variable));
        (void)names.set(role, ChannelName(system, name));
    };
    auto as_read = [&](std::size_t index) { return ChannelValues::floats(floats_of(index)); };
    add_optional(v.throttle, "throttle", LabeledChannel::Throttle, CanonicalUnit::Percentage,
                 as_read);
    add_optional(v.brake, "brake", LabeledChannel::Brake, CanonicalUnit::Percentage, as_read);
    add_optional(v.steering, "steering_angle", LabeledChannel::SteeringAngle, CanonicalUnit::Angle,
                 [&](std::size_t index) {
                     return converted_floats(floats_of(index),
                                             ibt_steering_unit(variables[index].unit));
                 });
    add_optional(v.clutch, "clutch", LabeledChannel::Clutch, CanonicalUnit::Percentage, as_read);
    add_optional(v.gear, "gear", LabeledChannel::Gear, CanonicalUnit::Count,
                 [&](std::size_t index) { return integer_values(columns[index], records); });
    // Adds the lateral acceleration with its sign flipped after unit conversion. This has to run
    // before the parallel pass below, which moves the same column's floats out.
    add_optional(v.lateral_accel, "lateral_g", LabeledChannel::LateralG,
                 CanonicalUnit::Acceleration, [&](std::size_t index) {
                     return converted_floats(floats_of(index), unit_of(index), true);
                 });

    std::set<std::size_t> mapped = {v.latitude, v.longitude, v.speed, v.yaw};
    // SessionTime is listed because it already became the timestamps. The three acceleration
    // variables are left out on purpose of the loop below: LatAccel also appears under its own
    // name with its recorded sign, beside the negated lateral_g, and the other two get their
    // channels only there.
    for (auto optional : {v.session_time, v.throttle, v.brake, v.steering, v.clutch, v.gear}) {
        if (optional) {
            mapped.insert(*optional);
        }
    }
    // Variables of unknown type are excluded, as their columns hold no values.
    auto is_extra = [&](std::size_t index) {
        return !mapped.contains(index) && ibt_value_width(variables[index].type_code);
    };
    // The extra float columns are converted on all cores: in an hour's
    // recording they are hundreds of columns of a few megabytes each.
    std::vector<std::optional<ChannelValues>> converted(variables.size());
    run_parallel(variables.size(), [&](std::size_t index) {
        if (is_extra(index) && !is_ibt_integer_type(variables[index].type_code)) {
            // Empties the column's floats, so floats_of must not be used on an extra float
            // variable after this point.
            converted[index] = converted_floats(std::move(columns[index].floats), unit_of(index));
        }
    });
    // Runs on one thread and in file order, since add changes shared state and the order decides
    // which of two equal names is kept.
    for (std::size_t index = 0; index < variables.size(); ++index) {
        const IbtVariableHeader& variable = variables[index];
        if (!is_extra(index)) {
            continue;
        }
        // A variable without a name is called after its index, so number 7 becomes "Channel_7".
        std::string name =
            variable.name.empty() ? "Channel_" + std::to_string(index) : variable.name;
        if (used.contains(name)) {
            continue;  // a later variable of a name already taken: the first one wins
        }
        ConcreteUnit unit = unit_of(index);
        if (is_ibt_integer_type(variable.type_code)) {
            add(name, unit.kind(), ChannelValues::ints(std::move(columns[index].integers)));
        } else {
            // The slot is filled here: the parallel pass used the same two conditions, is_extra
            // and a non-integer type.
            add(name, unit.kind(), std::move(*converted[index]));
        }
        // An empty optional never equals an index, so a missing variable needs no separate test.
        // The role is set after add, and a variable skipped as a duplicate does not reach this
        // point.
        if (v.longitudinal_accel == index) {
            (void)names.set(LabeledChannel::LongitudinalG, ChannelName(system, name));
        }
        if (v.vertical_accel == index) {
            (void)names.set(LabeledChannel::VerticalG, ChannelName(system, name));
        }
    }

    const IbtMainHeader& header = file->header();
    samples.metadata["version"] = std::to_string(header.version);
    samples.metadata["tick_rate"] = std::to_string(header.tick_rate) + " Hz";
    samples.metadata["status"] = std::to_string(header.status);
    // The display name comes from the path, not from anything stored in the recording.
    samples.display_name = file_stem_text(path);
    samples.timestamps = std::move(*times);
    samples.is_exact = true;
    samples.source = TelemetrySource::Ibt;
    // The samples are handed over whole, so nothing may read them afterwards. If they are
    // rejected, the specific reason is dropped and the caller sees invalid header data.
    auto built = TelemetryFile::from_samples(std::move(samples));
    if (!built) {
        return std::unexpected(IbtError::invalid_header_data());
    }
    return std::move(*built);
}

}  // namespace kelvanor::telemetry
