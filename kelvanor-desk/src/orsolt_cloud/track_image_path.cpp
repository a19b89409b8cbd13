#include "kelvanor-desk/orsolt_cloud/track_image_path.hpp"

#include "kelvanor-desk-model/util/ascii_lower.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "telemetry-lib/cloud/offline_filter.hpp"

#include <array>
#include <string>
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
    const std::string name = telemetry::lowercase_text(trim_white_space(track->name));
    for (const auto& [fragment, picture] : name_fragments) {
        if (name.find(fragment) != std::string::npos)
            return picture;
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
