/*
 * Checks that recorded files and an optional track are turned into preparation inputs or refused
 * with an exact message. At most four sources are taken, in the order given, and each needs a
 * distinct nonzero identity and a complete file with samples. The track is represented by a digest
 * of its JSON text, which has a size limit of its own.
 */
#include <gtest/gtest.h>

#include <thread>

#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/track/track_preparation_inputs.hpp"

namespace kelvanor::telemetry {
namespace {

// Each channel holds n zeros and the times run 0, 1, 2 and so on, so all columns have the same
// length. With n = 0 there is still a file, one without samples, which the refusal test needs.
TelemetryFile file_with_samples(std::size_t n) {
    std::vector<TelemetryChannel> channels;
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        channels.push_back(
            {ChannelValues::floats(std::vector<double>(n, 0.0)), {"t", role}, CanonicalUnit::None});
    }
    std::vector<double> times(n);
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = static_cast<double>(i);
    }
    TelemetrySamples samples{std::nullopt,
                             std::nullopt,
                             std::move(times),
                             std::move(channels),
                             MandatoryChannelNames::for_system("t"),
                             {},
                             std::nullopt,
                             std::nullopt,
                             {},
                             false,
                             TelemetrySource::Other};
    return *TelemetryFile::from_samples(std::move(samples));
}

SourceIdentity id(std::uint8_t b) {
    SourceIdentity out{};
    out[15] = b;
    return out;
}

const std::string unusable =
    "Track preparation requires distinct, complete, nonempty recorded sources.";

TEST(TrackPreparationInputs, NoSourcesAndNoTrack) {
    const auto inputs = prepare_track_inputs({}, std::nullopt);
    ASSERT_TRUE(inputs.has_value());
    EXPECT_TRUE(inputs->sources.empty());
    // Without a track the digest is that of the JSON text null, so it is defined in that case too.
    EXPECT_EQ(inputs->track_digest, sha256(std::string_view("null")));
}

TEST(TrackPreparationInputs, SourcesInOrderUpToFour) {
    const TelemetryFile file = file_with_samples(3);
    std::vector<TrackPreparationSource> sources;
    for (std::uint8_t i = 1; i <= 4; ++i) {
        sources.push_back({file, id(i), static_cast<std::uint8_t>(i * 10)});
    }
    const auto inputs = prepare_track_inputs(sources, std::nullopt);
    ASSERT_TRUE(inputs.has_value()) << inputs.error();
    ASSERT_EQ(inputs->sources.size(), 4u);
    // Source i carries i * 10, so the third entry shows that identity and number stay together and
    // in order.
    EXPECT_EQ(inputs->sources[2], (PreparedSource{id(3), 3, 30}));
    sources.push_back({file, id(5), 0});
    EXPECT_EQ(prepare_track_inputs(sources, std::nullopt).error(),
              "Track preparation supports four recorded outings.");
}

TEST(TrackPreparationInputs, RefusesUnusableSources) {
    const TelemetryFile file = file_with_samples(3);
    const TelemetryFile empty = file_with_samples(0);
    const std::vector<std::vector<TrackPreparationSource>> cases = {
        {{file, id(0), 0}},
        {{file, id(1), 0}, {file, id(1), 0}},
        {{empty, id(1), 0}},
    };
    for (const auto& sources : cases) {
        EXPECT_EQ(prepare_track_inputs(sources, std::nullopt).error(), unusable);
    }
    // Changing a copy of the state leaves file itself usable for the last check. A boundary of 2
    // in a file of three samples is enough to have it refused.
    TelemetryFileState sealed = file.state_copy();
    sealed.input_boundary = 2;
    const std::vector<TrackPreparationSource> boundary = {
        {TelemetryFile::from_state(sealed), id(1), 0}};
    EXPECT_EQ(prepare_track_inputs(boundary, std::nullopt).error(), unusable);
    // The same file under two identities is two sources.
    const std::vector<TrackPreparationSource> twice = {{file, id(1), 0}, {file, id(2), 0}};
    EXPECT_TRUE(prepare_track_inputs(twice, std::nullopt).has_value());
}

TEST(TrackPreparationInputs, BusySourceCountsAsIncomplete) {
    const TelemetryFile file = file_with_samples(3);
    const std::vector<TrackPreparationSource> sources = {{file, id(1), 0}};
    // The writer is held until the test ends, and by the same thread, so a call that waited for it
    // would never return. The call has to give up and report the source as unusable.
    auto writer = file.storage().write();
    EXPECT_EQ(prepare_track_inputs(sources, std::nullopt).error(), unusable);
}

TEST(TrackPreparationInputs, TrackDigestFollowsTheDefinition) {
    const Track a(1, 2, {{1, 2}, {1.1, 2}}, {{std::nullopt, {1, 2}}}, "T");
    const Track same(1, 2, {{1, 2}, {1.1, 2}}, {{std::nullopt, {1, 2}}}, "T");
    const Track named(1, 2, {{1, 2}, {1.1, 2}}, {{std::string(""), {1, 2}}}, "T");
    const auto da = prepare_track_inputs({}, a)->track_digest;
    EXPECT_EQ(da, prepare_track_inputs({}, same)->track_digest);
    // An absent sector name is null in the JSON and a present one is a string, so the digests
    // differ although the coordinates and the track name agree.
    EXPECT_NE(da, prepare_track_inputs({}, named)->track_digest);
    EXPECT_EQ(da, sha256(track_to_json(a)));

    // Exactly 524288 bytes of JSON pass; one more is refused.
    const std::size_t base = track_to_json(Track(1, 2, {}, {{std::nullopt, {1, 2}}}, "")).size();
    // Each n adds one byte, as it needs no escape, so max_track_json_bytes - base of them land
    // exactly on the limit. The other arguments must stay the same as those measured for base.
    const Track limit(1, 2, {}, {{std::nullopt, {1, 2}}},
                      std::string(max_track_json_bytes - base, 'n'));
    ASSERT_EQ(track_to_json(limit).size(), max_track_json_bytes);
    EXPECT_TRUE(prepare_track_inputs({}, limit).has_value());
    const Track over(1, 2, {}, {{std::nullopt, {1, 2}}},
                     std::string(max_track_json_bytes - base + 1, 'n'));
    EXPECT_EQ(prepare_track_inputs({}, over).error(),
              "Track definition exceeds its transfer limit.");
}

}  // namespace
}  // namespace kelvanor::telemetry
