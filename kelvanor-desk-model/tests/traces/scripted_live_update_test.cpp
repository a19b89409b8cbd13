#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "kelvanor-desk-model/traces/scripted_live_update.hpp"
#include "telemetry-lib/scripting/channels/script_output.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptedMathChannel;

ScriptedMathChannel definition_of(const std::string& source) {
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta) << (meta ? "" : meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, source, std::nullopt);
}

const std::string doubled_speed =
    "return { name = 'doubled_speed_live', inputs = { { name = 'v', kind = "
    "'channel', default = { predefined = 'speed' } } }, on_sample = function(s, sample, emit) "
    "emit({ timestamp = sample.time, value = sample.channels.v * 2 }) end }";

struct ScriptedLiveFixture : ::testing::Test {
    test::RealLaps run = test::amg_laps();
    telemetry::LapPtr lap = run.laps.at(0);
    telemetry::scripting::Channel channel = MathChannel::scripted(definition_of(doubled_speed));

    std::size_t sample_count() const {
        return lap
            ->sample_positions(telemetry::LapAxis::Time, -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity())
            .size();
    }
    ScriptedLapUpdateRequest request(std::uint64_t progress, std::uint64_t previous) const {
        return {.reference_lap = nullptr,
                .channel = channel,
                .snapshot = lap,
                .script_progress = progress,
                .previous_samples = previous,
                .display_unit = {},
                .collect_readouts = true,
                .collect_statistics = false,
                .x_axis = telemetry::LapAxis::Time};
    }
};

// A script with no new output redoes only the samples the series lacks; one whose new output
// starts at a lap sample redoes the series from the sample before it. Either way the values are
// those of the whole lap's run.
TEST_F(ScriptedLiveFixture, RedoesFromTheSampleBeforeTheEarliestNewOutput) {
    const std::size_t count = sample_count();
    ASSERT_GT(count, 100u);
    const auto first_at = lap->locate(lap->all_sample_positions().at(0));
    ASSERT_TRUE(first_at && first_at->file);
    const auto run_check = telemetry::scripting::run_scripted_channel_on_file(
        *channel.math()->scripted_channel(), *first_at->file);
    ASSERT_TRUE(run_check) << run_check.error().fmt();
    const auto whole = compute_scripted_live_update(request(0, 0));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->first_sample, 0u);
    ASSERT_EQ(whole->chunk.values.size(), count);
    EXPECT_EQ(whole->chunk.readouts.size(), count);

    const auto tail = compute_scripted_live_update(request(whole->script_progress, count - 10));
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->first_sample, count - 10);
    EXPECT_EQ(tail->script_progress, whole->script_progress);
    EXPECT_TRUE(std::equal(tail->chunk.values.begin(), tail->chunk.values.end(),
                           whole->chunk.values.end() - 10));

    // New output from the time of lap sample k on.
    const std::size_t k = count / 2;
    const auto at = lap->locate(lap->all_sample_positions().at(k));
    ASSERT_TRUE(at && at->file);
    const double time = at->file->time_at_index(at->index);
    auto output = telemetry::scripting::run_scripted_channel_on_file(
        *channel.math()->scripted_channel(), *at->file);
    ASSERT_TRUE(output);
    const auto times = output->sample_times();
    const auto progress = static_cast<std::uint64_t>(
        std::lower_bound(times.begin(), times.end(), time) - times.begin());
    const auto spliced = compute_scripted_live_update(request(progress, count));
    ASSERT_TRUE(spliced);
    EXPECT_EQ(spliced->first_sample, k - 1);
    EXPECT_TRUE(std::equal(spliced->chunk.values.begin(), spliced->chunk.values.end(),
                           whole->chunk.values.begin() + static_cast<std::ptrdiff_t>(k - 1)));
}

