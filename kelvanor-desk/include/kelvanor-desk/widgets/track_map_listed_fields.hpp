#pragma once
// Copying and comparing chosen fields of two track map settings records, named as the settings
// name them ("palette", "value_min", "band_opacity", ...).

#include <span>
#include <string_view>

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::desk::widgets {

using application::records::widgets::TrackMapSettings;

// Copies each listed field from `source` into `target`; names that are no field are ignored.
void apply_listed_fields(TrackMapSettings& target, const TrackMapSettings& source,
                         std::span<const std::string_view> names);

// Whether every listed field is equal in both (numbers by floating-point equality, so a NaN
// equals nothing); false when a name is no field, true for an empty list.
bool listed_fields_equal(const TrackMapSettings& a, const TrackMapSettings& b,
                         std::span<const std::string_view> names);

}  // namespace kelvanor::desk::widgets
