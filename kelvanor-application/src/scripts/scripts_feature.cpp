/*
 * Presents the script library to the assistant as the "scripts" feature. descriptor lists the
 * operations, read_published answers from data already published, and run_background starts the
 * work that needs files or the analysis worker. Library operations run apart from the service
 * thread under a permit, and those that change files first wait for their turn in the mutation
 * lane. Validation resolves a script's modules apart in the same way and then submits an analysis
 * job. The tasks share ownership of the context, so they can outlive the feature object.
 */
#include "kelvanor-application/scripts/scripts_feature.hpp"

#include <functional>

#include "async/run_apart.hpp"
#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/features/script_resolution.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/scripts/script_records.hpp"
#include "kelvanor-application/scripts/library_paths.hpp"

namespace kelvanor::application {
namespace {

// The revision of the workspace the published snapshot shows; 0 before one is published.
std::uint64_t published_workspace_revision(const SnapshotRef& snapshot) {
    if (!snapshot) {
        return 0;
    }
    const Json& workspace = snapshot->document("workspace");
    // A workspace that is not an object is treated like one without a revision. The resulting 0 is
    // the lowest revision, so no published usage index counts as too old for it.
    const auto revision = workspace.is_object() ? workspace.find("revision") : workspace.end();
    return revision != workspace.end() && revision->is_number_integer() &&
                   revision->get<std::int64_t>() >= 0
               ? revision->get<std::uint64_t>()
               : 0;
}

namespace script_records = records::scripts;

// A place in the line of the assistant's workspace changes, left when its
// last holder lets go of it: the waiting request, or the job that writes.
class LaneTurn {
  public:
    // Joins the line on construction, so the place counts from the moment the request begins to
    // wait. The lane must not be null.
    explicit LaneTurn(std::shared_ptr<MutationLane> lane)
        : lane_(std::move(lane)), ticket_(lane_->enter()) {}
    // A copy would leave the line a second time with the same ticket, so holders share one turn
    // through a shared_ptr instead.
    LaneTurn(const LaneTurn&) = delete;
    LaneTurn& operator=(const LaneTurn&) = delete;
    ~LaneTurn() { lane_->leave(ticket_); }

    bool granted() const { return lane_->granted(ticket_); }
    Notifier& moved() const { return lane_->moved(); }

  private:
    // Must stay declared before ticket_: members are initialised in this order, and ticket_ is
    // obtained through lane_.
    std::shared_ptr<MutationLane> lane_;
    std::uint64_t ticket_;
};

// Waits for the front of the line, at most `script_change_lane_wait`.
Task<std::expected<std::shared_ptr<LaneTurn>, ApplicationError>> take_lane_turn(
    std::shared_ptr<MutationLane> lane) {
    // From here on, leaving the coroutine without handing the turn over, as the timeout below
    // does, destroys it and frees the place in the line.
    auto turn = std::make_shared<LaneTurn>(std::move(lane));
    const auto deadline = std::chrono::steady_clock::now() + script_change_lane_wait;
    while (true) {
        // Read before the grant is tested. If the line moves between the test and the wait, its
        // generation already differs from the one seen, so that move is not lost.
        const auto seen = turn->moved().generation();
        if (turn->granted()) {
            co_return turn;
        }
        // Tested after the grant, so a turn that comes just at the deadline is still taken.
        if (std::chrono::steady_clock::now() >= deadline) {
            co_return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy,
                "An earlier assistant workspace change is still being applied. Wait for it with "
                "commands__wait_for_job, then retry.",
                ipc_retry_after_ms));
        }
        co_await turn->moved().wait(seen, deadline);
    }
}

// Names the operations that need a turn in the lane. An operation that writes to the library but
// is missing here would run without waiting for earlier changes.
bool changes_library(std::string_view operation) {
    return operation == "create" || operation == "edit" || operation == "delete";
}

constexpr const char* library_closing_message = "Script library is closing.";

ApplicationError assistant_access_off() {
    return ApplicationError::make(ErrorCode::disabled, "Assistant access is disabled.");
}

