#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"

#include <algorithm>
#include <array>

#include "orsolt-ui/assets/embedded_assets.hpp"

// The program's images, assembled in from assets/ (KELVANOR_DESK_ASSETS names the folder).
#define KELVANOR_DESK_IMAGE(symbol, file)                                                          \
    extern "C" const unsigned char symbol[];                                                       \
    extern "C" const unsigned char symbol##_end[];                                                 \
    __asm__(".section .rodata\n.balign 16\n.global " #symbol "\n.global " #symbol "_end\n" #symbol \
            ":\n.incbin \"" KELVANOR_DESK_ASSETS "/" file "\"\n" #symbol                           \
            "_end:\n.byte 0\n.previous\n")

KELVANOR_DESK_IMAGE(kelvanor_desk_icon_white, "images/orsolt-icon-white.png");
KELVANOR_DESK_IMAGE(kelvanor_desk_chatgpt, "images/assistants/chatgpt.svg");
KELVANOR_DESK_IMAGE(kelvanor_desk_claude, "images/assistants/claude.svg");
KELVANOR_DESK_IMAGE(kelvanor_desk_imola, "images/tracks/imola-hillside.webp");
KELVANOR_DESK_IMAGE(kelvanor_desk_misano, "images/tracks/misano-aerial.webp");
KELVANOR_DESK_IMAGE(kelvanor_desk_monza, "images/tracks/monza-banking.webp");
KELVANOR_DESK_IMAGE(kelvanor_desk_mugello, "images/tracks/mugello-aerial.webp");
KELVANOR_DESK_IMAGE(kelvanor_desk_portimao, "images/tracks/portimao-elevation.webp");
KELVANOR_DESK_IMAGE(kelvanor_desk_red_bull_ring, "images/tracks/red-bull-ring-bull-statue.png");

namespace kelvanor::desk {
namespace {

struct Image {
    std::string_view path;
    AssetBytes bytes;
};

AssetBytes bytes_of(const unsigned char* begin, const unsigned char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The product mark: one white path in a 180 x 160 box.
constexpr std::string_view mark_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 180 160">)"
    R"(<path fill="#fff" d="M20 10h34v56l58-56h46l-70 66 74 74h-48l-60-62v62H20z"/></svg>)";

// Sorted by path in byte order, which is also the listing order.
const std::array<Image, 8>& image_table() {
    static const std::array<Image, 8> table = {{
        {"images/assistants/chatgpt.svg",
         bytes_of(kelvanor_desk_chatgpt, kelvanor_desk_chatgpt_end)},
        {"images/assistants/claude.svg", bytes_of(kelvanor_desk_claude, kelvanor_desk_claude_end)},
        {"images/tracks/imola-hillside.webp",
         bytes_of(kelvanor_desk_imola, kelvanor_desk_imola_end)},
        {"images/tracks/misano-aerial.webp",
         bytes_of(kelvanor_desk_misano, kelvanor_desk_misano_end)},
        {"images/tracks/monza-banking.webp",
         bytes_of(kelvanor_desk_monza, kelvanor_desk_monza_end)},
        {"images/tracks/mugello-aerial.webp",
         bytes_of(kelvanor_desk_mugello, kelvanor_desk_mugello_end)},
        {"images/tracks/portimao-elevation.webp",
         bytes_of(kelvanor_desk_portimao, kelvanor_desk_portimao_end)},
        {"images/tracks/red-bull-ring-bull-statue.png",
         bytes_of(kelvanor_desk_red_bull_ring, kelvanor_desk_red_bull_ring_end)},
    }};
    return table;
}

std::optional<AssetBytes> inline_document(std::string_view path) {
    if (path == "images/kelvanor-mark.svg")
        return kui::asset_bytes_of(mark_svg);
    if (path == "images/orsolt-icon-white.png")
        return bytes_of(kelvanor_desk_icon_white, kelvanor_desk_icon_white_end);
    return std::nullopt;
}

}  // namespace

std::expected<std::optional<AssetBytes>, std::string> load_desktop_asset(std::string_view path) {
    if (path.empty())
        return std::nullopt;
    if (auto document = inline_document(path))
        return document;
    if (auto kit = orsolt::ui::load_kit_asset(path))
        return kit;
    std::string key(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    const auto& table = image_table();
    const auto found = std::lower_bound(
        table.begin(), table.end(), key,
        [](const Image& image, const std::string& wanted) { return image.path < wanted; });
    if (found != table.end() && found->path == key)
        return found->bytes;
    return std::unexpected("could not find asset at path \"" + std::string(path) + "\"");
}

std::vector<std::string> list_desktop_assets(std::string_view prefix) {
    std::vector<std::string> paths;
    for (const kui::SharedString& kit : orsolt::ui::list_kit_assets(prefix))
        paths.emplace_back(kit.view());
    for (const Image& image : image_table())
        if (image.path.starts_with(prefix))
            paths.emplace_back(image.path);
    return paths;
}

std::expected<std::optional<kui::AssetBytes>, kui::UiError> DesktopAssetSource::load(
    std::string_view path) const {
    auto loaded = load_desktop_asset(path);
    if (!loaded)
        return std::unexpected(kui::UiError{std::move(loaded.error())});
    return *loaded;
}

std::vector<std::string> DesktopAssetSource::list(std::string_view prefix) const {
    return list_desktop_assets(prefix);
}

}  // namespace kelvanor::desk
