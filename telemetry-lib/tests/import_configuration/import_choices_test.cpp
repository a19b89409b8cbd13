/*
 * Covers the two stages that import choices pass through, plus the rules on roles and units behind
 * them. ImportChoices::validate merges a user's choices into a source's current configuration or
 * refuses with one message; it does not ask for completeness. check_configuration then demands
 * channels and units for the mandatory roles and lists what is lacking. The remaining tests cover
 * which units a role accepts, the yes-or-no form of the role check, and the fingerprint taken over
 * a configuration's JSON form. Small builders supply a source or a complete configuration that a
 * test then alters.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {
namespace {

using Kind = LabeledChannelAssignment::Kind;

ChannelName pi(std::string name) {
    return ChannelName("pi", std::move(name));
}

// A source of the kind whose units the user chooses, with a few channels and
// every role unbound.
ImportSource unit_less_source() {
    ImportSource source;
    source.current.requires_source_units = true;
    // Completing an empty set gives each role an entry of None, so a test can tell "unbound" from
    // "not mentioned".
    source.current.assignments = complete_assignments({});
    source.channels = {pi("Speed"), pi("Heading"), pi("Lat"), pi("Lon"), pi("Dist"), pi("G")};
    return source;
}

ImportSource source_with_own_units() {
    ImportSource source = unit_less_source();
    // Clearing the flag is what makes validation refuse unit choices from the user; the recorded
    // unit for Speed is what it uses in their place.
    source.current.requires_source_units = false;
    source.recorded_units[pi("Speed")] = SpeedUnit::KilometersPerHour;
    return source;
}

// An empty channel is a choice too: it asks for the role to be unbound, which differs from leaving
// the role out of the list.
ImportChoice choose(LabeledChannel label, std::optional<ChannelName> channel,
                    std::optional<ConcreteUnit> unit = std::nullopt) {
    return {label, std::move(channel), unit};
}

TEST(ImportChoices, RefusalsInOrder) {
    struct Case {
        const char* what;
        ImportSource source;
        ImportChoices choices;
        std::string message;
    };
    // Sixteen entries for the same role break two rules at once, the limit and the ban on
    // duplicates. The expected message is the one about the limit, which fixes the order of those
    // checks.
    ImportChoices sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.choices.push_back(choose(LabeledChannel::Gear, {}));
    // A few cases pin down less obvious rules. Naming a role twice is refused even when both
    // entries agree. A unit without a channel is refused although degrees suit a steering angle.
    // Channel names are compared with case, so "speed" does not find "Speed". A time unit counts
    // as a unit override just as a channel's unit does.
    const Case cases[] = {
        {"sixteen choices", unit_less_source(), sixteen,
         "Provide at most one choice for each predefined channel."},
        {"time unit for a source with own units",
         source_with_own_units(),
         {{choose(LabeledChannel::Speed, pi("Speed"))}, TimeUnit::Seconds},
         "This source supplies its own units. Set channel mappings without source-unit "
         "overrides."},
        {"source unit for a source with own units",
         source_with_own_units(),
         {{choose(LabeledChannel::Speed, pi("Speed"), SpeedUnit::Knots)}, {}},
         "This source supplies its own units. Set channel mappings without source-unit "
         "overrides."},
        {"same label twice, same channel",
         unit_less_source(),
         {{choose(LabeledChannel::Speed, pi("Speed")), choose(LabeledChannel::Speed, pi("Speed"))},
          {}},
         "A predefined channel was configured more than once."},
        {"unit without channel",
         unit_less_source(),
         {{choose(LabeledChannel::SteeringAngle, {}, AngleUnit::Degrees)}, {}},
         "Choose an allowed source unit for Steering Angle."},
        {"channel compared exactly",
         unit_less_source(),
         {{choose(LabeledChannel::Speed, pi("speed"))}, {}},
         "Speed refers to a channel that is not in this source. Use its exact system and channel "
         "name."},
        {"unit of the wrong kind",
         unit_less_source(),
         {{choose(LabeledChannel::Rpm, pi("G"), SpeedUnit::Knots)}, {}},
         "Choose an allowed source unit for RPM."},
    };
    for (const auto& c : cases) {
        const auto result = c.choices.validate(c.source);
        // This stops the whole test at the first case that is accepted, because error() may be
        // read only from a refused result.
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.message) << c.what;
    }
}

// One entry per role reaches the limit without passing it. The result leaves every role unbound
// and has no time unit, yet it is accepted, since completeness is not validate's concern.
TEST(ImportChoices, FifteenChoicesOnePerLabelAreAccepted) {
    ImportChoices choices;
    for (LabeledChannel label : all_labeled_channels)
        choices.choices.push_back(choose(label, {}));
    EXPECT_TRUE(choices.validate(unit_less_source()));
}

TEST(ImportChoices, BuildsTheAskedConfiguration) {
    ImportSource source = unit_less_source();
    // Heading starts with a unit from an earlier setup. Choosing its channel again without a unit
    // must not leave the old radians in place, and no unit is recorded for pi::Heading that could
    // replace them.
    source.current.source_units[LabeledChannel::Heading] = AngleUnit::Radians;
    source.current.source_units[LabeledChannel::LateralG] = AccelerationUnit::GForce;
    // LateralG has both a binding and a unit but is not named in the choices, so it shows what
    // happens to untouched roles.
    source.current.assignments[LabeledChannel::LateralG] =
        LabeledChannelAssignment::remembered(pi("G"));
    // This unit is recorded for the channel, not the role; it applies once Speed is bound to that
    // channel.
    source.recorded_units[pi("Speed")] = SpeedUnit::MilesPerHour;
    const ImportChoices choices{
        {
            choose(LabeledChannel::Speed, pi("Speed")),      // takes the recorded unit
            choose(LabeledChannel::Heading, pi("Heading")),  // unit dropped
            choose(LabeledChannel::Distance, pi("Dist"), DistanceUnit::Feet),
            choose(LabeledChannel::Gear, {}),
        },
        TimeUnit::Milliseconds};
    const auto result = choices.validate(source);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->assignments.at(LabeledChannel::Speed),
              LabeledChannelAssignment::explicit_choice(pi("Speed")));
    EXPECT_EQ(result->assignments.at(LabeledChannel::Gear).kind, Kind::None);
    // Labels no choice names keep what they had.
    EXPECT_EQ(result->assignments.at(LabeledChannel::LateralG).kind, Kind::Remembered);
    // The unit stays together with the remembered binding.
    EXPECT_EQ(result->source_units.at(LabeledChannel::LateralG), AccelerationUnit::GForce);
    // The order of preference is the unit in the choice, then the one recorded for the channel,
    // and otherwise none. Speed shows the second step, Heading the last and Distance the first.
    EXPECT_EQ(result->source_units.at(LabeledChannel::Speed), SpeedUnit::MilesPerHour);
    EXPECT_FALSE(result->source_units.contains(LabeledChannel::Heading));
    EXPECT_EQ(result->source_units.at(LabeledChannel::Distance), DistanceUnit::Feet);
    EXPECT_EQ(result->time_unit, TimeUnit::Milliseconds);
    EXPECT_TRUE(result->requires_source_units);
}

TEST(ImportChoices, MappingOnlyIsAcceptedForSourcesWithOwnUnits) {
    const ImportChoices choices{{choose(LabeledChannel::Speed, pi("Speed"))}, {}};
    const auto result = choices.validate(source_with_own_units());
    ASSERT_TRUE(result) << result.error();
    // The user may not choose units for this source, but the recorded one still reaches the
    // configuration along with the mapping.
    EXPECT_EQ(result->source_units.at(LabeledChannel::Speed), SpeedUnit::KilometersPerHour);
    EXPECT_EQ(result->time_unit, std::nullopt);
}

// A configuration that passes the checks as it stands: the mandatory roles are bound, each has a
// suitable unit, and the time unit is set. Tests break single parts of it, so a refusal can be
// traced to what they changed.
Configuration complete_unit_less_configuration() {
    Configuration configuration;
    configuration.requires_source_units = true;
    configuration.time_unit = TimeUnit::Seconds;
    configuration.assignments = complete_assignments({
        {LabeledChannel::Speed, LabeledChannelAssignment::explicit_choice(pi("Speed"))},
        {LabeledChannel::Heading, LabeledChannelAssignment::explicit_choice(pi("Heading"))},
        {LabeledChannel::Latitude, LabeledChannelAssignment::explicit_choice(pi("Lat"))},
        {LabeledChannel::Longitude, LabeledChannelAssignment::explicit_choice(pi("Lon"))},
        {LabeledChannel::Distance, LabeledChannelAssignment::explicit_choice(pi("Dist"))},
    });
    configuration.source_units = {
        {LabeledChannel::Speed, SpeedUnit::KilometersPerHour},
        {LabeledChannel::Heading, AngleUnit::Degrees},
        {LabeledChannel::Latitude, AngleUnit::Degrees},
        {LabeledChannel::Longitude, AngleUnit::Degrees},
        {LabeledChannel::Distance, DistanceUnit::Meters},
    };
    return configuration;
}

TEST(CheckConfiguration, RequirementFlagMustMatch) {
    // The second argument says whether the source requires units now. It differs from the flag
    // stored in the configuration, so the check refuses before it looks for gaps and returns no
    // issues.
    const auto result = check_configuration(complete_unit_less_configuration(), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              (ConfigurationError{"The source's unit configuration requirements changed.", {}}));
    EXPECT_TRUE(check_configuration(complete_unit_less_configuration(), true));
}

TEST(CheckConfiguration, IssuesInRoleOrderThenTime) {
    Configuration configuration = complete_unit_less_configuration();
    // Heading and Distance lose their channels in two ways, by a missing entry and by an explicit
    // None. Their units stay behind, and both are reported for the channel alone.
    configuration.assignments.erase(LabeledChannel::Heading);  // missing means None
    configuration.assignments[LabeledChannel::Distance] = LabeledChannelAssignment::none();
    configuration.source_units.erase(LabeledChannel::Speed);
    // Throttle may be left unbound, but once it has a channel it needs a fitting unit, and a speed
    // unit counts as no valid choice.
    configuration.assignments[LabeledChannel::Throttle] =
        LabeledChannelAssignment::explicit_choice(pi("G"));
    configuration.source_units[LabeledChannel::Throttle] = SpeedUnit::Knots;
    configuration.time_unit.reset();
    const auto result = check_configuration(configuration, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Complete the channel and source-unit choices.");
    // The order is that of the roles, not that of the edits above: Distance was changed before
    // Speed but is listed after it. Time is not a role and closes the list.
    const std::vector<ConfigurationIssue> expected = {
        {"Speed", "source_unit"},    {"Heading", "channel"},  {"Distance", "channel"},
        {"Throttle", "source_unit"}, {"Time", "source_unit"},
    };
    EXPECT_EQ(result.error().issues, expected);
}

TEST(CheckConfiguration, SharedChannelNeedsOneUnit) {
    Configuration configuration = complete_unit_less_configuration();
    configuration.assignments[LabeledChannel::LongitudinalG] =
        LabeledChannelAssignment::explicit_choice(pi("G"));
    configuration.assignments[LabeledChannel::LateralG] =
        LabeledChannelAssignment::explicit_choice(pi("G"));
    // One column of numbers cannot be in two units: a raw 9.8 would be 9.8 g for one role and
    // about 1 g for the other. Each unit suits its role by itself, so the conflict shows up only
    // when the roles are compared.
    configuration.source_units[LabeledChannel::LongitudinalG] = AccelerationUnit::GForce;
    configuration.source_units[LabeledChannel::LateralG] = AccelerationUnit::MetersPerSecondSquared;
    const auto refused = check_configuration(configuration, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              (ConfigurationError{"Channels used for multiple roles must use the same source unit.",
                                  {}}));
    configuration.source_units[LabeledChannel::LateralG] = AccelerationUnit::GForce;
    // Sharing a channel between roles is allowed once the units agree.
    EXPECT_TRUE(check_configuration(configuration, true));
}

TEST(ChannelRoles, AllowedUnits) {
    // Pedal roles take pressure as well as percentage units, here one of each for throttle and
    // brake.
    EXPECT_TRUE(unit_allowed_for_kind(LabeledChannel::Throttle, PressureUnit::Psi));
    EXPECT_TRUE(unit_allowed_for_kind(LabeledChannel::Brake, PercentageUnit::UnitFraction));
    EXPECT_TRUE(unit_allowed_for_kind(LabeledChannel::Latitude, AngleUnit::Radians));
    EXPECT_TRUE(unit_allowed_for_kind(LabeledChannel::Rpm, RpmUnit::RevolutionsPerMinute));
    // Gear refuses even the plain count unit, so there is no unit to choose for it.
    EXPECT_FALSE(unit_allowed_for_kind(LabeledChannel::Gear, CountUnit::Count));
    // A yaw rate is an angle per time, so a plain angle unit does not fit.
    EXPECT_FALSE(unit_allowed_for_kind(LabeledChannel::YawRate, AngleUnit::Degrees));
    EXPECT_FALSE(unit_allowed_for_kind(LabeledChannel::Speed, ConcreteUnit::custom()));
    EXPECT_EQ(allowed_units_for_kind(LabeledChannel::Distance).size(), 6u);
    EXPECT_TRUE(same_source_unit(CountUnit::Count, CountUnit::Count));
    // Belonging to the same kind is not enough: 50 percent and a fraction of 50 are different
    // values.
    EXPECT_FALSE(same_source_unit(PercentageUnit::Percent, PercentageUnit::UnitFraction));
}

TEST(ChannelRoles, RolesValid) {
    Configuration configuration = complete_unit_less_configuration();
    EXPECT_TRUE(configuration_roles_valid(configuration));
    // The time unit matters just as long as the source requires units. With the flag cleared
    // below, the same configuration is valid again.
    configuration.time_unit.reset();
    EXPECT_FALSE(configuration_roles_valid(configuration));
    configuration.requires_source_units = false;
    EXPECT_TRUE(configuration_roles_valid(configuration));
    // A mandatory role without a channel is invalid even when the source brings its own units.
    configuration.assignments[LabeledChannel::Longitude] = LabeledChannelAssignment::none();
    EXPECT_FALSE(configuration_roles_valid(configuration));
}

TEST(ConfigurationFingerprint, HashOfTheCompactJsonForm) {
    const Configuration empty;
    // The hash covers the exact bytes of the JSON text, so key order, the lack of spaces and the
    // null for a missing time unit are all part of the format. Changing any of them changes the
    // fingerprint of an unchanged configuration.
    EXPECT_EQ(empty.fingerprint(),
              to_hex(sha256(R"({"assignments":{},"source_units":{},"time_unit":null,)"
                            R"("requires_source_units":false})")));
    Configuration configuration;
    // Heading is inserted before Speed, yet the expected text lists Speed first. The output
    // follows the order of the roles, so equal configurations get equal fingerprints however they
    // were filled. An unbound role is written as the bare string "None", a bound one as an object
    // named after its kind.
    configuration.assignments[LabeledChannel::Heading] = LabeledChannelAssignment::none();
    configuration.assignments[LabeledChannel::Speed] =
        LabeledChannelAssignment::explicit_choice(pi("Speed"));
    configuration.source_units[LabeledChannel::Speed] = SpeedUnit::KilometersPerHour;
    configuration.time_unit = TimeUnit::Seconds;
    configuration.requires_source_units = true;
    EXPECT_EQ(
        configuration.fingerprint(),
        to_hex(sha256(R"({"assignments":{"Speed":{"Explicit":{"system":"pi","name":"Speed"}},)"
                      R"("Heading":"None"},"source_units":{"Speed":{"Speed":"KilometersPerHour"}},)"
                      R"("time_unit":"Seconds","requires_source_units":true})")));
    Configuration copy = configuration;
    EXPECT_EQ(copy.fingerprint(), configuration.fingerprint());
    copy.time_unit = TimeUnit::Minutes;
    // A change of the time unit alone is enough to give a different fingerprint.
    EXPECT_NE(copy.fingerprint(), configuration.fingerprint());
}

}  // namespace
}  // namespace kelvanor::telemetry
