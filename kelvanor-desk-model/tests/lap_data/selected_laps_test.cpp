/*
 * Drives the selection of laps through its free functions and checks both the resulting state and
 * what is announced. The fixture installs the globals, then records selection events and
 * interaction changes, and each edit runs as one update of the shared SelectedLaps entity. The
 * tests cover colours, the reference and its replacement, display and draw order with the
 * highlight, offsets and presentation patches. The last one covers the decision taken when a newer
 * lap is followed.
 */
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

#include <gtest/gtest.h>

#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using testing::make_outing;

struct SelectionTest : ::testing::Test {
    kui::TestApp app;
    std::vector<SelectedLapsEvent> events;
    std::vector<InteractionChange> interactions;
    // Members rather than locals of SetUp, so that both handles live through the test body.
    kui::Subscription heard;
    kui::Subscription recorded;

    // The installs come first because the subscriptions below look up the entities through the
    // app's globals.
    void SetUp() override {
        install_interaction_changes(app);
        install_lap_data_updates(app);
        install_selected_laps(app);
        heard = app.app().subscribe<SelectedLapsEvent>(
            selection(),
            [this](const auto&, SelectedLapsEvent e, kui::App&) { events.push_back(e); });
        recorded = app.app().subscribe<InteractionChange>(
            app.app().global<InteractionChangesEntity>().entity,
            [this](const auto&, const InteractionChange& c, kui::App&) {
                interactions.push_back(c);
            });
    }
    kui::Entity<SelectedLaps> selection() { return app.app().global<SelectedLapsEntity>().entity; }
    const SelectedLaps& laps() { return selection().read(app); }
    // Runs f inside an update of the selection and passes its result on, so a test can check what
    // an edit returned. The tests look at the recorded events right after it, so they count on
    // delivery having happened by then.
    template <class F>
    auto edit(F&& f) {
        return app.app().update(selection(),
                                [&](SelectedLaps& s, SelectionContext& cx) { return f(s, cx); });
    }
    void select(const LapHandle& lap, ChangeOrigin origin = 0) {
        edit([&](auto& s, auto& cx) { select_lap(s, cx, lap, origin); });
    }
    // Reduces handles to entity ids, so that two orders can be compared as plain vectors.
    std::vector<kui::EntityId> ids(const std::vector<LapHandle>& handles) {
        std::vector<kui::EntityId> out;
        for (const auto& h : handles)
            out.push_back(h.id());
        return out;
    }
};

TEST_F(SelectionTest, ColoursAreTheSmallestUnusedAndWrapOnceAllAreTaken) {
    const std::size_t colours = lap_color_count();
    ASSERT_GT(colours, 0u);
    // Two laps more than there are colours: one to force the wrap, one to pick up a colour that
    // was freed.
    auto outing = make_outing(app, "Spa", std::vector<std::size_t>(colours + 2, 5));
    for (std::size_t i = 0; i < colours; ++i)
        select(outing.handle(i));
    select(outing.handle(colours));
    // Lap i took colour i, so all are in use and the next one starts again at 0, which is what the
    // remainder comes to.
    EXPECT_EQ(laps().entries.back().color_index, colours % colours);
    // Lap 3 held colour 3. The selection has as many entries as colours again after this, yet 3 is
    // free because colour 0 is held twice. The next pick must therefore look at the colours in use
    // and not at the number of entries.
    edit([&](auto& s, auto& cx) { deselect_lap(s, cx, outing.laps[3].id(), 0); });
    select(outing.handle(colours + 1));
    EXPECT_EQ(laps().entries.back().color_index, 3u);

    // Selecting a lap twice leaves one entry and says nothing the second time.
    events.clear();
    select(outing.handle(0));
    EXPECT_TRUE(events.empty());
}

TEST_F(SelectionTest, TheFirstUsableLapBecomesTheReferenceAndRemovalsRevalidateIt) {
    auto live = make_outing(app, "Live", {5}, false);
    auto done = make_outing(app, "Done", {5, 6});
    select(live.handle(0));
    EXPECT_FALSE(laps().reference.has_value());  // still being received
    select(done.handle(0), 1);
    ASSERT_TRUE(laps().reference);
    EXPECT_EQ(laps().reference->id(), done.laps[0].id());
    // The first lap is added without becoming the reference. For the second, Added comes before
    // ReferenceChanged, so a listener hears of the lap before it hears of its role.
    EXPECT_EQ(events,
              (std::vector<SelectedLapsEvent>{SelectedLapsEvent::Added, SelectedLapsEvent::Added,
                                              SelectedLapsEvent::ReferenceChanged}));
    select(done.handle(1));
    // The live lap stands first among the remaining entries but is not usable, so the reference
    // passes over it to the second finished lap.
    edit([&](auto& s, auto& cx) { deselect_lap(s, cx, done.laps[0].id(), 2); });
    EXPECT_EQ(laps().reference->id(), done.laps[1].id());
    // Three selections and one removal. The changes of reference that came with them add no
    // interaction of their own.
    ASSERT_EQ(interactions.size(), 4u);
    EXPECT_EQ(interactions[1], (InteractionChange{.origin = 1, .outing = done.outing.id()}));
    EXPECT_EQ(interactions[3].origin, 2);

    // A lap cannot be made the reference while it is still received.
    EXPECT_FALSE(edit([&](auto& s, auto& cx) { return set_reference(s, cx, live.handle(0), 0); }));
    // This lap is usable but already is the reference, so false also stands for an edit that
    // changes nothing.
    EXPECT_FALSE(edit([&](auto& s, auto& cx) { return set_reference(s, cx, done.handle(1), 0); }));
}

