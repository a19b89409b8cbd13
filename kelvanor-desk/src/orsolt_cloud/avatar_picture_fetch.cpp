// Avatar pictures fetched through the cloud client's HTTP client, with the cloud requests' rules
// on schemes, redirects and trusted authorities, and limits fit for a small picture.

#include "kelvanor-desk/orsolt_cloud/avatar_pictures.hpp"

#include "orsolt-api-client/http_client.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

// The failure without the request's address, which the log names in its own cut form.
std::string failure_text(const orsolt::api::TransportError& error) {
    std::string text = orsolt::api::cause_text(error.cause);
    if (!error.cause_details.empty())
        text += (text.empty() ? "" : ": ") + error.cause_details;
    return text.empty() ? std::string("the request failed") : text;
}

orsolt::api::HttpClientSettings picture_client_settings(
    std::optional<std::filesystem::path> ca_file) {
    auto settings = orsolt::api::cloud_http_client_builder();
    settings.connect_timeout = avatar_picture_connect_timeout;
    settings.read_timeout = avatar_picture_fetch_timeout;
    settings.response_limit = avatar_picture_byte_limit;
    settings.ca_file = std::move(ca_file);
    return settings;
}

}  // namespace

AvatarPictureFetch avatar_picture_http_fetch(std::optional<std::filesystem::path> ca_file) {
    using Fetched = std::expected<std::string, std::string>;
    auto built = orsolt::api::build_http_client(picture_client_settings(std::move(ca_file)));
    if (!built) {
        return [reason = built.error()](const std::string&, const std::atomic<bool>&) -> Fetched {
            return std::unexpected(reason);
        };
    }
    return
        [client = *built](const std::string& address, const std::atomic<bool>& stopped) -> Fetched {
            const auto deadline = std::chrono::steady_clock::now() + avatar_picture_fetch_timeout;
            orsolt::api::HttpRequest request;
            request.url = address;
            request.abandon = [deadline, &stopped] {
                return stopped || std::chrono::steady_clock::now() > deadline;
            };
            auto response = client->send(request);
            if (!response)
                return std::unexpected(failure_text(response.error()));
            if (response->status != 200)
                return std::unexpected(fmt::format("the server answered {}", response->status));
            return std::move(response->body);
        };
}

}  // namespace kelvanor::desk
