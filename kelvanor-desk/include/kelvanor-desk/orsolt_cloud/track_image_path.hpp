#pragma once
// Which of the program's six circuit pictures heads an event's card: by the track's catalogue id
// (or id) when it is one of the known keys, else by a known fragment of the track's name.

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include <optional>
#include <string_view>

namespace kelvanor::desk {

// The asset path of the circuit picture of `track`; none without a track or a match.
std::optional<std::string_view> track_image_path(
    const std::optional<application::records::cloud_catalog::TrackRef>& track);

}  // namespace kelvanor::desk