TEST_F(SelectionTest, OptimalLapsOfLiveOutingsCannotBeTheReference) {
    auto live = make_outing(app, "Live", {5});
    auto other = make_outing(app, "Other", {5});
    // Builds an optimal lap that is present but empty, with a handle tied to the given outing.
    // Without an outing the handle is the global one.
    auto optimal_of = [&](std::optional<kui::Entity<LoadedOuting>> outing) {
        auto entity = app.app().new_entity_with(
            OptimalLapEntity{.lap = std::make_shared<const telemetry::OptimalLap>()});
        return std::pair{entity, LapHandle::of_optimal(entity, outing)};
    };
    auto [live_best, live_handle] = optimal_of(live.outing);
    auto [other_best, other_handle] = optimal_of(other.outing);
    auto [global_best, global_handle] = optimal_of(std::nullopt);
    auto [empty_best, empty_handle] = optimal_of(other.outing);
    // The entity stays while its lap goes, which separates an outing that is not live from a lap
    // that is not there.
    app.app().update(empty_best,
                     [](OptimalLapEntity& e, kui::Context<OptimalLapEntity>&) { e.lap.reset(); });
    // Set after the handles were made: usability is worked out from the current roles at each
    // call, not stored in the handle.
    app.app().global_mut<LiveLapRoles>().live_outings = {live.outing.id()};
    EXPECT_FALSE(is_usable(app, live_handle));
    // The global lap names no outing of its own, yet it is refused as well while the live outing
    // is listed.
    EXPECT_FALSE(is_usable(app, global_handle));
    EXPECT_TRUE(is_usable(app, other_handle));
    EXPECT_FALSE(is_usable(app, empty_handle));
    EXPECT_TRUE(is_usable(app, live.handle(0)));  // a complete lap of the live outing
    EXPECT_EQ(lap_display_name(app, global_handle), "Global - Optimal Lap");
    EXPECT_EQ(lap_display_name(app, live.handle(0)), "Live - Lap 1");

    // Caches key optimal laps on a version that grows with every stored lap.
    const auto version = lap_version(app, other_handle);
    store_optimal_lap(app, other_best, std::make_shared<const telemetry::OptimalLap>());
    EXPECT_NE(lap_version(app, other_handle), version);
    store_optimal_lap(app, other_best, std::nullopt);
    // With its lap cleared the entity has no version at all, which a cache must not confuse with
    // version 0. The outing lap below was never replaced and does report 0.
    EXPECT_EQ(lap_version(app, other_handle), std::nullopt);
    EXPECT_EQ(lap_version(app, live.handle(0)), 0u);
}

TEST_F(SelectionTest, DisplayOrderPutsTheReferenceFirstAndTheHighlightMovesAlongIt) {
    auto outing = make_outing(app, "Spa", {5, 5, 5});
    const auto a = outing.handle(0), b = outing.handle(1), c = outing.handle(2);
    select(a);
    select(b);
    select(c);
    // a became the reference when it was selected first. Moving the role to b gives the display
    // order b, a, c: the reference, then the others in the order of selection.
    edit([&](auto& s, auto& cx) { return set_reference(s, cx, b, 0); });
    EXPECT_EQ(ids(ordered_laps(laps())), ids({b, a, c}));
    EXPECT_EQ(highlighted_lap(laps())->id(), b.id());

    // Drawing goes from the bottom up: the display order b, a, c is reversed to c, a, b, and the
    // highlighted lap is moved to the end. With b highlighted that changes nothing, while with a
    // highlighted it gives c, b, a.
    EXPECT_EQ(ids(draw_order(laps())), ids({c, a, b})) << "the highlighted reference on top";
    edit([&](auto& s, auto& cx) { highlight_lap(s, cx, a.id()); });
    EXPECT_EQ(highlighted_lap(laps())->id(), a.id());
    EXPECT_EQ(ids(draw_order(laps())), ids({c, b, a})) << "reversed, the highlighted lap last";

    // The highlight is a position in the display order, so c is 2 here. One step forward from
    // there wraps to 0, and one step back from 0 wraps to 2.
    edit([&](auto& s, auto& cx) { highlight_lap(s, cx, c.id()); });
    EXPECT_EQ(laps().highlight, 2u);
    edit([&](auto& s, auto& cx) { highlight_next_lap(s, cx); });
    EXPECT_EQ(laps().highlight, 0u);
    edit([&](auto& s, auto& cx) { highlight_previous_lap(s, cx); });
    EXPECT_EQ(laps().highlight, 2u);

    // Removing the highlighted last lap moves the highlight to the new last position.
    events.clear();
    edit([&](auto& s, auto& cx) { deselect_lap(s, cx, c.id(), 0); });
    EXPECT_EQ(laps().highlight, 1u);
    // Removing c leaves b, a, and position 2 is past the end, so the highlight drops to 1. The
    // reference b is untouched, hence no ReferenceChanged.
    EXPECT_EQ(events, (std::vector<SelectedLapsEvent>{SelectedLapsEvent::Removed,
                                                      SelectedLapsEvent::HighlightChanged}));
}

