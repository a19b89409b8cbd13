// Where the lap analyses stop at the end of their execution slice: the lap
// measurements let the deadline instant itself pass and fail only after it,
// while the optimal lap's composition and its sample page are used up once
// the clock reaches the deadline.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/laps/lap_comparison.hpp"
#include "kelvanor-analysis-core/laps/lap_sample_page.hpp"
#include "kelvanor-analysis-core/laps/optimal_composition.hpp"
#include "kelvanor-analysis-core/laps/optimal_lap_description.hpp"
#include "kelvanor-analysis-core/laps/optimal_sample_page.hpp"
#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::analysis {
namespace {

namespace lq = application::records::lap_queries;
using std::chrono::nanoseconds;

// An execution clock whose processor time never advances: every reading on
// this thread is the same instant, so a deadline can be met exactly.
struct FrozenClock {
    FrozenClock() {
        EXPECT_TRUE(telemetry::install_execution_clock([] { return nanoseconds(0); }));
    }
    ~FrozenClock() { telemetry::remove_execution_clock(); }
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;
    telemetry::ExecutionInstant now() const {
        return telemetry::execution_clock_tick(std::chrono::steady_clock::now());
    }
};

// Three 70 s laps of a three-sector circle, each with one fast sector, between
// an out lap and an in lap.
struct Outing {
    telemetry::testing::CircuitSpec spec{};
    telemetry::TrackHandle track = telemetry::testing::make_circuit_track(spec);
    telemetry::FileHandle file = [this] {
        telemetry::testing::OutingBuilder builder(spec, 20.0, -30.0);
        builder.drive(5.0, 60.0);
        for (int fast = 0; fast < 3; ++fast) {
            for (int sector = 0; sector < 3; ++sector) {
                builder.drive(sector == fast ? 20.0 : 25.0, sector == fast ? 60.0 : 75.0);
            }
        }
        builder.drive(5.0, 60.0);
        return builder.build();
    }();
    std::vector<telemetry::LapPtr> laps = [this] {
        std::vector<telemetry::LapPtr> laps;
        for (telemetry::Lap& lap : telemetry::whole_file_laps(file, track)) {
            laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
        }
        return laps;
    }();
    SourceView view = [this] {
        SourceView view{.telemetry = file->storage(), .laps = &laps};
        view.source.bytes[15] = 7;
        return view;
    }();

    // The flying laps, between the out lap and the in lap.
    std::vector<Uuid> flying_laps() const {
        EXPECT_EQ(laps.size(), 5u);
        std::vector<Uuid> ids;
        for (std::size_t i = 1; i + 1 < laps.size(); ++i) {
            ids.push_back(lap_identity(view, *laps[i]));
        }
        return ids;
    }
};

const std::vector<lq::ChannelSelection> speed = {{lq::PredefinedChannel{.predefined = "speed"}}};

// The refusal's text; empty for an answer.
template <typename T>
std::string refusal(const std::expected<T, application::ApplicationError>& outcome) {
    return outcome ? std::string() : outcome.error().message;
}

TEST(ExecutionSlice, LapMeasurementsPassAtTheDeadlineAndTheOptimalLapFailsThere) {
    const Outing outing;
    const std::vector<Uuid> laps = outing.flying_laps();
    const auto& limits = standard_analysis_limits;
    const FrozenClock clock;
    const telemetry::ExecutionInstant now = clock.now();
    ASSERT_EQ(clock.now(), now);

    // At the deadline instant: every lap measurement runs.
    EXPECT_EQ(refusal(lap_catalog_page(outing.view, 0, 8, true, limits, now)), "");
    EXPECT_EQ(
        refusal(compare_with_reference(outing.view, nullptr, {laps[1]}, laps[0], limits, now)), "");
    const LapSampleRequest samples{.laps = {laps[1]},
                                   .reference = std::nullopt,
                                   .channels = speed,
                                   .axis = lq::Axis::time,
                                   .offset = 0,
                                   .limit = 10};
    EXPECT_EQ(refusal(lap_sample_page(outing.view, nullptr, samples, false, limits, now)), "");
    EXPECT_EQ(refusal(describe_optimal_lap(outing.view, laps, limits, now)), "");
    // One nanosecond after it they stop.
    const auto late = now - nanoseconds(1);
    const std::string lap_text =
        "Lap analysis exceeded its execution slice. Select fewer laps or channels.";
    EXPECT_EQ(refusal(lap_catalog_page(outing.view, 0, 8, true, limits, late)),
              "Lap analysis exceeded its execution slice.");
    EXPECT_EQ(
        refusal(compare_with_reference(outing.view, nullptr, {laps[1]}, laps[0], limits, late)),
        lap_text);
    EXPECT_EQ(refusal(lap_sample_page(outing.view, nullptr, samples, false, limits, late)),
              lap_text);
    EXPECT_EQ(refusal(describe_optimal_lap(outing.view, laps, limits, late)), lap_text);

    // The composition of the optimal lap is used up at the deadline itself...
    const std::vector<OptimalOutingChoice> choices = {{.view = &outing.view, .laps = laps}};
    EXPECT_EQ(refusal(compose_optimal_lap(choices, limits, now)),
              "Optimal preparation exceeded its execution slice.");
    const auto composed = compose_optimal_lap(choices, limits, now + nanoseconds(1));
    ASSERT_TRUE(composed && *composed) << (composed ? "no composition" : composed.error().message);
    // ...and so is its sample page.
    const lq::OptimalSamples page{
        .channels = speed, .axis = lq::Axis::time, .offset = 0, .limit = 10, .reference = {}};
    EXPECT_EQ(refusal(optimal_samples_page(**composed, page, false, limits, now)),
              "Optimal channel analysis exceeded its execution slice. Select fewer channels.");
    EXPECT_EQ(refusal(optimal_samples_page(**composed, page, false, limits, now + nanoseconds(1))),
              "");
}

}  // namespace
}  // namespace kelvanor::analysis
