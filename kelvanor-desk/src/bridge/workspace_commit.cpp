#include "kelvanor-desk/bridge/workspace_commit.hpp"

#include "bridge/page_lookup.hpp"

#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-application/records/workspace/published_workspace.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Uuid;
namespace ws = application::records::workspace;
namespace nv = application::records::navigation;

ApplicationError view_changed() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "The current view changed after this action; recovery was not applied.");
}

// The workspace as the command found it must still be the one published now: a user's edit in
// between raised the revision.
std::expected<ws::WorkspaceState, ApplicationError> unchanged_workspace(std::uint64_t expected,
                                                                        const kui::App& app) {
    auto state = application::records::decode_workspace_state(workspace_document_now(app));
    if (!state)
        return std::unexpected(state.error());
    if (state->revision != expected)
        return std::unexpected(ApplicationError::revision_conflict(expected, state->revision));
    return state;
}

// A page whose name the user is typing, or that the user edits otherwise, is left alone until
// they are done.
bool renames_busy_page(const std::vector<ws::PageEdit>& edits, const root::Root& view,
                       const kui::App& app) {
    for (const ws::PageEdit& edit : edits) {
        const auto* rename = std::get_if<ws::RenameEdit>(&edit.value);
        if (rename == nullptr)
            continue;
        if (auto page = find_telemetry_page(view, rename->target);
            page && page->read(app).is_busy(app))
            return true;
    }
    return false;
}

UiCommitStep commit_page_edits(const application::UiCommitRequest& request, kui::Window& window,
                               kui::App& app) {
    auto staged =
        request.prepared ? request.prepared->attached.as<application::StagedPageEdits>() : nullptr;
    auto root = root::root_of_window(window, app);
    if (!staged)
        return UiCommitStep::failed(change_not_prepared());
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    auto edits = application::read_value<ws::PageEdits>(staged->forward);
    if (!edits)
        return UiCommitStep::failed(ApplicationError::make(ErrorCode::internal, edits.error()));
    if (renames_busy_page(*edits, root->read(app), app))
        return UiCommitStep::retry();
    auto current = unchanged_workspace(staged->expected_revision, app);
    if (!current)
        return UiCommitStep::failed(std::move(current.error()));
    auto after = ws::apply_page_edits(*current, *edits);
    if (!after)
        return UiCommitStep::failed(std::move(after.error()));
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        view.apply_page_states(*after, window, cx);
    });
    return UiCommitStep::committed(!edits->empty(), workspace_revision_now);
}

// The page's expanded item names the view to show over its layout, when it still exists.
std::expected<std::optional<kui::EntityId>, ApplicationError> expanded_view(
    const TelemetryPage& page, const std::optional<Uuid>& item, const kui::App& app) {
    if (!item)
        return std::nullopt;
    auto view = page.locate_item(ItemTarget{*item}, app);
    if (!view || !*view)
        return std::unexpected(view_changed());
    return *view;
}

std::optional<Uuid> active_page_id(const root::Root& view) {
    if (!view.has_active_page())
        return std::nullopt;
    return view.pages()[view.active_page()].id;
}

UiCommitStep commit_view_change(const application::UiCommitRequest& request, kui::Window& window,
                                kui::App& app) {
    auto change = request.prepared ? request.prepared->attached.as<nv::ViewChange>() : nullptr;
    auto root = root::root_of_window(window, app);
    if (!change)
        return UiCommitStep::failed(change_not_prepared());
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    if (auto current = unchanged_workspace(request.expected_revision, app); !current)
        return UiCommitStep::failed(std::move(current.error()));
    auto page = find_telemetry_page(root->read(app), change->page);
    if (!page || active_page_id(root->read(app)) != change->before_active ||
        page->read(app).find_item_by_entity(app) != change->before)
        return UiCommitStep::failed(view_changed());
    auto expanded = expanded_view(page->read(app), change->after, app);
    if (!expanded)
        return UiCommitStep::failed(std::move(expanded.error()));
    app.update(*page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
        view.selected_item = *expanded;
        cx.notify();
    });
    const auto target = change->after_active.value_or(change->page);
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        for (const root::PageEntry& entry : view.pages()) {
            if (entry.id == target)
                return view.select_page(entry.sequence, window, cx);
        }
    });
    const bool changed =
        change->before != change->after || change->before_active != change->after_active;
    return UiCommitStep::committed(changed, workspace_revision_now);
}

}  // namespace

void add_workspace_commit_adapters(kui::App& app) {
    add_ui_feature_adapter(app, "workspace", {.native = commit_page_edits});
    add_ui_feature_adapter(app, "navigation", {.native = commit_view_change});
}

}  // namespace kelvanor::desk
