/*
 * Turns page commands on the published workspace document into staged changes, without altering
 * that document. mutate_publication checks the revision, decodes the call into a list of actions,
 * applies them to a copy of the state and stages the difference. recover_publication takes
 * recorded edits instead, tries them on the current state and stages them as a recovery. Both end
 * in stage_page_edits, which keeps the edits in both directions. Reads return the document whole.
 */
#include "kelvanor-application/features/workspace_feature.hpp"

#include "call_revision.hpp"

#include <algorithm>
#include <set>

#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_actions.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-application/records/workspace/published_workspace.hpp"
#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

namespace ws = records::workspace;

constexpr std::string_view feature_id = "workspace";
constexpr std::size_t batch_action_limit = 8;

ApplicationError unknown_page() {
    return ApplicationError::make(ErrorCode::not_found, "Unknown page id.");
}

// The pointer leads into state.pages, so use it before the pages are reordered. Null means that no
// page has this id.
ws::PageState* find_page(ws::WorkspaceState& state, const Uuid& id) {
    for (auto& page : state.pages) {
        if (page.id == id) {
            return &page;
        }
    }
    return nullptr;
}

std::expected<void, ApplicationError> apply_action(ws::WorkspaceState& state,
                                                   const ws::SelectPage& action) {
    if (!find_page(state, action.target)) {
        return std::unexpected(unknown_page());
    }
    // The selection is stored as an id, not a position, so reordering pages leaves it on the same
    // page.
    state.active_page = action.target;
    return {};
}

std::expected<void, ApplicationError> apply_action(ws::WorkspaceState& state,
                                                   const ws::RenamePage& action) {
    ws::PageState* page = find_page(state, action.target);
    if (!page) {
        return std::unexpected(unknown_page());
    }
    // Checked before the assignment, so a refused name leaves the page as it was.
    if (!ws::is_valid_page_name(action.name)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use a nonempty page name of at most 256 bytes without control characters."));
    }
    page->name = action.name;  // kept exactly as given, blanks included
    return {};
}

std::expected<void, ApplicationError> apply_action(ws::WorkspaceState& state,
                                                   const ws::ConfigurePage& action) {
    ws::PageState* page = find_page(state, action.target);
    if (!page) {
        return std::unexpected(unknown_page());
    }
    const ws::PageSettingsPatch& patch = action.settings;
    // The widths are checked before the first field is written, so a refused patch changes
    // nothing. This is the only field of the patch that is checked here.
    if (!ws::valid_column_widths(patch.column_widths_rems)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Column widths must be finite, positive and at most 4096 rem."));
    }
    if (patch.column_widths_rems) {
        page->settings.column_widths_rems = *patch.column_widths_rems;
    }
    // Tests whether the field was given, not its value: a given false is written, and an absent
    // field keeps the page's present setting.
    if (patch.files_collapsed) {
        page->settings.files_collapsed = *patch.files_collapsed;
    }
    if (patch.video_collapsed) {
        page->settings.video_collapsed = *patch.video_collapsed;
    }
    if (patch.show_sectors) {
        page->settings.show_sectors = *patch.show_sectors;
    }
    return {};
}

std::expected<void, ApplicationError> apply_action(ws::WorkspaceState& state,
                                                   const ws::ReorderPages& action) {
    // Size and set are compared together to prove that the order names each page once. With pages
    // A, B, C, the order A, A, B has the right size but the wrong set, and A, B, C, A has the
    // right set but the wrong size.
    const std::set<Uuid> named(action.order.begin(), action.order.end());
    std::set<Uuid> present;
    for (const auto& page : state.pages) {
        present.insert(page.id);
    }
    if (action.order.size() != state.pages.size() || named != present) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Supply each existing page exactly once."));
    }
    // The check above guarantees that every id is found. For the order C, A, B the positions are C
    // 0, A 1 and B 2, and sorting by them gives that order.
    auto position = [&](const Uuid& id) {
        return std::find(action.order.begin(), action.order.end(), id) - action.order.begin();
    };
    std::stable_sort(state.pages.begin(), state.pages.end(),
                     [&](const auto& a, const auto& b) { return position(a.id) < position(b.id); });
    return {};
}

