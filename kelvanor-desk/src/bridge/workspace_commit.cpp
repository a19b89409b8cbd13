#include "kelvanor-desk/bridge/workspace_commit.hpp"

#include <algorithm>

#include "bridge/page_lookup.hpp"

#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-application/records/workspace/published_workspace.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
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

// A page command never walks more pages than this on the UI thread.
constexpr std::size_t page_command_capacity = 128;

ApplicationError refused(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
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
// they are done: the commit waits for them rather than refusing.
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
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    auto current =
        unchanged_workspace(staged ? staged->expected_revision : request.expected_revision, app);
    if (!current)
        return UiCommitStep::failed(std::move(current.error()));
    if (!staged)
        return UiCommitStep::failed(
            refused(ErrorCode::invalid_arguments, "Missing typed workspace preparation."));
    if (current->pages.size() > page_command_capacity)
        return UiCommitStep::failed(refused(ErrorCode::limit_exceeded,
                                            "Workspace exceeds the bounded page command limit."));
    auto edits = application::read_value<ws::PageEdits>(staged->forward);
    if (!edits)
        return UiCommitStep::failed(
            refused(ErrorCode::invalid_arguments, "Missing typed workspace preparation."));
    if (renames_busy_page(*edits, root->read(app), app))
        return UiCommitStep::retry();
    auto after = ws::apply_page_edits(
        *current, *edits,
        staged->recovery ? ws::PageEditPurpose::recovery : ws::PageEditPurpose::commit);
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
        return std::unexpected(refused(ErrorCode::conflict, "The expanded view changed."));
    return *view;
}

std::optional<Uuid> active_page_id(const root::Root& view) {
    if (!view.has_active_page())
        return std::nullopt;
    return view.pages()[view.active_page()].id;
}

bool is_live_page(const ws::WorkspaceState& workspace, const std::optional<Uuid>& id) {
    return id && std::any_of(workspace.pages.begin(), workspace.pages.end(),
                             [&](const ws::PageState& page) { return page.id == *id; });
}

// The checks of a view change against the live pages, in order; none when it applies.
std::optional<ApplicationError> view_change_refusal(const nv::ViewChange& change,
                                                    const ws::WorkspaceState& workspace,
                                                    const root::Root& view, const kui::App& app) {
    if (active_page_id(view) != change.before_active)
        return refused(ErrorCode::conflict, "The selected page changed.");
    if (!is_live_page(workspace, change.after_active))
        return refused(ErrorCode::not_found, "The selected page no longer exists.");
    auto page = find_telemetry_page(view, change.page);
    if (!page)
        return refused(ErrorCode::not_found, "The target page no longer exists.");
    if (page->read(app).find_item_by_entity(app) != change.before)
        return refused(ErrorCode::conflict, "The expanded view changed.");
    return std::nullopt;
}

UiCommitStep commit_view_change(const application::UiCommitRequest& request, kui::Window& window,
                                kui::App& app) {
    auto change = request.prepared ? request.prepared->attached.as<nv::ViewChange>() : nullptr;
    auto root = root::root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    auto current = unchanged_workspace(request.expected_revision, app);
    if (!current)
        return UiCommitStep::failed(std::move(current.error()));
    if (!change)
        return UiCommitStep::failed(
            refused(ErrorCode::invalid_arguments, "Missing view preparation."));
    if (auto refusal = view_change_refusal(*change, *current, root->read(app), app))
        return UiCommitStep::failed(std::move(*refusal));
    auto page = find_telemetry_page(root->read(app), change->page);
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
