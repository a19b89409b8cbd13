#pragma once
// The tooltip of the best sector under the pointer on a track map: its title ("S1", or "S1: "
// and the sector's name when the loaded track names it) above the two laps that set the compared
// times, each in its lap colour with its time, and the difference between them. A sector where a
// side has no time shows the title alone.

#include <cstddef>
#include <string>
#include <vector>

#include "kelvanor-desk/widgets/track_map/best_sector_comparison.hpp"
#include "ui-framework/view.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk::widgets {

// "S{n}" with n the sector's number from 1, followed by ": " and the sector's name when
// `sector_names` holds a non-empty one.
std::string sector_tooltip_title(std::size_t sector, const std::vector<std::string>& sector_names);

// Reads the selection and the loaded track for the sector's names and laps.
kui::AnyView build_sector_tooltip(const BestSectorComparison& comparison, std::size_t sector,
                                  kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::widgets
