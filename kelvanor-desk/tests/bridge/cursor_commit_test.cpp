#include "kelvanor-desk/bridge/cursor_commit.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/cursor_feature.hpp"
#include "kelvanor-application/features/layout_feature.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

namespace rc = application::records::cursor;
using application::ErrorCode;
using application::Json;
using application::UiCommitRequest;

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// The program's cursor on a UI thread with a window, and the commit the bridge registers for it.
struct CursorFixture {
    CursorFixture() {
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_cursor(app);
        install_ui_feature_tables(app);
        add_cursor_commit_adapter(app);
    }

    UiCommitStep commit(std::optional<application::StagedChange> prepared) {
        auto adapter = find_ui_feature_adapter(app, "cursor");
        EXPECT_TRUE(adapter && adapter->native);
        UiCommitRequest request{
            .feature = "cursor", .operation = "seek", .expected_revision = 0, .prepared = prepared};
        std::optional<UiCommitStep> step;
        (void)app.update_window(
            window, [&](kui::Window& w, kui::App& a) { step = adapter->native(request, w, a); });
        return step.value_or(UiCommitStep::retry());
    }

    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle window =
        test_app.open_window<Blank>({200, 100}, [](kui::Window&, auto&) { return Blank{}; });
};

// The workspace and layout revisions the command was prepared against; the fixture publishes
// neither, so both read 0 at the commit.
struct Prepared {
    std::uint64_t workspace = 0;
    std::uint64_t layout = 0;
};

application::StagedChange seek_from(rc::Axis axis, double before, double after,
                                    Prepared prepared = {}) {
    rc::Edit edit;
    edit.before.axis = edit.after.axis = axis;
    edit.before.value = before;
    edit.after.value = after;
    edit.field = rc::Field::value;
    auto command = std::make_shared<const application::CursorCommand>(application::CursorCommand{
        .edit = application::write_value<application::Record<rc::Edit>>(edit),
        .workspace_revision = prepared.workspace,
        .layout_revision = prepared.layout});
    return {.summary = application::Json::object(), .attached = application::Payload::of(command)};
}

