/*
 * Checks the identifiers involved in a live connection and turns a connect request into a staged
 * change. prepare_live_connect decodes the arguments, checks their IDs, compares revisions and the
 * connection count against a decoded copy of the live state, and then wraps a ConnectCommand in a
 * StagedChange. No connection is opened here: the result is either an error or that staged
 * command. check_live_device applies the same ID rule to a device and also bounds its name.
 */
#include "kelvanor-application/features/live_connect.hpp"

#include "call_revision.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

namespace lc = records::live_controls;

constexpr std::size_t identity_limit = 256;
constexpr std::size_t device_name_limit = 1024;

// Accepts 1 to 256 ASCII letters, digits, underscores and hyphens: `dev_01-A` passes, while an
// empty ID, a space, a dot, a slash or a non-ASCII byte fails. The explicit ranges keep the answer
// independent of the locale.
bool is_exact_id(std::string_view id) {
    if (id.empty() || id.size() > identity_limit) {
        return false;
    }
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// U+0000 to U+001F, U+007F, and U+0080 to U+009F (encoded as C2 80 to C2 9F).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // C2 85 (U+0085) is caught here, while C2 A0 passes because its second byte lies above 9F.
        // The bound on i + 1 prevents a read past the end when the text stops at a lone C2.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

StagedChange staged_connect(ConnectCommand command) {
    Json summary = Json::object();
    summary["forward"] = nullptr;
    summary["inverse"] = nullptr;
    summary["recovery_bytes"] = 0;
    // Must be read before the return below moves `command` into the payload. Summary and payload
    // therefore name the same connection.
    summary["target"] = command.connection.to_string();
    return StagedChange{std::move(summary),
                        Payload::of(std::make_shared<const ConnectCommand>(std::move(command)))};
}

}  // namespace

std::expected<void, ApplicationError> check_live_device(const LiveDevice& device) {
    // Iterates over pointers so that the strings are not copied into the initializer list.
    for (const std::string* id : {&device.device_id, &device.telemetry_stream_id,
                                  &device.logical_session_id, &device.epoch_id}) {
        if (!is_exact_id(*id)) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::invalid_arguments,
                                       "Use an exact cloud resource ID returned by the catalog."));
        }
    }
    // The length counts bytes, and exactly 1024 still passes. Unlike an ID, the name may be empty.
    if (device.device_name.size() > device_name_limit ||
        has_control_character(device.device_name)) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded,
                                   "The live device name exceeds the bounded connection view."));
    }
    return {};
}

std::expected<void, ApplicationError> check_connect_ids(std::string_view organization_id,
                                                        std::string_view device_id,
                                                        std::string_view logical_session_id) {
    if (!is_exact_id(organization_id) || !is_exact_id(device_id) ||
        !is_exact_id(logical_session_id)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Use exact organization, device and logical-session IDs from live-device discovery."));
    }
    return {};
}

ChangeOutcome prepare_live_connect(const Json& live_state, MutationRequest request,
                                   const Uuid& client) {
    // Taken before the next statement moves the arguments out, so that call_revision sees the
    // request intact.
    const auto requested = call_revision(request);
    auto call =
        decode_operation_arguments<Record<lc::connect::Connect>>(std::move(request.arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    if (auto ids =
            check_connect_ids(call->organization_id, call->device_id, call->logical_session_id);
        !ids) {
        return std::unexpected(ids.error());
    }
    // The decoder consumes its input, so it gets a copy and the caller's live state stays
    // unchanged.
    auto view = decode_operation_arguments<Record<lc::View>>(Json(live_state));
    if (!view) {
        return std::unexpected(view.error());
    }
    // The revision can arrive with the request as well as in the arguments. With 7 on the request
    // and 6 in the arguments the call fails as a conflict before the live state is compared; with
    // none on the request, the argument's value stands in.
    const std::uint64_t accepted = requested.value_or(call->expected_revision);
    if (accepted != call->expected_revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(accepted, call->expected_revision));
    }
    if (accepted != view->control_revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(accepted, view->control_revision));
    }
    // Uses >= because this call would add one more connection: a count equal to the capacity
    // leaves no room.
    if (view->registered_count >= live_connection_capacity) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Live connection capacity is full. Remove an outing in Kelvanor before adding another.",
            ipc_retry_after_ms));
    }
    // The connection ID is drawn anew on each successful call, so preparing the same request twice
    // stages two different connections.
    return staged_connect(ConnectCommand{
        .arguments = std::move(*call), .connection = Uuid::random_v4(), .client = client});
}

// The limits in this text are plain prose, not derived from the constants, so a change to the
// checks above has to be carried over by hand.
OperationDescriptor connect_descriptor() {
    return register_table_operation(
        "live", "connect",
        "Connect an exact session from cloud_catalog.live_devices. Requires current live "
        "control, track and cloud authorization revisions. Explicitly choose selected-track or "
        "stream lap context and whether to follow incoming laps. Discovery is revalidated in the "
        "isolated worker; subscription starts only after private outing preparation commits. "
        "Returns the connection as target; source appears in live.inspect after the first "
        "header. No device configuration or recording control. Attachment requires the main "
        "window, paused playback, fewer than 16 existing connections/outings, at most 128 "
        "existing laps and 16 selected laps. Following uses the existing native live-ingestion "
        "path; false preserves selection/cursor. No history entry.",
        ExecutionClass::bounded_ui_commit);
}

}  // namespace kelvanor::application
