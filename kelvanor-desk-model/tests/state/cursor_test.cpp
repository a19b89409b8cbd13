/*
 * Drives the cursor through its free functions inside entity updates, then checks both the
 * resulting state and the exact events sent. Events gather in one vector that the tests clear just
 * before the step they measure, so leftovers from setup do not count. Direct edits show in the
 * state at once, while the reaction to a changed lap selection arrives only when the app runs
 * until parked. The expected numbers rest on a lap whose time extent is 0 to 90 and which covers
 * 10 metres per second.
 */
#include "kelvanor-desk-model/state/cursor.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using testing::make_outing;

struct CursorTest : ::testing::Test {
    kui::TestApp app;
    std::vector<CursorEvent> events;
    // Declared after the vector its callback writes to. Members are destroyed in reverse order, so
    // the subscription goes first.
    kui::Subscription heard;

    void SetUp() override {
        install_interaction_changes(app);
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_cursor(app);
        // Comes after the installs because cursor() looks up the CursorEntity global.
        heard = app.app().subscribe<CursorEvent>(
            cursor(), [this](const auto&, CursorEvent e, kui::App&) { events.push_back(e); });
    }
    kui::Entity<CursorState> cursor() { return app.app().global<CursorEntity>().entity; }
    const CursorState& state() { return cursor().read(app); }
    template <class F>
    void edit(F&& f) {
        app.app().update(cursor(), [&](CursorState& c, CursorContext& cx) { f(c, cx); });
    }
    void select(const LapHandle& lap) {
        app.app().update(app.app().global<SelectedLapsEntity>().entity,
                         [&](SelectedLaps& s, SelectionContext& cx) { select_lap(s, cx, lap, 0); });
    }
    void deselect(kui::EntityId lap) {
        app.app().update(
            app.app().global<SelectedLapsEntity>().entity,
            [&](SelectedLaps& s, SelectionContext& cx) { deselect_lap(s, cx, lap, 0); });
    }
    // The time axis over one selected lap of 91 samples: extent (0, 90).
    testing::FixtureOuting on_time_axis() {
        // Samples count from second 0, so 91 of them end at 90 and the second lap's 31 end at 30.
        // Only the first lap is selected here.
        auto outing = make_outing(app, "Spa", {91, 31});
        select(outing.handle(0));
        edit([](auto& c, auto& cx) { set_axis(c, cx, CursorAxis::time); });
        // Selecting a lap has deferred effects on the cursor. They must run before the clear, or
        // their events would land in the test's own list.
        app.run_until_parked();
        events.clear();
        return outing;
    }
};

TEST_F(CursorTest, ANewCursorStartsOnTrackDistanceWithoutAnExtent) {
    EXPECT_EQ(state().axis, CursorAxis::track_distance);
    EXPECT_EQ(cursor_extent(state(), app), std::nullopt);
    edit([](auto& c, auto& cx) { set_axis(c, cx, CursorAxis::time); });
    events.clear();
    // With no lap selected there is no extent to clamp into, so the value is dropped: it stays 0
    // and no event is sent.
    edit([](auto& c, auto& cx) { set_value(c, cx, 12.0, 0); });
    EXPECT_EQ(state().value, 0.0);
    EXPECT_TRUE(events.empty());
    // Switching to the axis already shown does nothing.
    edit([](auto& c, auto& cx) { set_axis(c, cx, CursorAxis::time); });
    EXPECT_TRUE(events.empty());
}

TEST_F(CursorTest, RangesMoveOrClampIntoTheExtent) {
    auto outing = on_time_axis();
    ASSERT_EQ(cursor_extent(state(), app), (AxisRange{0, 90}));
    struct Case {
        AxisRange given, visible;
    };
    // A range that fits keeps its width and slides: 80 to 110 is 30 wide and becomes 60 to 90. One
    // wider than the extent, such as -10 to 200, shrinks to the whole of it.
    for (const auto& c : {Case{{80, 110}, {60, 90}}, Case{{-10, 20}, {0, 30}},
                          Case{{-10, 200}, {0, 90}}, Case{{10, 20}, {10, 20}}}) {
        edit([&](auto& cursor, auto& cx) { set_visible(cursor, cx, c.given); });
        EXPECT_EQ(state().visible, c.visible) << c.given.first << ", " << c.given.second;
    }
    edit([](auto& c, auto& cx) { set_zoom(c, cx, {95, 20}); });
    EXPECT_EQ(state().zoom, (AxisRange{90, 20}));  // ends clamped, never reordered
    edit([](auto& c, auto& cx) { set_value(c, cx, 120, 0); });
    EXPECT_EQ(state().value, 90.0);
}

TEST_F(CursorTest, LiveFollowEndsOnlyForTheOriginsThatTakeOver) {
    auto outing = on_time_axis();
    // Following may place the value beyond the extent, so 95 is kept although the lap ends at 90.
    // The plain set_value in the test above clamps 120 to 90.
    edit([](auto& c, auto& cx) { follow(c, cx, true, 95.0); });
    EXPECT_TRUE(state().following_live);
    EXPECT_EQ(state().value, 95.0);  // a live lap grows past the extent
    events.clear();
    // The origin decides who is in control: the live feed's own updates keep following on, while
    // the same call with origin 0 ends it.
    edit([](auto& c, auto& cx) { set_value(c, cx, 40, live_follow_origin); });
    EXPECT_TRUE(state().following_live);
    EXPECT_EQ(events, std::vector<CursorEvent>{CursorEvent::ValueChanged});
    events.clear();
    edit([](auto& c, auto& cx) { set_value(c, cx, 50, 0); });
    EXPECT_FALSE(state().following_live);
    EXPECT_EQ(events,
              (std::vector<CursorEvent>{CursorEvent::FollowingChanged, CursorEvent::ValueChanged}));
}

