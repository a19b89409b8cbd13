/*
 * Takes application requests from admission to an outcome. A request passes the client, version,
 * access and rate checks, then its feature and operation are resolved in the registry together
 * with the current published snapshot. Reads are answered from that snapshot, background jobs go
 * to the feature's handler, and the rest need an expected_revision and go to the commit runner. An
 * operation that needs consent is first parked in the context's pending confirmations; a later
 * confirmation request takes it out and runs it. Coroutines hold the context by reference, so it
 * must outlive them.
 */
#include "kelvanor-application/service/application_service.hpp"

#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

// Gives null both for a missing key and for a value that is not an object, so callers test one
// pointer. The result points into `object` and is good only while that stays unchanged.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const OperationDescriptor* find_operation(const FeatureDescriptor& feature, std::string_view name) {
    for (const auto& operation : feature.operations) {
        if (operation.name == name) {
            return &operation;
        }
    }
    return nullptr;
}

ApplicationError user_cancelled() {
    return ApplicationError::make(ErrorCode::cancelled, "The user cancelled the action.");
}

}  // namespace

// The context has to be owned by a shared_ptr: submitting a command calls weak_from_this on it and
// the history recovery calls shared_from_this.
std::shared_ptr<ApplicationServiceContext> ApplicationServiceContext::create(
    std::shared_ptr<Responsiveness> tracker, std::shared_ptr<const OperationRegistry> registry,
    std::shared_ptr<Publication> publication, std::shared_ptr<CommandJobRegistry> command_jobs) {
    auto context = std::make_shared<ApplicationServiceContext>();
    context->tracker = std::move(tracker);
    context->registry = std::move(registry);
    context->publication = std::move(publication);
    context->command_jobs = std::move(command_jobs);
    return context;
}

// The rate limiter comes last, so a request refused for its client, version or access never
// reaches it.
std::expected<void, ApplicationError> admit_ipc_request(ApplicationServiceContext& context,
                                                        const Request& request) {
    if (request.client.is_nil()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Reserved client identity."));
    }
    if (request.version != contract_version) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict,
                                                      "Unsupported application contract version."));
    }
    if (!context.tracker->assistant_admitted()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::disabled, "Assistant access is disabled in Settings > AI assistants."));
    }
    return context.rate_limiter.admit(request.client, std::chrono::steady_clock::now());
}

// False does not mean the request is valid but of another kind: a missing name, a non-string name
// or an unknown feature also gives false. The error for those comes from resolve_feature_call.
bool is_published_read(const ApplicationServiceContext& context, const Request& request) {
    if (request.method != "feature.execute") {
        return false;
    }
    const Json* feature = member(request.arguments, "feature");
    const Json* operation = member(request.arguments, "operation");
    if (feature == nullptr || !feature->is_string() || operation == nullptr ||
        !operation->is_string()) {
        return false;
    }
    auto descriptor = context.registry->feature_descriptor(feature->get_ref<const std::string&>());
    if (!descriptor) {
        return false;
    }
    const OperationDescriptor* found =
        find_operation(**descriptor, operation->get_ref<const std::string&>());
    return found != nullptr && found->execution == ExecutionClass::published_read;
}

namespace {

// The feature and operation a feature.execute names, with the snapshot of the moment.
struct ResolvedCall {
    std::shared_ptr<FeatureHandler> handler;
    // Borrowed from the feature's descriptor, not owned.
    const OperationDescriptor* operation = nullptr;
    std::string feature;
    SnapshotRef snapshot;
    // Borrowed through `snapshot`, so it may be used only while that reference is held.
    const Json* document = nullptr;
};

// Leaves the request untouched, so the caller can still store it or move its arguments out. A name
// of the wrong type counts as missing: an operation given as 5 yields "Missing operation".
std::expected<ResolvedCall, ApplicationError> resolve_feature_call(
    ApplicationServiceContext& context, const Request& request) {
    const Json* feature_id = member(request.arguments, "feature");
    if (feature_id == nullptr || !feature_id->is_string()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing feature"));
    }
    const Json* operation_name = member(request.arguments, "operation");
    if (operation_name == nullptr || !operation_name->is_string()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing operation"));
    }
    ResolvedCall call;
    call.feature = feature_id->get<std::string>();
    auto handler = context.registry->feature_handler(call.feature);
    if (!handler) {
        return std::unexpected(handler.error());
    }
    call.handler = *handler;
    auto descriptor = context.registry->feature_descriptor(call.feature);
    if (!descriptor) {
        return std::unexpected(descriptor.error());
    }
    call.operation = find_operation(**descriptor, operation_name->get_ref<const std::string&>());
    if (call.operation == nullptr) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown feature operation"));
    }
    // Loaded once, so the snapshot and the document below belong to the same publication even if a
    // newer one arrives meanwhile.
    call.snapshot = context.publication->load_current()->current;
    // A handler may publish under a key other than its feature id: with key "k", feature "f" reads
    // document "k"; without a key it reads "f".
    call.document =
        &call.snapshot->document(call.handler->publication_key().value_or(call.feature));
    return call;
}

