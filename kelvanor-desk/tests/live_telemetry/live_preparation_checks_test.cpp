// What a prepared live operation checks before it is applied, against a live outing fed with
// laps around a circuit whose track is chosen: the source's link, track and lap publication,
// and its newest lap.
#include "kelvanor-desk/live_telemetry/live_preparation_checks.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_telemetry/live_road_fixture.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ErrorCode;
using test::LiveRoad;

constexpr const char* source_changed = "A live source or its track changed during preparation.";
constexpr const char* newest_changed =
    "The newest live lap changed. Retry against the current lap.";

const test::WrittenStream& circuit_stream() {
    static const test::WrittenStream stream = [] {
        telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
        builder.drive(5.0, 60.0).drive(62.0, 62.0).drive(61.0, 61.0).drive(20.0, 60.0);
        return test::write_stream(*builder.build(), true);
    }();
    return stream;
}

void choose_circuit_track(kui::App& app) {
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(
                                            telemetry::testing::CircuitSpec{}),
                                        .source_path = std::nullopt},
                           false, false, app);
}

struct CheckRoad : LiveRoad {
    std::size_t streamed = 0;
    CheckRoad() {
        sent = &circuit_stream();
        install_track_state(app);
        choose_circuit_track(app);
        attach(false);
        stream_until_laps(1);
    }
    // Streams on, a frame at a time, until the outing lists `count` laps.
    void stream_until_laps(std::size_t count) {
        const auto& frames = circuit_stream().frames;
        while (streamed < frames.size() && outing->read(app).laps.size() < count) {
            const std::size_t end = streamed + 1;
            ASSERT_TRUE(stream({frames.begin() + static_cast<std::ptrdiff_t>(streamed),
                                frames.begin() + static_cast<std::ptrdiff_t>(end)}));
            streamed = end;
        }
        ASSERT_EQ(outing->read(app).laps.size(), count);
    }
    PreparedLiveSource source() { return *prepare_live_source(app, *outing); }
    std::expected<void, application::ApplicationError> check(const PreparedLiveSource& seen) {
        return check_live_source_unchanged(app, *outing, seen);
    }
    // Applies one parsed frame without the end of the turn that publishes its laps.
    void apply_unpublished_frame(const std::vector<std::uint8_t>& frame) {
        ASSERT_TRUE(link->admit(frame, std::chrono::steady_clock::now()));
        for (int i = 0; i < 100000 && !controller().has_waiting_frames(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ASSERT_TRUE(apply_live_frames(app, *outing));
    }
};

TEST(LivePreparationChecks, AnUnchangedSourcePassesAndEveryStampThatMovedIsAConflict) {
    CheckRoad road;
    const PreparedLiveSource seen = road.source();
    EXPECT_TRUE(road.check(seen).has_value());
    struct Case {
        const char* name;
        PreparedLiveSource prepared;
    };
    PreparedLiveSource other_source = seen;
    other_source.source = application::Uuid::random_v4();
    PreparedLiveSource older_link = seen;
    older_link.link_generation += 1;
    PreparedLiveSource older_track = seen;
    older_track.track_generation += 1;
    for (const Case& c : {Case{"another source", other_source}, Case{"another link", older_link},
                          Case{"another track generation", older_track}}) {
        const auto refused = road.check(c.prepared);
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().code, ErrorCode::conflict) << c.name;
        EXPECT_EQ(refused.error().message, source_changed) << c.name;
        EXPECT_FALSE(refused.error().retry_after_ms) << c.name;
    }
    // Another track chosen: until its laps are found and published the source's track is not
    // the one in use, and once the turn has begun finding them the track generation moved on.
    choose_circuit_track(road.app);
    for (const char* moment : {"before the turn", "while the laps are found anew"}) {
        const auto refused = road.check(seen);
        ASSERT_FALSE(refused.has_value()) << moment;
        EXPECT_EQ(refused.error().message, source_changed) << moment;
        process_live_turn(road.app);
    }
    EXPECT_FALSE(road.check(road.source()).has_value()) << "the laps shown are the old track's";
    road.test_app.run_until_parked();
    road.test_app.advance_clock(live_wake_delay);
    EXPECT_TRUE(road.check(road.source()).has_value());
}

TEST(LivePreparationChecks, LapsWaitingForPublicationAreBusyUntilTheTurnEnds) {
    CheckRoad road;
    const PreparedLiveSource seen = road.source();
    road.apply_unpublished_frame(circuit_stream().frames[road.streamed++]);
    ASSERT_TRUE(road.controller().publication_pending());
    const auto busy = road.check(seen);
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().code, ErrorCode::busy);
    EXPECT_EQ(busy.error().message, "Live lap publication is pending.");
    EXPECT_EQ(busy.error().retry_after_ms, std::optional<std::uint64_t>(250));
    // Once the turn has published the laps the same preparation passes again.
    road.settle();
    EXPECT_TRUE(road.check(seen).has_value());
}

TEST(LivePreparationChecks, ANewOrCompletedNewestLapRefusesWhatWasPreparedBefore) {
    CheckRoad road;
    const PreparedNewestLap seen = prepare_newest_live_lap(road.app, *road.outing);
    ASSERT_TRUE(seen.newest);
    EXPECT_EQ(seen.newest->kind, NewestLiveLap::Kind::running);
    EXPECT_TRUE(check_newest_live_lap_unchanged(road.app, *road.outing, seen).has_value());

    // The same running lap, now completed, is another newest lap.
    PreparedNewestLap completed = seen;
    completed.newest->kind = NewestLiveLap::Kind::completed;
    // A list whose last lap is another one.
    PreparedNewestLap other_last = seen;
    other_last.last_listed = *seen.last_listed + 1000;
    // Nothing was newest at preparation.
    const PreparedNewestLap empty{};
    for (const PreparedNewestLap& stale : {completed, other_last, empty}) {
        const auto refused = check_newest_live_lap_unchanged(road.app, *road.outing, stale);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, ErrorCode::conflict);
        EXPECT_EQ(refused.error().message, newest_changed);
    }

    // A lap completing between preparation and application.
    road.stream_until_laps(road.outing->read(road.app).laps.size() + 1);
    const auto moved_on = check_newest_live_lap_unchanged(road.app, *road.outing, seen);
    ASSERT_FALSE(moved_on.has_value());
    EXPECT_EQ(moved_on.error().message, newest_changed);
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
