/*
 * Checks that apply_configuration turns a telemetry file and a set of import choices into a new
 * file and leaves the given one alone. make_file builds a small file through
 * build_state_from_samples, and its source_units argument decides whether the user has to choose
 * units. Tests take the current choices with Configuration::of_file, change them and apply them to
 * the same file. The results cover rebinding of roles, refusals, and the rescaling of sample times
 * and events when the time unit changes.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

using Assignment = LabeledChannelAssignment;

ChannelName pi(std::string name) {
    return ChannelName("pi", std::move(name));
}

TelemetryChannel float_channel(ChannelName name, CanonicalUnit unit, std::vector<double> values) {
    return {ChannelValues::floats(std::move(values)), std::move(name), unit};
}

// A three-sample file with two spare channels; `source_units` present makes it
// a source whose units the user chooses.
TelemetryFile make_file(std::vector<double> times, std::optional<SourceUnits> source_units) {
    // Five channels are bound to the mandatory roles below. G and Gear stay unbound, so tests can
    // assign G to a role, or leave Gear out, without disturbing the rest.
    TelemetrySamples samples{
        .display_name = std::nullopt,
        .start_time = std::nullopt,
        .timestamps = std::move(times),
        .channels =
            {
                float_channel(pi("Speed"), CanonicalUnit::Speed, {1, 2, 3}),
                float_channel(pi("Heading"), CanonicalUnit::Angle, {0, 0, 0}),
                float_channel(pi("Lat"), CanonicalUnit::Angle, {50, 50, 50}),
                float_channel(pi("Lon"), CanonicalUnit::Angle, {6, 6, 6}),
                float_channel(pi("Dist"), CanonicalUnit::Distance, {0, 1, 2}),
                float_channel(pi("G"), CanonicalUnit::Acceleration, {0, 1, 0}),
                {ChannelValues::ints({1, 2, 3}), pi("Gear"), CanonicalUnit::Count},
            },
        .mandatory_channel_names =
            MandatoryChannelNames(pi("Speed"), pi("Heading"), pi("Lat"), pi("Lon"), pi("Dist")),
        .video_files = {},
        .video_positions = std::nullopt,
        .finish_point = std::nullopt,
        .metadata = {},
        .is_exact = false,
        .source = TelemetrySource::Pi,
    };
    auto state = build_state_from_samples(std::move(samples));
    EXPECT_TRUE(state) << state.error().text();
    // The units are set on the built state before it is moved into the file. Nullopt means the
    // source brings its own units; an empty SourceUnits means units are required but none has been
    // chosen yet.
    state->source_units = std::move(source_units);
    return TelemetryFile::from_state(std::move(*state));
}

// An event without an end marks a single point in time, and retiming has to keep it that way.
TelemetryEvent event(std::string id, double start, std::optional<double> end) {
    TelemetryEvent e;
    e.id = std::move(id);
    e.event_type = "marker";
    e.timestamp = start;
    e.end_timestamp = end;
    return e;
}

// Source units for the five mandatory roles, as a workbook user would choose.
Configuration unit_choices(const TelemetryFile& file, TimeUnit time_unit) {
    // Starting from the file's own configuration keeps its channel assignments and its requirement
    // flag, which must agree with the file or the configuration is refused.
    Configuration configuration = Configuration::of_file(file);
    // This replaces the whole map, so units recorded earlier do not survive next to the new ones.
    configuration.source_units = {
        {LabeledChannel::Speed, SpeedUnit::MetersPerSecond},
        {LabeledChannel::Heading, AngleUnit::Degrees},
        {LabeledChannel::Latitude, AngleUnit::Degrees},
        {LabeledChannel::Longitude, AngleUnit::Degrees},
        {LabeledChannel::Distance, DistanceUnit::Meters},
    };
    configuration.time_unit = time_unit;
    return configuration;
}

TEST(ApplyConfiguration, CurrentConfigurationGivesTheSameFile) {
    const TelemetryFile file = make_file({0, 1, 2}, std::nullopt);
    const auto applied = apply_configuration(Configuration::of_file(file), file);
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_TRUE(*applied == file);
    // A role left out counts as None, so this is still the current configuration.
    Configuration sparse = Configuration::of_file(file);
    // Although the file has a channel named pi::Gear, no role is bound to it, so the erased entry
    // was None and nothing changes. Erasing a bound role would unbind it.
    sparse.assignments.erase(LabeledChannel::Gear);
    const auto same = apply_configuration(sparse, file);
    ASSERT_TRUE(same);
    EXPECT_TRUE(*same == file);
}

TEST(ApplyConfiguration, RebindsRolesInANewFile) {
    const TelemetryFile file = make_file({0, 1, 2}, std::nullopt);
    Configuration configuration = Configuration::of_file(file);
    configuration.assignments[LabeledChannel::LateralG] = Assignment::explicit_choice(pi("G"));
    configuration.assignments.erase(LabeledChannel::Throttle);  // missing means None
    const auto applied = apply_configuration(configuration, file);
    ASSERT_TRUE(applied) << applied.error().message;
    // File equality takes the role assignments into account, so a rebinding alone makes the files
    // differ.
    EXPECT_FALSE(*applied == file);
    EXPECT_EQ(applied->labeled_assignments().at(LabeledChannel::LateralG),
              Assignment::explicit_choice(pi("G")));
    // The binding is visible both in the assignments and in the channel names looked up by role;
    // the two must agree.
    EXPECT_EQ(applied->mandatory_channel_names().get(LabeledChannel::LateralG), pi("G"));
    // The given file is left as it was.
    EXPECT_EQ(file.labeled_assignments().at(LabeledChannel::LateralG).kind, Assignment::Kind::None);
}

TEST(ApplyConfiguration, Refusals) {
    const TelemetryFile own_units = make_file({0, 1, 2}, std::nullopt);
    Configuration flag_changed = Configuration::of_file(own_units);
    // The file was built with its own units, so a configuration claiming that units are required
    // no longer describes this source. It is refused with a single message and no list of issues.
    flag_changed.requires_source_units = true;
    EXPECT_EQ(apply_configuration(flag_changed, own_units).error(),
              (ConfigurationError{"The source's unit configuration requirements changed.", {}}));

    Configuration missing_channel = Configuration::of_file(own_units);
    // A channel missing from the file is refused with the role and the full system::name in the
    // message.
    missing_channel.assignments[LabeledChannel::Speed] = Assignment::explicit_choice(pi("Nope"));
    EXPECT_EQ(apply_configuration(missing_channel, own_units).error(),
              (ConfigurationError{"Speed channel pi::Nope is not present in the file", {}}));

    const TelemetryFile unit_less = make_file({0, 1, 2}, SourceUnits{});
    Configuration incomplete = Configuration::of_file(unit_less);
    const auto refused = apply_configuration(incomplete, unit_less);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Complete the channel and source-unit choices.");
    // The five mandatory roles have channels but no units, which gives five issues, and the
    // missing time unit adds the sixth. Time comes last.
    ASSERT_EQ(refused.error().issues.size(), 6u);
    EXPECT_EQ(refused.error().issues.back(), (ConfigurationIssue{"Time", "source_unit"}));
}

TEST(ApplyConfiguration, RetimesTimesAndEventsIntoTheChosenUnit) {
    // No time unit yet (seconds); the time column starts at 10 s.
    const TelemetryFile file = make_file({10, 20, 30}, SourceUnits{});
    // Events can be inserted through a const file. They are placed on the scale of the time
    // column, which starts at 10, not relative to its first sample.
    ASSERT_TRUE(file.insert_events({event("lap", 70, std::nullopt), event("pit", 10, 40)}));
    const auto applied = apply_configuration(unit_choices(file, TimeUnit::Minutes), file);
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(applied->time_at_sample(0), 0.0);
    // Times are taken from the first sample and then scaled: (20 - 10) * 60 = 600 s.
    EXPECT_EQ(applied->time_at_sample(1), 600.0);
    const TelemetryEvents events = applied->events();
    // Events go through the same shift and scale as the samples, or they would drift off the data:
    // (70 - 10) * 60 = 3600.
    EXPECT_EQ(events.find("lap")->timestamp, 3600.0);
    EXPECT_EQ(events.find("lap")->end_timestamp, std::nullopt);
    // An event at the first sample lands on zero, and its end becomes (40 - 10) * 60 = 1800.
    EXPECT_EQ(events.find("pit")->timestamp, 0.0);
    EXPECT_EQ(events.find("pit")->end_timestamp, 1800.0);
    // The new file records the chosen unit, so a later change converts from minutes and not from
    // seconds again.
    EXPECT_EQ(Configuration::of_file(*applied).time_unit, TimeUnit::Minutes);
}

TEST(ApplyConfiguration, MillisecondsToSeconds) {
    SourceUnits milliseconds;
    milliseconds.time = TimeUnit::Milliseconds;
    // These times are already in seconds, converted from raw values 0, 1 and 2 in milliseconds.
    const TelemetryFile file = make_file({0, 0.001, 0.002}, milliseconds);
    ASSERT_TRUE(file.insert_events({event("brake", 2.5, 3.0)}));
    const auto applied = apply_configuration(unit_choices(file, TimeUnit::Seconds), file);
    ASSERT_TRUE(applied) << applied.error().message;
    // The event at 2.5 s stood for a raw 2500 ms. Read as seconds, that raw value becomes 2500 s,
    // so the factor is the ratio of the two units, 1000, and no shift applies because the column
    // starts at 0.
    EXPECT_EQ(applied->events().find("brake")->timestamp, 2500.0);
    EXPECT_EQ(applied->events().find("brake")->end_timestamp, 3000.0);
}

}  // namespace
}  // namespace kelvanor::telemetry
