#include "kelvanor-application/records/cursor/cursor_records.hpp"

namespace kelvanor::application::records::cursor {

const UnitEnumSpec& unit_enum_spec(Axis) {
    static const UnitEnumSpec spec{.name = "Axis",
                                   .identity = "kelvanor_application::cursor::Axis",
                                   .names = {"time", "distance", "track_distance"}};
    return spec;
}

const UnitEnumSpec& unit_enum_spec(Field) {
    static const UnitEnumSpec spec{.name = "Field",
                                   .identity = "kelvanor_application::cursor::Field",
                                   .names = {"value", "viewport", "comparison"}};
    return spec;
}

const RecordSpec<Range>& Range::spec() {
    static const auto spec = declare_record<Range>(
        {.name = "Range", .identity = "kelvanor_application::cursor::Range"},
        {application::field<&Range::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Range::range, kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>(
             "range")});
    return spec;
}

const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::cursor::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::axis, UnitEnum<Axis>>("axis"),
         application::field<&View::value, kinds::F64>("value"),
         application::field<&View::explicit_visible_range,
                            kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>(
             "explicit_visible_range"),
         application::field<&View::comparison_range,
                            kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>(
             "comparison_range")});
    return spec;
}

const RecordSpec<Edit>& Edit::spec() {
    static const auto spec =
        declare_record<Edit>({.name = "Edit",
                              .identity = "kelvanor_application::cursor::Edit",
                              .unknown_keys = UnknownKeys::skip},
                             {application::field<&Edit::before, Record<View>>("before"),
                              application::field<&Edit::after, Record<View>>("after"),
                              application::field<&Edit::field, UnitEnum<Field>>("field"),
                              application::field<&Edit::context, kinds::AnyValue>("context")});
    return spec;
}

const RecordSpec<Seek>& Seek::spec() {
    static const auto spec = declare_record<Seek>(
        {.name = "Seek", .identity = "kelvanor_application::cursor::Seek"},
        {application::field<&Seek::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Seek::value, kinds::F64>("value")});
    return spec;
}

}  // namespace kelvanor::application::records::cursor
