/*
 * Checks the rules for tying recorded channels to labeled roles: which units a role accepts, when
 * a set of choices is complete, and which recorded channels are offered. The completeness test
 * starts each case from five_roles, five_units and a time unit of seconds, lets the case alter
 * them, and passes the result to import_choices_complete. The last two tests build small telemetry
 * files in memory and compare the lists derived from them, order included.
 */
#include "telemetry-lib/telemetry_files/labeled_channel_checks.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

// The system is the same for every name made here, so two roles given the same name refer to the
// same recorded channel.
ChannelName recorded(const char* name) {
    return ChannelName("src", name);
}

// Takes the first five entries of all_labeled_channels, which must be the same roles that
// five_units covers. With a time unit added, the two together make a complete set of choices that
// the cases can then spoil in one respect.
LabeledAssignments five_roles() {
    LabeledAssignments choices;
    const char* names[] = {"v", "h", "lat", "lon", "d"};
    for (std::size_t i = 0; i < 5; ++i) {
        choices[all_labeled_channels[i]] =
            LabeledChannelAssignment::explicit_choice(recorded(names[i]));
    }
    return choices;
}

// Latitude is in degrees and longitude in radians on purpose of the check: each role's unit is
// judged against its own allowed list, and the two need not agree.
std::map<LabeledChannel, ConcreteUnit> five_units() {
    return {{LabeledChannel::Speed, SpeedUnit::KilometersPerHour},
            {LabeledChannel::Heading, AngleUnit::Degrees},
            {LabeledChannel::Latitude, AngleUnit::Degrees},
            {LabeledChannel::Longitude, AngleUnit::Radians},
            {LabeledChannel::Distance, DistanceUnit::Meters}};
}

TEST(LabeledChannelChecks, AllowedUnitsFollowTheRoleTable) {
    using U = ConcreteUnit;
    // Pedal roles accept a share of travel or a pressure, so both kinds of unit stand in one list.
    const std::vector<U> pedal = {PercentageUnit::UnitFraction, PercentageUnit::Percent,
                                  PressureUnit::Millibar,       PressureUnit::Bar,
                                  PressureUnit::Kilopascal,     PressureUnit::Psi};
    const std::vector<U> angle = {AngleUnit::Degrees, AngleUnit::Radians};
    struct Case {
        LabeledChannel role;
        std::vector<U> units;
    };
    const Case cases[] = {
        {LabeledChannel::Speed,
         {SpeedUnit::MetersPerSecond, SpeedUnit::KilometersPerHour, SpeedUnit::MilesPerHour,
          SpeedUnit::Knots}},
        {LabeledChannel::Heading, angle},
        {LabeledChannel::Longitude, angle},
        {LabeledChannel::SteeringAngle, angle},
        {LabeledChannel::Distance,
         {DistanceUnit::Millimeters, DistanceUnit::Centimeters, DistanceUnit::Meters,
          DistanceUnit::Kilometers, DistanceUnit::Feet, DistanceUnit::Miles}},
        {LabeledChannel::Throttle, pedal},
        {LabeledChannel::Brake, pedal},
        {LabeledChannel::Clutch, pedal},
        {LabeledChannel::Gear, {}},
        {LabeledChannel::Rpm, {RpmUnit::RevolutionsPerMinute}},
        {LabeledChannel::LateralG,
         {AccelerationUnit::MetersPerSecondSquared, AccelerationUnit::KilometersPerHourPerSecond,
          AccelerationUnit::GForce}},
        {LabeledChannel::YawRate,
         {AngularVelocityUnit::DegreesPerSecond, AngularVelocityUnit::RadiansPerSecond}},
    };
    for (const Case& c : cases) {
        const auto allowed = allowed_units_for_kind(c.role);
        // The vectors are compared element by element, so the order of the allowed units is part
        // of what is pinned. Gear expects an empty list.
        EXPECT_EQ(std::vector<U>(allowed.begin(), allowed.end()), c.units)
            << static_cast<int>(c.role);
    }
}