// The common form of every mutation: a single-page command becomes a list of one action, so it
// shares the batch's path from here on.
struct DecodedCall {
    std::uint64_t expected_revision = 0;
    std::vector<ws::PageAction> actions;
};

template <typename Arguments>
std::expected<Arguments, ApplicationError> decode(Json arguments) {
    return decode_operation_arguments<Record<Arguments>>(std::move(arguments));
}

std::expected<DecodedCall, ApplicationError> decode_call(const std::string& operation,
                                                         Json arguments) {
    // Decodes one command's arguments and lets make_action turn them into its action. It moves the
    // captured arguments out, so it may run once per call; each branch below returns its result
    // directly.
    auto single =
        [&]<typename Arguments>(auto make_action) -> std::expected<DecodedCall, ApplicationError> {
        auto decoded = decode<Arguments>(std::move(arguments));
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        // A rename at revision 7, for example, becomes revision 7 with a list holding one
        // RenamePage.
        return DecodedCall{decoded->expected_revision, {ws::PageAction{make_action(*decoded)}}};
    };
    if (operation == "batch") {
        auto batch = decode<ws::Batch>(std::move(arguments));
        if (!batch) {
            return std::unexpected(batch.error());
        }
        return DecodedCall{batch->expected_revision, std::move(batch->actions)};
    }
    if (operation == "select_page") {
        // The record type appears in no parameter and cannot be deduced, which is why the call
        // operator is named with its template argument.
        return single.operator()<ws::Select>(
            [](const ws::Select& a) { return ws::SelectPage{a.target}; });
    }
    if (operation == "rename_page") {
        return single.operator()<ws::Rename>([](const ws::Rename& a) {
            return ws::RenamePage{a.target, a.name};
        });
    }
    if (operation == "reorder_pages") {
        return single.operator()<ws::Reorder>(
            [](const ws::Reorder& a) { return ws::ReorderPages{a.order}; });
    }
    if (operation == "configure_page") {
        return single.operator()<ws::Configure>([](const ws::Configure& a) {
            return ws::ConfigurePage{a.target, a.settings};
        });
    }
    // Names without a branch end here, and that includes inspect, which is a read and has no
    // action.
    return std::unexpected(ApplicationError::invalid_arguments("Unknown workspace operation."));
}

// Records the edits with their reverse and packs them twice: as a JSON summary and as a typed
// payload. The revision is the one the edits were computed against.
StagedChange stage_page_edits(std::uint64_t revision, std::vector<ws::PageEdit> edits,
                              bool recovery = false) {
    ws::PageEditEntry entry = ws::record_page_edits(std::move(edits));
    auto staged = std::make_shared<StagedPageEdits>();
    staged->expected_revision = revision;
    staged->recovery = recovery;
    staged->forward = ws::PageEdits::write(entry.forward);
    staged->inverse = ws::PageEdits::write(entry.backward);
    staged->recovery_bytes = entry.size_bytes;
    Json summary = Json::object();
    // The summary copies these fields while the staged object is still at hand; the return
    // statement moves it into the payload as const.
    summary["forward"] = staged->forward;
    summary["inverse"] = staged->inverse;
    summary["recovery_bytes"] = staged->recovery_bytes;
    return StagedChange{std::move(summary),
                        Payload::of(std::shared_ptr<const StagedPageEdits>(std::move(staged)))};
}

}  // namespace

