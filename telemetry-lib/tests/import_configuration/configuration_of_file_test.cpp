/*
 * Checks how a Configuration is read back from an existing file, and how import choices are
 * validated against one. pi_file builds the file with recorded units or with none, and those units
 * are stored by channel, while a configuration holds them by role. The tests follow that
 * translation in both directions: of_file keeps the units of bound channels, and validate picks up
 * a channel's recorded unit once a role is bound to it.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

ChannelName pi(std::string name) {
    return ChannelName("pi", std::move(name));
}

TelemetryChannel float_channel(ChannelName name, CanonicalUnit unit, std::vector<double> values) {
    return {ChannelValues::floats(std::move(values)), std::move(name), unit};
}

// A three-sample file whose roles are bound to pi channels and whose source
// requires units (when given) as a workbook's does.
TelemetryFile pi_file(std::optional<SourceUnits> source_units) {
    TelemetrySamples samples{
        .display_name = std::nullopt,
        .start_time = std::nullopt,
        .timestamps = {0.0, 1.0, 2.0},
        .channels =
            {
                float_channel(pi("Speed"), CanonicalUnit::Speed, {1, 2, 3}),
                float_channel(pi("Heading"), CanonicalUnit::Angle, {0, 0, 0}),
                float_channel(pi("Lat"), CanonicalUnit::Angle, {50, 50, 50}),
                float_channel(pi("Lon"), CanonicalUnit::Angle, {6, 6, 6}),
                float_channel(pi("Dist"), CanonicalUnit::Distance, {0, 1, 2}),
                float_channel(pi("Throttle"), CanonicalUnit::Percentage, {0, 0.5, 1}),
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
    // Having a value here, even an empty one, is what makes the file require source units; nullopt
    // means it supplies its own.
    state->source_units = std::move(source_units);
    return TelemetryFile::from_state(std::move(*state));
}

TEST(ConfigurationOfFile, ReadsAssignmentsUnitsAndRequirement) {
    SourceUnits units;
    units.time = TimeUnit::Milliseconds;
    units.channels[pi("Speed")] = SpeedUnit::KilometersPerHour;
    units.channels[pi("Throttle")] = PercentageUnit::Percent;  // not bound to any role
    const TelemetryFile file = pi_file(units);
    const Configuration configuration = Configuration::of_file(file);
    EXPECT_TRUE(configuration.requires_source_units);
    // The time unit belongs to the source as a whole and is carried over directly, not through a
    // role.
    EXPECT_EQ(configuration.time_unit, TimeUnit::Milliseconds);
    EXPECT_EQ(configuration.assignments.at(LabeledChannel::Speed),
              LabeledChannelAssignment::defined(pi("Speed")));
    EXPECT_EQ(configuration.assignments.at(LabeledChannel::Throttle).kind,
              LabeledChannelAssignment::Kind::None);
    const std::map<LabeledChannel, ConcreteUnit> expected_units = {
        {LabeledChannel::Speed, SpeedUnit::KilometersPerHour}};
    // The comparison is exact. Throttle's percent is absent because no role uses that channel, and
    // the other four mandatory roles have no entry because nothing was recorded for their
    // channels.
    EXPECT_EQ(configuration.source_units, expected_units);

    const Configuration own_units = Configuration::of_file(pi_file(std::nullopt));
    EXPECT_FALSE(own_units.requires_source_units);
    EXPECT_TRUE(own_units.source_units.empty());
}

TEST(ConfigurationOfFile, ValidationUsesTheFileChannelsAndRecordedUnits) {
    SourceUnits units;
    // The unit is recorded for a channel that no role uses yet.
    units.channels[pi("Throttle")] = PercentageUnit::Percent;
    const TelemetryFile file = pi_file(units);
    // The choice names no unit, so validation has to find it in the file's record for that
    // channel.
    const ImportChoices choices{{{LabeledChannel::Throttle, pi("Throttle"), std::nullopt}},
                                TimeUnit::Seconds};
    const auto configuration = choices.validate(file);
    ASSERT_TRUE(configuration) << configuration.error();
    // Binding the role brings the recorded percent along, so the user need not enter it again.
    EXPECT_EQ(configuration->source_units.at(LabeledChannel::Throttle), PercentageUnit::Percent);
    EXPECT_EQ(configuration->assignments.at(LabeledChannel::Throttle),
              LabeledChannelAssignment::explicit_choice(pi("Throttle")));

    // The file has no channel pi::Brake. The refusal tells the user that system and channel name
    // must match exactly.
    const ImportChoices unknown{{{LabeledChannel::Brake, pi("Brake"), std::nullopt}}, {}};
    EXPECT_EQ(unknown.validate(file).error(),
              "Brake refers to a channel that is not in this source. Use its exact system and "
              "channel name.");
}

}  // namespace
}  // namespace kelvanor::telemetry
