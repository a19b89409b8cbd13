/*
 * Checks the queries that a telemetry file answers about its samples, channels, roles, positions,
 * cuts, units and events, and the test of whether one file can follow another. Files are mostly
 * built from samples and read directly; some tests instead write into the locked storage, or edit
 * a copy of the state and rebuild a file from it, to reach less usual states. Queries whose names
 * start with try_ give no answer while a write guard is held, so a guard must be gone before such
 * a query is expected to succeed.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/derived_files.hpp"

#include "small_files.hpp"
#include "telemetry-lib/telemetry_files/extension_check.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace testing;

TEST(Queries, TimestampRangesAndCompleteness) {
    const TelemetryFile file = build(samples_with({0, 1, 2, 3, 4, 5, 6, 7}));
    // An empty range inside the file gives an empty list, whereas a reversed range or one past the
    // end gives no list at all. The end is left out, so 8 is allowed for eight samples.
    EXPECT_EQ(file.timestamps_in(3, 3), std::vector<double>{});
    EXPECT_FALSE(file.timestamps_in(4, 3));
    EXPECT_FALSE(file.timestamps_in(0, 9));
    EXPECT_EQ(file.timestamps_in(0, 8)->size(), 8u);
    EXPECT_TRUE(file.try_is_complete());
    // The guard is a temporary, released at the end of this statement. If it were kept, the next
    // query would fail because of the lock and not because of the boundary.
    file.storage().write()->input_boundary = 5;
    EXPECT_FALSE(file.try_is_complete());
}

TEST(Queries, BoundedSampleCountStopsAtTheInputBoundary) {
    struct Case {
        std::size_t samples;
        std::optional<std::uint64_t> boundary;
        BoundedSampleCount expected;
    };
    // The count is the smaller of samples and boundary: 12 samples with a boundary of 10 give 10.
    // Without a boundary the full count is given and marked as unbounded.
    for (const Case& c : {Case{8, 10, {.count = 8, .unbounded = false}},
                          Case{12, 10, {.count = 10, .unbounded = false}},
                          Case{12, std::nullopt, {.count = 12, .unbounded = true}}}) {
        const TelemetryFile file = build(samples_with(std::vector<double>(c.samples, 0.0)));
        file.storage().write()->input_boundary = c.boundary;
        EXPECT_EQ(file.bounded_sample_count(), c.expected) << c.samples;
    }
}

TEST(Queries, NonBlockingQueriesAnswerNothingWhileAWriterHoldsTheLock) {
    const TelemetryFile file = build(samples_with({0, 1, 2}));
    TelemetryEvent event;
    event.id = "a";
    event.event_type = "pit";
    ASSERT_TRUE(file.insert_event(event));
    {
        // Held until the end of the block, so that each query inside meets a locked storage.
        const auto writing = file.storage().write();
        // The file has no boundary and so is complete; false here only means that the state could
        // not be read.
        EXPECT_FALSE(file.try_is_complete());
        EXPECT_FALSE(file.try_snapshot());
        // A null pointer means no answer, which differs from a set without any types.
        EXPECT_EQ(file.try_event_types(), nullptr);
        EXPECT_FALSE(file.try_sample_at(1.0));
    }
    ASSERT_NE(file.try_event_types(), nullptr);
    EXPECT_EQ(*file.try_event_types(), EventTypeSet{"pit"});

    // The snapshot is a file of its own: later changes of the original do not reach it.
    const std::optional<TelemetryFile> snapshot = file.try_snapshot();
    ASSERT_TRUE(snapshot);
    // Nothing has changed since the snapshot was taken, so equality of files does not rest on
    // their contents alone.
    EXPECT_NE(*snapshot, file);
    file.set_display_name("renamed");
    EXPECT_FALSE(snapshot->display_name());
    EXPECT_EQ(snapshot->sample_count(), 3u);
    EXPECT_EQ(snapshot->events().size(), 1u);

    // A file still being received gives no snapshot.
    file.storage().write()->input_boundary = 2;
    EXPECT_FALSE(file.try_snapshot());
}

TEST(Queries, VideoPositionsArePresentOrNot) {
    auto samples = samples_with({0, 1});
    EXPECT_FALSE(build(samples).has_video_positions());
    // The column counts even though both of its entries are absent.
    samples.video_positions = VideoPositions(2);
    EXPECT_TRUE(build(std::move(samples)).has_video_positions());
}

TEST(Queries, ChannelsRolesAndUnits) {
    auto samples =
        samples_with({0, 1}, {int_channel("gear", {1, 2}), float_channel("rpm", {1, 2})});
    // A role is tied to a channel by name, so each role set here names a channel added above.
    samples.mandatory_channel_names.set(LabeledChannel::Gear, named("gear")).value();
    samples.mandatory_channel_names.set(LabeledChannel::Rpm, named("rpm")).value();
    const TelemetryFile file = build(std::move(samples));
    EXPECT_TRUE(file.has_labeled_channel(OptionalRole::Gear));
    EXPECT_FALSE(file.has_labeled_channel(OptionalRole::Brake));
    EXPECT_EQ(file.labeled_channel_unit(OptionalRole::Gear), CanonicalUnit::Count);
    EXPECT_EQ(file.channel_unit(named("speed")), CanonicalUnit::Speed);
    EXPECT_FALSE(file.channel_unit(named("nope")));
    EXPECT_EQ(file.additional_channel_names(),
              (std::vector<ChannelName>{named("distance"), named("gear"), named("rpm")}));
    const auto catalog = file.channel_catalog();
    // Five channels come from samples_with and two are added, which puts gear at position 5.
    ASSERT_EQ(catalog.size(), 7u);
    EXPECT_EQ(catalog[5],
              (ChannelCatalogEntry{named("gear"), 5, CanonicalUnit::Count, ChannelType::Int}));
    // Both ends are included, so 1 to 1 reads one sample.
    EXPECT_EQ(file.channel_values_in(named("gear"), 1, 1)->value_at(0), SampleValue::of_int(2));
    EXPECT_EQ(file.channel_values_in(named("rpm"), 1, 1)->size(), 1u);
    // A last index before the first gives an empty column, although sample 2 does not exist in
    // this file.
    EXPECT_EQ(file.channel_values_in(named("rpm"), 2, 1)->size(), 0u);
    EXPECT_EQ(file.mandatory_value_at_sample(MandatoryValueRole::Distance, 1), 1.0);
    EXPECT_FALSE(file.mandatory_value_at_sample(MandatoryValueRole::Distance, 2));
}

TEST(Queries, GearSlotNamingAMissingChannelIsNotALabeledChannel) {
    TelemetryFile file = build(samples_with({0, 1}));
    // The role is set on a copy of the state, and a file is rebuilt from it, so that the role can
    // name a channel which the file does not hold.
    auto state = file.state_copy();
    state.mandatory_channel_names.set(LabeledChannel::Gear, named("gone")).value();
    file = TelemetryFile::from_state(std::move(state));
    EXPECT_FALSE(file.has_labeled_channel(OptionalRole::Gear));
    EXPECT_FALSE(file.labeled_channel_unit(OptionalRole::Gear));
}

TEST(Queries, PositionsNeedBothColumns) {
    auto samples = samples_with({0, 1, 2});
    replace_channel(samples, float_channel("latitude", {1.0, std::nullopt, 3.0}));
    const TelemetryFile file = build(std::move(samples));
    EXPECT_EQ(file.position_at_sample(0), (Point{1.0, 0.0}));
    // Longitude is present at sample 1, but one coordinate alone gives no position.
    EXPECT_FALSE(file.position_at_sample(1));
    // Read whole, the positions are those of the samples one by one.
    const auto all = file.positions();
    ASSERT_EQ(all.size(), 3u);
    for (std::uint64_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], file.position_at_sample(i)) << i;
    }
    EXPECT_TRUE(all[2]);

    auto state = file.state_copy();
    // Turns the latitude column at row 2 into integers. The two columns then no longer serve as a
    // pair of coordinates, and positions() gives an empty list instead of three absent entries.
    make_unique_value(state.channels)[2] = int_channel("latitude", {1, 2, 3});
    EXPECT_FALSE(position_columns(state));
    EXPECT_TRUE(TelemetryFile::from_state(std::move(state)).positions().empty());
}

TEST(Queries, UnpopulatedValuesAreTheAbsentValuesOfChannelsWithoutData) {
    auto samples = samples_with(
        {0, 1, 2}, {int_channel("gear", {std::nullopt, std::nullopt, std::nullopt}),
                    float_channel("rpm", {std::nullopt, 2.0, std::nullopt}),
                    float_channel("boost", {std::nullopt, std::nullopt, std::nullopt})});
    const TelemetryFile file = build(std::move(samples));
    std::vector<std::size_t> rows;
    // The names are asked for in an order unlike that of the file, so the results must follow the
    // request. rpm holds one value and therefore yields nothing.
    for (const char* name : {"boost", "rpm", "gear"}) {
        for (const ChannelCatalogEntry& entry : file.channel_catalog()) {
            if (entry.name == named(name)) {
                rows.push_back(static_cast<std::size_t>(entry.position));
            }
        }
    }
    // Stops here if a name was not found, since the rows would then no longer line up with the
    // expected values.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(file.unpopulated_values(rows),
              (std::vector<std::optional<SampleValue>>{SampleValue::absent(ChannelType::Float),
                                                       std::nullopt,
                                                       SampleValue::absent(ChannelType::Int)}));
}

TEST(Queries, DiscontinuitiesAndTheirRanges) {
    const TelemetryFile file = build(samples_with({0, 1, 2, 3, 4, 5, 6, 7}));
    // Six flags for eight samples: the samples beyond the flags have no cut.
    file.set_discontinuities_from_flags({false, false, true, false, false, true});
    EXPECT_EQ(file.discontinuities(), (std::vector<std::uint64_t>{2, 5}));
    EXPECT_TRUE(file.is_discontinuity(5));
    // The end is left out, so the cut at 5 is not reported.
    EXPECT_EQ(file.discontinuities_in(2, 5), std::vector<std::uint64_t>{2});
    EXPECT_TRUE(file.discontinuities_in(5, 5).empty());
    EXPECT_TRUE(file.discontinuities_in(6, 5).empty());
    // Valid indexes end at 7, so a cut at 8, the sample count, is already outside.
    EXPECT_DEATH(file.set_discontinuities_from_flags(cut_flags(file.sample_count(), {8})),
                 "export discontinuity is outside the file");

    // Replaces the earlier cuts at 2 and 5 and does not add to them.
    file.set_discontinuities({1, 7});
    EXPECT_EQ(file.discontinuities(), (std::vector<std::uint64_t>{1, 7}));
    file.set_discontinuities({});
    EXPECT_TRUE(file.discontinuities().empty());
    EXPECT_DEATH(file.set_discontinuities({3, 8}), "export discontinuity is outside the file");
}

TEST(Queries, ChannelSampleIsTheElementAtAWholeIndex) {
    const TelemetryFile file =
        build(samples_with({0, 1, 2}, {int_channel("gear", {std::nullopt, 4, 5}),
                                       float_channel("rpm", {1000.0, std::nullopt, 3000.0})}));
    EXPECT_EQ(file.channel_sample(named("gear"), 1), SampleValue::of_int(4));
    // An absent value still carries the channel's type. A sample past the end or an unknown
    // channel gives no value at all.
    EXPECT_EQ(file.channel_sample(named("gear"), 0), SampleValue::absent(ChannelType::Int));
    EXPECT_EQ(file.channel_sample(named("rpm"), 2), SampleValue::of_float(3000.0));
    EXPECT_EQ(file.channel_sample(named("rpm"), 1), SampleValue::absent(ChannelType::Float));
    EXPECT_FALSE(file.channel_sample(named("rpm"), 3));
    EXPECT_FALSE(file.channel_sample(named("boost"), 0));
}

TEST(Queries, SourceUnitsAndEvents) {
    const TelemetryFile file = build(samples_with({0, 1}));
    EXPECT_FALSE(file.has_source_units());
    // After the reset the file has a record of source units, but the record is empty: neither the
    // time nor the speed has a unit in it.
    file.reset_source_units();
    EXPECT_TRUE(file.has_source_units());
    EXPECT_FALSE(file.source_time_unit());
    EXPECT_FALSE(file.source_unit(named("speed")));

    TelemetryEvent event;
    event.id = "a";
    event.event_type = "pit";
    ASSERT_TRUE(file.insert_event(event));
    EXPECT_EQ(file.events().size(), 1u);
    EXPECT_EQ(*file.events().event_types(), EventTypeSet{"pit"});
    // The id stays "a" while the timestamp changes, so the event is neither new nor a repeat of
    // the stored one.
    event.timestamp = 1;
    EXPECT_EQ(file.insert_events({event}).error(), "conflicting event identity a");
}

TelemetryFile timed_file(std::optional<DateTime> start, std::vector<double> t, bool video = false) {
    auto samples = samples_with(std::move(t));
    samples.start_time = start;
    if (video) {
        // The size is read from samples because t has already been moved from. The entries are all
        // absent, which is enough for the file to count as having video.
        samples.video_positions = VideoPositions(samples.timestamps.size());
    }
    return build(std::move(samples));
}

TEST(CanBeExtendedBy, ChecksStartTimesNamesChannelsAndVideo) {
    const DateTime start{2025, 3, 1, 86399, 500000000};  // 23:59:59.5
    // The last sample is at 2000.7 ms, yet a file starting at 2000 ms is accepted below. That fits
    // an end cut down to whole milliseconds; rounding it to 2001 would refuse the file.
    const TelemetryFile first = timed_file(start, {0.0, 1.0, 2.0007});
    const TelemetryFile exactly_at_end = timed_file(start.plus_milliseconds(2000), {0.0, 1.0});
    const TelemetryFile one_ms_early = timed_file(start.plus_milliseconds(1999), {0.0, 1.0});
    // Crosses midnight: 86399.5 s plus 2 s is 86401.5 s, which is 1.5 s into the next day.
    EXPECT_EQ(start.plus_milliseconds(2000), (DateTime{2025, 3, 2, 1, 500000000}));
    EXPECT_TRUE(TelemetryFile::can_be_extended_by(first, exactly_at_end));
    EXPECT_FALSE(TelemetryFile::can_be_extended_by(first, one_ms_early));
    EXPECT_EQ(check_extension(first.state_copy(), one_ms_early.state_copy()).error().text(),
              "File 2, starts before the file it would extend ends");

    // No start time is given, so the order in time cannot be the reason for the refusal.
    const TelemetryFile with_video = timed_file(std::nullopt, {0.0}, true);
    EXPECT_FALSE(TelemetryFile::can_be_extended_by(first, with_video));
    EXPECT_EQ(check_extension(first.state_copy(), with_video.state_copy()).error().text(),
              "File 1 doesn't have video");

    const TelemetryFile extra = build(samples_with({0.0}, {float_channel("x", {1.0})}));
    EXPECT_EQ(check_extension(first.state_copy(), extra.state_copy()).error().text(),
              "Missing channel in file 1: t::x");
    // A file without samples or a start time still counts as a possible continuation.
    EXPECT_TRUE(TelemetryFile::can_be_extended_by(first, timed_file(std::nullopt, {})));

    // Value types are not compared: floats after integers are offered, and the join itself
    // refuses them; integers appended to floats become floats.
    const TelemetryFile as_float = build(samples_with({0.0}, {float_channel("gear", {1.5})}));
    const TelemetryFile as_int = build(samples_with({1.0}, {int_channel("gear", {3})}));
    EXPECT_TRUE(TelemetryFile::can_be_extended_by(as_int, as_float));
    EXPECT_EQ(extended_by(as_int, as_float).error().text(), "Type missmatch in channel t::gear");
    EXPECT_TRUE(TelemetryFile::can_be_extended_by(as_float, as_int));
    // The float file comes first here, so the joined column stays float and the integer 3 is
    // stored as 3.0.
    auto joined = extended_by(as_float, as_int);
    ASSERT_TRUE(joined) << joined.error().text();
    const auto gear = joined->state_copy().find_channel(named("gear"));
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(gear->values.is_float());
    EXPECT_EQ(gear->values.value_at(0).float_value, 1.5);
    EXPECT_EQ(gear->values.value_at(1).float_value, 3.0);
}

}  // namespace
}  // namespace kelvanor::telemetry