FeatureDescriptor WorkspaceFeature::descriptor() const {
    struct Row {
        const char* name;
        const char* description;
        ExecutionClass execution;
    };
    constexpr Row rows[] = {
        {"inspect", "Inspect published pages and settings without requesting UI work.",
         ExecutionClass::published_read},
        {"select_page", "Select a page by stable id.", ExecutionClass::bounded_ui_commit},
        {"rename_page", "Rename a page; an active human rename editor takes precedence.",
         ExecutionClass::bounded_ui_commit},
        {"reorder_pages", "Reorder every page, preserving page identity and selection.",
         ExecutionClass::bounded_ui_commit},
        {"configure_page", "Change page settings using a partial patch.",
         ExecutionClass::bounded_ui_commit},
        {"batch", "Atomically apply up to eight page actions as one assistant recovery entry.",
         ExecutionClass::bounded_ui_commit},
    };
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Analysis pages, selection and page settings";
    feature.version = 3;
    for (const Row& row : rows) {
        OperationDescriptor operation =
            register_table_operation(feature_id, row.name, row.description, row.execution);
        // Undoable follows from the execution class, so the five editing operations get it and
        // inspect does not. A new row is covered by its class alone.
        operation.undoable = row.execution == ExecutionClass::bounded_ui_commit;
        feature.operations.push_back(std::move(operation));
    }
    feature.settings = workspace_setting_descriptors();
    return feature;
}

// The operation name is ignored: whatever is routed here gets the whole document.
Outcome WorkspaceFeature::read_operation(std::string_view, const Json& document,
                                         Json arguments) const {
    // Arguments are checked first, so a call with unwanted ones gets that error even while nothing
    // is published.
    if (auto empty = decode<ws::Empty>(std::move(arguments)); !empty) {
        return std::unexpected(empty.error());
    }
    // A null document means nothing is published yet, which is reported as a passing state with a
    // retry delay.
    if (document.is_null()) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Workspace metadata has not been published yet. Retry shortly.",
            ipc_retry_after_ms));
    }
    return document;
}

ChangeOutcome WorkspaceFeature::mutate_publication(const Json& document,
                                                   MutationRequest request) const {
    auto state = records::decode_workspace_state(document);
    if (!state) {
        return std::unexpected(state.error());
    }
    // Has to be read before decode_call, which moves the arguments out of the request.
    const auto expected = call_revision(request);
    if (!expected) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Mutations require expected_revision"));
    }
    // Compared before the actions are decoded, so a caller at revision 4 of a workspace at 5 gets
    // a conflict with both numbers, even if its actions are malformed too.
    if (*expected != state->revision) {
        return std::unexpected(ApplicationError::revision_conflict(*expected, state->revision));
    }
    auto call = decode_call(request.operation, std::move(request.arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    // The revision found in the request already equals the state's, so this catches a call whose
    // decoded arguments carry a different one.
    if (call->expected_revision != state->revision) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Inconsistent expected revision."));
    }
    // Matters for batches, as the other commands always bring one action. None and nine are
    // refused; one and eight pass.
    if (call->actions.empty() || call->actions.size() > batch_action_limit) {
        return std::unexpected(
            ApplicationError::invalid_arguments("A batch requires one to eight actions."));
    }
    // Actions run in order on this copy, each seeing the effect of those before it. If the third
    // names an unknown page, the copy is dropped and the first two leave no trace.
    ws::WorkspaceState working = *state;
    for (const ws::PageAction& action : call->actions) {
        auto applied =
            std::visit([&](const auto& a) { return apply_action(working, a); }, action.value);
        if (!applied) {
            return std::unexpected(applied.error());
        }
    }
    // Only the first and last states are compared, so two renames in one batch arrive as a single
    // change from the oldest name to the newest.
    return stage_page_edits(state->revision, ws::build_page_edits(*state, working));
}

// Compares no expected revision: whether the recorded edits still fit the current pages is decided
// by applying them.
ChangeOutcome WorkspaceFeature::recover_publication(const Json& document,
                                                    RecoveryRecord record) const {
    auto state = records::decode_workspace_state(document);
    if (!state) {
        return std::unexpected(state.error());
    }
    auto edits = read_value<ws::PageEdits>(std::move(record.recorded));
    if (!edits) {
        return std::unexpected(ApplicationError::invalid_arguments(edits.error()));
    }
    // A trial on the decoded state. The changed pages are not used afterwards; success is what
    // allows the edits to be staged.
    if (auto applied = ws::apply_page_edits(*state, *edits); !applied) {
        return std::unexpected(applied.error());
    }
    // Staging records the reverse again, so a recovery carries its own inverse. The flag sets it
    // apart from an ordinary edit.
    return stage_page_edits(state->revision, std::move(*edits), true);
}

}  // namespace kelvanor::application
