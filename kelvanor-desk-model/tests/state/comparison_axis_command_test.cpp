/*
 * Runs axis changes of the cursor from plan to commit in a test app. plan_axis_change and
 * replay_axis work from a published snapshot, while commit_axis_change applies their result to the
 * live app, so the tests can change the app in between and see what is refused. A plan holds the
 * coordinates before and after, plus an edit and an inverse record that redo and undo hand to
 * replay_axis. The fixture takes a new snapshot and reads the current revision each time it is
 * asked, so the moment of each call matters.
 */
#include "kelvanor-desk-model/state/comparison_axis_command.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "ui-framework/ui.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::make_outing;

// Whether a plan succeeded, with its refusal.
std::expected<bool, application::ApplicationError> outcome(
    const std::expected<AxisPreparation, application::ApplicationError>& plan) {
    // The prepared plan is dropped on purpose: the table of refusals holds plans, replays and
    // commits side by side, and commit_axis_change fits its bool result as it is.
    if (!plan)
        return std::unexpected(plan.error());
    return true;
}

// An empty main window: assistant changes want exactly one window open.
struct EmptyRoot {
    kui::AnyElement render(kui::Window&, kui::Context<EmptyRoot>&) {
        return kui::into_any(kui::div());
    }
};

// The outing is optional because SetUp fills it once the app is prepared. select() dereferences
// it, so it must not be called before that.
struct AxisCommandTest : ::testing::Test {
    kui::TestApp app;
    std::optional<testing::FixtureOuting> outing;

    // The order matters: select() and edit_cursor() fetch the selection and the cursor from the
    // app's globals, so the installs have to run before the first selection and cursor edit.
    void SetUp() override {
        open_window();
        install_interaction_changes(app);
        app.app().set_global(AppSettingsEntity{app.app().new_entity_with(AppSettings{})});
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_cursor(app);
        install_playback_controls(app);
        register_selection_publication(app);
        // Seventeen laps are made although most tests use the first one alone; the navigation
        // capture test selects them all.
        outing = make_outing(app, "Spa", std::vector<std::size_t>(17, 61));  // 60 s, 600 m
        select(0);
        edit_cursor([](auto& c, auto& cx) {
            set_axis(c, cx, CursorAxis::time);
            set_value(c, cx, 30, 0);
            set_visible(c, cx, AxisRange{10, 40});
        });
        app.run_until_parked();
    }
    // Also called by a test to open a second window, which makes a commit refuse.
    void open_window() {
        app.open_window<EmptyRoot>(
            {800, 600}, [](kui::Window&, kui::Context<EmptyRoot>&) { return EmptyRoot{}; });
    }
    // Adds the lap to those already selected and does not replace them, which the seventeen-lap
    // test relies on.
    void select(std::size_t lap) {
        app.app().update(app.app().global<SelectedLapsEntity>().entity,
                         [&](SelectedLaps& s, SelectionContext& cx) {
                             select_lap(s, cx, outing->handle(lap), 0);
                         });
    }
    template <class F>
    void edit_cursor(F&& f) {
        app.app().update(app.app().global<CursorEntity>().entity,
                         [&](CursorState& c, CursorContext& cx) { f(c, cx); });
    }
    // This refers to the live state, so a test that compares across a commit has to copy the
    // coordinates first.
    const CursorState& cursor() { return app.app().global<CursorEntity>().entity.read(app); }
    std::uint64_t revision() { return app.app().global<SelectionRevision>().counter->load(); }
    // What the bridge would publish now.
    application::PublishedSnapshot published() {
        // Each call starts from an empty snapshot and takes in the app's present state. A test
        // that changes the app must call this again to see the change.
        application::PublishedSnapshot snapshot;
        application::apply_update(snapshot, finish_publication(prepare_selection_publication(app)));
        // The selection publication is completed by hand with a workspace, which an axis change
        // needs. It has no pages and so lies within the bound; tests replace or erase it to
        // provoke a refusal.
        snapshot.documents["workspace"] =
            std::make_shared<const application::Json>(application::Json{
                {"revision", std::uint64_t{0}}, {"pages", application::Json::array()}});
        return snapshot;
    }
    // The revision is read when the request is built, so a request built before a change to the
    // selection or cursor is out of date after it.
    Json set_axis_to(const char* axis) {
        return Json{{"expected_revision", revision()}, {"axis", axis}};
    }
};

