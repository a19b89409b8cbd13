#pragma once

// Unary calls of a device's configuration service over gRPC-web: one HTTP
// POST per call with one uncompressed message frame, a 6 s limit per call
// (the device is told 5 s), the reply's status, gRPC status and content type
// checked before its body is read, and the body capped at 4 MiB after
// decoding. Nothing is retried; every failure is the error the caller reports.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "../transfer/http_exchange.hpp"
#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker::devices {

// busy, retry after 250 ms: "The device export was interrupted or timed out.
// Check its connection; inspect the destination before retrying.".
application::ApplicationError device_transport_error();

// The client of one device request: "Kelvanor-Assistant", no proxy, gzip,
// 3 s to connect, 15 s for an exchange that sets no limit of its own.
std::expected<transfer::HttpClient, application::ApplicationError> build_device_http_client();

// The payload of the reply's message frame, still encoded.
std::expected<std::vector<std::uint8_t>, application::ApplicationError> call_configuration_service(
    const transfer::HttpClient& client, std::string_view rpc_origin, std::string_view method,
    std::span<const std::uint8_t> request);

}  // namespace kelvanor::worker::devices