TEST_F(CursorTest, MembershipChangesReclampOnceOnTheNextTurn) {
    auto outing = on_time_axis();
    select(outing.handle(1));
    edit([](auto& c, auto& cx) {
        set_visible(c, cx, AxisRange{70, 90});
        set_value(c, cx, 80, 0);
    });
    deselect(outing.laps[0].id());  // the 30 s lap remains
    // A second selection change in the same turn. Both must be answered by one re-clamp, hence the
    // single ValueChanged counted below.
    app.app().update(app.app().global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& s, SelectionContext& cx) {
                         offset_highlighted_lap(s, cx, OffsetAxis::time, 1.0);
                     });
    events.clear();
    EXPECT_EQ(state().value, 80.0);  // not before the next turn
    app.run_until_parked();
    EXPECT_EQ(state().value, 30.0);
    // The 70 to 90 window keeps its width of 20 and slides back to end at 30.
    EXPECT_EQ(state().visible, (AxisRange{10, 30}));
    EXPECT_EQ(std::count(events.begin(), events.end(), CursorEvent::ValueChanged), 1);

    // An offset change alone does not re-clamp.
    events.clear();
    app.app().update(app.app().global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& s, SelectionContext& cx) {
                         offset_highlighted_lap(s, cx, OffsetAxis::time, 1.0);
                     });
    // Without this turn the list would be empty even if a re-clamp were pending, and the check
    // would prove nothing.
    app.run_until_parked();
    EXPECT_TRUE(events.empty());
}

TEST_F(CursorTest, ChangingTheAxisConvertsThroughTheFocusLap) {
    auto outing = on_time_axis();  // 10 m/s: second t lies at 10 t metres
    edit([&](auto& c, auto& cx) {
        set_value(c, cx, 30, 0);
        set_comparison(c, cx, {10, 20});
        // Hover is set so that the axis change has something to clear: unlike the value and the
        // comparison, it is dropped, not converted.
        set_hover(c, cx, outing.laps[0].id(), 5.0);
    });
    events.clear();
    edit([](auto& c, auto& cx) { set_axis(c, cx, CursorAxis::distance); });
    EXPECT_NEAR(state().value, 300.0, 1e-6);
    ASSERT_TRUE(state().comparison);
    EXPECT_NEAR(state().comparison->first, 100.0, 1e-6);
    EXPECT_NEAR(state().comparison->second, 200.0, 1e-6);
    EXPECT_FALSE(state().hover);
    // AxisChanged comes last, after the events for the values that changed with it.
    EXPECT_EQ(events,
              (std::vector<CursorEvent>{CursorEvent::HoverChanged, CursorEvent::ValueChanged,
                                        CursorEvent::ComparisonChanged, CursorEvent::AxisChanged}));
}

TEST_F(CursorTest, SectorHighlightsAndCoordinates) {
    auto outing = on_time_axis();
    edit([](auto& c, auto& cx) { set_highlighted_range(c, cx, {10, 20}, true); });
    edit([](auto& c, auto& cx) { set_highlighted_range(c, cx, {20, 30}, true); });
    // Models a pointer moving between sectors where the leave for 10 to 20 arrives after the enter
    // for 20 to 30. Only a leave that names the current range may clear it.
    edit([](auto& c, auto& cx) { set_highlighted_range(c, cx, {10, 20}, false); });
    EXPECT_EQ(state().highlighted, (AxisRange{20, 30}));  // leaving the old sector keeps it

    const Coordinates saved{.axis = CursorAxis::distance,
                            .value = 12,
                            .visible = AxisRange{1, 2},
                            .zoom = std::nullopt,
                            .comparison = AxisRange{3, 4}};
    events.clear();
    edit([&](auto& c, auto& cx) { apply_coordinates(c, cx, saved, 0); });
    EXPECT_EQ(state().coordinates(), saved);
    EXPECT_FALSE(state().highlighted);
    // Zoom was unset before and stays unset, so it sends no event. The highlight is not part of
    // the coordinates and is cleared.
    EXPECT_EQ(events,
              (std::vector<CursorEvent>{CursorEvent::HighlightChanged, CursorEvent::ValueChanged,
                                        CursorEvent::VisibleChanged, CursorEvent::ComparisonChanged,
                                        CursorEvent::AxisChanged}));
    const auto json = PersistedForm<Coordinates>::encode(saved);
    // Compares the exact text, so key order, number format and the explicit null for an unset zoom
    // are all fixed by this check.
    EXPECT_EQ(
        json.dump(),
        R"({"axis":"distance","value":12.0,"visible":[1.0,2.0],"zoom":null,"comparison":[3.0,4.0]})");
    EXPECT_EQ(PersistedForm<Coordinates>::decode(json), saved);
}

}  // namespace
}  // namespace kelvanor::desk