// A create, edit or delete first takes its turn among the assistant's changes;
// the job then holds the library permit and that turn until its write is done,
// even when nobody waits for it any more.
// The lane turn first (changes only), then the library's permit, then the access check; the
// permit is waited for on the job's own thread, never on the service thread.
Task<Outcome> run_library_operation(std::shared_ptr<const ScriptsFeatureContext> context,
                                    std::string operation, Json arguments) {
    std::shared_ptr<LaneTurn> turn;
    // Read and reload change no file and skip the line, as does everything when the context has no
    // lane.
    if (changes_library(operation) && context->lane) {
        auto taken = co_await take_lane_turn(context->lane);
        if (!taken) {
            co_return std::unexpected(taken.error());
        }
        turn = std::move(*taken);
    }
    // Built before the await: GCC 12 mishandles temporaries inside co_await.
    ApartWork work = [context, turn, operation = std::move(operation),
                      arguments =
                          std::move(arguments)](const std::atomic<bool>& cancelled) mutable {
        // Held in a local until the lambda returns, so it covers the whole operation. A null
        // permit means the library is closing.
        const auto permit = LibraryJobGate::acquire(context->library_gate);
        if (!permit) {
            return Outcome(std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, library_closing_message)));
        }
        // Access can be switched off while the job waits for its turn or the permit, so it is
        // tested once both are held.
        if (!context->tracker->assistant_admitted()) {
            return Outcome(std::unexpected(assistant_access_off()));
        }
        return run_script_operation(operation, std::move(arguments), *context, cancelled);
    };
    co_return co_await run_apart(std::move(work));
}

// The validation context: none without a path; with one, the path as given
// and the library modules the source requires from there.
Outcome validation_context(const std::filesystem::path& library_root,
                           const std::optional<std::string>& path, const std::string& source) {
    // A null context is a valid result here, and it leads to a validation without path or modules.
    if (!path) {
        return Json(nullptr);
    }
    // Resolved only to reject a path the library does not accept; the context carries the path as
    // the caller gave it.
    if (auto resolved = resolve_library_script_path(library_root, *path); !resolved) {
        return std::unexpected(resolved.error());
    }
    const auto modules = build_script_modules(path, source, library_root);
    return Json{{"path", *path},
                {"modules", write_value<records::scripting::ScriptModules>(modules)}};
}

// Parameters are taken by value because the coroutine goes on after its caller has returned from
// the call. Bad arguments are reported before a missing analysis worker.
Task<Outcome> validate(std::optional<AnalysisService> analysis, std::filesystem::path library_root,
                       Json arguments, Uuid client) {
    auto decoded =
        decode_operation_arguments<Record<script_records::Validate>>(std::move(arguments));
    if (!decoded) {
        co_return std::unexpected(decoded.error());
    }
    if (!analysis) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, "Analysis worker is unavailable."));
    }
    // Path and source are copied, not moved, because decoded->source is still needed for the
    // request below. The work runs apart since collecting modules reads the library.
    ApartWork work = [library_root, path = decoded->path,
                      source = decoded->source](const std::atomic<bool>&) {
        return validation_context(library_root, path, source);
    };
    auto context = co_await run_apart(std::move(work));
    if (!context) {
        co_return std::unexpected(context.error());
    }
    AnalysisRequest request{.operation = "validate",
                            .source = std::move(decoded->source),
                            .context = std::move(*context)};
    auto id = co_await analysis->submit(client, std::move(request));
    if (!id) {
        co_return std::unexpected(id.error());
    }
    // The reply names the queued job and does not hold the validation result; the client asks for
    // that later with this id.
    co_return Json{{"id", id->to_string()}, {"state", "queued"}, {"retry_after_ms", 250}};
}

}  // namespace

// The context lives in a shared block so that a running task can keep it after the feature is
// gone.
ScriptsFeature::ScriptsFeature(ScriptsFeatureContext context)
    : shared_(std::make_shared<Shared>()) {
    shared_->context = std::move(context);
}

FeatureDescriptor ScriptsFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "scripts";
    feature.description = "Math channels and event scripts";
    feature.version = 3;
    // One line of the table below. Only changes are undoable, and only delete also asks a person
    // for confirmation, with the text from confirmation_prompt.
    struct Row {
        const char* name;
        ExecutionClass execution;
        bool undoable;
        bool confirmation;
        const char* description;
    };
    const Row rows[] = {
        {"list", ExecutionClass::published_read, false, false,
         "List published math/event/module metadata, paths, diagnostics and required library "
         "modules without refreshing the UI."},
        {"read", ExecutionClass::background_job, false, false,
         "Read one script with its SHA-256 revision; file IO is bounded."},
        {"usages", ExecutionClass::published_read, false, false,
         "Inspect published dependencies in the open workspace, distinguishing retained "
         "embedded sources from library-dependent detectors. Saved layouts outside the "
         "workspace are not inspected."},
        {"create", ExecutionClass::background_job, true, false,
         "Create a library-relative .luau/.lua file, preserving existing files. Undoable in this "
         "session."},
        {"edit", ExecutionClass::background_job, true, false,
         "Change a script only when its SHA-256 revision still matches: either the complete new "
         "source, or edits that replace exact text (each old_text unique unless replace_all) so "
         "unchanged code is not resent. Returns the new revision. Existing plots keep embedded "
         "source until their normal library update."},
        {"delete", ExecutionClass::background_job, true, true,
         "Delete a file after revision-bound human confirmation. Preserve embedded math sources "
         "and detector configurations. Undoable in this session."},
        {"reload", ExecutionClass::background_job, false, false,
         "Request a coalesced background rescan of the script library."},
        {"validate", ExecutionClass::background_job, false, false,
         "Validate callbacks with synthetic irregular data in the isolated analysis process, or "
         "a library module's loading. Pass path to resolve require calls from the library. "
         "Returns a job, not a real-data preview."},
    };
    for (const Row& row : rows) {
        // Without an analysis worker the operation is not offered at all.
        if (std::string_view(row.name) == "validate" && !shared_->context.analysis) {
            continue;
        }
        auto operation =
            register_table_operation("scripts", row.name, row.description, row.execution);
        operation.undoable = row.undoable;
        operation.requires_confirmation = row.confirmation;
        feature.operations.push_back(std::move(operation));
    }
    return feature;
}