// The axis change lays out every page again: a workspace past a context change's bound, or
// none published, refuses it.
TEST_F(AxisCommandTest, AWorkspacePastTheContextBoundRefusesTheAxisChange) {
    auto crowded = published();
    application::Json pages = application::Json::array();
    // Seventeen pages are one more than the sixteen a context change accepts.
    for (int i = 0; i < 17; ++i)
        pages.push_back({{"items", application::Json::array()}});
    crowded.documents["workspace"] = std::make_shared<const application::Json>(
        application::Json{{"revision", std::uint64_t{0}}, {"pages", std::move(pages)}});
    auto refused = plan_axis_change(set_axis_to("distance"), crowded);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::limit_exceeded);
    auto unpublished = published();
    unpublished.documents.erase("workspace");
    EXPECT_FALSE(plan_axis_change(set_axis_to("distance"), unpublished));
    // The same request against a normal workspace goes through, so the workspace alone caused the
    // two refusals above. The plan's edit record is used for the replay below.
    const auto plan = plan_axis_change(set_axis_to("distance"), published());
    ASSERT_TRUE(plan);

    // A replay whose laps moved since is told of that before the workspace's size.
    app.app().update(app.app().global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& s, SelectionContext& cx) {
                         offset_highlighted_lap(s, cx, OffsetAxis::time, 1.0);
                     });
    auto moved = published();
    // Both reasons to refuse now hold, the moved lap and the crowded workspace, so the message
    // reveals which check comes first.
    moved.documents["workspace"] = crowded.documents["workspace"];
    const auto replayed = replay_axis(plan->edit, moved);
    ASSERT_FALSE(replayed);
    EXPECT_EQ(replayed.error().message, axis_context_changed_message);
}

TEST_F(AxisCommandTest, AnAxisChangeConvertsTheCoordinatesAndUndoRestoresThem) {
    // Copied before the commit, which changes the cursor this is read from.
    const Coordinates before = cursor().coordinates();
    auto plan = plan_axis_change(set_axis_to("distance"), published());
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->before, before);
    EXPECT_EQ(plan->after.axis, CursorAxis::distance);
    // The lap covers 600 m in 60 s, or 10 m each second: the cursor at 30 s becomes 300 m, and the
    // visible range from 10 to 40 s becomes 100 to 400 m. The tolerance leaves room for
    // floating-point rounding.
    EXPECT_NEAR(plan->after.value, 300.0, 1e-6);
    ASSERT_TRUE(plan->after.visible);
    EXPECT_NEAR(plan->after.visible->first, 100.0, 1e-6);
    EXPECT_NEAR(plan->after.visible->second, 400.0, 1e-6);
    ASSERT_TRUE(commit_axis_change(*plan, app));
    EXPECT_EQ(cursor().coordinates(), plan->after);

    // Undo replays the inverse record against a fresh publication.
    auto undo = replay_axis(plan->inverse, published());
    ASSERT_TRUE(undo) << undo.error().message;
    ASSERT_TRUE(commit_axis_change(*undo, app));
    // This comparison has no tolerance: undo must bring back the recorded coordinates exactly,
    // where converting 300 m back into seconds could leave a rounding difference.
    EXPECT_EQ(cursor().coordinates(), before);
    // Redo replays the forward record.
    auto redo = replay_axis(plan->edit, published());
    ASSERT_TRUE(redo) << redo.error().message;
    ASSERT_TRUE(commit_axis_change(*redo, app));
    EXPECT_EQ(cursor().coordinates(), plan->after);
    // The same record cannot be replayed twice: its `before` no longer holds.
    auto again = replay_axis(plan->edit, published());
    // After the redo the cursor stands at 300 m, while the record expects to find it at 30 s.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, axis_context_changed_message);
}

TEST_F(AxisCommandTest, AReplayedEditIsReadByItsRecord) {
    auto plan = plan_axis_change(set_axis_to("distance"), published());
    ASSERT_TRUE(plan) << plan.error().message;
    // Members the record does not know are passed over, in the edit and in its coordinates,
    // and the edit reads in its positional form too.
    Json extra = plan->edit;
    extra["note"] = 1;
    extra["after"]["note"] = true;
    // Three values that are not key and value pairs become a JSON array, so here the order before,
    // after, context alone tells the fields apart.
    const Json positional = {plan->edit["before"], plan->edit["after"], plan->edit["context"]};
    for (const Json& edit : {extra, positional}) {
        auto replayed = replay_axis(edit, published());
        ASSERT_TRUE(replayed) << edit.dump() << ": " << replayed.error().message;
        EXPECT_EQ(replayed->after, plan->after) << edit.dump();
    }
    struct Case {
        const char* missing;
        const char* message;
    };
    for (const Case& c :
         {Case{"before", "missing field `before`"}, Case{"after", "missing field `after`"},
          Case{"context", "missing field `context`"}}) {
        // Each case starts from a whole copy, so exactly one field is missing and the message has
        // to name that one.
        Json edit = plan->edit;
        edit.erase(c.missing);
        auto replayed = replay_axis(edit, published());
        ASSERT_FALSE(replayed) << c.missing;
        EXPECT_EQ(replayed.error().code, application::ErrorCode::invalid_arguments);
        EXPECT_EQ(replayed.error().message, c.message);
    }
}

TEST_F(AxisCommandTest, TheCurrentAxisPlansAnEditThatChangesNothing) {
    // The cursor is already on the time axis. Asking for it again is not an error but gives a plan
    // whose two sides are equal.
    auto plan = plan_axis_change(set_axis_to("time"), published());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->after, plan->before);
}

