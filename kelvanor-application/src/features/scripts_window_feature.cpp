/*
 * Stages navigation in the Scripts window by checking a request against a published JSON document;
 * the window itself is not touched here. The descriptor lists one published read and two bounded
 * UI commits. The read path checks the published revision and then builds its answer, while the
 * change path decodes the document into a view, tests preconditions, decodes the arguments into a
 * variant command and wraps that command as the payload of a staged change. Each step returns its
 * error at once, so a later step can rely on the earlier ones having passed.
 */
#include "kelvanor-application/features/scripts_window_feature.hpp"

#include "call_revision.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_navigation/open_editor_check.hpp"

namespace kelvanor::application {
namespace {

namespace sn = records::script_navigation;

constexpr std::string_view feature_id = "scripts_window";

// Replaces the details map as a whole instead of merging into it, so details already set on the
// error are lost. Pass everything the caller needs to see in one map.
ApplicationError with_details(ApplicationError error, std::map<std::string, Json> details) {
    error.details = std::move(details);
    return error;
}

// Any operation name other than select_tab is decoded as open_editor. The caller therefore has to
// reject unknown names first, as prepare_scripts_navigation does; a new operation needs its own
// branch here as well as a place in that test.
std::expected<ScriptsNavigationCommand, ApplicationError> decode_command(std::string_view operation,
                                                                         Json arguments) {
    if (operation == "select_tab") {
        auto select = decode_operation_arguments<Record<sn::SelectTab>>(std::move(arguments));
        if (!select) {
            return std::unexpected(select.error());
        }
        return std::move(*select);
    }
    auto open = decode_operation_arguments<Record<sn::OpenEditor>>(std::move(arguments));
    if (!open) {
        return std::unexpected(open.error());
    }
    return std::move(*open);
}

// Compiles only while each alternative of the variant has an expected_revision member, so a new
// command type must carry one.
std::uint64_t expected_revision_of(const ScriptsNavigationCommand& command) {
    return std::visit([](const auto& call) { return call.expected_revision; }, command);
}

}  // namespace

// The order of the tests decides which reason the caller sees. A stale revision comes first,
// because the window and library state say little to a caller that acted on another view:
// expecting 4 while the view is at 5 gives a revision conflict even if the window is closed.
std::expected<void, ApplicationError> check_navigation_preconditions(
    const sn::View& view, std::uint64_t expected_revision) {
    if (expected_revision != view.revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(expected_revision, view.revision));
    }
    // No window means a person has to act, so this answer carries a required_action and, unlike
    // the busy one below, no retry delay.
    if (!view.window) {
        return std::unexpected(with_details(
            ApplicationError::make(ErrorCode::unavailable,
                                   "Open Scripts in Kelvanor first. Creating a native window "
                                   "cannot meet the assistant UI budget."),
            {{"required_action", "open_scripts_window"}}));
    }
    // The window exists but the library is not showing. This can pass, so the error carries a
    // retry delay, and unsaved_changes tells the caller whether the view was dirty.
    if (!view.library_visible) {
        return std::unexpected(with_details(
            ApplicationError::retry_later(ErrorCode::busy,
                                          "Return to the script library in Kelvanor before "
                                          "assistant navigation. The open editor is preserved.",
                                          ipc_retry_after_ms),
            {{"required_action", "return_to_script_library"}, {"unsaved_changes", view.dirty}}));
    }
    return {};
}

