// Avatar pictures fetched through the UI framework's HTTP client: no redirect is followed, and
// the limits are fit for a small picture.

#include "kelvanor-desk/orsolt_cloud/avatar_pictures.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {

// The returned function owns the client and reports each failure as text instead of throwing it on
// purpose.
AvatarPictureFetch avatar_picture_http_fetch(kui::UiHttpClient client) {
    using Fetched = std::expected<std::string, std::string>;
    return [client = std::move(client)](const std::string& address,
                                        const std::atomic<bool>& stopped) -> Fetched {
        // Taken inside the call, so each fetch gets the full timeout.
        const auto deadline = std::chrono::steady_clock::now() + avatar_picture_fetch_timeout;
        kui::HttpRequestBounds bounds{.abandon =
                                          [deadline, &stopped] {
                                              // The flag is held by reference and must outlive the
                                              // call; setting it abandons a request under way, as
                                              // passing the deadline does.
                                              return stopped ||
                                                     std::chrono::steady_clock::now() > deadline;
                                          },
                                      .byte_limit = avatar_picture_byte_limit};
        auto response = client.get(address, false, bounds);
        if (!response)
            return std::unexpected(std::move(response.error()));
        // Only 200 counts as a picture: a 204 or a 302 becomes an error text too.
        if (response->status != 200)
            return std::unexpected(fmt::format("the server answered {}", response->status));
        return std::move(response->body);
    };
}

}  // namespace kelvanor::desk