TEST_F(AxisCommandTest, RefusalsNameWhatMoved) {
    struct Case {
        const char* name;
        std::function<std::expected<bool, application::ApplicationError>()> run;
        application::ErrorCode code;
        // Left empty when the wording is not compared, just the code.
        std::string message;
    };
    // The cases share one app and run in this order, so what one leaves behind reaches the next.
    // The second window stays open, for example; the case after it plans and replays without
    // committing, so the window check of a commit does not get in its way.
    const Case cases[] = {
        {"a stale expected revision",
         [&] {
             auto stale = set_axis_to("distance");
             // Five ahead of the counter: a revision that is too high is refused as well, so the
             // check is for equality and not just for age.
             stale["expected_revision"] = revision() + 5;
             return outcome(plan_axis_change(stale, published()));
         },
         application::ErrorCode::conflict, "The object changed; inspect it before retrying."},
        {"a track axis without a track",
         [&] { return outcome(plan_axis_change(set_axis_to("track_distance"), published())); },
         application::ErrorCode::unavailable, axis_not_provided_message},
        {"an unknown axis",
         [&] { return outcome(plan_axis_change(set_axis_to("lap"), published())); },
         application::ErrorCode::invalid_arguments, ""},
        {"the cursor moved between plan and commit",
         [&] {
             auto plan = plan_axis_change(set_axis_to("distance"), published());
             edit_cursor([](auto& c, auto& cx) { set_value(c, cx, 12, 0); });
             return commit_axis_change(*plan, app);
         },
         // Moving the cursor also raises the selection revision, which is checked first.
         application::ErrorCode::conflict, "The object changed; inspect it before retrying."},
        {"playback runs",
         [&] {
             auto plan = plan_axis_change(set_axis_to("distance"), published());
             set_playback_controls(app, PlaybackControls{.playing = true});
             auto refused = commit_axis_change(*plan, app);
             // Playback is switched off again before returning, or the next case would commit with
             // both playback running and a second window open, and its expected message would
             // depend on which is checked first.
             set_playback_controls(app, PlaybackControls{});
             return refused;
         },
         application::ErrorCode::busy, axis_playback_message},
        {"a second window is open",
         [&] {
             auto plan = plan_axis_change(set_axis_to("distance"), published());
             open_window();
             return commit_axis_change(*plan, app);
         },
         application::ErrorCode::busy, axis_windows_message},
        {"a lap offset changed before the replay",
         [&] {
             auto plan = plan_axis_change(set_axis_to("distance"), published());
             app.app().update(app.app().global<SelectedLapsEntity>().entity,
                              [&](SelectedLaps& s, SelectionContext& cx) {
                                  offset_highlighted_lap(s, cx, OffsetAxis::time, 1.0);
                              });
             // The snapshot is taken after the offset changed, so it is up to date. What no longer
             // fits is the lap context stored in the edit record.
             return outcome(replay_axis(plan->edit, published()));
         },
         application::ErrorCode::conflict, axis_context_changed_message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = c.run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message, c.message);
        }
    }
}

// The navigation lap is captured over copies of its files: a change to the loaded file after
// the capture does not reach the lap the conversion reads.
TEST_F(AxisCommandTest, TheNavigationLapLiesOverCopiesOfItsFiles) {
    const auto capture = capture_navigation(app);
    ASSERT_TRUE(capture);
    const telemetry::FileHandle loaded =
        telemetry::source_laps(lap_data(app, outing->handle(0))->share())[0]->file;
    const auto captured_laps = telemetry::source_laps(capture->lap->share());
    // One lap is selected, so one source lap is expected; the check also guards the index below.
    ASSERT_EQ(captured_laps.size(), 1u);
    const telemetry::FileHandle copy = captured_laps[0]->file;
    EXPECT_FALSE(*copy == *loaded);
    ASSERT_TRUE(
        loaded->insert_event(telemetry::TelemetryEvent{"later", 1.0, 2.0, "marker", {}, {}}));
    EXPECT_TRUE(copy->events().by_time().empty());
    // The conversion gets the capture and no app, so it has to find both the cursor position and
    // the lap data in there: 30 s again gives 300 m.
    const auto converted = convert_coordinates(*capture, CursorAxis::distance);
    ASSERT_TRUE(converted) << converted.error().message;
    EXPECT_NEAR(converted->value, 300.0, 1e-6);
}

TEST_F(AxisCommandTest, SeventeenSelectedLapsHaveNoNavigationCapture) {
    // SetUp has already selected lap 0, so the sixteen laps added here make seventeen.
    for (std::size_t lap = 1; lap < 17; ++lap)
        select(lap);
    auto snapshot = published();
    // A published document is shared and const, so it is copied, changed and put back as a new one
    // instead of edited in place.
    snapshot.documents["selection"] = std::make_shared<const Json>([&] {
        auto doc = *snapshot.documents["selection"];
        doc["status"] = "complete";  // as if the snapshot were complete: the capture decides
        return doc;
    }());
    auto plan = plan_axis_change(set_axis_to("distance"), snapshot);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().message, navigation_capture_missing_message);
    // Without a selection document the refusal has another message: the snapshot is found
    // incomplete, and the number of selected laps is not what gets reported.
    snapshot.documents.erase("selection");
    EXPECT_EQ(plan_axis_change(set_axis_to("distance"), snapshot).error().message,
              selection_incomplete_message);
}

}  // namespace
}  // namespace kelvanor::desk