TEST(LabeledChannelChecks, ChoicesAreCompleteAndConsistent) {
    // Each case edits the three inputs through its change function; check_units is handed on to
    // the call and complete is the answer expected.
    struct Case {
        const char* name;
        std::function<void(LabeledAssignments&, std::map<LabeledChannel, ConcreteUnit>&,
                           std::optional<TimeUnit>&)>
            change;
        bool check_units;
        bool complete;
    };
    // Sets the assignment alone and leaves the units map as it is, so a case that wants a unit for
    // the role has to add it itself.
    auto choose = [](LabeledAssignments& c, LabeledChannel role, const char* name) {
        c[role] = LabeledChannelAssignment::explicit_choice(recorded(name));
    };
    // The cases come in pairs where it matters: the same gap in units is refused with unit
    // checking on and accepted with it off. A missing required role, such as distance, is refused
    // even with checking off.
    const Case cases[] = {
        {"five roles, units unchecked", [](auto&, auto& u, auto&) { u.clear(); }, false, true},
        {"five roles with units", [](auto&, auto&, auto&) {}, true, true},
        {"distance missing",
         [](auto& c, auto&, auto&) {
             c[LabeledChannel::Distance] = LabeledChannelAssignment::none();
         },
         false, false},
        {"no time unit", [](auto&, auto&, auto& t) { t.reset(); }, true, false},
        {"no time unit, unchecked", [](auto&, auto&, auto& t) { t.reset(); }, false, true},
        {"throttle in bar",
         [&](auto& c, auto& u, auto&) {
             // Throttle is not among the five required roles, but once it is chosen it needs a
             // unit from its own list: bar passes, metres per second fails, and so does no unit at
             // all.
             choose(c, LabeledChannel::Throttle, "thr");
             u[LabeledChannel::Throttle] = PressureUnit::Bar;
         },
         true, true},
        {"throttle in m/s",
         [&](auto& c, auto& u, auto&) {
             choose(c, LabeledChannel::Throttle, "thr");
             u[LabeledChannel::Throttle] = SpeedUnit::MetersPerSecond;
         },
         true, false},
        {"throttle without a unit",
         [&](auto& c, auto&, auto&) { choose(c, LabeledChannel::Throttle, "thr"); }, true, false},
        {"one pedal channel in percent and bar",
         [&](auto& c, auto& u, auto&) {
             // Percent and bar are each allowed for a pedal, so neither role is wrong alone. The
             // case fails because both roles name the channel pedal, and one recorded channel
             // cannot be in two units.
             choose(c, LabeledChannel::Throttle, "pedal");
             choose(c, LabeledChannel::Brake, "pedal");
             u[LabeledChannel::Throttle] = PercentageUnit::Percent;
             u[LabeledChannel::Brake] = PressureUnit::Bar;
         },
         true, false},
        {"one pedal channel in percent twice",
         [&](auto& c, auto& u, auto&) {
             // Sharing a channel between two roles is not itself refused; with percent given for
             // both, the choices are complete.
             choose(c, LabeledChannel::Throttle, "pedal");
             choose(c, LabeledChannel::Brake, "pedal");
             u[LabeledChannel::Throttle] = PercentageUnit::Percent;
             u[LabeledChannel::Brake] = PercentageUnit::Percent;
         },
         true, true},
        {"gear chosen",
         [&](auto& c, auto& u, auto&) {
             // The allowed list for gear is empty, so no unit can satisfy the check, not even a
             // count. With unit checking off, the same choice passes.
             choose(c, LabeledChannel::Gear, "gear");
             u[LabeledChannel::Gear] = CountUnit::Count;
         },
         true, false},
        {"gear chosen, unchecked",
         [&](auto& c, auto&, auto&) { choose(c, LabeledChannel::Gear, "g"); }, false, true},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case keep the edits of one from leaking into the next.
        LabeledAssignments choices = five_roles();
        auto units = five_units();
        std::optional<TimeUnit> time = TimeUnit::Seconds;
        c.change(choices, units, time);
        EXPECT_EQ(import_choices_complete(choices, time, units, c.check_units), c.complete)
            << c.name;
    }
}

TEST(LabeledChannelChecks, ExtraChannelsKeepFileOrder) {
    auto samples = testing::samples_with({0.0, 1.0}, {testing::float_channel("oil", {1.0, 2.0}),
                                                      testing::float_channel("water", {3.0, 4.0})});
    const TelemetryFile file = testing::build(std::move(samples));
    std::vector<ChannelName> names;
    // The names are gathered in the order extra_channels returns them, so the comparison below
    // covers order as well as membership.
    for (const ChannelCatalogEntry& entry : extra_channels(file)) {
        names.push_back(entry.name);
    }
    // Every role here is bound, so no recorded channel is set aside.
    std::vector<ChannelName> expected;
    for (const ChannelCatalogEntry& entry : file.channel_catalog()) {
        expected.push_back(entry.name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.back(), testing::named("water"));
}

// The channel choices offer every recorded channel, the required roles only those of
// floating-point values; the file's own channel of a required role it leaves unchosen is no
// recording and is not offered.
TEST(LabeledChannelChecks, RecordedChannelOptionsLeaveOutUnchosenRequiredNames) {
    auto samples = testing::samples_with({0.0, 1.0}, {testing::float_channel("oil", {1.0, 2.0}),
                                                      testing::int_channel("gear", {1, 2})});
    TelemetryFileState state = testing::build(std::move(samples)).state_copy();
    // The role is left unchosen in two ways, by an entry of none and by no entry at all, and both
    // must have the same effect: speed and heading are absent from the expected options.
    state.labeled_assignments[LabeledChannel::Speed] = LabeledChannelAssignment::none();
    state.labeled_assignments.erase(LabeledChannel::Heading);  // no entry counts as none
    const TelemetryFile file = TelemetryFile::from_state(std::move(state));
    // The flag tells whether the channel holds floating-point values and so may serve a required
    // role. The integer channel gear is still offered, with the flag false.
    const std::vector<RecordedChannelOption> expected = {{testing::named("latitude"), true},
                                                         {testing::named("longitude"), true},
                                                         {testing::named("distance"), true},
                                                         {testing::named("oil"), true},
                                                         {testing::named("gear"), false}};
    EXPECT_EQ(recorded_channel_options(file), expected);
}

}  // namespace
}  // namespace kelvanor::telemetry