// Taken out of the request: nothing keeps the request of a read.
Outcome read_resolved(const ResolvedCall& call, Request& request) {
    // The outer `arguments` names the feature and operation, the inner one belongs to the
    // operation. A missing inner one becomes {}, but an explicit null is passed on as null.
    const auto given = request.arguments.find("arguments");
    Json arguments = given != request.arguments.end() ? std::move(*given) : Json::object();
    return call.handler->read_published(call.operation->name, *call.document, call.snapshot,
                                        std::move(arguments));
}

// A place among the native prompts waiting for the user, given back when the last holder lets
// go of it; none while the queue's capacity of prompts waits already.
std::shared_ptr<const void> native_prompt_place(ApplicationServiceContext& context) {
    // The deleter below captures this copy, so the counter outlives the context if a place is held
    // longer.
    std::shared_ptr<std::atomic<std::size_t>> waiting = context.native_prompts_waiting;
    // Adding first means two callers cannot both take the last place. With a capacity of 2 and 2
    // waiting, fetch_add returns 2, the addition is undone and no place is given.
    if (waiting->fetch_add(1) >= native_prompt_queue_capacity) {
        waiting->fetch_sub(1);
        return nullptr;
    }
    // The address only makes the result non-null for the caller's test; releasing it lowers the
    // count and frees no prompt.
    const void* counter = waiting.get();
    return std::shared_ptr<const void>(counter, [waiting](const void*) { waiting->fetch_sub(1); });
}

}  // namespace

// Call it only for requests that is_published_read accepts: the execution class is not looked at
// again here.
Outcome answer_published_read(ApplicationServiceContext& context, Request request) {
    if (auto admitted = admit_ipc_request(context, request); !admitted) {
        return std::unexpected(admitted.error());
    }
    auto call = resolve_feature_call(context, request);
    if (!call) {
        return std::unexpected(std::move(call.error()));
    }
    return read_resolved(*call, request);
}

