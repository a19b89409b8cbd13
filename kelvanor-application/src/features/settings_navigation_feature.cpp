/*
 * Stages opening, tab selection and closing of the Settings dialog by checking a request against
 * the published view; it does not operate the dialog itself. Both change operations are decoded
 * into one call made of a revision and a target, which then passes the same admission checks. Only
 * the target goes into the staged payload, for the revision has served its purpose once the checks
 * pass. Reads follow a separate path that checks the published revision before answering.
 */
#include "kelvanor-application/features/settings_navigation_feature.hpp"

#include "call_revision.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

namespace sn = records::settings_navigation;

constexpr std::string_view feature_id = "settings_navigation";

// One shape for both operations: open fills in the tab of the target, and close leaves the target
// default-constructed.
struct NavigationCall {
    std::uint64_t expected_revision = 0;
    SettingsNavigationTarget target;
};

// Unknown names are refused here, so mutate_publication needs no name test of its own. Each
// operation is decoded with its own record, which keeps the argument errors specific to it.
std::expected<NavigationCall, ApplicationError> decode_call(std::string_view operation,
                                                            Json arguments) {
    if (operation == "close") {
        auto close = decode_operation_arguments<Record<sn::Close>>(std::move(arguments));
        if (!close) {
            return std::unexpected(close.error());
        }
        return NavigationCall{.expected_revision = close->expected_revision, .target = {}};
    }
    if (operation == "open") {
        auto open = decode_operation_arguments<Record<sn::Open>>(std::move(arguments));
        if (!open) {
            return std::unexpected(open.error());
        }
        return NavigationCall{.expected_revision = open->expected_revision,
                              .target = {.tab = open->tab}};
    }
    return std::unexpected(
        ApplicationError::invalid_arguments("Unknown settings navigation operation."));
}

}  // namespace

// The revision is tested before the modal state, so a caller with an outdated view hears about
// that first. Another open dialog is a passing condition and is therefore answered as busy with a
// retry delay.
std::expected<void, ApplicationError> check_settings_navigation_admission(
    const sn::View& view, std::uint64_t expected_revision) {
    if (expected_revision != view.revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(expected_revision, view.revision));
    }
    if (view.blocked_by_other_modal) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Finish the other open dialog before navigating Settings.",
            ipc_retry_after_ms));
    }
    return {};
}

FeatureDescriptor SettingsNavigationFeature::descriptor() const {
    struct Row {
        const char* name;
        ExecutionClass execution;
        const char* description;
    };
    constexpr Row rows[] = {
        {"inspect", ExecutionClass::published_read,
         "Inspect the published Settings dialog, captured page identity, selected tab and "
         "other-modal blocking state. The page remains the original dialog target when workspace "
         "tabs change. Repeated reads never request frames or inspect native entities."},
        {"open", ExecutionClass::bounded_ui_commit,
         "Open Settings or select its General, Satellite View, AI assistants, Script Settings or "
         "Page tab. Use settings_navigation.inspect's revision. Page controls are prepared "
         "privately in bounded slices; supports 32 filters, 16 detectors, 256 library scripts and "
         "16 loaded outings. Does not change preferences, install clients or dismiss other "
         "dialogs. An open dialog retains its original page target."},
        {"close", ExecutionClass::bounded_ui_commit,
         "Close the current Settings dialog using its published revision, retiring its Page "
         "controls in background-admitted slices. Never dismisses confirmations or unrelated "
         "modals. Does not undo edited preferences."},
    };
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Settings dialog and tabs in the main window";
    feature.version = 1;
    // Table order is the published order. The names of the two commits must match the strings
    // compared in decode_call, which nothing enforces at compile time.
    for (const Row& row : rows) {
        feature.operations.push_back(
            register_table_operation(feature_id, row.name, row.description, row.execution));
    }
    return feature;
}

// The operation name is not looked at, since the only published read in the table is inspect.
Outcome SettingsNavigationFeature::read_published(std::string_view, const Json& document,
                                                  const SnapshotRef& snapshot,
                                                  Json arguments) const {
    auto inspect = decode_operation_arguments<Record<sn::Inspect>>(std::move(arguments));
    if (!inspect) {
        return std::unexpected(inspect.error());
    }
    // allow_older is the caller's choice and is passed on to the check, along with separate
    // messages for a pending publication and for a newer one.
    auto revision =
        check_published_revision(document, latest_.get(), inspect->allow_older,
                                 {.pending = "Settings navigation publication is pending.",
                                  .newer = "Newer Settings navigation awaits publication."});
    if (!revision) {
        return std::unexpected(std::move(revision.error()));
    }
    return published_read_answer(feature_id, document, *revision, latest_.get(), snapshot.get());
}

ChangeOutcome SettingsNavigationFeature::mutate_publication(const Json& document,
                                                            MutationRequest request) const {
    // This reader reports a plain message, which is wrapped as invalid_arguments. It gets a copy
    // because document is const.
    auto view = read_value<Record<sn::View>>(Json(document));
    if (!view) {
        return std::unexpected(ApplicationError::invalid_arguments(view.error()));
    }
    // Taken while the request is still whole; the next statement moves its arguments away.
    const auto requested = call_revision(request);
    auto call = decode_call(request.operation, std::move(request.arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    // The request's own revision wins if it has one, and a mismatch is reported before the modal
    // state is considered. The admission check then tests the revision from the arguments: with
    // the view at 12, a request at 12 and arguments at 11, this test passes and the next one
    // reports 11 against 12.
    const std::uint64_t accepted = requested.value_or(call->expected_revision);
    if (accepted != view->revision) {
        return std::unexpected(ApplicationError::revision_conflict(accepted, view->revision));
    }
    if (auto admitted = check_settings_navigation_admission(*view, call->expected_revision);
        !admitted) {
        return std::unexpected(admitted.error());
    }
    // Nothing is recorded for undo: both directions are null and the recovery size is zero.
    Json summary = Json::object();
    summary["forward"] = nullptr;
    summary["inverse"] = nullptr;
    summary["recovery_bytes"] = 0;
    return StagedChange{
        std::move(summary),
        Payload::of(std::make_shared<const SettingsNavigationTarget>(call->target))};
}

}  // namespace kelvanor::application
