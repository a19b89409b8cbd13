// Binding a script's channel inputs to one lap and reading their samples.
#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/scripting/aggregation/lap_channel_inputs.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

// Ten samples with the five role channels and an "oil" channel recorded by
// two systems.
FileHandle two_oil_systems() {
    // All channels share this column of ten values, one for each timestamp pushed below.
    std::vector<std::optional<double>> ones(10, 1.0);
    auto channel = [&](std::string system, std::string name, CanonicalUnit unit) {
        return TelemetryChannel{ChannelValues::from_optional_floats(ones),
                                ChannelName(std::move(system), std::move(name)), unit};
    };
    // The role names are set up for system "t", and the first five channels added below belong to
    // that system. The two oil channels lie outside it and differ only in their system.
    TelemetrySamples samples = TelemetrySamples::with_names(MandatoryChannelNames::for_system("t"));
    for (int i = 0; i < 10; ++i)
        samples.timestamps.push_back(i * 0.1);
    samples.channels.push_back(channel("t", "speed", CanonicalUnit::Speed));
    samples.channels.push_back(channel("t", "heading", CanonicalUnit::Angle));
    samples.channels.push_back(channel("t", "latitude", CanonicalUnit::Angle));
    samples.channels.push_back(channel("t", "longitude", CanonicalUnit::Angle));
    samples.channels.push_back(channel("t", "distance", CanonicalUnit::Distance));
    samples.channels.push_back(channel("a", "oil", CanonicalUnit::Temperature));
    samples.channels.push_back(channel("b", "oil", CanonicalUnit::Temperature));
    auto file = TelemetryFile::from_samples(std::move(samples));
    EXPECT_TRUE(file);
    return std::make_shared<const TelemetryFile>(std::move(*file));
}

ChannelDefault predefined(std::string name) {
    return {ChannelDefault::Predefined{std::move(name)}};
}
// Leaving out the system means that the name alone has to identify the channel.
ChannelDefault recorded(std::string name, std::optional<std::string> system = std::nullopt) {
    return {ChannelDefault::Recorded{std::move(name), std::move(system)}};
}

TEST(LapChannelInputs, DeclaredDefaultsOnAFile) {
    FileHandle file = two_oil_systems();
    struct Case {
        ChannelDefault declared;
        std::string text;
        std::string refusal;  // empty: resolves
    };
    // A bare "oil" matches the channels of both a and b and is refused instead of picking one,
    // while "distance" exists in one system and needs none. "Oil" fails because names are matched
    // with their case. The text shows the system only when the default declares one.
    const Case cases[] = {
        {predefined("speed"), "speed", ""},
        {predefined("foo"), "foo", "Unknown predefined channel 'foo'"},
        {recorded("oil"), "oil", "Recorded channel 'oil' is ambiguous; specify its system"},
        {recorded("oil", "b"), "b / oil", ""},
        {recorded("Oil", "b"), "b / Oil", "Recorded channel 'Oil' is unavailable"},
        {recorded("distance"), "distance", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channel_default_text(c.declared), c.text);
        auto resolved = resolve_channel_default_on_file(c.declared, *file);
        // Success is mapped to an empty string, so one comparison covers both outcomes and prints
        // the refusal text when they differ.
        EXPECT_EQ(resolved ? std::string() : resolved.error(), c.refusal) << c.text;
    }
    auto oil = resolve_channel_default_on_file(recorded("oil", "b"), *file);
    ASSERT_TRUE(oil);
    EXPECT_EQ(*oil, Channel(ChannelName("b", "oil")));
}

ScriptMeta meta_of(const char* source) {
    // The parsed meta is returned as a copy, so callers do not depend on how long the cached one
    // lives.
    auto meta = parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return **meta;
}

// The three inputs cover the three ways to be unbound: v falls back on its default, spare may stay
// unbound, and x has neither a default nor the optional mark, so it needs a choice from the
// caller.
constexpr const char* kThreeInputs = R"luau(
return { name = "agg", kind = "aggregation",
    inputs = {
        { name = "v", kind = "channel", default = { predefined = "speed" } },
        { name = "spare", kind = "channel", optional = true },
        { name = "x", kind = "channel" },
    },
    on_sample = function() end, result = function() return 0 end }
)luau";

