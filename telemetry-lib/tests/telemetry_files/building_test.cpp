/*
 * Checks how samples in memory or stream parts become a TelemetryFile, and what its time and
 * distance searches then answer. The tests of whole files mostly start from samples_with, whose
 * small valid set under system "t" is altered and handed to build, or to from_samples where a
 * refusal is expected. A file built whole answers with the last of equal distances, while one
 * grown from stream parts answers with the first, so the two index tests expect opposite samples
 * on purpose. Growth goes through append_sample, which lengthens the columns together under one
 * write guard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "small_files.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace testing;

TEST(FromSamples, BuildsDefaultsAndIndexes) {
    auto samples = samples_with({0.0, 1.0, 1.0, 2.0});
    samples.mandatory_channel_names.set(LabeledChannel::Gear, named("gear")).value();
    // The gear column lands at index 5, behind the five mandatory ones, and its absent third value
    // is why present_samples(5) below lists 0, 1 and 3 but not 2.
    samples.channels.push_back(int_channel("gear", {1, 2, std::nullopt, 3}));
    const TelemetryFile file = build(std::move(samples));

    EXPECT_EQ(file.sample_count(), 4u);
    // Identities count from 0 in sample order, so the last of four samples has 3 and asking for
    // position 4 gives nothing.
    EXPECT_EQ(file.sample_id_at(3), 3u);
    EXPECT_FALSE(file.sample_id_at(4));
    const TelemetryFileState state = file.state_copy();
    // Each sample starts at revision 1, while the file as a whole starts at revision 0.
    EXPECT_EQ(*state.sample_revisions, std::vector<std::uint32_t>(4, 1));
    EXPECT_EQ(state.revision, 0u);
    EXPECT_TRUE(state.events.empty());
    EXPECT_FALSE(state.input_boundary);
    // The assignments have an entry for each role, five mandatory and ten optional; a role without
    // a channel, such as Rpm here, holds none() and is not left out.
    EXPECT_EQ(state.labeled_assignments.size(), 15u);
    EXPECT_EQ(state.labeled_assignments.at(LabeledChannel::Gear),
              LabeledChannelAssignment::defined(named("gear")));
    EXPECT_EQ(state.labeled_assignments.at(LabeledChannel::Rpm), LabeledChannelAssignment::none());
    EXPECT_EQ(state.present_samples(5).indices(), (std::vector<std::uint64_t>{0, 1, 3}));
    // Equal times: the time index keeps the later sample.
    EXPECT_EQ(file.first_sample_at_time(1.0, 1.0), 2u);
}

// Identities made ahead for the samples serve the file; made for another
// number of samples, they are made again.
TEST(FromSamples, TakesIdentitiesMadeAheadForItsSamples) {
    // Only 4 fits the four samples; 3 is too few and 0 is none at all, yet the resulting
    // identities and revisions must be the same for all three.
    for (std::uint64_t made_for : {4u, 3u, 0u}) {
        auto state = build_state_from_samples(samples_with({0.0, 1.0, 1.0, 2.0}),
                                              SampleIdentities::first(made_for));
        ASSERT_TRUE(state) << made_for;
        EXPECT_EQ(*state->sample_ids, (std::vector<std::uint64_t>{0, 1, 2, 3})) << made_for;
        EXPECT_EQ(*state->sample_revisions, std::vector<std::uint32_t>(4, 1)) << made_for;
    }
}

// An empty recording is valid, and a single sample has no predecessor that its time could be
// checked against.
TEST(FromSamples, AcceptsZeroAndOneSample) {
    EXPECT_TRUE(TelemetryFile::from_samples(samples_with({})));
    EXPECT_TRUE(TelemetryFile::from_samples(samples_with({5.0})));
}

TEST(FromSamples, DistanceIndexKeepsLastOfEqualDistances) {
    auto samples = samples_with({0, 1, 2, 3, 4});
    // The index ends up with 0 at sample 0, 5 at sample 3 and 7 at sample 4: sample 1 has no
    // distance, and sample 2 gives way to sample 3 at the same distance.
    replace_channel(samples, float_channel("distance", {0.0, std::nullopt, 5.0, 5.0, 7.0}));
    const TelemetryFile file = build(std::move(samples));
    EXPECT_EQ(file.first_sample_at_distance(5.0, 5.0), 3u);
    EXPECT_EQ(file.indexed_distance_at_sample(3), 5.0);
    EXPECT_FALSE(file.indexed_distance_at_sample(2));
    // The greatest indexed distance within 0 to 6 is 5, hence sample 3; the search below from 0.5
    // skips 0 and meets the same entry.
    EXPECT_EQ(file.last_sample_at_distance(0.0, 6.0), 3u);
    EXPECT_EQ(file.first_sample_at_distance(0.5, 100.0), 3u);
    EXPECT_FALSE(file.first_sample_at_distance(7.5, 100.0));
}

// One way to spoil a valid set of three samples, with the exact error text it must lead to; `what`
// only labels a failing case.
struct RefusalCase {
    const char* what;
    std::function<void(TelemetrySamples&)> damage;
    const char* message;
};

TEST(FromSamples, RefusesBrokenReaderOutputWithAClearError) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<RefusalCase> cases = {
        {"video length", [](auto& s) { s.video_positions = VideoPositions(2); },
         "missmatch for video information"},
        {"duplicate", [](auto& s) { s.channels.push_back(s.channels[0]); },
         "duplicate channel t::speed"},
        {"short column", [](auto& s) { s.channels.push_back(float_channel("x", {1.0})); },
         "missmatch for channel t::x"},
        {"missing role",
         [](auto& s) { s.mandatory_channel_names.set(LabeledChannel::Rpm, named("rpm")).value(); },
         "missing mandatory channel t::rpm"},
        {"int speed",
         [](auto& s) {
             // The column keeps the right length of three, so that its type is the only fault and
             // the length check cannot answer first.
             replace_channel(s, int_channel("speed", {1, 2, 3}));
         },
         "mandatory channel t::speed must be float"},
        {"decreasing distance",
         [](auto& s) {
             replace_channel(s, float_channel("distance", {0.0, 2.0, 1.0}));
         },
         "distance is not monotonically increasing at index 1 -> 2: 2 >= 1"},
        {"nan distance",
         [nan](auto& s) {
             // A NaN is neither above nor below 0, so a check that looked only for a falling value
             // would let it through; the pair has to be refused because it is not in order.
             replace_channel(s, float_channel("distance", {0.0, nan, 1.0}));
         },
         "distance is not monotonically increasing at index 0 -> 1: 0 >= nan"},
        {"distance falling across an absent sample",
         [](auto& s) {
             // Absent distances are skipped, not taken as a restart: sample 2 is compared with
             // sample 0, and the message names those two indexes.
             replace_channel(s, float_channel("distance", {0.0, std::nullopt, -1.0}));
         },
         "distance is not monotonically increasing at index 0 -> 2: 0 >= -1"},
        {"distance and time falling at one sample",
         [](auto& s) {
             // Both columns fall between samples 1 and 2, and the distance is the one reported
             // when the faults tie.
             s.timestamps = {0.0, 2.0, 1.0};
             replace_channel(s, float_channel("distance", {0.0, 2.0, 1.0}));
         },
         "distance is not monotonically increasing at index 1 -> 2: 2 >= 1"},
        {"time falling before distance",
         [](auto& s) {
             // The time falls at sample 1 and the distance only at sample 2, so the earlier fault
             // is reported although distance wins a tie. Checking one whole column before the
             // other would break either this case or the one above.
             s.timestamps = {0.0, -1.0, 1.0};
             replace_channel(s, float_channel("distance", {0.0, std::nullopt, -1.0}));
         },
         "timestamp is not monotonically increasing at index 0 -> 1: 0 >= -1"},
        {"decreasing time",
         [](auto& s) {
             s.timestamps = {0.0, 2.0, 1.0};
         },
         "timestamp is not monotonically increasing at index 1 -> 2: 2 >= 1"},
        {"nan time",
         [nan](auto& s) {
             // A NaN time is reported as not finite, unlike a NaN distance, which is reported as
             // out of order.
             s.timestamps = {0.0, nan, 1.0};
         },
         "timestamp at index 1 is not finite: nan"},
        {"infinite time",
         [](auto& s) {
             // Infinity does follow 1 in rising order, so only the test for finite times can catch
             // it.
             s.timestamps = {0.0, 1.0, std::numeric_limits<double>::infinity()};
         },
         "timestamp at index 2 is not finite: inf"},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh set, so no fault carries over into the next one.
        auto samples = samples_with({0.0, 1.0, 2.0});
        c.damage(samples);
        auto file = TelemetryFile::from_samples(std::move(samples));
        ASSERT_FALSE(file) << c.what;
        EXPECT_EQ(file.error().message, c.message) << c.what;
    }
}

TEST(FromStreamParts, StartsEmptyAndRefusesFilledColumns) {
    // Only speed has a column here, although the mandatory names list five channels; a stream file
    // is accepted without the others.
    TelemetryStreamParts parts{.display_name = "live",
                               .start_time = std::nullopt,
                               .finish_point = Point{1.0, 2.0},
                               .source = TelemetrySource::Other,
                               .metadata = {},
                               .is_exact = true,
                               .has_video = true,
                               .mandatory_channel_names = MandatoryChannelNames::for_system("t"),
                               .channels = {{ChannelValues::empty(ChannelType::Float),
                                             named("speed"), CanonicalUnit::Speed}}};
    // The parts are passed without a move because they are changed and used again below.
    auto file = TelemetryFile::from_stream_parts(parts);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sample_count(), 0u);
    // has_video is set, but with no samples yet the positions equal a default-made VideoPositions.
    EXPECT_EQ(file->video_positions(), VideoPositions{});
    EXPECT_TRUE(file->is_exact());
    EXPECT_EQ(file->display_name(), "live");

    // A single value in one column is enough for a refusal, since a stream file must begin with
    // zero samples.
    parts.channels[0].values = ChannelValues::floats({1.0});
    EXPECT_FALSE(TelemetryFile::from_stream_parts(parts));
}

TEST(DetachLabeledChannels, KeepsOnlyOtherChannelsInOrder) {
    const TelemetryFile file = build(
        samples_with({0.0, 1.0}, {float_channel("b", {1.0, 2.0}), float_channel("a", {3.0, 4.0})}));
    // Detaching changes the file in place: the distance index empties along with its channel, and
    // the extra channels keep the order b, a in which they were added.
    file.detach_labeled_channels();
    EXPECT_EQ(file.channels(), (std::vector<ChannelName>{named("b"), named("a")}));
    EXPECT_FALSE(file.first_sample_at_distance(0.0, 10.0));
    const auto assignments = file.labeled_assignments();
    // The mandatory roles are the first five values of LabeledChannel, which is what makes the
    // cast from a plain count work.
    for (std::size_t role = 0; role < 5; ++role) {
        EXPECT_EQ(assignments.at(static_cast<LabeledChannel>(role)),
                  LabeledChannelAssignment::none());
    }
    // The names stay even though their channels are gone.
    EXPECT_EQ(file.mandatory_channel_names(), MandatoryChannelNames::for_system("t"));
}

TEST(CumulativeHaversineDistance, MeasuresAlongThePath) {
    EXPECT_TRUE(cumulative_haversine_distance({}).empty());
    EXPECT_EQ(cumulative_haversine_distance({{10.0, 10.0}}), std::vector<double>{0.0});
    const auto d = cumulative_haversine_distance({{0.0, 0.0}, {0.0, 1.0}, {0.0, 2.0}});
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0], 0.0);
    // One degree of arc on a sphere of 6371 km radius is about 111195 m. The results are running
    // totals, so the third point lies at twice that.
    EXPECT_NEAR(d[1], 111195.0, 1.0);
    EXPECT_NEAR(d[2], 2 * d[1], 1e-6);

    // Each step is the one great-circle distance of the library.
    const std::vector<std::pair<double, double>> path = {
        {47.219, 14.7647}, {47.21901, 14.76472}, {47.21905, 14.76479}};
    const auto along = cumulative_haversine_distance(path);
    // The comparison is exact, without a tolerance, so the steps must come from the same function
    // and be added in path order.
    EXPECT_EQ(along[2], haversine_distance({47.219, 14.7647}, {47.21901, 14.76472}) +
                            haversine_distance({47.21901, 14.76472}, {47.21905, 14.76479}));
}

TEST(PlaceholderChannels, FiveAbsentFloatColumns) {
    const auto names = MandatoryChannelNames::for_system("csv").names();
    const auto channels = placeholder_mandatory_channels(names, 3);
    ASSERT_EQ(channels.size(), 5u);
    EXPECT_EQ(channels[0].unit, CanonicalUnit::Speed);
    EXPECT_EQ(channels[1].unit, CanonicalUnit::Angle);
    EXPECT_EQ(channels[4].unit, CanonicalUnit::Distance);
    // The rows count towards the size although none holds a value: three rows, no present sample.
    EXPECT_EQ(channels[2].values.size(), 3u);
    EXPECT_TRUE(channels[2].values.present().empty());
    EXPECT_TRUE(channels[4].values.is_float());
    EXPECT_EQ(placeholder_mandatory_channels(names, 0)[3].values.size(), 0u);
}

}  // namespace
}  // namespace kelvanor::telemetry

namespace kelvanor::telemetry {
namespace {

using namespace testing;

// Appends one sample to every column of a stream file, as a receiver does.
void append_sample(const TelemetryFile& file, double time, std::optional<double> distance) {
    // The guard lives until the function returns, so the columns grow within one write and are of
    // equal length again when it ends.
    auto guard = file.storage().write();
    TelemetryFileState& state = guard.state();
    // Taken before any column grows, so that it is the new sample's own index: 0 for the first one
    // appended.
    const std::uint64_t index = state.sample_count();
    make_unique_value(state.timestamps).push_back(time);
    make_unique_value(state.sample_ids).push_back(index);
    make_unique_value(state.sample_revisions).push_back(1);
    for (TelemetryChannel& channel : state.channels_for_append()) {
        // An absent distance still adds a row; leaving it out would shift that column against the
        // others.
        channel.values.push_float(channel.name.name == "distance" ? distance : 1.0);
    }
}

TEST(FromStreamParts, GrowingFileKeepsFirstSampleOfEachDistance) {
    std::vector<TelemetryChannel> channels;
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance"}) {
        channels.push_back(
            {ChannelValues::empty(ChannelType::Float), named(name), CanonicalUnit::None});
    }
    auto parts = TelemetryStreamParts::with_names(MandatoryChannelNames::for_system("t"));
    parts.channels = std::move(channels);
    auto file = TelemetryFile::from_stream_parts(std::move(parts));
    ASSERT_TRUE(file);
    // Searching while the file is empty comes first on purpose: the index must still take in
    // samples appended after it was first asked.
    EXPECT_FALSE(file->first_sample_at_distance(0.0, 100.0));
    const auto snapshot = TelemetryFile::from_state(file->state_copy());
    append_sample(*file, 0.0, 10.0);
    append_sample(*file, 0.1, 10.0);
    append_sample(*file, 0.2, std::nullopt);
    append_sample(*file, 0.3, 12.0);
    EXPECT_EQ(file->sample_count(), 4u);
    EXPECT_EQ(snapshot.sample_count(), 0u);  // snapshots do not grow
    // Samples 0 and 1 both lie at 10. The earlier one stays in the index, so sample 1 has no
    // indexed distance.
    EXPECT_EQ(file->first_sample_at_distance(10.0, 10.0), 0u);
    EXPECT_EQ(file->indexed_distance_at_sample(0), 10.0);
    EXPECT_FALSE(file->indexed_distance_at_sample(1));
    // Between 10 at sample 0 and 12 at sample 3, 11 is halfway: 0 + 3 * 0.5 = 1.5. Samples 1 and 2
    // are no support points, one being a repeat and the other absent.
    EXPECT_EQ(file->fractional_index_at_distance(11.0), 1.5);
}

}  // namespace
}  // namespace kelvanor::telemetry
