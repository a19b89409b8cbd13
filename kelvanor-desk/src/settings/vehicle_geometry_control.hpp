#pragma once
// The Vehicle page's number fields: the car width and the GPS sensor's offsets across and along
// the car, each the kit's number field bounded to the range the settings accept and stepped by
// a centimetre. A typed value is written when the user presses Enter or leaves the field; one
// outside the range is put back to the nearer end of it, and text that reads as no number keeps
// the old geometry and says why under the row.

#include <string_view>

#include "settings/settings_row_controls.hpp"

namespace kelvanor::desk {

// The element id, the range in metres and the step of a geometry row's field.
struct VehicleGeometryField {
    std::string_view id;
    double min_m = 0;
    double max_m = 0;
    double step_m = 0;
};
// CarWidth, GpsOffsetX or GpsOffsetY.
VehicleGeometryField vehicle_geometry_field(SettingRow row);

RowControl vehicle_geometry_control(const SettingsViewRef& view, SettingRow row,
                                    kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
