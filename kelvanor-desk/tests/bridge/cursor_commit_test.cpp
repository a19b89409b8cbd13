#include "kelvanor-desk/bridge/cursor_commit.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/features/cursor_feature.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/state/cursor.hpp"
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
        UiCommitRequest request{.feature = "cursor", .operation = "seek", .prepared = prepared};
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

application::StagedChange seek_from(rc::Axis axis, double before, double after) {
    rc::Edit edit;
    edit.before.axis = edit.after.axis = axis;
    edit.before.value = before;
    edit.after.value = after;
    edit.field = rc::Field::value;
    auto command = std::make_shared<const application::CursorCommand>(application::CursorCommand{
        .edit = application::write_value<application::Record<rc::Edit>>(edit)});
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
        EXPECT_EQ(step.error->message, "The cursor changed after this action; inspect it again.")
            << c.name;
        EXPECT_EQ(cursor.value, 0.0) << c.name;
    }

    const UiCommitStep unprepared = fixture.commit(std::nullopt);
    ASSERT_EQ(unprepared.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(unprepared.error->code, ErrorCode::internal);

    // From where the cursor stands the edit commits (with no lap selected there is no extent to
    // move within, so the cursor stays).
    const UiCommitStep committed = fixture.commit(seek_from(rc::Axis::track_distance, 0.0, 400.0));
    EXPECT_EQ(committed.kind, UiCommitStep::Kind::committed);
}

}  // namespace
}  // namespace kelvanor::desk
