// A track the person picks in the window is timed by the real analysis worker: every recorded
// outing goes to it (five outings, more than one worker call takes, so in two calls), their new
// laps are the ones the library detects, and an outing far from the new track stops neither
// this change nor the next.
#include "kelvanor-desk/files_panel/track_change.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/published_source.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

telemetry::FileHandle circuit_outing(int laps, CircuitSpec spec = {}) {
    OutingBuilder builder(spec, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    builder.drive(5, 60);
    return builder.build();
}

// The change the person's pick makes, waited for frame by frame.
std::optional<std::expected<void, application::ApplicationError>> pick_track(
    PanelWindow& w, std::optional<CurrentTrack> track) {
    std::optional<std::expected<void, application::ApplicationError>> outcome;
    change_track(w.app, {.track = std::move(track), .picked_from_list = true},
                 [&](auto result) { outcome = result; });
    // The window's clock moves with the frames, as the program's does, so what it does after a
    // pause (a catalog registration found busy, tried again) happens meanwhile.
    for (int frame = 0; frame < 4000 && !outcome; ++frame) {
        w.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        w.test_app.advance_clock(std::chrono::milliseconds(5));
    }
    return outcome;
}

TEST(WindowTrackChange, TheWorkerTimesEveryOutingForTheTrackThePersonPicks) {
    PanelWindow w;
    testing::ServiceThread service;
    w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
    const testing::PanelPublication publication(w.app, service);
    std::vector<kui::Entity<LoadedOuting>> outings;
    for (int i = 0; i < 5; ++i)
        outings.push_back(w.add(circuit_outing(3 + i % 2), "outing"));
    // The same drive on a circle on another continent.
    auto far = w.add(circuit_outing(3, CircuitSpec{.centre = {48.0, 11.0}}), "far");
    ASSERT_FALSE(w.app.read(far).laps.empty()) << "the whole file, without a track";
    const std::size_t jobs_before = service.analysis.jobs()->size();

    const CurrentTrack circuit{.track = telemetry::testing::make_circuit_track({}),
                               .source_path = std::nullopt};
    auto outcome = pick_track(w, circuit);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error().message;
    EXPECT_EQ(current_track_handle(w.app), circuit.track);
    for (const auto& outing : outings) {
        const LoadedOuting& state = w.app.read(outing);
        const auto expected = detect_outing_laps(state.telemetry, circuit.track).laps;
        ASSERT_GE(expected.size(), 4u);
        ASSERT_EQ(state.laps.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_DOUBLE_EQ(lap_snapshot(w.app, state.laps[i])->duration(),
                             expected[i]->duration());
        EXPECT_FALSE(state.far_from_track);
    }
    // The outing far away keeps what the worker times for it (its whole drive, as the finish
    // line is never crossed), as the worker publishes it for the changes that follow.
    ASSERT_EQ(w.app.read(far).laps.size(), 1u);
    EXPECT_GE(service.analysis.jobs()->size(), jobs_before + 2) << "six outings, two calls";

    // Clearing the track right after times each outing on its own again, the person's choice
    // standing, once the outings' published laps follow the track installed.
    auto cleared = pick_track(w, std::nullopt);
    ASSERT_TRUE(cleared.has_value());
    ASSERT_TRUE(cleared->has_value()) << cleared->error().message;
    EXPECT_EQ(current_track_handle(w.app), nullptr);
    EXPECT_EQ(w.app.read(outings[0]).laps.size(), 1u) << "the whole file, without a track";
}

}  // namespace
}  // namespace kelvanor::desk
