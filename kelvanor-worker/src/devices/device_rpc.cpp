/*
 * Makes single calls to a device's configuration service over HTTP, using the gRPC-web framing.
 * call_configuration_service checks the method name, puts the service path on the given origin,
 * frames the message and posts it. RpcReply judges the reply's head and collects a capped body,
 * which then goes to decode_grpc_web_reply for the payload. The client builder and the transport
 * error also serve the device export, so a change to either affects both.
 */
#include "device_rpc.hpp"

#include <array>

#include "../transfer/url_text.hpp"
#include "kelvanor-worker/devices/grpc_web_reply.hpp"

namespace kelvanor::worker::devices {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using namespace std::chrono_literals;

constexpr std::string_view service_path = "/orsolt.configuration.v1.ConfigurationService/";
// The only methods that may be called. A new one must be added here, and the array size raised
// with it, or the call fails before anything is sent.
constexpr std::array<std::string_view, 3> methods = {"GetStatus", "ListOutings", "GetOuting"};
// 4 * 1024 * 1024 bytes; the message in RpcReply's constructor states the same 4 MiB.
constexpr std::uint64_t reply_limit = 4'194'304;
constexpr std::uint64_t transport_retry_ms = 250;

bool is_known_method(std::string_view method) {
    for (const auto known : methods) {
        if (known == method) {
            return true;
        }
    }
    return false;
}

// Puts the five-byte gRPC header before the message: a zero flag for uncompressed data, then the
// length with its highest byte first. A 300-byte message has length 0x12C, so the header is 00 00
// 00 01 2C and the body is 305 bytes long.
std::string request_frame(std::span<const std::uint8_t> message) {
    const auto length = static_cast<std::uint32_t>(message.size());
    std::string body;
    body.reserve(message.size() + 5);
    body += '\0';
    body += static_cast<char>(length >> 24);
    body += static_cast<char>(length >> 16);
    body += static_cast<char>(length >> 8);
    body += static_cast<char>(length);
    body.append(reinterpret_cast<const char*>(message.data()), message.size());
    return body;
}

bool is_grpc_web_type(const std::string* content_type) {
    if (content_type == nullptr || !transfer::is_visible_text(*content_type)) {
        return false;
    }
    // Parameters after a semicolon are ignored; without one, find returns npos and substr keeps
    // the whole value. "application/grpc-web+proto; charset=utf-8" is therefore accepted, while
    // "application/grpc-web-text" is not, as that variant carries base64 instead of raw frames.
    const std::string_view media =
        std::string_view(*content_type).substr(0, content_type->find(';'));
    return media == "application/grpc-web" || media == "application/grpc-web+proto";
}

// The head of a call's reply: a 2xx status, a gRPC status of 0 when it
// comes in the head, a gRPC-web content type; then the capped body.
class RpcReply : public transfer::LimitedBody {
  public:
    RpcReply()
        : LimitedBody(
              reply_limit,
              ApplicationError::make(
                  ErrorCode::limit_exceeded,
                  "The device catalog exceeds 4 MiB. Use Orsolt's native outing browser.")) {}

    std::optional<ApplicationError> check_head(const transfer::HttpHead& head) override {
        if (head.status < 200 || head.status > 299) {
            // Below 500, as with 404 or a redirect, the origin is probably wrong and the error is
            // unavailable. From 500 up it is busy.
            return ApplicationError::make(
                head.status < 500 ? ErrorCode::unavailable : ErrorCode::busy,
                "Device RPC returned HTTP " + std::to_string(head.status) +
                    ". Check its direct RPC origin.");
        }
        // Looked at before the content type, so a device that reports its failure in the head gets
        // that failure passed on, even if the type is unusual. A status of 0 only lets the reading
        // go on: the decoder still wants a trailer in the body.
        if (const std::string* status = head.first("grpc-status")) {
            if (!transfer::is_visible_text(*status)) {
                return invalid_grpc_web_reply();
            }
            if (auto error = grpc_status_error(*status)) {
                return error;
            }
        }
        if (!is_grpc_web_type(head.first("content-type"))) {
            return invalid_grpc_web_reply();
        }
        return std::nullopt;
    }
};

}  // namespace

ApplicationError device_transport_error() {
    return ApplicationError::retry_later(
        ErrorCode::busy,
        "The device export was interrupted or timed out. Check its connection; inspect the "
        "destination before retrying.",
        transport_retry_ms);
}

// The reason a client could not be built is dropped; callers see the same retryable error as for a
// broken connection.
std::expected<transfer::HttpClient, ApplicationError> build_device_http_client() {
    auto client = transfer::build_http_client({.user_agent = "Kelvanor-Assistant",
                                               .connect_timeout = 3s,
                                               .default_timeout = 15s,
                                               .ignore_proxies = true,
                                               .decode_gzip = true});
    if (!client) {
        return std::unexpected(device_transport_error());
    }
    return std::move(*client);
}

std::expected<std::vector<std::uint8_t>, ApplicationError> call_configuration_service(
    const transfer::HttpClient& client, std::string_view rpc_origin, std::string_view method,
    std::span<const std::uint8_t> request) {
    if (!is_known_method(method)) {
        return std::unexpected(invalid_grpc_web_reply());
    }
    auto url = application::parse_absolute_url(rpc_origin);
    if (!url) {
        return std::unexpected(invalid_grpc_web_reply());
    }
    // Replaces whatever path the origin came with, so only the service path and the method name
    // are requested.
    url->path = std::string(service_path) + std::string(method);
    // Asking for the identity encoding matters because the decoder rejects a frame flagged as
    // compressed. The device's deadline is one second shorter than the local limit, which leaves
    // time for its own timeout status to arrive.
    const transfer::HttpExchange exchange{
        .method = "POST",
        .url = transfer::url_text(*url),
        .headers = {{"content-type", "application/grpc-web+proto"},
                    {"accept", "application/grpc-web+proto"},
                    {"x-grpc-web", "1"},
                    {"x-user-agent", "kelvanor/1"},
                    {"grpc-accept-encoding", "identity"},
                    {"grpc-timeout", "5S"}},
        .body = request_frame(request),
        .timeout = 6s};
    RpcReply reply;
    if (auto performed = client.perform(exchange, reply); !performed) {
        return std::unexpected(performed.error().refused ? std::move(*performed.error().refused)
                                                         : device_transport_error());
    }
    const std::string& body = reply.body();
    // The span only views the reply's text, which stays alive during the call; the decoder returns
    // its own copy of the payload.
    return decode_grpc_web_reply(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

}  // namespace kelvanor::worker::devices
