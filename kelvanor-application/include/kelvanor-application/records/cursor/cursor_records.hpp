/*
 * Describes the cursor as a View (axis, position and two optional ranges) and a change to it as an
 * Edit with the whole View on both sides. Seek and Range carry a new value together with the
 * revision the caller expects.
 */
#pragma once

// Cursor commands, the published cursor view and its recorded edits.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::cursor {

// Order must match the name table: track_distance is 2, so it is written as names[2].
enum class Axis : std::uint8_t { time, distance, track_distance };
const UnitEnumSpec& unit_enum_spec(Axis);

enum class Field : std::uint8_t { value, viewport, comparison };
const UnitEnumSpec& unit_enum_spec(Field);

struct Range {
    std::uint64_t expected_revision = 0;
    // Empty means no range, which differs from a pair such as 0 to 0.
    std::optional<std::pair<double, double>> range{};
    static const RecordSpec<Range>& spec();
};

struct View {
    Axis axis = Axis::time;
    double value = 0;
    std::optional<std::pair<double, double>> explicit_visible_range{};
    std::optional<std::pair<double, double>> comparison_range{};
    static const RecordSpec<View>& spec();
};

struct Edit {
    View before{};
    View after{};
    // Names the part of the View the edit concerns.
    Field field = Field::value;
    Json context{};
    static const RecordSpec<Edit>& spec();
};

struct Seek {
    std::uint64_t expected_revision = 0;
    double value = 0;
    static const RecordSpec<Seek>& spec();
};

}  // namespace kelvanor::application::records::cursor