// A seek prepared from a cursor that has moved since, or on another axis, lands nowhere: the
// assistant is told to look again instead of moving the user's cursor from where it is now.
TEST(CursorCommit, AnEditPreparedFromAnotherCursorIsRefusedAndChangesNothing) {
    CursorFixture fixture;
    const CursorState& cursor = fixture.app.global<CursorEntity>().entity.read(fixture.app);
    ASSERT_EQ(cursor.value, 0.0);
    ASSERT_EQ(cursor.axis, rc::Axis::track_distance);
    struct Case {
        const char* name;
        rc::Axis axis;
        double before;
    };
    for (const Case& c : {Case{"moved since", rc::Axis::track_distance, 250.0},
                          Case{"other axis", rc::Axis::time, 0.0}}) {
        const UiCommitStep step = fixture.commit(seek_from(c.axis, c.before, 400.0));
        ASSERT_EQ(step.kind, UiCommitStep::Kind::failed) << c.name;
        EXPECT_EQ(step.error->code, ErrorCode::conflict) << c.name;
        EXPECT_EQ(step.error->message, "The affected cursor or range changed after this action.")
            << c.name;
        EXPECT_EQ(cursor.value, 0.0) << c.name;
    }

    const UiCommitStep unprepared = fixture.commit(std::nullopt);
    ASSERT_EQ(unprepared.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(unprepared.error->code, ErrorCode::invalid_arguments);
    EXPECT_EQ(unprepared.error->message, "Missing cursor preparation.");

    // From where the cursor stands the edit is checked against the axis's extent, and with no
    // lap selected there is none to move within.
    const UiCommitStep no_extent = fixture.commit(seek_from(rc::Axis::track_distance, 0.0, 400.0));
    ASSERT_EQ(no_extent.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(no_extent.error->code, ErrorCode::unavailable);
    EXPECT_EQ(no_extent.error->message, "No analysis coordinate range is available.");
    EXPECT_EQ(cursor.value, 0.0);
}

// The command is checked against the program as it is at commit, first failure first: the
// workspace and the pages' layout it was prepared from, no live outing, paused playback.
TEST(CursorCommit, ACommandIsRefusedWhenTheProgramMovedOnOrCannotSeekNow) {
    struct Case {
        const char* name;
        Prepared prepared;
        std::function<void(kui::App&)> arrange;
        ErrorCode code;
        const char* message;
    };
    const auto nothing = [](kui::App&) {};
    const auto live_outing = [](kui::App& app) {
        app.set_global(LiveLapRoles{.live_outings = {kui::EntityId{}}, .followed_lap = {}});
    };
    const auto playing = [](kui::App& app) {
        install_playback_controls(app);
        set_playback_controls(app, {.playing = true});
    };
    constexpr const char* workspace_moved = "The object changed; inspect it before retrying.";
    constexpr const char* layout_moved =
        "The workspace changed while preparing the cursor command.";
    constexpr const char* seeking_busy =
        "Assistant cursor changes require paused playback and at most sixteen selected laps and "
        "video clips.";
    const Case cases[] = {
        {"another workspace", {.workspace = 7}, nothing, ErrorCode::conflict, workspace_moved},
        {"workspace before layout",
         {.workspace = 7, .layout = 5},
         nothing,
         ErrorCode::conflict,
         workspace_moved},
        {"another layout", {.layout = 5}, nothing, ErrorCode::conflict, layout_moved},
        {"layout before a live outing",
         {.layout = 5},
         live_outing,
         ErrorCode::conflict,
         layout_moved},
        {"a live outing",
         {},
         live_outing,
         ErrorCode::unavailable,
         "Assistant cursor changes with live outings require the pending live-control adapter."},
        {"running playback", {}, playing, ErrorCode::busy, seeking_busy},
    };
    for (const Case& c : cases) {
        CursorFixture fixture;
        c.arrange(fixture.app);
        const UiCommitStep step =
            fixture.commit(seek_from(rc::Axis::track_distance, 0.0, 400.0, c.prepared));
        ASSERT_EQ(step.kind, UiCommitStep::Kind::failed) << c.name;
        EXPECT_EQ(step.error->code, c.code) << c.name;
        EXPECT_EQ(step.error->message, c.message) << c.name;
        if (c.message == workspace_moved) {
            EXPECT_EQ(step.error->details.at("expected_revision"), c.prepared.workspace) << c.name;
            EXPECT_EQ(step.error->details.at("actual_revision"), 0u) << c.name;
        }
        if (c.code == ErrorCode::busy) {
            EXPECT_EQ(step.error->retry_after_ms, 250u) << c.name;
        }
    }
}

// The program's main window with two selected laps, the cursor on time, and the cursor's commit.
struct SelectedLapsWindow : testing::DeskBridgeWindow {
    testing::FixtureOuting outing = testing::make_outing(app, "Outing", {11, 12});

    SelectedLapsWindow() {
        register_selection_publication(app);
        add_cursor_commit_adapter(app);
        app.set_global(LapIdentityResolver{.defer = [](const kui::App&, const LapHandle&) {
            return DeferredIdentity([id = application::Uuid::random_v4()] {
                return PublicIdentity{.id = id, .source = std::nullopt};
            });
        }});
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& laps, SelectionContext& cx) {
                       select_lap(laps, cx, outing.handle(0), ChangeOrigin{0});
                       select_lap(laps, cx, outing.handle(1), ChangeOrigin{0});
                   });
        // On time the laps' durations give the cursor its extent (the fixture has no track).
        app.update(app.global<CursorEntity>().entity, [](CursorState& cursor, CursorContext& cx) {
            set_axis(cursor, cx, CursorAxis::time);
        });
        settle();
    }
    double cursor_value() { return app.global<CursorEntity>().entity.read(app).value; }
};

