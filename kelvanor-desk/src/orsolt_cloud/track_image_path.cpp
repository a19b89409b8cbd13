#include "kelvanor-desk/orsolt_cloud/track_image_path.hpp"

#include "kelvanor-desk-model/util/ascii_lower.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "telemetry-lib/cloud/offline_filter.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace kelvanor::desk {
namespace {

constexpr std::string_view monza = "images/tracks/monza-banking.webp";
constexpr std::string_view imola = "images/tracks/imola-hillside.webp";
constexpr std::string_view mugello = "images/tracks/mugello-aerial.webp";
constexpr std::string_view misano = "images/tracks/misano-aerial.webp";
constexpr std::string_view portimao = "images/tracks/portimao-elevation.webp";
constexpr std::string_view red_bull_ring = "images/tracks/red-bull-ring-bull-statue.png";

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> exact_keys{{
    {"monza", monza},
    {"imola", imola},
    {"misano", misano},
    {"mugello", mugello},
    {"portimao", portimao},
    {"red-bull-ring", red_bull_ring},
}};

// Searched in this order: the first fragment the name contains wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> name_fragments{{
    {"algarve", portimao},
    {"portim", portimao},
    {"monza", monza},
    {"imola", imola},
    {"enzo e dino ferrari", imola},
    {"red bull ring", red_bull_ring},
    {"spielberg", red_bull_ring},
    {"oesterreichring", red_bull_ring},
    {"a1-ring", red_bull_ring},
    {"mugello", mugello},
    {"scarperia", mugello},
    {"misano", misano},
}};

// The full lower-case mapping of a name. It differs from the simple one that `lowercase_text`
// applies only where a capital lowers to more than one character: the dotted capital I becomes
// "i" with a combining dot, so "\u0130mola" does not read as "imola". (The final sigma's form
// touches no Latin fragment.)
std::string full_lowercase(std::string_view text) {
    constexpr std::string_view dotted_capital_i = "\u0130";
    constexpr std::string_view i_with_dot = "i\u0307";
    std::string expanded;
    expanded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at).starts_with(dotted_capital_i)) {
            expanded += i_with_dot;
            at += dotted_capital_i.size();
        } else {
            expanded += text[at++];
        }
    }
    return telemetry::lowercase_text(expanded);
}

}  // namespace

std::optional<std::string_view> track_image_path(
    const std::optional<application::records::cloud_catalog::TrackRef>& track) {
    if (!track)
        return std::nullopt;
    const std::string key = ascii_lower(trim_white_space(track->catalog_id.value_or(track->id)));
    for (const auto& [exact, picture] : exact_keys) {
        if (key == exact)
            return picture;
    }
    const std::string name = full_lowercase(trim_white_space(track->name));
    for (const auto& [fragment, picture] : name_fragments) {
        if (name.find(fragment) != std::string::npos)
            return picture;
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
