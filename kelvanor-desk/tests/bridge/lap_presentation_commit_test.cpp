/*
 * Drives changes of a lap's colour, time offset and distance offset through prepare and commit
 * into the window's selected laps, and checks what lands and how a refusal is worded. The fixture
 * selects two laps and answers for their identities from its own map, which a test may alter. A
 * change is staged from the published documents under the selection's revision, then committed
 * with that revision and the staged value. Between the two steps a test alters one thing, such as
 * the selection, the open windows, an identity or the page layout, so that a refusal can be traced
 * to it. The lap's offset is then read back to show that the refused change wrote nothing.
 */
#include "kelvanor-desk/bridge/lap_presentation_commit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/lap_presentation_feature.hpp"
#include "kelvanor-application/features/layout_feature.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;
using testing::DeskBridgeWindow;

// The window with two selected laps whose identities the test gives them.
struct TwoSelectedLaps : DeskBridgeWindow {
    testing::FixtureOuting outing = testing::make_outing(app, "Outing", {11, 12});
    // Keyed by the lap's entity id, which stays the same when a test gives the lap another
    // identity. The resolver looks here each time it is called, so a new value counts from the
    // next call on.
    std::map<kui::EntityId, Uuid> identities;
    // Where the identity of the lap a change names was last worked out.
    std::atomic<std::thread::id> worked_out_on{};

    // The order matters: the map is filled before the resolver is installed and before the laps
    // are selected, because the resolver looks laps up with at(), which throws for a lap that has
    // no entry.
    TwoSelectedLaps() {
        register_selection_publication(app);
        add_lap_presentation_commit_adapter(app);
        for (std::size_t lap = 0; lap < 2; ++lap)
            identities[outing.handle(lap).id()] = Uuid::random_v4();
        // The identity is copied into the inner function when the resolver is called, so the
        // deferred part never reads the map from its own thread. Both functions hold this, so the
        // fixture must stay at its address while the app can call them.
        app.set_global(LapIdentityResolver{.defer = [this](const kui::App&, const LapHandle& lap) {
            return DeferredIdentity([this, id = identities.at(lap.id())] {
                // The member is atomic because this write may happen on another thread than the
                // one where the test reads it.
                worked_out_on = std::this_thread::get_id();
                return PublicIdentity{.id = id, .source = std::nullopt};
            });
        }});
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& laps, SelectionContext& cx) {
                       select_lap(laps, cx, outing.handle(0), ChangeOrigin{0});
                       select_lap(laps, cx, outing.handle(1), ChangeOrigin{0});
                   });
        settle();
    }
    // Looks the lap up anew on every call and dereferences the result unchecked, so the lap must
    // still be selected. Call it again after a change rather than keeping the reference.
    const SelectedLapEntry& entry(std::size_t lap) {
        return *app.global<SelectedLapsEntity>().entity.read(app).find(outing.handle(lap).id());
    }
    // The text form a command's "lap" argument takes. It follows the map, so it gives the new
    // identity once a test has replaced the old one.
    std::string id(std::size_t lap) { return identities.at(outing.handle(lap).id()).to_string(); }
};

