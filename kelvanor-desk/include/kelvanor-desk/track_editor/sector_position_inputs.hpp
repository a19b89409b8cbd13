#pragma once
// Placing one sector row by numbers: its lap distance in metres from the start/finish row, or a
// typed latitude and longitude snapped to the nearest outline point. The three inputs edit the
// row whose position form is open (held by its name input's identity, which survives the rows'
// re-sorting); a value that does not parse or lies out of range marks its input and moves
// nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"

namespace orsolt::ui {
class InputState;
}

namespace kelvanor::desk {

enum class PositionInput : std::uint8_t { lap_distance = 0, latitude = 1, longitude = 2 };

// Lap distances are accepted this far past the outline's last point.
inline constexpr double lap_distance_slack_m = 0.05;

// The outline point whose lap distance is nearest to the typed text (earlier on a tie); none
// when the text is no number or lies outside 0 .. the largest distance + 0.05.
std::optional<std::size_t> point_at_lap_distance(std::string_view text,
                                                 std::span<const double> lap_distances);
// One decimal.
std::string lap_distance_text(double metres);
// The text less the blanks at its ends as a number in -limit..limit; none otherwise.
std::optional<double> parse_degrees(std::string_view text, double limit);

struct SectorPositionInputs {
    std::array<kui::Entity<orsolt::ui::InputState>, 3> inputs;
    std::array<std::string, 3> last_applied_texts{};
    std::array<bool, 3> invalid{};
    // The row being positioned: its name input's entity id.
    std::optional<std::uint64_t> target;
    std::vector<kui::Subscription> subscriptions;

    const kui::Entity<orsolt::ui::InputState>& input(PositionInput which) const {
        return inputs[static_cast<std::size_t>(which)];
    }
    bool is_invalid(PositionInput which) const { return invalid[static_cast<std::size_t>(which)]; }
};

}  // namespace kelvanor::desk