// Only new output inside the lap's time range can move the first sample redone: output that is
// new only past the lap's end leaves a complete series as it is, and output new from before the
// lap's start redoes it from its first sample. Where a script's output stops inside the lap, the
// lap's later samples read absent values rather than ending the chunk.
TEST_F(ScriptedLiveFixture, OnlyNewOutputInsideTheLapMovesTheFirstSample) {
    // The lap cut well inside the file, so that the file has samples on both sides of it.
    auto inside = std::make_shared<telemetry::Lap>(*lap);
    inside->start = std::floor(lap->start) + 200.4;
    inside->end = inside->start + 400.0;
    lap = inside;
    const std::size_t count = sample_count();
    ASSERT_EQ(count, 400u);
    const auto time_at = [&](double index) { return lap->file->time_at_index(index); };
    const double before_start = time_at(std::floor(inside->start) - 0.5);
    const double after_end = time_at(inside->end);
    // Halfway between lap samples 250 and 251, so that no sample lies on the bound.
    const double mid_lap = time_at(std::ceil(inside->start) + 250.5);
    const std::string stops_mid_lap =
        "return { name = 'stops_mid_lap', inputs = { { name = 'v', kind = 'channel', default = "
        "{ predefined = 'speed' } } }, on_sample = function(s, sample, emit) if sample.time < " +
        fmt::format("{:.17g}", mid_lap) +
        " then emit({ timestamp = sample.time, value = sample.channels.v }) end end }";
    struct Case {
        std::string name;
        std::string source;
        double progress_until;  // output samples at or before this time are already in the series
        std::uint64_t previous;
        std::uint64_t first;
        std::size_t present;  // the chunk's leading values that are present; the rest are absent
    };
    const double nothing_yet = -std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"new output only past the lap", doubled_speed, after_end, count, count, 0},
        {"new output from before the lap", doubled_speed, before_start, count, 0, count},
        {"output ending inside the lap", stops_mid_lap, nothing_yet, 0, 0, 251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel = MathChannel::scripted(definition_of(c.source));
        const auto output = telemetry::scripting::run_scripted_channel_on_file(
            *channel.math()->scripted_channel(), *lap->file);
        ASSERT_TRUE(output);
        const auto times = output->sample_times();
        const auto progress = static_cast<std::uint64_t>(
            std::upper_bound(times.begin(), times.end(), c.progress_until) - times.begin());
        const auto update = compute_scripted_live_update(request(progress, c.previous));
        ASSERT_TRUE(update);
        EXPECT_EQ(update->first_sample, c.first);
        EXPECT_EQ(update->script_progress,
                  std::upper_bound(times.begin(), times.end(), after_end) - times.begin())
            << "the output counted ends with the lap";
        ASSERT_EQ(update->chunk.values.size(), count - c.first)
            << "the chunk reaches the lap's end";
        for (std::size_t i = 0; i < update->chunk.values.size(); ++i)
            EXPECT_EQ(update->chunk.values[i].has_value(), i < c.present) << i;
    }
}

TEST_F(ScriptedLiveFixture, NothingForAFailedRunOrAChannelThatIsNotScripted) {
    auto failing = request(0, 0);
    failing.channel = MathChannel::scripted(definition_of(
        "return { name = 'fails_live', on_sample = function(s, sample, emit) error('no') end }"));
    EXPECT_FALSE(compute_scripted_live_update(failing));
    auto recorded = request(0, 0);
    recorded.channel = telemetry::scripting::BaseChannel::Speed;
    EXPECT_FALSE(compute_scripted_live_update(recorded));
}

// A lap with no whole sample yet still runs the script: a failed run gives nothing, a good one an
// empty chunk that records how far the output reaches up to the lap's end.
TEST_F(ScriptedLiveFixture, ALapWithoutSamplesYetStillRunsTheScript) {
    auto empty = std::make_shared<telemetry::Lap>(*lap);
    empty->start = std::floor(lap->start) + 0.2;
    empty->end = empty->start + 0.6;
    lap = empty;
    ASSERT_EQ(sample_count(), 0u);
    const auto output = telemetry::scripting::run_scripted_channel_on_file(
        *channel.math()->scripted_channel(), *lap->file);
    ASSERT_TRUE(output && output->sample_count() > 0);

    const auto update = compute_scripted_live_update(request(0, 0));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->first_sample, 0u);
    EXPECT_TRUE(update->chunk.values.empty());
    const auto times = output->sample_times();
    const double end_time = lap->file->time_at_index(empty->end);
    EXPECT_EQ(update->script_progress,
              std::upper_bound(times.begin(), times.end(), end_time) - times.begin());
    EXPECT_LT(update->script_progress, output->sample_count()) << "the file goes on past the lap";

    auto failing = request(0, 0);
    failing.channel = MathChannel::scripted(definition_of(
        "return { name = 'fails_early', on_sample = function(s, sample, emit) error('no') end }"));
    EXPECT_FALSE(compute_scripted_live_update(failing));
}

}  // namespace
}  // namespace kelvanor::desk::traces