TEST_F(SelectionTest, PresentationChangesOnlyWhatThePatchSetsAndRefusesUnselectedLaps) {
    auto outing = make_outing(app, "Spa", {5, 5});
    select(outing.handle(0));
    events.clear();
    edit([&](auto& s, auto& cx) { offset_highlighted_lap(s, cx, OffsetAxis::distance, 2.5); });
    EXPECT_EQ(laps().entries[0].distance_offset_meters, 2.5);
    EXPECT_EQ(laps().entries[0].time_offset_seconds, 0.0);
    EXPECT_EQ(events, std::vector<SelectedLapsEvent>{SelectedLapsEvent::OffsetChanged});
    // The time offset is 0 already, so this edit is silent and the one event is still that of the
    // distance.
    edit([&](auto& s, auto& cx) { offset_highlighted_lap(s, cx, OffsetAxis::time, 0.0); });
    EXPECT_EQ(events.size(), 1u);

    auto refused = edit([&](auto& s, auto& cx) {
        return apply_presentation(s, cx, outing.laps[1].id(), {.color_index = 1});
    });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, lap_no_longer_selected_message);
    // The first lap selected has colour 0, so the patch is accepted but changes nothing. The
    // result has three outcomes: an error for a lap that is not selected, false for no change and
    // true for a change.
    auto same = edit([&](auto& s, auto& cx) {
        return apply_presentation(s, cx, outing.laps[0].id(), {.color_index = 0});
    });
    EXPECT_EQ(same, false);
}

TEST_F(SelectionTest, FollowDecisionsFollowTheirTable) {
    auto outing = make_outing(app, "Live", {5, 5, 5});
    // Lap 1 plays the lap followed so far and lap 2 the newer one that may take its place.
    const auto previous = outing.laps[1].id(), next = outing.laps[2].id();
    select(outing.handle(0));  // the reference
    select(outing.handle(1));
    struct Case {
        const char* name;
        std::optional<PreviousFollowedLap> previous;
        bool next_selected;
        FollowDecision expected;
    };
    // The previous lap gives way when it may be replaced and is not the reference. Whether the new
    // lap is selected already then decides between replacing it in place and just dropping it. In
    // the other rows the new lap is added, or nothing happens if it is there already.
    const Case cases[] = {
        {"nothing followed yet", std::nullopt, false, {FollowDecision::add, std::nullopt}},
        {"previous not replaceable",
         PreviousFollowedLap{previous, false},
         false,
         {FollowDecision::add, std::nullopt}},
        {"previous is the reference",
         PreviousFollowedLap{outing.laps[0].id(), true},
         false,
         {FollowDecision::add, std::nullopt}},
        {"replace in place",
         PreviousFollowedLap{previous, true},
         false,
         {FollowDecision::replace_previous, previous}},
        {"new lap already selected",
         PreviousFollowedLap{previous, true},
         true,
         {FollowDecision::drop_previous, previous}},
        {"new lap selected, no replacement",
         std::nullopt,
         true,
         {FollowDecision::nothing, std::nullopt}},
    };
    // Each row first brings lap 2 into the state it needs, since the selection carries over from
    // row to row. follow_decision reads the selection and returns an answer without applying it,
    // so laps 0 and 1 stay selected throughout.
    for (const auto& c : cases) {
        if (c.next_selected)
            select(outing.handle(2));
        else
            edit([&](auto& s, auto& cx) { deselect_lap(s, cx, next, 0); });
        EXPECT_EQ(follow_decision(laps(), next, c.previous), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