// A seek prepared from what is published lands while the pages stand as they were; once a row
// moved in between and the move was published, the workspace it was prepared from is gone and
// the seek is refused with both revisions, leaving the cursor where it was.
TEST(CursorCommit, ASeekLandsUnlessThePagesMovedSinceItWasPrepared) {
    SelectedLapsWindow w;
    const Json selection = w.document("selection");
    const Json available = selection["cursor"]["available_range"];
    ASSERT_TRUE(available.is_array()) << selection.dump();
    const double first = (available[0].get<double>() + available[1].get<double>()) / 2;
    const application::CursorFeature feature;
    const auto done = w.run(feature, "seek", {{"value", first}});
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_TRUE(done.result->changed);
    EXPECT_EQ(w.cursor_value(), first);

    const Json moved = w.document("selection");
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "cursor",
         .operation = "seek",
         .arguments = {{"expected_revision", moved["revision"]}, {"value", first / 2}}});
    ASSERT_TRUE(staged) << staged.error().message;
    const auto* command = staged->attached.as<application::CursorCommand>().get();
    EXPECT_EQ(command->workspace_revision, w.document("workspace")["revision"]);
    EXPECT_EQ(command->layout_revision, w.document("workspace")["revision"]);
    Json order = Json::array();
    for (const PageRow& row : w.page(0).read(w.app).rows)
        order.insert(order.begin(), row.id.to_string());
    const auto reordered =
        w.run(application::LayoutFeature{}, "reorder_rows",
              {{"target", w.page(0).read(w.app).id.to_string()}, {"order", order}});
    ASSERT_TRUE(reordered.ok()) << reordered.message();
    (void)w.published_now("workspace");
    const auto refused = w.commit({.feature = "cursor",
                                   .operation = "seek",
                                   .expected_revision = moved["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
    EXPECT_EQ(refused.error().details.at("expected_revision"), command->workspace_revision);
    EXPECT_EQ(refused.error().details.at("actual_revision"), w.document("workspace")["revision"]);
    EXPECT_EQ(w.cursor_value(), first);
}

// A row moved after the seek was prepared, while the service has yet to take the publications
// waiting (its queue full), leaves the published workspace as the seek saw it: the move is
// found in the pages' layout, and the seek is refused as prepared from another layout.
TEST(CursorCommit, ASeekIsRefusedByALayoutMoveNotYetPublished) {
    SelectedLapsWindow w;
    (void)w.published_now("workspace");
    const application::CursorFeature feature;
    const Json selection = w.document("selection");
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "cursor",
         .operation = "seek",
         .arguments = {{"expected_revision", selection["revision"]}, {"value", w.cursor_value()}}});
    ASSERT_TRUE(staged) << staged.error().message;
    Json order = Json::array();
    for (const PageRow& row : w.page(0).read(w.app).rows)
        order.insert(order.begin(), row.id.to_string());
    const application::LayoutFeature layout;
    const application::Json reorder = {{"expected_revision", w.document("workspace")["revision"]},
                                       {"target", w.page(0).read(w.app).id.to_string()},
                                       {"order", order}};
    auto reordering = layout.prepare_commit(
        w.published(), {.feature = "layout", .operation = "reorder_rows", .arguments = reorder});
    ASSERT_TRUE(reordering) << reordering.error().message;
    while (w.jobs->size() < publication_job_capacity) {
        PreparedPublication waiting{.feature = "waiting"};
        ASSERT_EQ(w.jobs->try_push(waiting), application::PushResult::pushed);
    }
    const auto reordered =
        w.commit({.feature = "layout",
                  .operation = "reorder_rows",
                  .arguments = reorder,
                  .expected_revision = reorder["expected_revision"].get<std::uint64_t>(),
                  .prepared = *reordering});
    ASSERT_TRUE(reordered) << reordered.error().message;
    ASSERT_NE(w.document("workspace")["revision"], reorder["expected_revision"])
        << "the layout moved";

    const double before = w.cursor_value();
    const auto refused = w.commit({.feature = "cursor",
                                   .operation = "seek",
                                   .expected_revision = selection["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "The workspace changed while preparing the cursor command.");
    EXPECT_EQ(w.cursor_value(), before);
}

// The new value is checked against the laps selected at the commit: a seek to the end of the
// longer lap is refused once that lap left the selection, and a seek to where the cursor already
// stands commits without changing it.
TEST(CursorCommit, ASeekIsCheckedAgainstTheLapsSelectedAtItsCommit) {
    SelectedLapsWindow w;
    const application::CursorFeature feature;
    const Json selection = w.document("selection");
    const Json available = selection["cursor"]["available_range"];
    ASSERT_TRUE(available.is_array()) << selection.dump();

    const auto still = w.run(feature, "seek", {{"value", w.cursor_value()}});
    ASSERT_TRUE(still.ok()) << still.message();
    EXPECT_FALSE(still.result->changed);

    const double end = available[1].get<double>();
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "cursor",
         .operation = "seek",
         .arguments = {{"expected_revision", selection["revision"]}, {"value", end}}});
    ASSERT_TRUE(staged) << staged.error().message;
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     deselect_lap(laps, cx, w.outing.handle(1).id(), ChangeOrigin{0});
                 });
    w.settle();
    const Json shorter = w.document("selection")["cursor"]["available_range"];
    ASSERT_TRUE(shorter.is_array());
    ASSERT_LT(shorter[1].get<double>(), end) << "the deselected lap is the longer one";
    const double before = w.cursor_value();
    const auto refused = w.commit({.feature = "cursor",
                                   .operation = "seek",
                                   .expected_revision = selection["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message,
              "Use finite coordinates inside available_range, with the range end greater than its "
              "start.");
    EXPECT_EQ(w.cursor_value(), before);
}

// Seventeen selected laps without a video clip are the lap check's to refuse, in its own words:
// the video rule counts laps with clips, and the panel holds at most four.
TEST(CursorCommit, ManySelectedLapsAreRefusedByTheLapCheckNotTheVideoRule) {
    SelectedLapsWindow w;
    const application::CursorFeature feature;
    const Json selection = w.document("selection");
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "cursor",
         .operation = "seek",
         .arguments = {{"expected_revision", selection["revision"]}, {"value", w.cursor_value()}}});
    ASSERT_TRUE(staged) << staged.error().message;
    const std::vector<std::size_t> samples(17, 11);  // seventeen laps of eleven samples
    const testing::FixtureOuting many = testing::make_outing(w.app, "Many", samples);
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     for (std::size_t lap = 0; lap < samples.size(); ++lap)
                         select_lap(laps, cx, many.handle(lap), ChangeOrigin{0});
                 });
    w.settle();
    ASSERT_GT(w.app.global<SelectedLapsEntity>().entity.read(w.app).entries.size(), 16U);
    const auto refused = w.commit({.feature = "cursor",
                                   .operation = "seek",
                                   .expected_revision = selection["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::busy);
    EXPECT_EQ(refused.error().message, "Select at most eight laps while adding a plot or widget.");
}

// The command as prepared from what is published, with its sequence number set.
application::StagedChange prepared_with_sequence(SelectedLapsWindow& w, const char* operation,
                                                 Json arguments, std::uint8_t sequence) {
    const application::CursorFeature feature;
    arguments["expected_revision"] = w.document("selection")["revision"];
    auto staged = feature.prepare_commit(
        w.published(), {.feature = "cursor", .operation = operation, .arguments = arguments});
    EXPECT_TRUE(staged) << staged.error().message;
    auto command = *staged->attached.as<application::CursorCommand>();
    command.sequence = sequence;
    return {.summary = staged->summary,
            .attached = application::Payload::of(
                std::make_shared<const application::CursorCommand>(std::move(command)))};
}

// An assistant's change of the cursor is marked with its command's sequence number plus one,
// wrapping at 256, so that listeners tell it from the user's changes (0). The mark reaches the
// listeners for the position and the viewport alike; marks they drop (3, and above 4) reach none.
TEST(CursorCommit, AChangeIsMarkedWithItsCommandsSequenceNumberPlusOne) {
    SelectedLapsWindow w;
    ASSERT_TRUE(w.app.has_global<InteractionChangesEntity>());
    std::vector<ChangeOrigin> heard;
    const kui::Subscription listening =
        w.app.subscribe<InteractionChange>(w.app.global<InteractionChangesEntity>().entity,
                                           [&](const auto&, const InteractionChange& change,
                                               kui::App&) { heard.push_back(change.origin); });
    const Json available = w.document("selection")["cursor"]["available_range"];
    ASSERT_TRUE(available.is_array());
    const double end = available[1].get<double>();

    struct Case {
        const char* name;
        std::uint8_t sequence;
        std::optional<ChangeOrigin> mark;
    };
    const Case cases[] = {
        {"the first command", 0, 1},
        {"the next command", 1, 2},
        {"a mark listeners drop", 2, std::nullopt},
        {"a mark above four", 254, std::nullopt},
        {"wrapping at 256", 255, 0},
    };
    int step = 0;
    for (const Case& c : cases) {
        for (const char* operation : {"seek", "set_viewport"}) {
            ++step;
            // Each command moves the part somewhere new, so that every one writes.
            const double at = end * step / 32;
            const Json arguments = operation == std::string_view("seek")
                                       ? Json{{"value", at}}
                                       : Json{{"range", {0.0, at}}};
            heard.clear();
            const auto done = w.commit(
                {.feature = "cursor",
                 .operation = operation,
                 .expected_revision = w.document("selection")["revision"].get<std::uint64_t>(),
                 .prepared = prepared_with_sequence(w, operation, arguments, c.sequence)});
            ASSERT_TRUE(done) << c.name << " " << operation << ": " << done.error().message;
            EXPECT_TRUE(done->changed) << c.name << " " << operation;
            w.settle();
            const std::vector<ChangeOrigin> expected =
                c.mark ? std::vector<ChangeOrigin>{*c.mark} : std::vector<ChangeOrigin>{};
            EXPECT_EQ(heard, expected) << c.name << " " << operation;
        }
    }
    const CursorState& cursor = w.app.global<CursorEntity>().entity.read(w.app);
    EXPECT_EQ(cursor.value, end * (step - 1) / 32);
    ASSERT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.visible->second, end * step / 32);
}

// The comparison range is written with the command's mark too, set and cleared, and a command
// that leaves the range as it is writes nothing.
TEST(CursorCommit, TheComparisonRangeIsSetAndClearedByTheCommand) {
    SelectedLapsWindow w;
    const Json available = w.document("selection")["cursor"]["available_range"];
    ASSERT_TRUE(available.is_array());
    const double end = available[1].get<double>();
    const auto commit = [&](Json arguments) {
        return w.commit(
            {.feature = "cursor",
             .operation = "set_comparison_range",
             .expected_revision = w.document("selection")["revision"].get<std::uint64_t>(),
             .prepared = prepared_with_sequence(w, "set_comparison_range", arguments, 0)});
    };
    const CursorState& cursor = w.app.global<CursorEntity>().entity.read(w.app);
    const auto set = commit({{"range", {end / 4, end / 2}}});
    ASSERT_TRUE(set) << set.error().message;
    EXPECT_TRUE(set->changed);
    EXPECT_EQ(cursor.comparison, (AxisRange{end / 4, end / 2}));
    w.settle();
    const auto again = commit({{"range", {end / 4, end / 2}}});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_FALSE(again->changed);
    w.settle();
    const auto cleared = commit({{"range", nullptr}});
    ASSERT_TRUE(cleared) << cleared.error().message;
    EXPECT_TRUE(cleared->changed);
    EXPECT_FALSE(cursor.comparison);
}

}  // namespace
}  // namespace kelvanor::desk
