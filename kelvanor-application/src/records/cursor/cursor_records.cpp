/*
 * Declares the cursor records: Range and Seek as command input, View as a snapshot, and Edit as
 * two snapshots with the part that changed. The input records carry the selection revision they
 * were prepared against, so a command based on another revision can be recognised. View and Edit
 * are set to skip unknown keys, while Range and Seek leave that setting at its default.
 */
#include "kelvanor-application/records/cursor/cursor_records.hpp"

namespace kelvanor::application::records::cursor {

// The argument has no name because its value is not used; its type alone selects this overload.
// The names stand without their enumerators, so position is what ties them together: keep this
// list in the order of the enum.
const UnitEnumSpec& unit_enum_spec(Axis) {
    static const UnitEnumSpec spec{.name = "Axis",
                                   .identity = "kelvanor_application::cursor::Axis",
                                   .names = {"time", "distance", "track_distance"}};
    return spec;
}

// Chosen by argument type, like the overload for Axis, and bound by the same rule on order. Edit
// uses these words for its `field`.
const UnitEnumSpec& unit_enum_spec(Field) {
    static const UnitEnumSpec spec{.name = "Field",
                                   .identity = "kelvanor_application::cursor::Field",
                                   .names = {"value", "viewport", "comparison"}};
    return spec;
}

// Setting and clearing share one record, because the pair as a whole is optional; half a range
// cannot be expressed.
const RecordSpec<Range>& Range::spec() {
    static const auto spec = declare_record<Range>(
        {.name = "Range", .identity = "kelvanor_application::cursor::Range"},
        {application::field<&Range::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the selection revision the command was prepared against"}),
         application::field<&Range::range, kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>(
             "range",
             {.description = "the new comparison range on the current axis; no value clears it"})});
    return spec;
}

// The two ranges are optional independently. With no explicit visible range the record says just
// that, and does not give a computed range in its place.
const RecordSpec<View>& View::spec() {
    static const auto spec = declare_record<View>(
        {.name = "View",
         .identity = "kelvanor_application::cursor::View",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&View::axis, UnitEnum<Axis>>("axis",
                                                         {.description = "the comparison axis"}),
         application::field<&View::value, kinds::F64>(
             "value", {.description = "the cursor position on that axis"}),
         application::field<&View::explicit_visible_range,
                            kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>(
             "explicit_visible_range", {.description = "the visible range set explicitly, if any"}),
         application::field<&View::comparison_range,
                            kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>(
             "comparison_range", {.description = "the committed comparison range"})});
    return spec;
}

// Holds both views in full, so either side can be restored without the other, and `field` narrows
// down which part counts as changed.
const RecordSpec<Edit>& Edit::spec() {
    static const auto spec = declare_record<Edit>(
        {.name = "Edit",
         .identity = "kelvanor_application::cursor::Edit",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Edit::before, Record<View>>(
             "before", {.description = "the view before the command"}),
         application::field<&Edit::after, Record<View>>(
             "after", {.description = "the view after the command"}),
         application::field<&Edit::field, UnitEnum<Field>>(
             "field", {.description = "the part of the view that the command changed"}),
         application::field<&Edit::context, kinds::AnyValue>(
             "context",
             {.description = "the selection context in which the command was made, compared with "
                             "the current one when the entry is applied"})});
    return spec;
}

// Carries no axis: the number is read on whichever axis is current, so 12.5 may be a time or a
// distance. The revision ties it to the selection the caller looked at.
const RecordSpec<Seek>& Seek::spec() {
    static const auto spec = declare_record<Seek>(
        {.name = "Seek", .identity = "kelvanor_application::cursor::Seek"},
        {application::field<&Seek::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the selection revision from `selection.inspect`"}),
         application::field<&Seek::value, kinds::F64>(
             "value", {.description = "the new cursor position on the current comparison axis, in "
                                      "that axis's units as `selection.inspect` reports them"})});
    return spec;
}

}  // namespace kelvanor::application::records::cursor
