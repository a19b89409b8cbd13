#include "kelvanor-desk/bridge/cursor_commit.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-application/features/cursor_feature.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/playback_controls.hpp"
#include "kelvanor-desk/state/track_state.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace rc = application::records::cursor;
using application::ErrorCode;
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

    // From where the cursor stands the edit commits (with no lap selected there is no extent to
    // move within, so the cursor stays).
    const UiCommitStep committed = fixture.commit(seek_from(rc::Axis::track_distance, 0.0, 400.0));
    EXPECT_EQ(committed.kind, UiCommitStep::Kind::committed);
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

}  // namespace
}  // namespace kelvanor::desk
