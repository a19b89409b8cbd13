#include "orsolt-api-client/device_authorization_client.hpp"

namespace orsolt::api {

std::string DeviceAuthorizationError::text() const {
    return (kind == Kind::invalid_endpoint ? "invalid authorization endpoint: "
                                           : "authorization request failed: ") +
           detail;
}

std::expected<DeviceAuthorizationClient, DeviceAuthorizationError>
DeviceAuthorizationClient::create(std::string client_id, std::string_view sign_in_base_url) {
    using Kind = DeviceAuthorizationError::Kind;
    auto base = kelvanor::application::parse_absolute_url(sign_in_base_url);
    if (!base) {
        return std::unexpected(
            DeviceAuthorizationError{.kind = Kind::invalid_endpoint, .detail = base.error()});
    }
    AbsoluteUrl device = resolve_path_reference(*base, "user_management/authorize/device");
    AbsoluteUrl token = resolve_path_reference(*base, "user_management/authenticate");
    auto http = build_http_client(cloud_http_client_builder());
    if (!http) {
        return std::unexpected(
            DeviceAuthorizationError{.kind = Kind::request_failed, .detail = http.error()});
    }
    return DeviceAuthorizationClient{.client_id = std::move(client_id),
                                     .device_authorization_url = std::move(device),
                                     .token_url = std::move(token),
                                     .http_client = std::move(*http)};
}

}  // namespace orsolt::api