// A colour and an alignment set by the assistant land on the lap it names, and its undo
// restores them; once the user changed the lap, the recorded undo is refused.
TEST(LapPresentationCommit, ChangesTheNamedLapAndUndoRestoresIt) {
    TwoSelectedLaps w;
    application::LapPresentationFeature feature;
    const std::uint64_t color_before = w.entry(1).color_index;
    // The modulo keeps the index inside the palette: with eight colours, index 7 becomes 0. The
    // result differs from the old colour as long as there is more than one.
    const std::uint64_t color_after = (color_before + 1) % lap_color_count();
    const auto done =
        w.run(feature, "configure",
              {{"lap", w.id(1)},
               {"patch", {{"color_index", color_after}, {"time_offset_seconds", 1.5}}}});
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_TRUE(done.result->changed);
    EXPECT_EQ(w.entry(1).color_index, color_after);
    EXPECT_EQ(w.entry(1).time_offset_seconds, 1.5);
    EXPECT_EQ(w.entry(0).time_offset_seconds, 0.0) << "the other lap stays";
    // A default id means that the deferred function never ran. It would also differ from this
    // thread's id, so without this check the next one could pass with no identity worked out at
    // all.
    ASSERT_NE(w.worked_out_on.load(), std::thread::id{}) << "the lap's identity was checked";
    EXPECT_NE(w.worked_out_on.load(), std::this_thread::get_id())
        << "the lap's identity is worked out off the UI thread";

    // The summary of the finished action carries both directions. The inverse is played under the
    // same operation name and must bring back the colour and the offset together.
    const auto undone = w.replay(feature, "configure", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.entry(1).color_index, color_before);
    EXPECT_EQ(w.entry(1).time_offset_seconds, 0.0);

    // The redo brings back the state the inverse was recorded against. The refusal further down is
    // then due to the edit that follows, not to the undo having been played already.
    const auto redone = w.replay(feature, "configure", done.summary["forward"]);
    ASSERT_TRUE(redone.ok()) << redone.message();
    // Stands for the user's own edit: it goes straight to the selected laps, past the feature, and
    // moves the time offset from 1.5 to 3.0.
    w.app.update(w.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                SelectionContext& cx) {
        (void)apply_presentation(laps, cx, w.outing.handle(1).id(), {.time_offset_seconds = 3.0});
    });
    w.settle();
    const auto stale = w.replay(feature, "configure", done.summary["inverse"]);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.message(), "The affected lap presentation changed after this action.");
    // An undo that had landed would have left 0.0 here, so 3.0 shows that the user's value
    // survived.
    EXPECT_EQ(w.entry(1).time_offset_seconds, 3.0);
}

