/*
 * Declares the tables that map a change to a lap's presentation, and the record of that change, to
 * JSON. The request nests a patch, and the record nests the same patch type between a state before
 * and a state after, so editing an inner table changes the outer shapes as well. Each table is a
 * function-local static, built on the first call and returned by reference afterwards. The tables
 * fix names, kinds and descriptions; the rules on values are applied in apply_patch.
 */
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"

namespace kelvanor::application::records::lap_presentation {

// Every member is optional, which keeps "no value" apart from zero: `{"time_offset_seconds": 0}`
// sets the offset to zero, while leaving it without a value keeps the current one. The palette
// range in the description is text only; apply_patch compares the index with the colour count.
const RecordSpec<Patch>& Patch::spec() {
    static const auto spec = declare_record<Patch>(
        {.name = "Patch", .identity = "kelvanor_application::lap_presentation::Patch"},
        {application::field<&Patch::color_index, kinds::Optional<kinds::Usize>>(
             "color_index",
             {.description =
                  "index of the lap's colour in the palette, from 0 to `color_count` - 1"}),
         application::field<&Patch::time_offset_seconds, kinds::Optional<kinds::F64>>(
             "time_offset_seconds",
             {.description = "manual time alignment of the lap, in seconds"}),
         application::field<&Patch::distance_offset_meters, kinds::Optional<kinds::F64>>(
             "distance_offset_meters",
             {.description = "manual distance alignment of the lap, in meters"})});
    return spec;
}

// The revision travels beside the patch rather than in it, so the patch type can be reused
// unchanged in Edit. Nothing in this table compares the revision or looks up the lap.
const RecordSpec<Arguments>& Arguments::spec() {
    static const auto spec = declare_record<Arguments>(
        {.name = "Arguments", .identity = "kelvanor_application::lap_presentation::Arguments"},
        {application::field<&Arguments::expected_revision, kinds::U64>(
             "expected_revision",
             {.description = "the selection revision that the change was prepared against"}),
         application::field<&Arguments::lap, kinds::UuidText>(
             "lap", {.description = "the selected lap whose presentation changes"}),
         application::field<&Arguments::patch, Record<Patch>>("patch",
                                                              {.description = "the change"})});
    return spec;
}

// The kinds are plain where Patch has optional ones, since a state is the complete presentation
// and not a set of changes. A member added to Patch needs its counterpart here and a step in
// apply_patch to take effect.
const RecordSpec<State>& State::spec() {
    static const auto spec = declare_record<State>(
        {.name = "State",
         .identity = "kelvanor_application::lap_presentation::State",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&State::color_index, kinds::Usize>(
             "color_index", {.description = "index of the lap's colour in the palette"}),
         application::field<&State::time_offset_seconds, kinds::F64>(
             "time_offset_seconds",
             {.description = "manual time alignment of the lap, in seconds"}),
         application::field<&State::distance_offset_meters, kinds::F64>(
             "distance_offset_meters",
             {.description = "manual distance alignment of the lap, in meters"})});
    return spec;
}

// Skipping unknown keys is set on this table and on State's, but not on Patch's, which is declared
// separately. `source` is the only optional member at this level; the nested patch has optional
// members of its own.
const RecordSpec<Edit>& Edit::spec() {
    static const auto spec = declare_record<Edit>(
        {.name = "Edit",
         .identity = "kelvanor_application::lap_presentation::Edit",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Edit::lap, kinds::UuidText>(
             "lap", {.description = "the selected lap whose presentation changed"}),
         application::field<&Edit::source, kinds::Optional<kinds::UuidText>>(
             "source",
             {.description = "the loaded outing that holds the lap, when the change recorded one"}),
         application::field<&Edit::before, Record<State>>(
             "before", {.description = "the lap's presentation before the change"}),
         application::field<&Edit::after, Record<State>>(
             "after", {.description = "the lap's presentation after the change"}),
         application::field<&Edit::patch, Record<Patch>>(
             "patch",
             {.description =
                  "the change that was applied (fields without value were left unchanged)"})});
    return spec;
}

}  // namespace kelvanor::application::records::lap_presentation
