#pragma once
// The pictures of users and teams that the cloud names by a web address (a user's avatar, a
// team's logo). Each address is fetched once per run on a pool thread and decoded there; the
// avatars keep their initials while a picture loads and when it cannot be had. Only the part
// an avatar shows is kept, at the size it is drawn at. A failure is
// logged once per address, with the address cut before its query, where a signed address keeps
// its secret.

#include "ui-framework/http_client.hpp"
#include "ui-framework/scene.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kui {
class App;
}

namespace kelvanor::desk {

// Avatars are drawn at a few dozen pixels: a larger answer is refused, not read on.
inline constexpr std::size_t avatar_picture_byte_limit = std::size_t{2} << 20;
// The whole fetch, however the server trickles its bytes.
inline constexpr std::chrono::seconds avatar_picture_fetch_timeout{15};

// A picture is kept as the centred square an avatar shows of it, scaled down to at most this
// many pixels a side: the largest avatar of the cloud views (62 px at the largest text size) at up
// to four device pixels per pixel. A large logo then costs a quarter of a megabyte, not hundreds.
inline constexpr int avatar_picture_side_px = 256;

// Fetches the bytes at a web address, or says why it could not; runs on a pool thread and gives
// up soon after `stopped` is set.
using AvatarPictureFetch = std::function<std::expected<std::string, std::string>(
    const std::string& address, const std::atomic<bool>& stopped)>;

// The fetch through the UI framework's HTTP client: http and https only, no redirects, no
// credentials sent, the limits above, and only a 200 answer taken.
AvatarPictureFetch avatar_picture_http_fetch(kui::UiHttpClient client);

class AvatarPictures {
  public:
    explicit AvatarPictures(AvatarPictureFetch fetch);

    // The decoded picture at a web address once it has arrived; none while it loads, when it
    // failed, or for any other address. The first ask starts the fetch, and its arrival redraws
    // the windows. UI thread only.
    std::shared_ptr<const kui::ImageData> picture(const std::string& address, kui::App& app);
    // Ends the fetches under way, so that the program's exit waits for none, and starts no more.
    void stop();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Makes the app's pictures fetch through `avatar_picture_http_fetch` with the app's HTTP client
// (none installed: every picture fails and the avatars keep their initials).
void install_avatar_pictures(kui::App& app);
// The app's picture at the address; none when the pictures were never installed.
std::shared_ptr<const kui::ImageData> avatar_picture(const std::string& address, kui::App& app);
// Stops the app's fetches (AvatarPictures::stop); nothing when none were installed.
void stop_avatar_pictures(kui::App& app);

}  // namespace kelvanor::desk
