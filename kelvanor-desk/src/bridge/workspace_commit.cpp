/*
 * Carries out prepared page edits and view changes against the live pages of a window, and follows
 * analysis links into them. Every path finds the window's root, compares the live workspace with
 * what the caller expected, and touches a page only after its checks have passed. Page edits are
 * worked out on decoded workspace records and then handed to the root as one result. View changes
 * and links meet in commit_view, a link first being turned into the view change that leads to it.
 * No state is kept here between calls: the workspace revision ties a preparation to its commit.
 */
#include "kelvanor-desk/bridge/workspace_commit.hpp"

#include <algorithm>

#include "bridge/page_lookup.hpp"

#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-application/records/workspace/published_workspace.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "orsolt-ui/root/root.hpp"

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
    // The document is written from a fresh capture, which counts changes as it is taken, so an
    // edit that has not been published yet already shows in the revision. The pages returned and
    // the revision compared come from that same capture.
    auto state = application::records::decode_workspace_state(workspace_document_now(app));
    if (!state)
        return std::unexpected(state.error());
    // Any difference refuses, not only a higher number: expected 12 against a live 13 gives a
    // conflict that carries both, so the caller can tell what it was prepared for and what stands
    // now.
    if (state->revision != expected)
        return std::unexpected(ApplicationError::revision_conflict(expected, state->revision));
    return state;
}

// A page whose name the user is typing, or that the user edits otherwise, is not renamed under
// them: the commit is refused, and the assistant inspects the page again.
bool renames_busy_page(const std::vector<ws::PageEdit>& edits, const root::Root& view,
                       const kui::App& app) {
    // Only renames are looked at, and the first busy page settles the answer for the whole batch.
    // A rename whose page is not found among the live ones does not count as busy.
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

// Decides everything before the pages are touched: window, revision, preparation, page count,
// edits, busy pages, then the edited result. A refusal at any of these leaves the workspace as it
// was, so a new check belongs before the update of the root.
UiCommitStep commit_page_edits(const application::UiCommitRequest& request, kui::Window& window,
                               kui::App& app) {
    auto staged =
        request.prepared ? request.prepared->attached.as<application::StagedPageEdits>() : nullptr;
    auto root = root::root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    // The revision the edits were staged for wins over the one in the request. The request's own
    // is used only when nothing was staged, so that a stale request is then told of the conflict
    // before it is told of the missing preparation.
    auto current =
        unchanged_workspace(staged ? staged->expected_revision : request.expected_revision, app);
    if (!current)
        return UiCommitStep::failed(std::move(current.error()));
    if (!staged)
        return UiCommitStep::failed(
            refused(ErrorCode::invalid_arguments, "Missing typed workspace preparation."));
    // Exactly 128 pages still pass; the 129th refuses the command.
    if (current->pages.size() > page_command_capacity)
        return UiCommitStep::failed(refused(ErrorCode::limit_exceeded,
                                            "Workspace exceeds the bounded page command limit."));
    auto edits = application::read_value<ws::PageEdits>(Json(staged->forward));
    if (!edits)
        return UiCommitStep::failed(
            refused(ErrorCode::invalid_arguments, "Missing typed workspace preparation."));
    if (renames_busy_page(*edits, root->read(app), app))
        return UiCommitStep::failed(refused(
            ErrorCode::conflict, "A page changed or is being edited. Inspect it before retrying."));
    // Works on the decoded records, not on the views: edits that cannot be applied end here with
    // their own error while the live pages still stand untouched. The staged recovery flag only
    // selects the purpose the edits are applied under.
    auto after = ws::apply_page_edits(
        *current, *edits,
        staged->recovery ? ws::PageEditPurpose::recovery : ws::PageEditPurpose::commit);
    if (!after)
        return UiCommitStep::failed(std::move(after.error()));
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        view.apply_page_states(*after, window, cx);
    });
    // An empty batch succeeds but reports no change, and its revision is read as it stands without
    // being raised.
    if (edits->empty())
        return UiCommitStep::committed(false, workspace_revision_now);
    // Every batch of edits counts as one change, also one the pages took without moving; read
    // once the pages' changes are counted.
    return UiCommitStep::committed(true, [before = current->revision](const kui::App& app) {
        // With 41 before the commit, pages whose content moved read a later revision, say 42, and
        // that one is returned. If the pages took the edits and still read 41, the revision is
        // raised, so a preparation made against 41 no longer matches. The earlier number is
        // captured by value because the decoded workspace is gone when this runs.
        const std::uint64_t now = workspace_revision_now(app);
        return now != before ? now : raise_workspace_revision(app);
    });
}

// The page's expanded item names the view to show over its layout, when it still exists.
std::expected<std::optional<kui::EntityId>, ApplicationError> expanded_view(
    const TelemetryPage& page, const std::optional<Uuid>& item, const kui::App& app) {
    // No item is a valid request, not an error: the empty result makes commit_view clear the
    // selected item, which brings the page back to its layout.
    if (!item)
        return std::nullopt;
    auto view = page.locate_item(ItemTarget{*item}, app);
    if (!view || !*view)
        return std::unexpected(
            refused(ErrorCode::not_found, "The plot or widget no longer exists."));
    return *view;
}

