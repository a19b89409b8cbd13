#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/ipc/envelopes.hpp"
#include "kelvanor-platform/local_endpoint.hpp"

namespace kelvanor::application {

inline constexpr std::chrono::seconds connect_deadline{2};
inline constexpr std::chrono::seconds reply_deadline{30};
inline constexpr std::chrono::seconds confirmation_reply_deadline{120};

// "kelvanor.application.v1." and the first 32 hex digits of the SHA-256 of the
// installation identity (user and canonical folder): the same for every
// program of one user reaching one installation.
std::expected<std::string, ApplicationError> ipc_endpoint_name(
    const std::filesystem::path& application_folder);

// The endpoint name followed by ".launch".
std::string launch_endpoint_name(std::string_view endpoint_name);

// The listener of the IPC endpoint, open to the current user only.
std::expected<platform::OwnerOnlyListener, ApplicationError> ipc_listener_options(
    std::string_view endpoint_name);

// Where a running instance takes launches: no socket while the endpoint folder is not there yet.
struct LaunchAddress {
    std::optional<std::filesystem::path> socket;
};

// The single-instance launch hand-over endpoint; what goes over it belongs to start-up.
struct LaunchSocket {
    // Fails, with the system's text, only when no address can be formed (platform::
    // endpoint_address); a missing folder still gives an address.
    static std::expected<LaunchAddress, ApplicationError> address(std::string_view endpoint_name);
    static std::expected<int, ApplicationError> connect(const LaunchAddress& address);
    static std::expected<platform::OwnerOnlyListener, ApplicationError> bind(
        std::string_view endpoint_name);
};

// Connects within 2 s: busy "Kelvanor is not accepting connections yet." when
// nobody accepts in time, unavailable with the system's text otherwise.
std::expected<IpcStream, ApplicationError> ipc_connect(const asio::any_io_executor& executor,
                                                       std::string_view endpoint_name);

// One request and its response on a fresh connection, closed afterwards. The
// service's own error comes back unchanged as the outcome's error.
Task<Outcome> ipc_call(IpcStream stream, Uuid client, std::string method, Json arguments);

// The same call for a program without an event loop (the assistant setup
// check, the launch hand-over): a blocking connection from connect_local_socket,
// with the same limits, deadlines and errors. The descriptor is closed.
Outcome ipc_call_blocking(int fd, const Uuid& client, std::string_view method, Json arguments);

// A response frame's body as it came, for callers that recognise an answer
// they have seen by its bytes before decoding it.
struct IpcReplyText {
    std::string body;
    Uuid request_id;

    // The result document of a success answered to this request, written as
    // the service writes stored documents; empty for any other body.
    std::string_view success_document() const;
    // The outcome, as ipc_call_blocking gives it.
    Outcome decode() const;
};

// A request encoded before the connection is made, so that an over-limit
// request is refused only once the program was reached.
struct EncodedIpcRequest {
    Uuid id;
    std::string body;
    std::chrono::seconds reply_limit{reply_deadline};
};

std::expected<EncodedIpcRequest, ApplicationError> encode_ipc_request(const Uuid& client,
                                                                      std::string_view method,
                                                                      Json arguments);
// A request record made beforehand, encoded under the same limit.
std::expected<EncodedIpcRequest, ApplicationError> encode_ipc_request(const Request& request);

// The feature.execute request of one operation, the same bytes that
// encode_ipc_request gives for {feature, operation, arguments}, written without
// building that document first.
std::expected<EncodedIpcRequest, ApplicationError> encode_feature_request(
    const Uuid& client, std::string_view feature, std::string_view operation,
    const Json& arguments);

// The encoded request and its reply on a fresh connection, blocking, with the
// deadlines of ipc_call_blocking. The service serves one request per
// connection, so the caller closes the descriptor afterwards.
std::expected<IpcReplyText, ApplicationError> ipc_call_on_connection(
    int fd, const EncodedIpcRequest& request);

// ipc_call_blocking without the decoding. The descriptor is closed.
std::expected<IpcReplyText, ApplicationError> ipc_call_blocking_text(int fd, const Uuid& client,
                                                                     std::string_view method,
                                                                     Json arguments);

// Connects and calls in one step, blocking.
Outcome ipc_connect_and_call(std::string_view endpoint_name, const Uuid& client,
                             std::string_view method, Json arguments);

}  // namespace kelvanor::application