// Does no admission of its own; handle_application_request has done it. `confirmed` is true only
// for a request taken back out of the pending confirmations.
Task<Outcome> execute_feature_request(ApplicationServiceContext& context, Request request,
                                      bool confirmed) {
    auto call = resolve_feature_call(context, request);
    if (!call) {
        co_return std::unexpected(std::move(call.error()));
    }
    const OperationDescriptor* operation = call->operation;
    // Reads leave before the confirmation step, so requires_confirmation has no effect on them.
    if (operation->execution == ExecutionClass::published_read) {
        co_return read_resolved(*call, request);
    }
    const auto given = request.arguments.find("arguments");
    const bool has_arguments = given != request.arguments.end();
    const std::shared_ptr<FeatureHandler>& handler = call->handler;
    const std::string& feature = call->feature;
    SnapshotRef snapshot = call->snapshot;
    // A pending confirmation keeps the whole request, arguments included.
    Json arguments = has_arguments ? *given : Json::object();
    // Nothing is run on this path. The confirmed run resolves the feature afresh and so works on
    // the snapshot of that later moment.
    if (operation->requires_confirmation && !confirmed) {
        auto prompt = handler->confirmation_prompt(operation->name, arguments);
        if (!prompt) {
            co_return std::unexpected(prompt.error());
        }
        auto id = context.confirmations.create(request, *prompt);
        if (!id) {
            co_return std::unexpected(std::move(id.error()));
        }
        ApplicationError error = ApplicationError::make(ErrorCode::confirmation_required, *prompt);
        // The client sends this value back as `id` to confirm.
        error.details["confirmation_id"] = id->to_string();
        co_return std::unexpected(std::move(error));
    }
    // Branches off before the revision check, so background jobs need no expected_revision.
    if (operation->execution == ExecutionClass::background_job) {
        std::string name = operation->name;
        co_return co_await handler->run_background(std::move(name), std::move(arguments),
                                                   request.client, std::move(snapshot));
    }
    const Json* revision = member(arguments, "expected_revision");
    // Without a revision the default-made expected holds the value 0, not an error. The test below
    // must therefore check the pointer too, or a missing field would pass as revision 0.
    const auto revision_number =
        revision != nullptr ? read_u64(*revision) : std::expected<std::uint64_t, std::string>();
    if (revision == nullptr || !revision_number) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                         "Mutations require expected_revision"));
    }
    if (!context.commit_runner) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "Workspace commands are not available in this program."));
    }
    const std::uint64_t expected_revision = *revision_number;
    std::shared_ptr<FeatureHandler> shared_handler = handler;
    co_return co_await context.commit_runner->run(context, request, shared_handler, *operation,
                                                  feature, std::move(arguments), expected_revision,
                                                  std::move(snapshot));
}

Task<Outcome> handle_application_request(ApplicationServiceContext& context, Request request) {
    if (auto admitted = admit_ipc_request(context, request); !admitted) {
        co_return std::unexpected(admitted.error());
    }
    const bool native = request.method == "confirmation.native";
    if (request.method != "feature.execute" && !native &&
        request.method != "confirmation.respond") {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown application request."));
    }
    if (request.method == "feature.execute") {
        co_return co_await execute_feature_request(context, std::move(request), false);
    }
    const Json* id_value = member(request.arguments, "id");
    // A missing id takes the same error form as one that fails to parse, so one check covers both.
    auto id = id_value != nullptr
                  ? read_uuid(*id_value)
                  : std::expected<Uuid, std::string>(std::unexpected("missing field `id`"));
    if (!id) {
        co_return std::unexpected(ApplicationError::invalid_arguments(id.error()));
    }
    // Taken before the answer is known, so one id can start at most one run; a second request with
    // it gets a conflict.
    auto pending = context.confirmations.take(request.client, *id);
    if (!pending) {
        co_return std::unexpected(pending.error());
    }
    if (native) {
        auto answer = std::make_shared<NativeAnswer>();
        auto place = native_prompt_place(context);
        if (!place) {
            co_return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Too many native confirmation prompts.", ipc_retry_after_ms));
        }
        // The place moves into the sender, so the exits below need no explicit release.
        NativeConfirmationPrompt prompt{pending->prompt,
                                        NativeAnswerSender(answer, std::move(place))};
        if (context.native_prompts.try_push(prompt) != PushResult::pushed) {
            co_return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Too many native confirmation prompts.", ipc_retry_after_ms));
        }
        const auto deadline = std::chrono::steady_clock::now() + native_prompt_deadline;
        const std::optional<bool> confirmed = co_await answer->receive(deadline);
        // Only an explicit yes goes on: a no, a passed deadline and a channel closed without an
        // answer all count as cancelled.
        if (!confirmed.value_or(false)) {
            co_return std::unexpected(user_cancelled());
        }
    } else {
        const Json* action = member(request.arguments, "action");
        // The match is exact: "Accept", a missing action or a non-string one cancels.
        if (action == nullptr || !action->is_string() || action->get<std::string>() != "accept") {
            co_return std::unexpected(user_cancelled());
        }
    }
    // Checked again because access may have been switched off while the prompt waited.
    if (!context.tracker->assistant_admitted()) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::disabled, "Assistant access was disabled."));
    }
    // Runs the stored request, not the one that brought the answer, so the arguments are those the
    // prompt was made for.
    co_return co_await execute_feature_request(context, std::move(pending->request), true);
}

}  // namespace kelvanor::application