// Checking for an active page first keeps the index from being used when there is none. The empty
// result can still be compared: a change prepared with no page selected matches a window that has
// none selected.
std::optional<Uuid> active_page_id(const root::Root& view) {
    if (!view.has_active_page())
        return std::nullopt;
    return view.pages()[view.active_page()].id;
}

// An empty id is never live, so a view change that names no page to select is refused.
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
    // The revision alone is not relied on for what is expanded: the item shown now must be the
    // very one the change was prepared from, including none for a page showing its layout.
    if (page->read(app).find_item_by_entity(app) != change.before)
        return refused(ErrorCode::conflict, "The expanded view changed.");
    return std::nullopt;
}

// Shows the change's expanded item over its page and selects the page it names, once every
// check against the live pages has passed.
UiCommitStep commit_view(const nv::ViewChange& change, const ws::WorkspaceState& current,
                         const kui::Entity<root::Root>& root, kui::Window& window, kui::App& app) {
    if (auto refusal = view_change_refusal(change, current, root.read(app), app))
        return UiCommitStep::failed(std::move(*refusal));
    // Dereferenced below without a test because the refusal check has just found this page, and
    // nothing in between changes the page list.
    auto page = find_telemetry_page(root.read(app), change.page);
    // Resolved before the first update, so that an item that has vanished fails the commit while
    // the selection and the active page are both still as they were.
    auto expanded = expanded_view(page->read(app), change.after, app);
    if (!expanded)
        return UiCommitStep::failed(std::move(expanded.error()));
    bool view_changed = false;
    app.update(*page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
        // The view already shown stays as it is, without a redraw.
        if (view.selected_item == *expanded)
            return;
        view.selected_item = *expanded;
        view_changed = true;
        cx.notify();
    });
    // The keyboard goes to the pages, whose keys reach the view now shown.
    if (view_changed)
        root.read(app).focus_active_page(window, app);
    const auto target = change.after_active.value_or(change.page);
    // The root selects by position while the change names an id, so the position is looked up in
    // the list as it stands now. The first match ends the search.
    app.update(root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        const auto& pages = view.pages();
        for (std::size_t index = 0; index < pages.size(); ++index) {
            if (pages[index].id == target)
                return view.show_page_for_view(index, window, cx);
        }
    });
    // Judged from the change itself, which is sound because its before values were just checked
    // against the live window. Going from no expanded item to a plot on the same page counts as
    // changed; asking for the plot and page already shown does not.
    const bool changed =
        change.before != change.after || change.before_active != change.after_active;
    return UiCommitStep::committed(changed, workspace_revision_now);
}

// Unlike page edits, the revision comes from the request, since the prepared change carries only
// items and pages. It is compared before the preparation is tested, so a stale request without one
// reports the conflict.
UiCommitStep commit_view_change(const application::UiCommitRequest& request, kui::Window& window,
                                kui::App& app) {
    auto change = request.prepared ? request.prepared->attached.as<nv::ViewChange>() : nullptr;
    auto root = root::root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(refused(ErrorCode::unavailable, "Workspace is closed."));
    auto current = unchanged_workspace(request.expected_revision, app);
    if (!current)
        return UiCommitStep::failed(std::move(current.error()));
    if (!change)
        return UiCommitStep::failed(
            refused(ErrorCode::invalid_arguments, "Missing view preparation."));
    return commit_view(*change, *current, *root, window, app);
}

// ---- analysis links ----

namespace cl = application::records::context_links;
namespace rl = application::records::layout;

// Milliseconds handed out with the busy refusal when a dialog or sheet is open, the one link
// refusal here that invites a retry.
constexpr std::uint64_t link_retry_after_ms = 250;

// Written as exclusions: a layout kind added later can be linked to unless it is listed here.
bool is_linkable_kind(rl::LayoutKind kind) {
    return kind != rl::LayoutKind::widget_row && kind != rl::LayoutKind::axis &&
           kind != rl::LayoutKind::trace;
}

// The page's own rows hold the linked plot or widget; a page described without items (beyond
// the limits) holds none.
bool page_shows_item(const TelemetryPage& page, const Uuid& item, const kui::App& app) {
    auto items = page_layout_items(page, app);
    // A listed id is not enough, its kind must be linkable too: a link naming a trace is answered
    // as if the item were not on the page.
    return items && std::any_of(items->begin(), items->end(), [&](const LayoutItem& listed) {
               return listed.id == item && is_linkable_kind(listed.kind);
           });
}

