#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"

namespace kelvanor::application::records::lap_presentation {

const RecordSpec<Patch>& Patch::spec() {
    static const auto spec = declare_record<Patch>(
        {.name = "Patch", .identity = "kelvanor_application::lap_presentation::Patch"},
        {application::field<&Patch::color_index, kinds::Optional<kinds::Usize>>("color_index"),
         application::field<&Patch::time_offset_seconds, kinds::Optional<kinds::F64>>(
             "time_offset_seconds"),
         application::field<&Patch::distance_offset_meters, kinds::Optional<kinds::F64>>(
             "distance_offset_meters")});
    return spec;
}

const RecordSpec<Arguments>& Arguments::spec() {
    static const auto spec = declare_record<Arguments>(
        {.name = "Arguments", .identity = "kelvanor_application::lap_presentation::Arguments"},
        {application::field<&Arguments::expected_revision, kinds::U64>("expected_revision"),
         application::field<&Arguments::lap, kinds::UuidText>("lap"),
         application::field<&Arguments::patch, Record<Patch>>("patch")});
    return spec;
}

const RecordSpec<State>& State::spec() {
    static const auto spec = declare_record<State>(
        {.name = "State",
         .identity = "kelvanor_application::lap_presentation::State",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&State::color_index, kinds::Usize>("color_index"),
         application::field<&State::time_offset_seconds, kinds::F64>("time_offset_seconds"),
         application::field<&State::distance_offset_meters, kinds::F64>("distance_offset_meters")});
    return spec;
}

const RecordSpec<Edit>& Edit::spec() {
    static const auto spec = declare_record<Edit>(
        {.name = "Edit",
         .identity = "kelvanor_application::lap_presentation::Edit",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Edit::lap, kinds::UuidText>("lap"),
         application::field<&Edit::source, kinds::Optional<kinds::UuidText>>("source"),
         application::field<&Edit::before, Record<State>>("before"),
         application::field<&Edit::after, Record<State>>("after"),
         application::field<&Edit::patch, Record<Patch>>("patch")});
    return spec;
}

}  // namespace kelvanor::application::records::lap_presentation
