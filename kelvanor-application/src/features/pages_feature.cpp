/*
 * Stages the creation of analysis pages and the removal of empty ones as changes that can be
 * reversed. A mutation must carry the current revision and is then handed to a prepare function,
 * which validates its arguments and records the page together with the page order and selection
 * before and after. Recovery decodes such a recorded change, tests it against the present
 * workspace and stages it again. The result in each case is a staged change with its inverse, not
 * an edited document.
 */
#include "kelvanor-application/features/pages_feature.hpp"

#include <algorithm>

#include "call_revision.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/pages/page_change_recovery.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-application/records/workspace/published_workspace.hpp"

namespace kelvanor::application {
namespace {

namespace pg = records::pages;
namespace ws = records::workspace;

constexpr std::string_view feature_id = "pages";

ApplicationError recovery_conflict() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "Page contents, order or selection changed; recovery was not applied.");
}

// Ids in workspace order, so a change can record and compare the arrangement without carrying the
// other pages' contents.
std::vector<Uuid> page_order(const pg::Workspace& workspace) {
    std::vector<Uuid> order;
    for (const pg::Page& page : workspace.pages) {
        order.push_back(page.id);
    }
    return order;
}

// Starts from default settings, and each field missing from the patch keeps its default. A new
// page therefore stores complete settings, not a patch.
ws::PageSettings resolved_settings(const ws::PageSettingsPatch& patch) {
    ws::PageSettings settings;
    settings.column_widths_rems = patch.column_widths_rems.value_or(settings.column_widths_rems);
    settings.files_collapsed = patch.files_collapsed.value_or(settings.files_collapsed);
    settings.video_collapsed = patch.video_collapsed.value_or(settings.video_collapsed);
    settings.show_sectors = patch.show_sectors.value_or(settings.show_sectors);
    return settings;
}

// The change, its inverse and what both cost as compact JSON text.
StagedChange stage_page_change(const pg::PageChange& change) {
    Json summary = Json::object();
    summary["forward"] = write_value<Record<pg::PageChange>>(change);
    summary["inverse"] = write_value<Record<pg::PageChange>>(pg::exchanged(change));
    // Both directions are measured because both are kept in the summary; scope_page is added
    // afterwards and is not counted.
    summary["recovery_bytes"] = summary["forward"].dump().size() + summary["inverse"].dump().size();
    summary["scope_page"] = change.page.id.to_string();
    // The payload holds a copy on the heap, so it outlives the local change that the prepare
    // functions build.
    return StagedChange{std::move(summary),
                        Payload::of(std::make_shared<const pg::PageChange>(change))};
}

ChangeOutcome prepare_create(const pg::Workspace& workspace, Json arguments) {
    auto call = decode_operation_arguments<Record<pg::Create>>(std::move(arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    // The revision inside the arguments is checked here in addition to the one mutate_publication
    // took from the request; both must equal the workspace's.
    if (call->expected_revision != workspace.revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(call->expected_revision, workspace.revision));
    }
    if (!ws::is_valid_page_name(call->name)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use a nonempty page name of at most 256 bytes without control characters."));
    }
    if (!ws::valid_column_widths(call->settings.column_widths_rems)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Column widths must be finite, positive and at most 4096 rem."));
    }
    // Uses >= because one page is about to be added: a workspace already at the limit is refused,
    // one page below it is accepted.
    if (workspace.pages.size() >= records::page_command_limit) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                      "The page command capacity is full."));
    }
    // Both orders start as the current one and the new id is appended to the second below. With
    // pages A, B and A active, creating C without activate gives before A, B and after A, B, C,
    // with A still active.
    pg::PageChange change{
        .page = {.id = Uuid::random_v4(),
                 .name = call->name,
                 .settings = resolved_settings(call->settings)},
        .insert = true,
        .before_order = page_order(workspace),
        .after_order = page_order(workspace),
        .before_active = workspace.active_page,
        .after_active = workspace.active_page,
    };
    change.after_order.push_back(change.page.id);
    // A workspace with no active page selects the new one even when the call did not ask for it.
    if (call->activate || !workspace.active_page) {
        change.after_active = change.page.id;
    }
    return stage_page_change(change);
}