// The sources of the link that are not loaded now, in the link's order.
std::expected<std::vector<Uuid>, ApplicationError> missing_link_sources(const cl::ViewLink& link,
                                                                        const kui::App& app) {
    // A link bound to no sources skips the limit below as well, so it can be followed however many
    // outings are loaded.
    if (link.sources.empty())
        return std::vector<Uuid>{};
    // Without the hook the loaded list stays empty, and every source of the link is then reported
    // missing rather than assumed present.
    const auto* hooks = app.try_global<WorkspaceHooks>();
    std::vector<Uuid> loaded;
    if (hooks != nullptr && hooks->loaded_outings) {
        for (const auto& outing : hooks->loaded_outings(app))
            loaded.push_back(outing.read(app).source);
    }
    // Counts what is loaded, not what the link asks for: 16 loaded outings pass and 17 refuse,
    // even if the link needs one of them. The message spells the number out, so it has to change
    // along with the constant.
    if (loaded.size() > cl::view_link_source_limit)
        return std::unexpected(refused(ErrorCode::limit_exceeded,
                                       "Source-bound view links currently support up to 16 "
                                       "loaded outings. Open the page from its tab."));
    std::vector<Uuid> missing;
    // For a link to A, B and C with only B loaded, the result is A and C. Extra loaded outings do
    // no harm.
    for (const Uuid& source : link.sources) {
        if (std::find(loaded.begin(), loaded.end(), source) == loaded.end())
            missing.push_back(source);
    }
    return missing;
}

ApplicationError sources_not_loaded(const std::vector<Uuid>& missing) {
    application::Json sources = application::Json::array();
    for (const Uuid& source : missing)
        sources.push_back(source.to_string());
    ApplicationError error = refused(ErrorCode::not_found,
                                     "The outings required by this link are no longer loaded. "
                                     "Load the outings and create a new link.");
    // The ids travel as a list of strings next to the message, so a caller can tell which outings
    // to load without reading the text.
    error.details.emplace("missing_sources", std::move(sources));
    return error;
}

// Everything a link relies on, checked against the window and its pages in order; the page when
// the link can be followed.
std::expected<kui::Entity<TelemetryPage>, ApplicationError> linked_page(const cl::ViewLink& link,
                                                                        const root::Root& view,
                                                                        kui::Window& window,
                                                                        kui::App& app) {
    if (auto checked = cl::ViewLink::check(link); !checked)
        return std::unexpected(std::move(checked.error()));
    // A link does not move the pages beneath an open dialog or sheet; the user closes it and
    // follows the link again.
    const auto& kit = orsolt::ui::Root::read(window, app);
    if (kit.dialog_count() > 0 || kit.sheet_open())
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Close the current dialog, then open the analysis link again.",
            link_retry_after_ms));
    // Tested before the page is searched for, so the search stays within the capacity. A workspace
    // at exactly the limit can still be navigated.
    if (view.pages().size() > page_command_capacity)
        return std::unexpected(refused(ErrorCode::limit_exceeded,
                                       "This workspace exceeds the view-link navigation capacity. "
                                       "Open the page from its tab."));
    auto page = find_telemetry_page(view, link.page);
    if (!page)
        return std::unexpected(
            refused(ErrorCode::not_found, "This analysis page is no longer in the workspace."));
    if (link.target && !page_shows_item(page->read(app), *link.target, app))
        return std::unexpected(
            refused(ErrorCode::not_found, "The linked plot or widget is no longer in this page."));
    auto missing = missing_link_sources(link, app);
    if (!missing)
        return std::unexpected(std::move(missing.error()));
    if (!missing->empty())
        return std::unexpected(sources_not_loaded(*missing));
    return *page;
}

}  // namespace

// Returns whether the window changed: following a link to what is already shown succeeds with
// false, while an error means the link was not followed.
std::expected<bool, ApplicationError> open_analysis_link(const cl::ViewLink& link,
                                                         kui::Window& window, kui::App& app) {
    auto root = root::root_of_window(window, app);
    if (!root)
        return std::unexpected(refused(ErrorCode::unavailable, "Workspace is closed."));
    auto page = linked_page(link, root->read(app), window, app);
    if (!page)
        return std::unexpected(std::move(page.error()));
    // The expected revision is read on the spot, so this does not guard against earlier edits as a
    // prepared commit does; it supplies the decoded pages that commit_view checks the selected
    // page against.
    auto current = unchanged_workspace(workspace_revision_now(app), app);
    if (!current)
        return std::unexpected(std::move(current.error()));
    // The change the navigation feature would prepare now: expand the target, or collapse the
    // page to its layout, and select the page.
    const nv::ViewChange change{.page = link.page,
                                .before = page->read(app).find_item_by_entity(app),
                                .after = link.target,
                                .before_active = active_page_id(root->read(app)),
                                .after_active = link.page};
    UiCommitStep step = commit_view(change, *current, *root, window, app);
    // commit_view ends either committed or failed, and a failed step carries the error passed on
    // here.
    if (step.kind != UiCommitStep::Kind::committed)
        return std::unexpected(std::move(*step.error));
    return step.receipt.changed;
}

// Ties the two prepared commits to their feature names. Links are not registered:
// open_analysis_link is called directly and prepares its own change.
void add_workspace_commit_adapters(kui::App& app) {
    add_ui_feature_adapter(app, "workspace", {.native = commit_page_edits});
    add_ui_feature_adapter(app, "navigation", {.native = commit_view_change});
}

}  // namespace kelvanor::desk
