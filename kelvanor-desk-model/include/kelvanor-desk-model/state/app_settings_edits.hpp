#pragma once
// What a font size or vehicle geometry change records for undo and recovery (the value before
// and after it), and the arguments of the vehicle geometry operation. The edits skip keys they
// do not know, as every recorded edit does; the arguments refuse them.

#include <cstdint>
#include <expected>

#include "kelvanor-desk-model/state/app_settings.hpp"

namespace kelvanor::desk {

struct FontSizeEdit {
    FontSizeVariant before = FontSizeVariant::Medium;
    FontSizeVariant after = FontSizeVariant::Medium;
    static const application::RecordSpec<FontSizeEdit>& spec();
};

struct VehicleGeometryEdit {
    SatelliteViewSettings before{};
    SatelliteViewSettings after{};
    static const application::RecordSpec<VehicleGeometryEdit>& spec();
};

struct VehicleGeometryArguments {
    std::uint64_t expected_revision = 0;
    SatelliteViewSettings settings{};
    static const application::RecordSpec<VehicleGeometryArguments>& spec();
};

inline constexpr const char* vehicle_geometry_changed_message =
    "Vehicle geometry changed after this action.";

}  // namespace kelvanor::desk
