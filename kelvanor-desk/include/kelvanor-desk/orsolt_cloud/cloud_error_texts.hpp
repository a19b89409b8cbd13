#pragma once
// The texts a failed cloud call gives the user, one operation per kind of error. Each returns
// the error's display text unchanged and leaves one error record, "Orsolt Cloud request failed
// ({type})", under the runtime's target: the record names the error's type, never its text,
// which may quote what the cloud sent, a signed storage address or a token-bearing reply.

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"

#include "orsolt-api-client/api_error.hpp"
#include "orsolt-api-client/device_authorization_client.hpp"
#include "orsolt-api-client/transfer_error.hpp"
#include "orsolt-api-client/transport_error.hpp"

#include <string>

namespace kelvanor::desk {

inline constexpr const char* http_client_error_type_name = "orsolt::api::TransportError";

// The members beside `credential_store_error_text` and `io_error_text` (with the other type
// names and the record, in the runtime's own header).
std::string api_error_text(orsolt::api::ApiError error);
// The HTTP client's message: its kind (or the refused status) and the request's address.
std::string http_client_error_text(orsolt::api::TransportError error);
std::string device_authorization_error_text(orsolt::api::DeviceAuthorizationError error);
std::string transfer_error_text(orsolt::api::TransferError error);

}  // namespace kelvanor::desk