ChangeOutcome prepare_remove(const pg::Workspace& workspace, Json arguments) {
    auto call = decode_operation_arguments<Record<pg::Remove>>(std::move(arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    if (call->expected_revision != workspace.revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(call->expected_revision, workspace.revision));
    }
    // Besides keeping a page for the user, this ensures that the order left after the removal is
    // not empty, which the choice of the next active page relies on.
    if (workspace.pages.size() <= 1) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Keep at least one analysis page."));
    }
    const auto found = std::find_if(workspace.pages.begin(), workspace.pages.end(),
                                    [&](const pg::Page& page) { return page.id == call->target; });
    if (found == workspace.pages.end()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Page no longer exists."));
    }
    // Both conditions are needed: a page without rows may still carry event configuration, and the
    // recorded change keeps only id, name and settings, so anything else could not be restored by
    // its inverse.
    if (found->rows != 0 || !found->empty_configuration) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "This operation can remove only empty pages without event configuration."));
    }
    // Position in the old order, used below to pick the page that moves into the gap.
    const auto index = static_cast<std::size_t>(found - workspace.pages.begin());
    // Name and settings are copied although the page is going away, so that the inverse can insert
    // it again under the same id.
    pg::PageChange change{
        .page = {.id = found->id, .name = found->name, .settings = found->settings},
        .insert = false,
        .before_order = page_order(workspace),
        .after_order = {},
        .before_active = workspace.active_page,
        .after_active = workspace.active_page,
    };
    for (const Uuid& id : change.before_order) {
        if (id != found->id) {
            change.after_order.push_back(id);
        }
    }
    // The page that takes the removed one's place, or the new last page.
    if (workspace.active_page == found->id) {
        // With A, B, C and B active, removing B has index 1 and leaves A, C, so C is selected.
        // Removing an active C has index 2, which is clamped to 1 in A, B and selects B. If
        // another page is active, the selection stays as it was.
        change.after_active = change.after_order[std::min(index, change.after_order.size() - 1)];
    }
    return stage_page_change(change);
}

// What a recorded change needs beyond its orders and selection: room for an
// insertion, and a page still empty for a removal.
bool recovery_fits(const pg::Workspace& workspace, const pg::PageChange& change) {
    // Mirrors the limits of the prepare functions, because the workspace may have filled up or the
    // page gained content since the change was recorded. Orders and selection are not compared
    // here.
    if (change.insert) {
        return workspace.pages.size() < records::page_command_limit;
    }
    if (workspace.pages.size() <= 1) {
        return false;
    }
    return std::any_of(workspace.pages.begin(), workspace.pages.end(), [&](const pg::Page& page) {
        return page.id == change.page.id && page.rows == 0 && page.empty_configuration;
    });
}

}  // namespace

FeatureDescriptor PagesFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Analysis page lifecycle";
    feature.version = 1;
    const std::pair<const char*, const char*> rows[] = {
        {"create",
         "Create an empty analysis page, optionally select it, and retain assistant recovery."},
        {"remove_empty",
         "Remove an empty page. Pages with plots, widgets or event configuration require staged "
         "recovery and cannot be removed by this operation."},
    };
    // The names registered here must agree with those mutate_publication dispatches on, otherwise
    // a listed operation would end in its unknown-operation error.
    for (const auto& [name, description] : rows) {
        OperationDescriptor operation = register_table_operation(feature_id, name, description,
                                                                 ExecutionClass::bounded_ui_commit);
        operation.undoable = true;
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

ChangeOutcome PagesFeature::mutate_publication(const Json& document,
                                               MutationRequest request) const {
    auto workspace = records::decode_pages_workspace(document);
    if (!workspace) {
        return std::unexpected(workspace.error());
    }
    const auto expected = call_revision(request);
    // A request without a revision is refused outright, before its operation name or arguments are
    // looked at.
    if (!expected) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Mutations require expected_revision"));
    }
    if (*expected != workspace->revision) {
        return std::unexpected(ApplicationError::revision_conflict(*expected, workspace->revision));
    }
    if (request.operation == "create") {
        return prepare_create(*workspace, std::move(request.arguments));
    }
    if (request.operation == "remove_empty") {
        return prepare_remove(*workspace, std::move(request.arguments));
    }
    return std::unexpected(
        ApplicationError::invalid_arguments("Unknown page lifecycle operation."));
}

ChangeOutcome PagesFeature::recover_publication(const Json& document, RecoveryRecord record) const {
    auto workspace = records::decode_pages_workspace(document);
    if (!workspace) {
        return std::unexpected(workspace.error());
    }
    auto change = decode_operation_arguments<Record<pg::PageChange>>(std::move(record.recorded));
    if (!change) {
        return std::unexpected(change.error());
    }
    // Tested before the change is applied, so a full workspace, a last remaining page or a page
    // that is no longer empty gives the recovery conflict.
    if (!recovery_fits(*workspace, *change)) {
        return std::unexpected(recovery_conflict());
    }
    // Serves as a trial on the locally decoded workspace: only its failure matters here, and what
    // gets staged is the recorded change.
    if (auto applied = pg::apply_page_change(*workspace, *change); !applied) {
        return std::unexpected(applied.error());
    }
    // Staged like a new change, with its own inverse, so an undo can be followed by a redo.
    return stage_page_change(*change);
}

}  // namespace kelvanor::application