// Answers "usages" from the usage index and any other name with the published document, without
// touching the library's files.
Outcome ScriptsFeature::read_published(std::string_view operation, const Json& document,
                                       const SnapshotRef& snapshot, Json arguments) const {
    if (operation == "usages") {
        // The Read record serves here too, since the query needs nothing but a path.
        auto read = decode_operation_arguments<Record<script_records::Read>>(std::move(arguments));
        if (!read) {
            return std::unexpected(read.error());
        }
        // An empty cell stands in when the context has none, so the query takes its ordinary path
        // and answers that the metadata is being prepared.
        const ScriptUsageCell none;
        const ScriptUsageCell& usages = shared_->context.usages ? *shared_->context.usages : none;
        return script_usage_query_result(published_workspace_revision(snapshot), usages,
                                         read->path);
    }
    if (auto empty =
            decode_operation_arguments<Record<script_records::Empty>>(std::move(arguments));
        !empty) {
        return std::unexpected(empty.error());
    }
    // Null means nothing has been published yet, which is a reason to retry and not an empty
    // library.
    if (document.is_null()) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Script metadata has not been published yet. Retry shortly.",
            ipc_retry_after_ms));
    }
    return document;
}

std::expected<std::string, ApplicationError> ScriptsFeature::confirmation_prompt(
    std::string_view operation, const Json& arguments) const {
    if (operation != "delete") {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Unsupported confirmation."));
    }
    // Decoding consumes its input, so it gets a copy and the caller's arguments stay as they are
    // for the delete itself.
    auto remove = decode_operation_arguments<Record<script_records::Delete>>(Json(arguments));
    if (!remove) {
        return std::unexpected(remove.error());
    }
    // A path the library does not accept fails here, before a person is asked to confirm anything.
    if (auto resolved = resolve_library_script_path(shared_->context.library_root, remove->path);
        !resolved) {
        return std::unexpected(resolved.error());
    }
    if (!shared_->context.usages) {
        return "Delete the script " + remove->path + " from the script library?";
    }
    // The prompt has no snapshot to name the workspace revision; the newest walk's is the
    // nearest this side knows, and the delete itself stays bound to the file's revision.
    const ScriptUsageCell& usages = *shared_->context.usages;
    // The cell is read again inside the call. That is harmless if a newer walk is published in
    // between: the revision passed is then lower than the index's, which is accepted. With no walk
    // yet, the 0 does not matter, because the missing index gives a busy error.
    const auto newest = usages.load();
    return script_delete_confirmation_text(newest ? newest->workspace_revision : 0, usages,
                                           remove->path, remove->expected_revision);
}

Task<Outcome> ScriptsFeature::run_background(std::string operation, Json arguments, Uuid client,
                                             SnapshotRef) const {
    // The handler is shared and outlives the task: the task keeps what it needs.
    auto shared = shared_;
    // Validation takes neither a lane turn nor the library permit; every other name goes to
    // run_library_operation, where an unknown one is refused.
    if (operation == "validate") {
        co_return co_await validate(shared->context.analysis, shared->context.library_root,
                                    std::move(arguments), client);
    }
    // Points at the context inside the shared block but shares ownership of the whole block, so
    // the context stays alive without being copied.
    auto context = std::shared_ptr<const ScriptsFeatureContext>(shared, &shared->context);
    co_return co_await run_library_operation(std::move(context), std::move(operation),
                                             std::move(arguments));
}

}  // namespace kelvanor::application
