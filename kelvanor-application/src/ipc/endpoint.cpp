#include "kelvanor-application/ipc/endpoint.hpp"

#include <unistd.h>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-platform/user_identity.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {

std::expected<std::string, ApplicationError> ipc_endpoint_name(
    const std::filesystem::path& application_folder) {
    auto identity = platform::ipc_identity_text(application_folder);
    if (!identity) {
        return std::unexpected(ApplicationError::from_os_error(identity.error()));
    }
    const std::string digest = telemetry::to_hex(telemetry::sha256(*identity));
    return "kelvanor.application.v" + std::to_string(contract_version) + "." + digest.substr(0, 32);
}

std::string launch_endpoint_name(std::string_view endpoint_name) {
    return std::string(endpoint_name) + ".launch";
}

std::expected<platform::OwnerOnlyListener, ApplicationError> ipc_listener_options(
    std::string_view endpoint_name) {
    auto listener = platform::create_owner_only_listener(endpoint_name);
    if (!listener) {
        return std::unexpected(ApplicationError::from_os_error(listener.error()));
    }
    return std::move(*listener);
}

std::expected<int, ApplicationError> LaunchSocket::connect(std::string_view endpoint_name) {
    auto fd = platform::connect_local_socket(launch_endpoint_name(endpoint_name), connect_deadline);
    if (!fd) {
        return std::unexpected(ApplicationError::from_os_error(fd.error().error));
    }
    return *fd;
}

std::expected<platform::OwnerOnlyListener, ApplicationError> LaunchSocket::bind(
    std::string_view endpoint_name) {
    return ipc_listener_options(launch_endpoint_name(endpoint_name));
}

std::expected<IpcStream, ApplicationError> ipc_connect(const asio::any_io_executor& executor,
                                                       std::string_view endpoint_name) {
    auto fd = platform::connect_local_socket(endpoint_name, connect_deadline);
    if (!fd) {
        if (fd.error().kind == platform::ConnectFailure::timed_out) {
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Kelvanor is not accepting connections yet.", ipc_retry_after_ms));
        }
        return std::unexpected(ApplicationError::from_os_error(fd.error().error));
    }
    return IpcStream(executor, *fd);
}

Task<Outcome> ipc_call(IpcStream stream, Uuid client, std::string method, Json arguments) {
    const Request request = new_ipc_request(client, method, std::move(arguments));
    auto encoded = encode_result_within_limit(to_json(request), request_frame_limit);
    if (!encoded) {
        co_return std::unexpected(std::move(encoded.error()));
    }
    if (auto written = co_await write_ipc_frame_with_deadline(stream, *encoded); !written) {
        co_return std::unexpected(std::move(written.error()));
    }
    const auto deadline =
        method == "confirmation.native" ? confirmation_reply_deadline : reply_deadline;
    auto response = co_await read_response_frame(stream, deadline);
    asio::error_code ignored;
    stream.close(ignored);
    if (!response) {
        co_return std::unexpected(std::move(response.error()));
    }
    if (response->id != request.id || response->version != contract_version) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "IPC response identity or contract version does not match."));
    }
    co_return std::move(response->result);
}

std::string_view assistant_client_program(AssistantClientKind kind) {
    return kind == AssistantClientKind::codex ? "codex" : "claude";
}

}  // namespace kelvanor::application
