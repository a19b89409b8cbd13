#include "kelvanor-desk/bridge/cursor_commit.hpp"

#include "kelvanor-application/features/cursor_feature.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/selection_publication.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace rc = application::records::cursor;

ApplicationError moved_on() {
    return ApplicationError::make(ErrorCode::conflict,
                                  "The cursor changed after this action; inspect it again.");
}

// The cursor still holds what the edit was prepared from: same axis and the edited field's value.
bool holds_before(const CursorState& cursor, const rc::Edit& edit) {
    if (cursor.axis != edit.before.axis) {
        return false;
    }
    switch (edit.field) {
        case rc::Field::value:
            return cursor.value == edit.before.value;
        case rc::Field::viewport:
            return cursor.visible == edit.before.explicit_visible_range;
        case rc::Field::comparison:
            return cursor.comparison == edit.before.comparison_range;
    }
    return false;
}

bool changes(const rc::Edit& edit) {
    switch (edit.field) {
        case rc::Field::value:
            return edit.before.value != edit.after.value;
        case rc::Field::viewport:
            return edit.before.explicit_visible_range != edit.after.explicit_visible_range;
        case rc::Field::comparison:
            return edit.before.comparison_range != edit.after.comparison_range;
    }
    return false;
}

void apply_edit(CursorState& cursor, CursorContext& cx, const rc::Edit& edit) {
    switch (edit.field) {
        case rc::Field::value:
            set_value(cursor, cx, edit.after.value, 0);
            return;
        case rc::Field::viewport:
            set_visible(cursor, cx, edit.after.explicit_visible_range);
            return;
        case rc::Field::comparison:
            if (edit.after.comparison_range) {
                set_comparison(cursor, cx, *edit.after.comparison_range);
            } else {
                clear_comparison(cursor, cx);
            }
            return;
    }
}

std::uint64_t selection_revision(const kui::App& app) {
    const auto* revision = app.try_global<SelectionRevision>();
    return revision ? revision->counter->load() : 0;
}

UiCommitStep commit_cursor(const application::UiCommitRequest& request, kui::Window&,
                           kui::App& app) {
    auto command =
        request.prepared ? request.prepared->attached.as<application::CursorCommand>() : nullptr;
    const auto* cursor = app.try_global<CursorEntity>();
    if (!command || cursor == nullptr) {
        return UiCommitStep::failed(change_not_prepared());
    }
    auto edit = application::read_value<application::Record<rc::Edit>>(command->edit);
    if (!edit) {
        return UiCommitStep::failed(ApplicationError::make(ErrorCode::internal, edit.error()));
    }
    if (!holds_before(cursor->entity.read(app), *edit)) {
        return UiCommitStep::failed(moved_on());
    }
    app.update(cursor->entity,
               [&](CursorState& state, CursorContext& cx) { apply_edit(state, cx, *edit); });
    return UiCommitStep::committed(changes(*edit), selection_revision);
}

}  // namespace

void add_cursor_commit_adapter(kui::App& app) {
    if (app.has_global<CursorEntity>()) {
        add_ui_feature_adapter(app, "cursor", {.native = commit_cursor});
    }
}

}  // namespace kelvanor::desk
