#pragma once
// The titles the track map's settings panel shows for its choices, as every select of the
// program titles them (palettes as the active colour-vision mode names them).

#include <string_view>
#include <vector>

#include "kelvanor-application/records/widgets/widget_enums.hpp"

namespace kelvanor::desk::track_map_titles {

std::string_view title(application::records::widgets::TrackMapColorMode mode);
std::string_view title(application::records::widgets::TrackMapChannelLayout layout);
std::string_view title(application::records::widgets::TrackMapOrientation orientation);
std::string_view title(application::records::widgets::TrackMapLineWidth width);
std::string_view title(application::records::widgets::TrackMapPalette palette);
// The channel layouts in the order the select lists them.
std::vector<application::records::widgets::TrackMapChannelLayout> layout_order();

}  // namespace kelvanor::desk::track_map_titles
