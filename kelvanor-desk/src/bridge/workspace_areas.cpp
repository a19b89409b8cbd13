#include "kelvanor-desk/bridge/workspace_areas.hpp"

#include <map>

#include "kelvanor-application/features/cursor_feature.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/publication_requests.hpp"
#include "kelvanor-desk/state/selection_publication.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace rc = application::records::cursor;

// What keeps the workspace publication current: its revision with the content it was given
// for, and one observer per live page.
struct WorkspacePublication {
    kui::WindowHandle main_window{};
    std::shared_ptr<std::uint64_t> revision = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<Json> content = std::make_shared<Json>();
    std::shared_ptr<std::map<kui::EntityId, kui::Subscription>> pages =
        std::make_shared<std::map<kui::EntityId, kui::Subscription>>();
};

std::optional<kui::Entity<root::Root>> main_root(const kui::App& app) {
    const auto* published = app.try_global<WorkspacePublication>();
    return published ? root::root_of_window(published->main_window, app) : std::nullopt;
}

// The workspace record under the revision of its content.
Json current_workspace(const kui::App& app) {
    Json document = Json::object();
    if (auto root = main_root(app)) {
        document = root->read(app).workspace_record(app);
    }
    // The revision rises whenever the content changes, a page's rows as much as the page list
    // (whose own revision counts only the latter); a page redrawn unchanged keeps it.
    const auto& published = app.global<WorkspacePublication>();
    document.erase("revision");
    if (document != *published.content) {
        *published.content = document;
        ++*published.revision;
    }
    document["revision"] = *published.revision;
    return document;
}

PreparedPublication prepare_workspace(kui::App& app) {
    return {.feature = std::string(workspace_area),
            .write = [document = current_workspace(app)]() mutable {
                return std::expected<Json, std::string>(std::move(document));
            }};
}

// A page that changes republishes the workspace; pages that left the list lose their observer.
void follow_pages(kui::App& app) {
    auto root = main_root(app);
    if (!root) {
        return;
    }
    auto& followed = *app.global<WorkspacePublication>().pages;
    std::map<kui::EntityId, kui::Subscription> kept;
    for (const root::PageEntry& entry : root->read(app).pages()) {
        auto page = entry.view.downcast<TelemetryPage>();
        if (!page) {
            continue;
        }
        if (auto found = followed.find(page->id()); found != followed.end()) {
            kept.emplace(page->id(), std::move(found->second));
            continue;
        }
        kept.emplace(page->id(),
                     app.observe(*page, [](const kui::Entity<TelemetryPage>&, kui::App& app) {
                         request_area_publication(app, workspace_area);
                     }));
    }
    followed = std::move(kept);
}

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
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::internal, "The change was not prepared for commit."));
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

std::uint64_t workspace_revision_now(const kui::App& app) {
    if (!app.has_global<WorkspacePublication>()) {
        return 0;
    }
    return current_workspace(app)["revision"].get<std::uint64_t>();
}

void add_workspace_publication(kui::App& app, PublicationScheduler& scheduler,
                               kui::WindowHandle main_window) {
    app.set_global(WorkspacePublication{.main_window = main_window});
    auto root = main_root(app);
    if (!root) {
        return;
    }
    scheduler.add_recipe(workspace_area, prepare_workspace);
    app.observe(*root,
                [](const kui::Entity<root::Root>&, kui::App& app) {
                    follow_pages(app);
                    request_area_publication(app, workspace_area);
                })
        .detach();
    follow_pages(app);
    scheduler.schedule(workspace_area);
}

void add_cursor_commit_adapter(kui::App& app) {
    if (app.has_global<CursorEntity>()) {
        add_ui_feature_adapter(app, "cursor", {.native = commit_cursor});
    }
}

}  // namespace kelvanor::desk
