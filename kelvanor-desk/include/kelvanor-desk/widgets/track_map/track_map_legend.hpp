#pragma once
// The colour legend a track map shows beside its map in the channel colour mode: the channel's
// name and the range's upper bound above a 12-cell gradient of the palette, the lower bound below.

#include <optional>
#include <string>

#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_value_range.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk::widgets {

// No decimals from 100 on, one from 10, else two; no thousands separators.
std::string format_track_map_legend_value(double value);

kui::Div track_map_legend(const std::optional<std::string>& channel_name, ValueRange range,
                          TrackMapPalette palette, bool inverted, float rem, const kui::App& app);

}  // namespace kelvanor::desk::widgets
