/*
 * Checks the operations that derive a new telemetry file from existing ones: binding channels to
 * roles, reading values again in chosen source units, and joining two recordings. FileSpec and
 * make_file build small in-memory files, while defined_assignments and mandatory_units supply the
 * valid choices that tests then spoil in one place. Where a test needs a state that make_file does
 * not produce, it copies the file's state, changes it and builds a file from the copy. The last
 * test feeds a joined file's configuration back into the recordings it came from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native_test_support.hpp"
#include "telemetry-lib/telemetry_files/derived_files.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

// Within this namespace the name hides any global nan function that <cmath> declares.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The defaults describe three valid samples with a gear channel of integers and no start time,
// video or gear role. Distance brings its own length while the other channels take theirs from
// times, so a test that changes the number of times must change distance as well.
struct FileSpec {
    std::vector<double> times = {0, 1, 2};
    std::vector<std::optional<double>> distance = {0.0, 10.0, 20.0};
    std::optional<std::string> name;
    std::optional<DateTime> start;
    bool extra_int = true;
    std::vector<std::uint64_t> discontinuities;
    bool float_gear = false;                  // the gear channel recorded as floats
    bool gear_role = false;                   // the gear channel bound to the gear role
    bool video = false;                       // video positions, none of them set
    std::optional<std::string> last_channel;  // one more float channel, after all others
};

// Sets the fields that decide timing and joining; name, start, gear and video options keep their
// defaults and are set on the result where needed.
FileSpec spec_of(std::vector<double> times, std::vector<std::optional<double>> distance,
                 std::vector<std::uint64_t> discontinuities = {}, bool extra_int = true) {
    FileSpec spec;
    spec.times = std::move(times);
    spec.distance = std::move(distance);
    spec.discontinuities = std::move(discontinuities);
    spec.extra_int = extra_int;
    return spec;
}

// Channels are added in a fixed order: speed, heading, latitude, longitude, distance, gear, pedal,
// then last_channel. Tests rely on it: pedal is index 6 when gear is present, and a join reports
// faults in the second file's channel order.
TelemetryFile make_file(const FileSpec& spec) {
    const std::size_t n = spec.times.size();
    std::vector<TelemetryChannel> channels;
    for (const char* role : {"speed", "heading", "latitude", "longitude"}) {
        channels.push_back(
            {ChannelValues::floats(std::vector<double>(n, 1.0)), {"s", role}, CanonicalUnit::None});
    }
    channels.push_back({ChannelValues::from_optional_floats(spec.distance),
                        {"s", "distance"},
                        CanonicalUnit::Distance});
    if (spec.extra_int) {
        // The values are 3 in both forms, so two files can differ in the channel's type alone.
        channels.push_back({spec.float_gear ? ChannelValues::floats(std::vector<double>(n, 3.0))
                                            : ChannelValues::ints(std::vector<std::int64_t>(n, 3)),
                            {"s", "gear"},
                            CanonicalUnit::Count});
    }
    channels.push_back(
        {ChannelValues::floats(std::vector<double>(n, 50.0)), {"s", "pedal"}, CanonicalUnit::None});
    if (spec.last_channel) {
        channels.push_back({ChannelValues::floats(std::vector<double>(n, 1.0)),
                            {"s", *spec.last_channel},
                            CanonicalUnit::None});
    }
    // The role names come from system "s", the same one the channels above use.
    MandatoryChannelNames names = MandatoryChannelNames::for_system("s");
    if (spec.gear_role) {
        EXPECT_TRUE(names.set(LabeledChannel::Gear, ChannelName("s", "gear")).has_value());
    }
    TelemetrySamples samples = native_test::samples_with(names);
    if (spec.video) {
        samples.video_positions = VideoPositions(n);
    }
    samples.display_name = spec.name;
    samples.start_time = spec.start;
    samples.timestamps = spec.times;
    samples.channels = std::move(channels);
    auto file = TelemetryFile::from_samples(std::move(samples));
    // EXPECT is used because gtest's ASSERT macros do not work in a function that returns a value.
    EXPECT_TRUE(file.has_value()) << file.error().text();
    // Discontinuities are set on the finished file, from flags made out of the listed sample
    // indices. Index 1 marks a break at the second sample.
    if (!spec.discontinuities.empty()) {
        file->set_discontinuities_from_flags(telemetry::testing::cut_flags(
            file->sample_count(), {spec.discontinuities.begin(), spec.discontinuities.end()}));
    }
    return *file;
}

// Gives the whole set of roles an entry, first none, then real channels for the five mandatory
// ones. The none entries matter: with_assignments accepts an optional role set to none but refuses
// one that has no entry.
LabeledAssignments defined_assignments() {
    LabeledAssignments out;
    // The cast relies on the roles being numbered from 0 without gaps up to labeled_channel_count.
    for (std::size_t i = 0; i < labeled_channel_count; ++i) {
        out[static_cast<LabeledChannel>(i)] = LabeledChannelAssignment::none();
    }
    // Spelling out std::pair in the first element lets the type of the braced list be deduced; the
    // others convert to it.
    for (const auto& [role, name] : {std::pair{LabeledChannel::Speed, "speed"},
                                     {LabeledChannel::Heading, "heading"},
                                     {LabeledChannel::Latitude, "latitude"},
                                     {LabeledChannel::Longitude, "longitude"},
                                     {LabeledChannel::Distance, "distance"}}) {
        out[role] = LabeledChannelAssignment::defined(ChannelName("s", name));
    }
    return out;
}

TEST(WithAssignments, BindsRolesAndCountsTheRevision) {
    const TelemetryFile file = make_file({});
    LabeledAssignments assignments = defined_assignments();
    assignments[LabeledChannel::Gear] = LabeledChannelAssignment::explicit_choice({"s", "gear"});
    const auto bound = with_assignments(file, assignments);
    ASSERT_TRUE(bound.has_value()) << bound.error().text();
    // A derived file counts one revision above its source, and the source itself stays unbound, as
    // the last check shows.
    EXPECT_EQ(bound->revision(), file.revision() + 1);
    EXPECT_EQ(bound->mandatory_channel_names().get(LabeledChannel::Gear), ChannelName("s", "gear"));
    EXPECT_EQ(bound->labeled_assignments(), assignments);
    EXPECT_FALSE(file.mandatory_channel_names().get(LabeledChannel::Gear).has_value());
}

TEST(WithAssignments, RefusesUnusableBindings) {
    const TelemetryFile file = make_file({});
    struct Case {
        LabeledChannel role;
        std::optional<LabeledChannelAssignment> assignment;  // nothing: no entry
        std::string text;
    };
    // A mandatory role may not be none, and even an optional role such as Brake needs an entry. A
    // named channel must exist, and Heading refuses gear because its values are integers.
    const Case cases[] = {
        {LabeledChannel::Speed, LabeledChannelAssignment::none(), "Speed requires a channel"},
        {LabeledChannel::Brake, std::nullopt, "Brake requires a channel"},
        {LabeledChannel::Speed, LabeledChannelAssignment::defined({"s", "nope"}),
         "Speed channel s::nope is not present in the file"},
        {LabeledChannel::Heading, LabeledChannelAssignment::defined({"s", "gear"}),
         "Heading channel s::gear must contain floating-point values"},
    };
    for (const Case& c : cases) {
        LabeledAssignments assignments = defined_assignments();
        if (c.assignment) {
            assignments[c.role] = *c.assignment;
        } else {
            // Erasing differs from assigning none: it takes the role out of the map.
            assignments.erase(c.role);
        }
        const auto bound = with_assignments(file, assignments);
        ASSERT_FALSE(bound.has_value());
        EXPECT_EQ(bound.error().text(), c.text);
    }
}

TEST(WithAssignments, DistanceChannelChosenByTheUser) {
    // pedal holds 50, 50, 50; a decreasing candidate is refused.
    FileSpec spec;
    TelemetryFile file = make_file(spec);
    LabeledAssignments assignments = defined_assignments();
    // The constant values 50, 50, 50 pass, so distance may stand still but not fall.
    assignments[LabeledChannel::Distance] =
        LabeledChannelAssignment::explicit_choice({"s", "pedal"});
    EXPECT_TRUE(with_assignments(file, assignments).has_value());

    // The state copy lets a channel be changed without touching the file it came from. Index 6 is
    // pedal in make_file's order.
    TelemetryFileState state = file.state_copy();
    state.channels_for_change()[6].values = ChannelValues::floats({0.0, 10.0, 9.0});
    const auto refused = with_assignments(TelemetryFile::from_state(state), assignments);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "distance channel s::pedal is not monotonically increasing");
    // A NaN between 0 and 5 does not count as a decrease, so the channel is accepted.
    state.channels_for_change()[6].values = ChannelValues::floats({0.0, nan, 5.0});
    EXPECT_TRUE(with_assignments(TelemetryFile::from_state(state), assignments).has_value());
}

// Gives the file a source-units record with no channel units in it. Even with no time unit the
// record matters: with_source_units converts a file that has one and leaves the values of a file
// without one alone.
TelemetryFile with_units(TelemetryFile file, std::optional<TimeUnit> time) {
    TelemetryFileState state = file.state_copy();
    state.source_units = SourceUnits{time, {}};
    return TelemetryFile::from_state(state);
}

// One unit for each role that defined_assignments binds. Leaving out Speed, for instance, makes
// with_source_units fail with RequiresSourceUnit.
std::map<LabeledChannel, ConcreteUnit> mandatory_units() {
    return {{LabeledChannel::Speed, SpeedUnit::KilometersPerHour},
            {LabeledChannel::Heading, AngleUnit::Degrees},
            {LabeledChannel::Latitude, AngleUnit::Degrees},
            {LabeledChannel::Longitude, AngleUnit::Degrees},
            {LabeledChannel::Distance, DistanceUnit::Meters}};
}

TEST(WithSourceUnits, ReReadsTimesInTheChosenUnit) {
    const TelemetryFile file =
        with_units(make_file(spec_of({1000, 1500, 2000}, {0.0, 10.0, 20.0})), std::nullopt);
    const auto ms =
        with_source_units(file, defined_assignments(), mandatory_units(), TimeUnit::Milliseconds);
    ASSERT_TRUE(ms.has_value()) << ms.error().text();
    // The times are scaled and then start from zero: 1000, 1500 and 2000 ms become 0, 0.5 and 1 s.
    EXPECT_EQ(*ms->state_copy().timestamps, (std::vector<double>{0, 0.5, 1}));
    // The stored speed of 1 is read as km/h, which is 1 / 3.6 m/s.
    EXPECT_NEAR(*ms->channel_values_in({"s", "speed"}, 0, 0)->optional_float(0), 1.0 / 3.6, 1e-12);
    const auto again =
        with_source_units(*ms, defined_assignments(), mandatory_units(), TimeUnit::Seconds);
    ASSERT_TRUE(again.has_value());
    // Going from milliseconds to seconds multiplies 0, 0.5 and 1 by 1000. The original offset of
    // 1000 does not come back.
    EXPECT_EQ(*again->state_copy().timestamps, (std::vector<double>{0, 500, 1000}));
    // The previous choice is undone first: speed converted once, not twice.
    EXPECT_NEAR(*again->channel_values_in({"s", "speed"}, 0, 0)->optional_float(0), 1.0 / 3.6,
                1e-12);
}

TEST(WithSourceUnits, ChecksUnitsAndFallsBackWithoutSourceUnits) {
    const TelemetryFile file = with_units(make_file({}), std::nullopt);
    auto units = mandatory_units();
    // The unit must be of the role's own kind: a speed unit cannot describe an angle.
    units[LabeledChannel::Heading] = SpeedUnit::MetersPerSecond;
    EXPECT_EQ(
        with_source_units(file, defined_assignments(), units, TimeUnit::Seconds).error().text(),
        "Heading requires a Angle source unit, got Speed");
    units = mandatory_units();
    units.erase(LabeledChannel::Speed);
    EXPECT_EQ(with_source_units(file, defined_assignments(), units, TimeUnit::Seconds).error().kind,
              ChannelAssignmentError::Kind::RequiresSourceUnit);
    // Throttle and Brake share one channel here but claim different units for it. Its values can
    // be converted just one way, so the choice is refused.
    LabeledAssignments assignments = defined_assignments();
    assignments[LabeledChannel::Throttle] =
        LabeledChannelAssignment::explicit_choice({"s", "pedal"});
    assignments[LabeledChannel::Brake] = LabeledChannelAssignment::explicit_choice({"s", "pedal"});
    units = mandatory_units();
    units[LabeledChannel::Throttle] = PercentageUnit::Percent;
    units[LabeledChannel::Brake] = PercentageUnit::UnitFraction;
    EXPECT_EQ(with_source_units(file, assignments, units, TimeUnit::Seconds).error().kind,
              ChannelAssignmentError::Kind::ConflictingSourceUnits);

    // This file has no source-units record. The chosen milliseconds are therefore ignored and the
    // times stay 5, 6 and 7, but the assignments are applied and the revision still goes up.
    const TelemetryFile plain = make_file(spec_of({5, 6, 7}, {0.0, 10.0, 20.0}));
    const auto same =
        with_source_units(plain, defined_assignments(), mandatory_units(), TimeUnit::Milliseconds);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(*same->state_copy().timestamps, (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(same->revision(), plain.revision() + 1);
}

TEST(ExtendedBy, AppendsShiftedAndKeepsRecordingsApart) {
    const TelemetryFile a = make_file(spec_of({0, 60, 120}, {0.0, 100.0, 200.0}, {1}));
    const TelemetryFile b = make_file(spec_of({0, 30, 60}, {0.0, std::nullopt, 50.0}, {2}));
    const auto joined = extended_by(a, b);
    ASSERT_TRUE(joined.has_value()) << joined.error().text();
    // The second file is shifted by 120, the last time of the first, so 0, 30, 60 become 120, 150,
    // 180. The time 120 appears twice, once from each recording.
    EXPECT_EQ(*joined->state_copy().timestamps, (std::vector<double>{0, 60, 120, 120, 150, 180}));
    // Break 1 comes from the first file, 3 is the join itself, and 5 is the second file's break 2
    // moved by the first file's three samples.
    EXPECT_EQ(joined->discontinuities(), (std::vector<std::uint64_t>{1, 3, 5}));
    // Distance continues from where the first file ended, 200 + 50 = 250, and the missing sample
    // at index 4 stays missing instead of being filled.
    EXPECT_DOUBLE_EQ(*joined->channel_values_in({"s", "distance"}, 5, 5)->optional_float(0), 250.0);
    EXPECT_FALSE(joined->channel_values_in({"s", "distance"}, 4, 4)->is_present(0));
    EXPECT_EQ(*joined->channel_values_in({"s", "gear"}, 4, 4)->optional_int(0), 3);
    // No value is interpolated across the join.
    EXPECT_TRUE(joined->is_discontinuity(3));
    // A second recording that opens with a gap breaks at the join once.
    const auto opening_gap =
        extended_by(a, make_file(spec_of({0, 30, 60}, {0.0, 10.0, 20.0}, {0, 2})));
    ASSERT_TRUE(opening_gap.has_value()) << opening_gap.error().text();
    // The second file's own break at 0 lands on index 3, the same place as the join, and is listed
    // once.
    EXPECT_EQ(opening_gap->discontinuities(), (std::vector<std::uint64_t>{1, 3, 5}));
}

TEST(ExtendedBy, EmptyFirstFileAndMissingChannels) {
    // With no samples to follow, the second file's times are not shifted and no break is set at
    // the join.
    const auto from_empty = extended_by(make_file(spec_of({}, {})), make_file({}));
    ASSERT_TRUE(from_empty.has_value()) << from_empty.error().text();
    EXPECT_EQ(*from_empty->state_copy().timestamps, (std::vector<double>{0, 1, 2}));
    EXPECT_TRUE(from_empty->discontinuities().empty());

    // The second file has no gear channel, and the join refuses it rather than padding the column
    // with absent values.
    const auto missing =
        extended_by(make_file({}), make_file(spec_of({0, 1, 2}, {0.0, 10.0, 20.0}, {}, false)));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "Missing channel in file 2: s::gear");
}

TEST(ExtendedBy, ShiftsEventsAndRenamesConflictingOnes) {
    TelemetryFile a = make_file({});
    TelemetryFile b = make_file({});
    ASSERT_TRUE(a.insert_event({"same", 0.5, std::nullopt, "t", std::nullopt, std::nullopt}));
    ASSERT_TRUE(b.insert_event({"same", 0.5, std::nullopt, "t", std::nullopt, std::nullopt}));
    ASSERT_TRUE(b.insert_event({"only-b", 1.0, 1.5, "t", std::nullopt, std::nullopt}));
    const auto joined = extended_by(a, b);
    ASSERT_TRUE(joined.has_value());
    const auto events = joined->events().by_time();
    // The first file ends at 2, so the second file's events move from 0.5 to 2.5 and from 1.0 to
    // 3.0, with the end going from 1.5 to 3.5. The event whose id is already taken gets a new id
    // starting with "projected:", while the unique id is kept.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->id, "same");
    EXPECT_EQ(events[1]->timestamp, 2.5);
    EXPECT_EQ(events[1]->id.rfind("projected:", 0), 0u);
    EXPECT_EQ(events[2]->id, "only-b");
    EXPECT_EQ(events[2]->end_timestamp, 3.5);
}

// With several faults, the first one reported follows the join's own steps: role names, shifted
// times, the second file's channels in its order, the first file's channels, video; recorded start
// times that overlap come last.
TEST(ExtendedBy, ReportsTheFirstFaultInTheOrderOfItsSteps) {
    const DateTime start{2024, 5, 1, 3600, 0};
    const DateTime a_minute_later{2024, 5, 1, 3660, 0};
    // Starts a minute after the first file, which records for two: its times shifted by that
    // minute still follow the first file's, but its recording overlaps.
    auto overlapping = [&](FileSpec spec) {
        // Shifted by 60 these times become 120, 150 and 180, and the first file's last time is
        // 120.
        spec.times = {60, 90, 120};
        spec.start = a_minute_later;
        return spec;
    };
    FileSpec first = spec_of({0, 60, 120}, {0.0, 100.0, 200.0});
    first.start = start;
    FileSpec with_video = first;
    with_video.video = true;
    // Each of these specs has the overlap plus one more fault, so the reported error shows which
    // check comes first.
    FileSpec other_roles = overlapping({});
    other_roles.gear_role = true;
    FileSpec float_gear = overlapping({});
    float_gear.float_gear = true;
    FileSpec float_gear_then_extra = float_gear;
    // Without a start time there is no overlap left to report. The faults that remain are the
    // float gear and the extra channel, which the first file lacks. Gear stands before extra in
    // make_file's order, so the gear error must win.
    float_gear_then_extra.start.reset();
    float_gear_then_extra.last_channel = "extra";
    struct Case {
        const char* name;
        FileSpec first;
        FileSpec second;
        const char* error;
    };
    // The last case has the overlap alone. It proves that the overlap is a fault in itself, which
    // the cases expecting another error depend on.
    const std::vector<Case> cases = {
        {"role names before overlapping times", first, other_roles,
         "Mandatory channel names do not match"},
        {"channel types before overlapping times", first, float_gear,
         "Type missmatch in channel s::gear"},
        {"the second file's channel order", spec_of({0, 1, 2}, {0.0, 10.0, 20.0}),
         float_gear_then_extra, "Type missmatch in channel s::gear"},
        {"video before overlapping times", with_video, overlapping({}),
         "File 2 doesn't have video"},
        {"overlapping times alone", first, overlapping({}),
         "File 2, starts before the file it would extend ends"},
    };
    for (const Case& c : cases) {
        const auto joined = extended_by(make_file(c.first), make_file(c.second));
        ASSERT_FALSE(joined.has_value()) << c.name;
        EXPECT_EQ(joined.error().text(), c.error) << c.name;
    }
}

// A saved workspace keeps the configuration of an extended outing and applies it to each
// recording again before joining them: the joined file keeps the source units both recordings
// were read in, so that its configuration still applies to them. Units that differ describe
// neither half and are dropped.
TEST(ExtendedBy, KeepsTheSourceUnitsBothRecordingsWereReadIn) {
    // The empty source-units record from with_units is needed first. Without it with_source_units
    // would ignore the units and the files would have none to keep.
    const auto read_in = [](TimeUnit time) {
        auto file = with_source_units(with_units(make_file({}), std::nullopt),
                                      defined_assignments(), mandatory_units(), time);
        EXPECT_TRUE(file.has_value()) << file.error().text();
        return *file;
    };
    const TelemetryFile a = read_in(TimeUnit::Milliseconds);
    const TelemetryFile b = read_in(TimeUnit::Milliseconds);
    const auto joined = extended_by(a, b);
    ASSERT_TRUE(joined.has_value()) << joined.error().text();
    const Configuration saved = Configuration::of_file(*joined);
    EXPECT_TRUE(saved.requires_source_units);
    EXPECT_EQ(saved.time_unit, TimeUnit::Milliseconds);
    // Applies the joined file's configuration to each half separately. Each must end up with the
    // configuration it already had, although the saved one was taken from a different file.
    for (const TelemetryFile* recording : {&a, &b}) {
        const auto again = apply_configuration(saved, *recording);
        ASSERT_TRUE(again.has_value()) << again.error().message;
        EXPECT_EQ(Configuration::of_file(*again), Configuration::of_file(*recording));
    }

    // Milliseconds and seconds disagree, but the join still succeeds; the result just has no
    // source-units record.
    const auto mixed = extended_by(a, read_in(TimeUnit::Seconds));
    ASSERT_TRUE(mixed.has_value()) << mixed.error().text();
    EXPECT_FALSE(mixed->has_source_units());
}

}  // namespace
}  // namespace kelvanor::telemetry