// A change prepared against an older selection does not land.
TEST(LapPresentationCommit, AChangePreparedBeforeTheSelectionChangedIsRefused) {
    TwoSelectedLaps w;
    application::LapPresentationFeature feature;
    // This copy of the document keeps the old revision. Both the preparation and the later commit
    // use it, however far the selection has moved by then.
    const Json selection = w.document("selection");
    auto staged = feature.prepare_commit(
        w.published(), {.feature = "lap_presentation",
                        .operation = "configure",
                        .arguments = {{"expected_revision", selection["revision"]},
                                      {"lap", w.id(0)},
                                      {"patch", {{"distance_offset_meters", 12.0}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    // The lap taken out is the other one, not the lap the change names. The refusal therefore
    // comes from the selection's revision as a whole and not from a missing lap, and entry(0) can
    // still be read afterwards.
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     deselect_lap(laps, cx, w.outing.handle(1).id(), ChangeOrigin{0});
                 });
    w.settle();
    const auto refused = w.commit({.feature = "lap_presentation",
                                   .operation = "configure",
                                   .expected_revision = selection["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
    EXPECT_EQ(w.entry(0).distance_offset_meters, 0.0);
}

// An empty view that gives the tests something to open a window with; it holds no state and draws
// nothing.
struct SecondWindow {
    kui::AnyElement render(kui::Window&, kui::Context<SecondWindow>&) { return kui::AnyElement(); }
};

// A change without its preparation, or while a second window is open, does not land: the
// second window asks the person to close it and try again shortly.
TEST(LapPresentationCommit, AMissingPreparationAndASecondWindowAreRefused) {
    TwoSelectedLaps w;
    application::LapPresentationFeature feature;
    const Json selection = w.document("selection");
    const auto revision = selection["revision"].get<std::uint64_t>();
    // The revision is the current one, so the missing preparation is the one thing wrong with this
    // commit.
    const auto missing = w.commit({.feature = "lap_presentation",
                                   .operation = "configure",
                                   .expected_revision = revision,
                                   .prepared = std::nullopt});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(missing.error().message, "Missing presentation preparation.");

    auto staged = feature.prepare_commit(
        w.published(), {.feature = "lap_presentation",
                        .operation = "configure",
                        .arguments = {{"expected_revision", selection["revision"]},
                                      {"lap", w.id(0)},
                                      {"patch", {{"time_offset_seconds", 2.0}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    // Opened after the change was staged, so the preparation succeeds and it is the commit that
    // has to notice the second window.
    const kui::WindowHandle second = w.test_app.open_window<SecondWindow>(
        {100, 100}, [](kui::Window&, auto&) { return SecondWindow{}; });
    const auto crowded = w.commit({.feature = "lap_presentation",
                                   .operation = "configure",
                                   .expected_revision = revision,
                                   .prepared = *staged});
    // Closed before the result is checked, so that the case further down does not meet this window
    // and get the busy answer again.
    w.app.close_window(second);
    ASSERT_FALSE(crowded);
    // Busy with a retry time, unlike the conflicts around it: the same staged change may be sent
    // again once the window is gone.
    EXPECT_EQ(crowded.error().code, application::ErrorCode::busy);
    EXPECT_EQ(crowded.error().retry_after_ms, 250u);
    EXPECT_EQ(crowded.error().message,
              "Close secondary windows before changing lap presentation through an assistant.");
    EXPECT_EQ(w.entry(0).time_offset_seconds, 0.0);

    // The plots the change is for were in a main window that has since closed.
    const kui::WindowHandle closed = w.test_app.open_window<SecondWindow>(
        {100, 100}, [](kui::Window&, auto&) { return SecondWindow{}; });
    // The handle outlives its window and goes on naming it, which is what the bridge below needs.
    w.app.close_window(closed);
    // Replaces the app's bridge with one whose main window is the closed one. The staged change
    // and its revision are used again, as the refusals above left the selection as it was.
    ApplicationBridge bridge;
    bridge.main_window = closed;
    w.app.set_global(std::move(bridge));
    const auto gone = w.commit({.feature = "lap_presentation",
                                .operation = "configure",
                                .expected_revision = revision,
                                .prepared = *staged});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(gone.error().message, "The main window was closed.");
    EXPECT_EQ(w.entry(0).time_offset_seconds, 0.0);
}

// A lap that now answers to another identity than the one the change was prepared with keeps
// its presentation.
TEST(LapPresentationCommit, ALapWhoseIdentityMovedIsRefused) {
    TwoSelectedLaps w;
    application::LapPresentationFeature feature;
    const Json selection = w.document("selection");
    auto staged = feature.prepare_commit(
        w.published(), {.feature = "lap_presentation",
                        .operation = "configure",
                        .arguments = {{"expected_revision", selection["revision"]},
                                      {"lap", w.id(1)},
                                      {"patch", {{"distance_offset_meters", 12.0}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    // Swaps the identity without touching the selection, so its revision still matches. What has
    // to catch the change is the comparison of the lap's identity at commit.
    w.identities[w.outing.handle(1).id()] = Uuid::random_v4();
    const auto refused = w.commit({.feature = "lap_presentation",
                                   .operation = "configure",
                                   .expected_revision = selection["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "The native lap no longer matches the published identity.");
    // The entry is found by entity id, so it is still the same lap although its identity is now
    // another.
    EXPECT_EQ(w.entry(1).distance_offset_meters, 0.0);
}

// A realignment prepared before the pages' layout moved does not land; it records the layout
// revision that was published when it was prepared.
TEST(LapPresentationCommit, ARealignmentPreparedBeforeTheLayoutChangedIsRefused) {
    TwoSelectedLaps w;
    application::LapPresentationFeature feature;
    const Json selection = w.document("selection");
    auto staged = feature.prepare_commit(
        w.published(), {.feature = "lap_presentation",
                        .operation = "configure",
                        .arguments = {{"expected_revision", selection["revision"]},
                                      {"lap", w.id(0)},
                                      {"patch", {{"time_offset_seconds", 2.0}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    // The arguments name just the selection's revision; the command takes the workspace's revision
    // from the published documents by itself.
    EXPECT_EQ(staged->attached.as<application::LapPresentationCommand>()->layout_revision,
              w.document("workspace")["revision"].get<std::uint64_t>());
    // Inserting each id at the front reverses the rows: A, B, C becomes C, B, A. A page with a
    // single row would keep its order.
    Json order = Json::array();
    for (const PageRow& row : w.page(0).read(w.app).rows)
        order.insert(order.begin(), row.id.to_string());
    // Moves the workspace's revision and leaves the selection alone, so the selection revision
    // sent with the commit below is still good and the recorded layout revision has to cause the
    // refusal.
    const auto reordered =
        w.run(application::LayoutFeature{}, "reorder_rows",
              {{"target", w.page(0).read(w.app).id.to_string()}, {"order", order}});
    ASSERT_TRUE(reordered.ok()) << reordered.message();
    const auto refused = w.commit({.feature = "lap_presentation",
                                   .operation = "configure",
                                   .expected_revision = selection["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "The workspace changed during presentation preparation.");
    EXPECT_EQ(w.entry(0).time_offset_seconds, 0.0);
}

}  // namespace
}  // namespace kelvanor::desk