TEST(LapChannelInputs, InputsBindAgainstTheLapsFile) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(130.0, 60.0);
    FileHandle file = builder.build();
    Lap lap;
    lap.file = file;
    // Lap bounds are sample indexes, not seconds: at 10 Hz, 10 to 40 runs from 1.0 s to 4.0 s of
    // the file.
    lap.start = 10.0;
    lap.end = 40.0;
    ScriptMeta meta = meta_of(kThreeInputs);

    // With no choices given, v is settled by its default and spare by being optional, so the error
    // names x.
    auto unbound = resolve_lap_channel_inputs(meta, {}, lap, false);
    ASSERT_FALSE(unbound);
    EXPECT_EQ(unbound.error().message, "x: Bind channel 'x' or declare a default");

    ChannelChoices choices{{"x", Channel(ChannelName("test", "distance"))}};
    auto bound = resolve_lap_channel_inputs(meta, choices, lap, false);
    ASSERT_TRUE(bound) << bound.error().fmt();
    ASSERT_EQ(bound->size(), 2u) << "the optional input stays out";
    // Bound inputs keep the order of the script's declaration, with the skipped one leaving no
    // hole.
    EXPECT_EQ((*bound)[0].first, "v");
    EXPECT_EQ((*bound)[1].first, "x");

    // A lap without a whole sample binds nothing, whatever is unbound.
    Lap empty = lap;
    // No whole index lies between 10.2 and 10.7. The result is an empty success even though x is
    // unbound here, so the check for samples has to win over the error for a missing binding.
    empty.start = 10.2;
    empty.end = 10.7;
    auto none = resolve_lap_channel_inputs(meta, {}, empty, false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    ChannelSamples samples = load_range_channel_samples(*bound, lap, nullptr, LapAxis::Time);
    ASSERT_EQ(samples.size(), 2u);
    const auto& distance = samples.at("x");
    // Both bounds are whole samples and both count: indexes 10 to 40 give 31 samples, with times
    // from 0.0 to 3.0 s measured from the start of the lap.
    ASSERT_EQ(distance.size(), 31u);
    EXPECT_DOUBLE_EQ(distance.front().time, 0.0);
    EXPECT_NEAR(distance.back().time, 3.0, 1e-9);
    // Distance grows steadily while driving, so a strict rise shows that no row was repeated or
    // taken out of order.
    for (std::size_t i = 1; i < distance.size(); ++i)
        EXPECT_GT(*distance[i].value, *distance[i - 1].value);
    // A channel the file lacks still pairs every lap time, with an absent value.
    LapChannelInputs missing{{"m", Channel(ChannelName("test", "missing"))}};
    const auto absent = load_range_channel_samples(missing, lap, nullptr, LapAxis::Time).at("m");
    ASSERT_EQ(absent.size(), distance.size());
    for (std::size_t i = 0; i < absent.size(); ++i)
        EXPECT_EQ(absent[i], (TimedSample{distance[i].time, std::nullopt})) << i;
}

constexpr const char* kTrackDistanceInput = R"luau(
return { name = "along", kind = "aggregation",
    inputs = { { name = "d", kind = "channel", default = { predefined = "track_distance" } } },
    on_sample = function() end, result = function() return 0 end }
)luau";

// A lap timed against a track reads its file with that track: track distance binds, and each
// row of the file is placed on the outline.
TEST(LapChannelInputs, TrackDistanceBindsOnALapTimedAgainstATrack) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(130.0, 60.0);
    const FileHandle file = builder.build();
    const TrackHandle track = telemetry::testing::make_circuit_track(CircuitSpec{});
    // Laps found by the detector carry the track they were timed against, which the lap built by
    // hand further down lacks.
    std::vector<Lap> laps = LapDetector::from_track(file, track).detect_all_laps();
    ASSERT_GE(laps.size(), 2u);
    const Lap& timed = laps[1];
    ASSERT_TRUE(timed.track());
    const ScriptMeta meta = meta_of(kTrackDistanceInput);

    // No choice is passed, so the binding rests on the declared default and on the track that the
    // lap brings with it.
    auto bound = resolve_lap_channel_inputs(meta, {}, timed, false);
    ASSERT_TRUE(bound) << bound.error().fmt();
    ASSERT_EQ(bound->size(), 1u);

    // Same file, but no track: the recorded data alone cannot provide track distance, so the
    // default is refused instead of binding to absent values.
    Lap untracked;
    untracked.file = file;
    untracked.start = 10.0;
    untracked.end = 40.0;
    auto refused = resolve_lap_channel_inputs(meta, {}, untracked, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "d: Track geometry is required");

    const FileOutingView outing(*file, track);
    EXPECT_TRUE(outing.has_track());
    EXPECT_FALSE(FileOutingView(*file).has_track());
    // The outing view takes whole file rows, while the lap takes an index relative to its own
    // start, which may be fractional. With a start of 612.4 the row is 712 and the index within
    // the lap is 99.6, and both name the same moment.
    const auto row = static_cast<std::size_t>(timed.start) + 100;
    const std::optional<double> along = outing.track_distance(row);
    const std::optional<double> lap_along =
        timed.track_distance_at(static_cast<double>(row) - timed.start);
    ASSERT_TRUE(along);
    ASSERT_TRUE(lap_along);
    // The two paths need not agree to the last digit, so they are compared with a tolerance of
    // 1.0.
    EXPECT_NEAR(*along, *lap_along, 1.0);
    // The sample count is one past the last row, and such a row gives no value.
    EXPECT_FALSE(outing.track_distance(file->sample_count()));
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