ChangeOutcome prepare_scripts_navigation(const Json& document, MutationRequest request) {
    // Must stay ahead of decode_command, which would read an unknown name as open_editor and
    // report misleading argument errors.
    if (request.operation != "open_editor" && request.operation != "select_tab") {
        return std::unexpected(
            ApplicationError::invalid_arguments("Unknown Scripts navigation operation."));
    }
    // The decoder is given a copy, since document is const and belongs to the caller.
    auto view = decode_operation_arguments<Record<sn::View>>(Json(document));
    if (!view) {
        return std::unexpected(view.error());
    }
    // When the request yields a revision of its own, the preconditions are tested before the
    // arguments are decoded. A stale or blocked call is then told so even if its arguments are
    // malformed. This also runs while request.arguments is still intact, as the decode below moves
    // it away.
    if (auto accepted = call_revision(request)) {
        if (auto admitted = check_navigation_preconditions(*view, *accepted); !admitted) {
            return std::unexpected(admitted.error());
        }
    }
    auto command = decode_command(request.operation, std::move(request.arguments));
    if (!command) {
        return std::unexpected(command.error());
    }
    // Tests the revision written in the arguments, which may differ from the one above. With the
    // view at 7, a request revision of 7 and an argument of 6, the first test passes and this one
    // reports the conflict.
    if (auto admitted = check_navigation_preconditions(*view, expected_revision_of(*command));
        !admitted) {
        return std::unexpected(admitted.error());
    }
    // Only open_editor has checks beyond the preconditions; select_tab goes straight to staging.
    if (const auto* open = std::get_if<sn::OpenEditor>(&*command)) {
        if (auto checked = sn::check_open_editor(*open); !checked) {
            return std::unexpected(checked.error());
        }
    }
    // Null forward and inverse with zero recovery bytes mean there is nothing to undo, in line
    // with the descriptions that place this navigation outside assistant history.
    Json summary = Json::object();
    summary["forward"] = nullptr;
    summary["inverse"] = nullptr;
    summary["recovery_bytes"] = 0;
    return StagedChange{
        std::move(summary),
        Payload::of(std::make_shared<const ScriptsNavigationCommand>(std::move(*command)))};
}

FeatureDescriptor ScriptsWindowFeature::descriptor() const {
    struct Row {
        const char* name;
        ExecutionClass execution;
        const char* description;
    };
    constexpr Row rows[] = {
        {"inspect", ExecutionClass::published_read,
         "Inspect the open Scripts window, library tab, search (first 256 characters), result "
         "count and editor dirty/save/validation state. Reads consume published metadata only; "
         "they never open a window, copy script text, scan folders or request a frame. File paths "
         "are library relative. Use scripts.read for saved source; unsaved buffer text is not "
         "returned."},
        {"select_tab", ExecutionClass::bounded_ui_commit,
         "Switch an already visible Scripts library between math, events, aggregations (custom "
         "aggregation scripts) and modules (library files shared through require), preserving "
         "search and selection. Filtering is asynchronous; inspect filtering before relying on "
         "visible_results. Use this feature's revision. Never opens a native window, leaves an "
         "editor, changes a buffer or dismisses a confirmation; unavailable/busy includes the "
         "required human action. This transient navigation is outside assistant history."},
        {"open_editor", ExecutionClass::bounded_ui_commit,
         "Open a published script in the existing Scripts window. Supply the navigation revision "
         "and script SHA-256 revision from scripts.list/read. Text preparation occurs off UI, "
         "followed by a bounded commit. Maximum 128 KiB source. The library must be visible; "
         "existing editors and dialogs are preserved. Does not create a native window or modify "
         "source. Watcher updates continue normally; this navigation is outside assistant "
         "history."},
    };
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Published Scripts library and editor navigation";
    feature.version = 2;
    feature.capture = true;
    // Operations are registered in table order. The names are plain strings that must match those
    // tested in prepare_scripts_navigation and decode_command, and the compiler does not check
    // that they agree.
    for (const Row& row : rows) {
        feature.operations.push_back(
            register_table_operation(feature_id, row.name, row.description, row.execution));
    }
    return feature;
}

// The operation name is ignored and the arguments are read as Inspect, so another read operation
// would need a dispatch here.
Outcome ScriptsWindowFeature::read_published(std::string_view, const Json& document,
                                             const SnapshotRef& snapshot, Json arguments) const {
    auto inspect = decode_operation_arguments<Record<sn::Inspect>>(std::move(arguments));
    if (!inspect) {
        return std::unexpected(inspect.error());
    }
    // The caller's allow_older goes into the check, and the two messages tell a publication that
    // is still pending from a newer one that awaits publication.
    auto revision =
        check_published_revision(document, latest_.get(), inspect->allow_older,
                                 {.pending = "Scripts navigation publication is pending.",
                                  .newer = "Newer Scripts navigation awaits publication."});
    if (!revision) {
        return std::unexpected(std::move(revision.error()));
    }
    return published_read_answer(feature_id, document, *revision, latest_.get(), snapshot.get());
}

ChangeOutcome ScriptsWindowFeature::mutate_publication(const Json& document,
                                                       MutationRequest request) const {
    return prepare_scripts_navigation(document, std::move(request));
}

}  // namespace kelvanor::application
