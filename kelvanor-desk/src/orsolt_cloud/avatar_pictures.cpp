#include "kelvanor-desk/orsolt_cloud/avatar_pictures.hpp"

#include "telemetry-lib/util/log.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/img.hpp"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kelvanor::desk {
namespace {

constexpr const char* log_target = "kelvanor_desk::orsolt_cloud";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

using Decoded = std::expected<std::shared_ptr<const kui::ImageData>, std::string>;

// The centred square that an avatar covering its disc shows, no larger than the avatar is ever
// drawn; a picture already that small is kept as it is.
std::shared_ptr<const kui::ImageData> avatar_sized(std::shared_ptr<const kui::ImageData> image) {
    const int side = std::min(image->width, image->height);
    if (image->width == image->height && side <= avatar_picture_side_px)
        return image;
    const QImage whole(image->rgba.data(), image->width, image->height, image->width * 4,
                       QImage::Format_RGBA8888_Premultiplied);
    const QRect shown((image->width - side) / 2, (image->height - side) / 2, side, side);
    QImage square = whole.copy(shown);
    if (side > avatar_picture_side_px)
        square = square.scaled(avatar_picture_side_px, avatar_picture_side_px,
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    square = square.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    auto kept = std::make_shared<kui::ImageData>();
    kept->width = square.width();
    kept->height = square.height();
    kept->rgba.resize(static_cast<std::size_t>(kept->width) * kept->height * 4);
    for (int y = 0; y < kept->height; ++y)
        std::memcpy(&kept->rgba[static_cast<std::size_t>(y) * kept->width * 4],
                    square.constScanLine(y), static_cast<std::size_t>(kept->width) * 4);
    return kept;
}

Decoded fetch_and_decode(const AvatarPictureFetch& fetch, const std::string& address,
                         const std::atomic<bool>& stopped) {
    std::expected<std::string, std::string> bytes = fetch(address, stopped);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    // A drawn picture is drawn at the size its avatar needs, so it stays sharp in the disc.
    auto image = kui::decode_image(std::span<const std::uint8_t>(data, bytes->size()),
                                   avatar_picture_side_px);
    if (!image)
        return std::unexpected(image.error().message);
    return avatar_sized(*image);
}

// True for an address with the http or https scheme (in any letter case).
bool is_web_address(std::string_view address) {
    return starts_with_ignoring_case(address, "http://") ||
           starts_with_ignoring_case(address, "https://");
}

// The address without its user information, query and fragment.
std::string address_for_log(std::string_view address) {
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos)
        return std::string(address);
    const std::size_t host_start = scheme_end + 3;
    const std::size_t path_start = address.find('/', host_start);
    const std::size_t at = address.substr(0, path_start).find('@', host_start);
    if (at == std::string_view::npos)
        return std::string(address);
    return std::string(address.substr(0, host_start)) + std::string(address.substr(at + 1));
}

}  // namespace

struct AvatarPictures::State {
    AvatarPictureFetch fetch;
    // Every address asked for: its picture once arrived, none while it loads or after it failed.
    std::unordered_map<std::string, std::shared_ptr<const kui::ImageData>> pictures;
    // Shared with the fetches under way, which outlive the state when the app goes away.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

    void arrive(const std::string& address, Decoded decoded) {
        if (decoded) {
            pictures[address] = std::move(*decoded);
            return;
        }
        telemetry::module_logger(log_target)
            ->warn("No picture from {}: {}", address_for_log(address), decoded.error());
    }
};

AvatarPictures::AvatarPictures(AvatarPictureFetch fetch) : state_(std::make_shared<State>()) {
    state_->fetch = std::move(fetch);
}

std::shared_ptr<const kui::ImageData> AvatarPictures::picture(const std::string& address,
                                                              kui::App& app) {
    if (const auto found = state_->pictures.find(address); found != state_->pictures.end())
        return found->second;
    if (*state_->stopped)
        return nullptr;
    state_->pictures.emplace(address, nullptr);
    if (!is_web_address(address)) {
        state_->arrive(address, std::unexpected(std::string("not an http or https address")));
        return nullptr;
    }
    // The job holds the fetch, not the state: an app that goes away drops the arrival with the
    // foreground queue.
    app.background().run([weak = std::weak_ptr<State>(state_), fetch = state_->fetch,
                          stopped = state_->stopped, address, &foreground = app.foreground(),
                          &app] {
        Decoded decoded = fetch_and_decode(fetch, address, *stopped);
        foreground.post([weak, address, decoded = std::move(decoded), &app]() mutable {
            if (const auto state = weak.lock()) {
                state->arrive(address, std::move(decoded));
                app.refresh_windows();
            }
        });
    });
    return nullptr;
}

void AvatarPictures::stop() {
    *state_->stopped = true;
}

void install_avatar_pictures(kui::App& app) {
    app.set_global(AvatarPictures(avatar_picture_http_fetch(kui::ui_http_client(app))));
}

std::shared_ptr<const kui::ImageData> avatar_picture(const std::string& address, kui::App& app) {
    if (!app.has_global<AvatarPictures>())
        return nullptr;
    return app.global_mut<AvatarPictures>().picture(address, app);
}

void stop_avatar_pictures(kui::App& app) {
    if (app.has_global<AvatarPictures>())
        app.global_mut<AvatarPictures>().stop();
}

}  // namespace kelvanor::desk
