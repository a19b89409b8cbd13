/*
 * Holds the data for changing a lap's colour and offsets. A Patch names only the settings to
 * change, apply_patch lays it over the current State, and an Edit keeps the State from both sides
 * of a change together with its patch.
 */
#pragma once

// A selected lap's colour and manual alignment: the change, and its history.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::lap_presentation {

struct Patch {
    // Empty differs from 0: over State{2, 0.5, 0}, a patch with only color_index 0 gives State{0,
    // 0.5, 0}.
    std::optional<std::uint64_t> color_index{};
    std::optional<double> time_offset_seconds{};
    std::optional<double> distance_offset_meters{};
    static const RecordSpec<Patch>& spec();
};

struct Arguments {
    std::uint64_t expected_revision = 0;
    Uuid lap{};
    Patch patch{};
    static const RecordSpec<Arguments>& spec();
};

struct State {
    std::uint64_t color_index = 0;
    double time_offset_seconds = 0;
    double distance_offset_meters = 0;
    static const RecordSpec<State>& spec();
};

struct Edit {
    Uuid lap{};
    std::optional<Uuid> source{};
    State before{};
    State after{};
    Patch patch{};
    static const RecordSpec<Edit>& spec();
};

}  // namespace kelvanor::application::records::lap_presentation
