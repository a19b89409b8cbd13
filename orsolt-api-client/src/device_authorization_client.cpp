/*
 * Signs a user in by device code and renews the tokens later. A client is created first and holds
 * both endpoint URLs; starting an authorization yields the codes, which device_code_form turns
 * into the form that request_oauth_token posts. A refresh goes through the same post with another
 * form. Nothing here loops or waits: a token request ends in tokens, an OAuth error or a request
 * failure, and the caller decides whether to ask again.
 */
#include "orsolt-api-client/device_authorization_client.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "orsolt-api-client/api_error.hpp"
#include "orsolt-api-client/base64url.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api {
namespace {

using Kind = DeviceAuthorizationError::Kind;

DeviceAuthorizationError request_failed(std::string detail) {
    return {.kind = Kind::request_failed, .detail = std::move(detail)};
}

std::string for_url(const std::string& url) {
    return " for url (" + url + ")";
}

// The HTTP client's own wording for a refused status.
std::string status_error(long status, const std::string& url) {
    return TransportError::refused_status(status, url).message();
}

// The reader's message is left out on purpose: it may quote a value of the
// body, and the body of a sign-in reply holds codes and tokens.
std::string decoding_error(const std::string& url) {
    return "error decoding response body" + for_url(url);
}

// The error string may quote the body, so the callers drop it and report decoding_error instead.
template <typename R>
std::expected<R, std::string> read_reply(const std::string& body) {
    return kelvanor::application::read_text_value<kelvanor::application::Record<R>>(body);
}

// The payload's "exp", when it is a non-negative whole number.
std::optional<std::uint64_t> access_token_expiry(const std::string& access_token) {
    const auto first = access_token.find('.');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto second = access_token.find('.', first + 1);
    // Takes the part between the first two dots, or all after the first dot when there is no
    // second. In "aa.bb.cc" the dots are at 2 and 5, so 5 - 2 - 1 = 2 characters are read from
    // position 3: "bb".
    auto payload =
        decode_base64url(std::string_view(access_token)
                             .substr(first + 1, second == std::string::npos ? std::string::npos
                                                                            : second - first - 1));
    if (!payload) {
        return std::nullopt;
    }
    // The last argument turns exceptions off: text that is no JSON comes back as a discarded
    // value, which the next check catches.
    const auto json = kelvanor::telemetry::json::Json::parse(*payload, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto exp = json.find("exp");
    // Negative numbers, fractions and quoted numbers fail this test and count as no expiry.
    if (exp == json.end() || !exp->is_number_unsigned()) {
        return std::nullopt;
    }
    return exp->get<std::uint64_t>();
}

}  // namespace

std::string DeviceAuthorizationError::text() const {
    switch (kind) {
        case Kind::invalid_endpoint:
            return "invalid authorization endpoint: " + detail;
        case Kind::request_failed:
            return "authorization request failed: " + detail;
        case Kind::denied:
            return "authorization was denied";
        case Kind::expired:
            return "authorization expired";
        case Kind::cancelled:
            return "authorization was cancelled";
        case Kind::server:
            break;
    }
    // Here detail holds the server's error code, as refresh_token_grant fills it.
    return "authorization server returned " + detail + ": " + description;
}

std::expected<DeviceAuthorizationClient, DeviceAuthorizationError>
DeviceAuthorizationClient::create(std::string client_id, std::string_view sign_in_base_url,
                                  HttpClientSettings settings) {
    auto invalid_endpoint = [](std::string detail) {
        return std::unexpected(
            DeviceAuthorizationError{.kind = Kind::invalid_endpoint, .detail = std::move(detail)});
    };
    auto base = kelvanor::application::parse_absolute_url(sign_in_base_url);
    if (!base) {
        return invalid_endpoint(std::move(base.error()));
    }
    // Both endpoints are resolved at creation, so a base URL that cannot carry them is refused
    // here and not at the first sign-in.
    auto device = resolve_path_reference(*base, "user_management/authorize/device");
    if (!device) {
        return invalid_endpoint(std::move(device.error()));
    }
    auto token = resolve_path_reference(*base, "user_management/authenticate");
    if (!token) {
        return invalid_endpoint(std::move(token.error()));
    }
    settings.user_agent.clear();  // the sign-in service is sent no user agent
    auto http = build_http_client(std::move(settings));
    if (!http) {
        return std::unexpected(request_failed(http.error()));
    }
    return DeviceAuthorizationClient{.client_id = std::move(client_id),
                                     .device_authorization_url = std::move(*device),
                                     .token_url = std::move(*token),
                                     .http_client = std::move(*http)};
}

std::expected<DeviceAuthorization, DeviceAuthorizationError> start_device_authorization(
    const DeviceAuthorizationClient& client) {
    const std::string url = serialize_url(client.device_authorization_url);
    kelvanor::telemetry::json::Json body = kelvanor::telemetry::json::Json::object();
    body["client_id"] = client.client_id;
    auto reply = client.http_client->send(
        {.method = HttpMethod::post,
         .url = url,
         .headers = {{.name = "Content-Type", .value = "application/json"}},
         .body = kelvanor::telemetry::json::write_json(body)});
    if (!reply) {
        return std::unexpected(request_failed(reply.error().message()));
    }
    // A refusal is told by its status alone, and its body is not read. Other statuses go on to the
    // decoder, so a redirect without a fitting body ends as a decoding error.
    if (reply->status >= 400 && reply->status <= 599) {
        return std::unexpected(request_failed(status_error(reply->status, url)));
    }
    auto authorization = read_reply<DeviceAuthorization>(reply->body);
    if (!authorization) {
        return std::unexpected(request_failed(decoding_error(url)));
    }
    return std::move(*authorization);
}

FormFields device_code_form(const DeviceAuthorizationClient& client,
                            const DeviceAuthorization& authorization) {
    // The code must come from a start made with this same client, since the form pairs it with the
    // client's id.
    return {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
            {"device_code", authorization.device_code},
            {"client_id", client.client_id}};
}

TokenGrantOutcome request_oauth_token(const DeviceAuthorizationClient& client,
                                      const FormFields& form, std::function<bool()> abandon) {
    const std::string url = serialize_url(client.token_url);
    auto reply = client.http_client->post_form(url, form, std::move(abandon));
    if (!reply) {
        return request_failed(std::move(reply.error()));
    }
    if (reply->status >= 200 && reply->status <= 299) {
        auto tokens = read_reply<TokenSet>(reply->body);
        if (!tokens) {
            return request_failed(decoding_error(url));
        }
        derive_expires_in(*tokens, std::chrono::system_clock::now());
        return std::move(*tokens);
    }
    // Any status outside 2xx is read as an OAuth error, because the token endpoint reports
    // ordinary states that way: "authorization_pending" means the user has not finished yet. An
    // error page that is no such record becomes a request failure.
    auto error = read_reply<OAuthError>(reply->body);
    if (!error) {
        return request_failed(decoding_error(url));
    }
    return std::move(*error);
}

std::expected<TokenSet, DeviceAuthorizationError> refresh_token_grant(
    const DeviceAuthorizationClient& client, const std::string& refresh_token) {
    TokenGrantOutcome outcome = request_oauth_token(client, {{"grant_type", "refresh_token"},
                                                             {"refresh_token", refresh_token},
                                                             {"client_id", client.client_id}});
    if (auto* tokens = std::get_if<TokenSet>(&outcome)) {
        return std::move(*tokens);
    }
    if (auto* error = std::get_if<OAuthError>(&outcome)) {
        // The error code goes into detail, where text() looks for it. A reply without a
        // description gives an empty one.
        return std::unexpected(
            DeviceAuthorizationError{.kind = Kind::server,
                                     .detail = std::move(error->error),
                                     .description = error->error_description.value_or("")});
    }
    // Tokens and OAuth errors are ruled out above, so the outcome holds the request failure and
    // std::get cannot throw.
    return std::unexpected(std::move(std::get<DeviceAuthorizationError>(outcome)));
}

void derive_expires_in(TokenSet& tokens, std::chrono::system_clock::time_point now) {
    // A lifetime stated by the server wins over the token's own expiry.
    if (tokens.expires_in) {
        return;
    }
    const auto exp = access_token_expiry(tokens.access_token);
    // Without a readable expiry the lifetime stays unset, which is not the same as zero: zero
    // means already expired.
    if (!exp) {
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    // A clock set before 1970 counts as 0; the cast would otherwise turn the negative count into a
    // huge number.
    const std::uint64_t current = seconds.count() < 0 ? 0 : std::uint64_t(seconds.count());
    // The comparison keeps the unsigned subtraction from wrapping. At time 1000 an expiry of 1600
    // gives 600 seconds, and one of 900 gives 0.
    tokens.expires_in = *exp > current ? *exp - current : 0;
}

}  // namespace orsolt::api
