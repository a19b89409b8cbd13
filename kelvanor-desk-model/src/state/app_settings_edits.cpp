/*
 * Declares how font size edits, vehicle geometry edits and the arguments of a geometry change map
 * to named record fields. Each spec is a function-local static: the first call builds it and later
 * calls return a reference to the same object. The two edit records pair a before value with an
 * after value and take their head from one helper, while the arguments record pairs an expected
 * revision with the new geometry.
 */
#include "kelvanor-desk-model/state/app_settings_edits.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
using application::Record;
using application::UnitEnum;
using Geometry = Record<SatelliteViewSettings>;

// Holds what the two edit records share, so both skip unknown keys; VehicleGeometryArguments
// writes its own head and leaves that setting alone. The identity is a view, so pass text that
// outlives the spec, as the literals below do.
application::RecordHead edit_head(std::string_view identity) {
    return {.name = "Edit", .identity = identity, .unknown_keys = application::UnknownKeys::skip};
}

}  // namespace

const application::RecordSpec<FontSizeEdit>& FontSizeEdit::spec() {
    using E = FontSizeEdit;
    static const auto spec = application::declare_record<E>(
        edit_head("kelvanor_desk::globals::settings::FontSizeEdit"),
        {field<&E::before, UnitEnum<FontSizeVariant>>(
             "before", {.description = "the font size before the change"}),
         field<&E::after, UnitEnum<FontSizeVariant>>(
             "after", {.description = "the font size after the change"})});
    return spec;
}

const application::RecordSpec<VehicleGeometryEdit>& VehicleGeometryEdit::spec() {
    using E = VehicleGeometryEdit;
    static const auto spec = application::declare_record<E>(
        edit_head("kelvanor_desk::globals::settings::VehicleGeometryEdit"),
        {field<&E::before, Geometry>("before",
                                     {.description = "the vehicle geometry before the change"}),
         field<&E::after, Geometry>("after",
                                    {.description = "the vehicle geometry after the change"})});
    return spec;
}

const application::RecordSpec<VehicleGeometryArguments>& VehicleGeometryArguments::spec() {
    using A = VehicleGeometryArguments;
    static const auto spec = application::declare_record<A>(
        {.name = "Arguments", .identity = "kelvanor_desk::globals::settings::VehicleGeometry"},
        {field<&A::expected_revision, application::kinds::U64>("expected_revision"),
         field<&A::settings, Geometry>("settings",
                                       {.description = "vehicle width and GPS sensor offsets"})});
    return spec;
}

}  // namespace kelvanor::desk
